/*
 * Places a text field above a button and steers the field's keys: Enter invokes the button, Tab
 * goes to the window's navigation and other keys edit the text. Once attached, the button sends
 * its message to the panel itself.
 */
#include "TextPanel.h"

#include <Button.h>
#include <TextView.h>
#include <Window.h>
#include <YMessage.h>
#include <InterfaceDefs.h>

namespace {

// The one-line field: Enter presses the panel's button.
class PanelField : public YTextView {
public:
    // Takes the address of the panel's button pointer because the field is created before the
    // button; KeyDown reads the pointer afresh and tolerates null.
    PanelField(YRect frame, YRect textRect, YButton** button)
        : YTextView(frame, "YTextView", textRect, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE), fButton(button)
    {
    }
    void KeyDown(const char* bytes, int32 count) override
    {
        if (count == 1 && bytes[0] == Y_ENTER && *fButton) {
            (*fButton)->Invoke();
            return;
        }
        // A one-line field: Tab moves on to the button, no tab typed into
        // the address or the text searched for.
        if (count == 1 && bytes[0] == Y_TAB && Window() != nullptr) {
            // Passed on so that navigation can tell Shift-Tab from Tab; it stays 0 when there is
            // no current message.
            int32 modifiers = 0;
            if (YMessage* current = Window()->CurrentMessage())
                current->FindInt32("modifiers", &modifiers);
            Window()->HandleNavigation(bytes, uint32(modifiers));
            return;
        }
        YTextView::KeyDown(bytes, count);
    }

private:
    YButton** fButton;
};

} // namespace

TextPanel::TextPanel(YRect frame, const char* name, const char* buttonName, const char* label, uint32 what)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    YRect textFrame = frame;
    textFrame.bottom -= 30;
    textFrame.InsetBy(8, 8);
    YRect textRect = textFrame.OffsetToCopy(0, 0);
    textRect.InsetBy(2, 2);
    fTextView = new PanelField(textFrame, textRect, &fButton);
    AddChild(fTextView);
    YRect buttonFrame = Bounds();
    buttonFrame.left = buttonFrame.right - 100;
    buttonFrame.top = buttonFrame.bottom - 36;
    // Leaves a button 80 wide and 20 high from the 100 by 36 corner.
    buttonFrame.InsetBy(10, 8);
    fButton = new YButton(buttonFrame, buttonName, label, new YMessage(what), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM,
        Y_WILL_DRAW | Y_NAVIGABLE);
    AddChild(fButton);
    fTextView->DisallowChar('\n');
}

void TextPanel::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(203, 203, 255);
    Window()->SetDefaultButton(fButton);
    fButton->SetTarget(this);
    fTextView->MakeFocus(true);
}

std::string TextPanel::TakeText()
{
    fTextView->SelectAll();
    // A null text becomes an empty string, since std::string must not be built from null.
    return fTextView->Text() ? fTextView->Text() : "";
}
