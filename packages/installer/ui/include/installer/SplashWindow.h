#pragma once
// SplashWindow: a borderless window showing a picture, which closes itself
// three seconds after it opens or on a click released inside it. The
// picture stays the caller's.

#include "View.h"
#include "Window.h"

class YBitmap;

namespace installer {

class SplashWindow : public YWindow {
public:
    explicit SplashWindow(YBitmap* picture);
};

class SplashView : public YView {
public:
    SplashView(YRect frame, YBitmap* picture);
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;

private:
    YBitmap* fPicture;
};

}   // namespace installer
