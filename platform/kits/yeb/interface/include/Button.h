#pragma once
// YButton: a push button. Its value is Y_CONTROL_ON while it is held down;
// a release inside invokes it. One button of a window can be its default
// button: it is drawn with a dark ring, and Enter in the window invokes it
// (unless the focus is another button, which then takes the Enter itself).

#include "Control.h"

class YButton : public YControl {
public:
    YButton(YRect frame, const char* name, const char* label, YMessage* message,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
    explicit YButton(YMessage* archive);
    ~YButton() override;

    // Adds "_default" (bool) when it is its window's default button.
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    void GetPreferredSize(float* width, float* height) override;

    virtual void MakeDefault(bool makeDefault);
    bool IsDefault() const;

protected:
    void KeyActivate() override;

private:
    bool fDefaultWhenAttached = false;
};
