#pragma once
// LicenseWindow: the package's licence in a modal window that only its two
// buttons end: "Agree" leaves the caller's flag false, "Disagree" sets it.
// The caller waits for the window's thread and then reads the flag.

#include <string>

#include "View.h"
#include "Window.h"

class YTextView;

namespace installer {

class LicenseWindow : public YWindow {
public:
    // styles: the flattened text runs, or null for the fixed font.
    LicenseWindow(const char* text, bool* cancelled, int32 length, const std::string* styles);
    bool QuitRequested() override;

private:
    bool* fCancelled;
};

class LicenseView : public YView {
public:
    LicenseView(YRect frame, const char* text, int32 length, const std::string* styles);
    void AttachedToWindow() override;
    void FrameResized(float width, float height) override;

private:
    YTextView* fTextView = nullptr;
    std::string fText;
    bool fHasStyles;
    std::string fStyles;
};

}   // namespace installer
