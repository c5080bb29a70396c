#pragma once
// VTextView: the IDE dialogs' text field: a platform text view that posts
// its modification message to its window at every change and gives Return
// (and Tab) to the window as the dialogs expect: Return presses the
// default button, unless control or option is held, which types it.

#include "TextView.h"

class VTextView : public YTextView {
public:
    VTextView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);

    // The message posted to the window after each change (none: nullptr).
    void SetModificationMessage(uint32 what) { fModification = what; }
    void KeyDown(const char* bytes, int32 count) override;

protected:
    void InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs) override;
    void DeleteText(int32 from, int32 to) override;

private:
    void Changed();

    uint32 fModification = 0;
};
