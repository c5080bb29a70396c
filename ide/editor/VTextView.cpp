/*
 * Sorts a dialog field's keys and reports its edits. KeyDown turns each key into a button press, a
 * typed character, a focus move or ordinary typing; the two edit hooks run the platform's edit
 * first and then call Changed, which posts to the window.
 */
#include "VTextView.h"

#include "Button.h"
#include "InterfaceDefs.h"
#include "Window.h"
#include "YMessage.h"

VTextView::VTextView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : YTextView(frame, name, frame.OffsetToCopy(0, 0).InsetByCopy(2, 2), resizingMode, flags)
{
}

void VTextView::KeyDown(const char* bytes, int32 count)
{
    // Stays 0 when no message is being handled, so Return then counts as unmodified.
    int32 mods = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("modifiers", &mods);
    bool typed = (mods & (Y_CONTROL_KEY | Y_OPTION_KEY)) != 0;
    if (count == 1 && bytes[0] == '\n' && !typed) {
        YButton* button = Window() != nullptr ? Window()->DefaultButton() : nullptr;
        if (button != nullptr && button->IsEnabled())
            button->Invoke();
        // Return ends here even without an enabled default button, so an unmodified one never
        // types a line break.
        return;
    }
    if (count == 1 && (bytes[0] == '\n' || bytes[0] == '\t') && typed) {
        Insert(bytes, 1);
        return;
    }
    // A plain Tab (Shift-Tab backwards) moves the focus on from a field
    // that takes part in keyboard navigation, instead of typing a tab.
    if (count == 1 && bytes[0] == '\t' && (Flags() & Y_NAVIGABLE) && Window() != nullptr) {
        Window()->HandleNavigation(bytes, uint32(mods));
        return;
    }
    YTextView::KeyDown(bytes, count);
}

void VTextView::InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs)
{
    YTextView::InsertText(text, length, offset, runs);
    Changed();
}

void VTextView::DeleteText(int32 from, int32 to)
{
    YTextView::DeleteText(from, to);
    Changed();
}

void VTextView::Changed()
{
    // Posting only queues the message, so the window handles it after the edit. 0 means none is
    // wanted.
    if (fModification != 0 && Window() != nullptr)
        Window()->PostMessage(fModification);
}
