#pragma once
// YCheckBox: a box with a check mark and a label; a click (released inside)
// or Space/Enter while focused turns it on or off and invokes it.

#include "Control.h"

class YCheckBox : public YControl {
public:
    YCheckBox(YRect frame, const char* name, const char* label, YMessage* message,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
    explicit YCheckBox(YMessage* archive);
    ~YCheckBox() override;

    static YArchivable* Instantiate(YMessage* from);

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    void GetPreferredSize(float* width, float* height) override;

    // The box's square in the view (scaled from the plain font).
    YRect BoxRect() const;

protected:
    void KeyActivate() override;

private:
    bool fPressedInside = false;
};
