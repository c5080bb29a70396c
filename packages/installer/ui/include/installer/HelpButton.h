#pragma once
// HelpButton: the small square "?" picture button beside a part of a
// window; pressing it opens (or brings forward) a help window with a text
// about that part, placed by the button. The text is the caller's and must
// stay alive while the button or its window shows it.

#include "PictureButton.h"
#include "TextView.h"
#include "Window.h"
#include "YMessenger.h"

namespace installer {

enum : uint32 {
    kMsgHelp = 'Help',
    kMsgSetHelpText = 'SHTx',
    kMsgActivateHelp = 'DoAc',
};

// Builds the pictures all help buttons share by drawing in the view, which
// must be in a window; does nothing once they exist.
void MakeHelpButtonPictures(YView* view);

class HelpButton : public YPictureButton {
public:
    HelpButton(YRect frame, uint32 resizingMode, const char* windowTitle, const char* helpText);
    ~HelpButton() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Show() override;
    void Hide() override;

    void SetHelpText(const char* text);
    const char* HelpText() const { return fHelpText; }

private:
    const char* fHelpText;
    const char* fWindowTitle;
    YMessenger fHelpWindow;
};

class HelpWindow : public YWindow {
public:
    HelpWindow(const char* title, YPoint where, const char* helpText);
    void MessageReceived(YMessage* message) override;
};

class HelpView : public YView {
public:
    HelpView(YRect frame, const char* helpText);
    void AttachedToWindow() override;
    void Draw(YRect update) override;

private:
    const char* fHelpText;
};

class HelpTextView : public YTextView {
public:
    HelpTextView(YRect frame, YRect textRect, const char* helpText);
    void AttachedToWindow() override;
    void FrameResized(float width, float height) override;

private:
    const char* fHelpText;
};

}   // namespace installer
