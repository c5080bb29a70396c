#pragma once
// The Network preferences' widgets: the kit's controls with the program's
// resizing modes, flags and fonts, and StringList, the list of texts the
// lists show.

#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "ListView.h"
#include "TextControl.h"
#include "View.h"
#include "YList.h"

// The grey every window of the program is painted in.
inline constexpr rgb_color kNetBackgroundColor = {216, 216, 216, 255};

class NBox : public YBox {
public:
    NBox(YRect frame, const char* label);
};

class NCheckBox : public YCheckBox {
public:
    NCheckBox(YRect frame, const char* label, YMessage* message);
    void AttachedToWindow() override;
};

// Enabling before the button is in a window only records the wish.
class NButton : public YButton {
public:
    NButton(YRect frame, const char* label, YMessage* message);
    void AttachedToWindow() override;
    void SetEnabled(bool enabled) override;

private:
    bool fWantedEnabled = true;
    bool fAttached = false;
};

class NTextControl : public YTextControl {
public:
    NTextControl(YRect frame, const char* label, YMessage* message, float dividerFraction);
    void AttachedToWindow() override;

private:
    float fFraction;
};

// A click that leaves nothing selected selects again what was selected
// before (the first item when nothing was).
class NListView : public YListView {
public:
    NListView(YRect frame, const char* name);
    void MouseDown(YPoint where) override;
};

class NBackground : public YView {
public:
    explicit NBackground(YRect frame);
    void AttachedToWindow() override;
};

// YStringItems, deleted with the list.
class StringList : public YList {
public:
    StringList() : YList(20) {}
    ~StringList();
    void Add(const char* text);
    void Insert(const char* text, int32 index);
    const char* TextAt(int32 index) const;
    void RemoveAt(int32 index);
    void Clear();
};
