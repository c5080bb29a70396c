/*
 * Supplies the views the preferences windows share, with fonts, colour and divider settled on
 * attachment, and a list of names that owns its string items. Windows lend those items to list
 * views, which must drop them before the StringList clears or dies.
 */
#include "NWidgets.h"

#include "Font.h"
#include "StringItem.h"
#include "Window.h"

NBox::NBox(YRect frame, const char* label)
    : YBox(frame, nullptr, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE_JUMP | Y_FRAME_EVENTS,
          Y_FANCY_BORDER)
{
    SetLabel(label);
    SetFont(yeb_bold_font);
}

NCheckBox::NCheckBox(YRect frame, const char* label, YMessage* message)
    : YCheckBox(frame, label, label, message, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE)
{
}

void NCheckBox::AttachedToWindow()
{
    YCheckBox::AttachedToWindow();
    SetFont(yeb_plain_font);
}

NButton::NButton(YRect frame, const char* label, YMessage* message)
    : YButton(frame, label, label, message, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE)
{
}

void NButton::AttachedToWindow()
{
    YButton::AttachedToWindow();
    // Applies a wish to be disabled that SetEnabled noted before the button had a window.
    if (!fWantedEnabled)
        YButton::SetEnabled(false);
    fAttached = true;
}

// Before attachment the state is only remembered, for AttachedToWindow to apply. Afterwards the
// window is locked around the change, so other threads may call this too.
void NButton::SetEnabled(bool enabled)
{
    if (!fAttached) {
        fWantedEnabled = enabled;
        return;
    }
    YWindow* window = Window();
    if (window != nullptr && window->Lock()) {
        YButton::SetEnabled(enabled);
        window->Unlock();
    }
}

NTextControl::NTextControl(YRect frame, const char* label, YMessage* message, float dividerFraction)
    : YTextControl(frame, label, label, "", message, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE),
      fFraction(dividerFraction)
{
    SetDivider(frame.Width() * dividerFraction);
}

void NTextControl::AttachedToWindow()
{
    YTextControl::AttachedToWindow();
    SetFont(yeb_plain_font);
    // Worked out again from the width the control has now: 290 wide with a fraction of 0.2 puts
    // the divider at 58.
    SetDivider(Frame().Width() * fFraction);
}

NListView::NListView(YRect frame, const char* name)
    : YListView(frame, name, Y_SINGLE_SELECTION_LIST, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
          Y_WILL_DRAW | Y_NAVIGABLE | Y_FRAME_EVENTS)
{
}

void NListView::MouseDown(YPoint where)
{
    int32 before = CurrentSelection();
    YListView::MouseDown(where);
    if (CurrentSelection() < 0 && CountItems() > 0)
        Select(before >= 0 && before < CountItems() ? before : 0);
}

NBackground::NBackground(YRect frame)
    : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
}

void NBackground::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(kNetBackgroundColor);
}

StringList::~StringList()
{
    Clear();
}

void StringList::Add(const char* text)
{
    AddItem(new YStringItem(text));
}

void StringList::Insert(const char* text, int32 index)
{
    auto* item = new YStringItem(text);
    // An index beyond the end is refused by the list, and the item is then appended: index 5 in a
    // list of 2 lands at 2.
    if (!AddItem(item, index))
        AddItem(item);
}

// Null for an index outside the list. The text belongs to the item and dies with it.
const char* StringList::TextAt(int32 index) const
{
    auto* item = static_cast<YStringItem*>(ItemAt(index));
    return item != nullptr ? item->Text() : nullptr;
}

void StringList::RemoveAt(int32 index)
{
    // RemoveItem returns null for a bad index, and deleting null does nothing.
    delete static_cast<YStringItem*>(RemoveItem(index));
}

// The underlying list holds bare pointers and frees none of them, so each item is deleted here
// before the pointers are dropped.
void StringList::Clear()
{
    for (int32 i = CountItems() - 1; i >= 0; i--)
        delete static_cast<YStringItem*>(ItemAt(i));
    MakeEmpty();
}
