#pragma once
// The "Pellam Setup" window, shown at every start until setup is done: five
// set-up actions (move the application into the applications folder, links
// on the Desktop and in the task bar's menu, the transceiver's boot launch,
// registration). "Setup Now" does the chosen ones, records Pellam's own
// installed-package record and marks setup done; "Setup Later" only closes.

#include "Box.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

class YBitmap;

namespace pellam {

class GraphicBox : public YBox {
public:
    GraphicBox(YRect frame, YBitmap* picture);
    ~GraphicBox() override;

    void Draw(YRect update) override;

private:
    YBitmap* fPicture;
};

class SetupView : public YView {
public:
    explicit SetupView(YRect frame);
    ~SetupView() override;
};

class SetupWindow : public YWindow {
public:
    // Opens the window unless "firstlaunch/done" is set; true when it did.
    static bool OpenIfNeeded();
    ~SetupWindow() override;

    bool QuitRequested() override;
    void CollectChoices();

private:
    SetupWindow();
    void SetUp();

    YMessage fChoices;
};

}   // namespace pellam
