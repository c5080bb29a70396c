#pragma once
// YRadioButton: one of a group of choices. The radio buttons that are
// children of one parent (or top views of one window) form a group: turning
// one on turns the others off. A click, or Space/Enter while focused, turns
// it on and invokes it; an on button is not turned off by a click. The
// arrow keys move the choice within the group.

#include "Control.h"

#include <vector>

class YRadioButton : public YControl {
public:
    YRadioButton(YRect frame, const char* name, const char* label, YMessage* message,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
    explicit YRadioButton(YMessage* archive);
    ~YRadioButton() override;

    static YArchivable* Instantiate(YMessage* from);

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void AttachedToWindow() override;
    void GetPreferredSize(float* width, float* height) override;
    // On turns the siblings of the group off.
    void SetValue(int32 value) override;

    YRect CircleRect() const;

protected:
    void KeyActivate() override;

private:
    std::vector<YRadioButton*> Group() const;
    bool fPressedInside = false;
};
