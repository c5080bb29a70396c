#pragma once
// YPictureButton: a button drawn with pictures: one for off and one for on
// (and, when set, others for the disabled states). A one-state button is
// on while pressed and invokes on release inside; a two-state button
// toggles on release inside and invokes.

#include "Control.h"

#include <memory>

class YPicture;

enum : uint32 {
    Y_ONE_STATE_BUTTON = 0,
    Y_TWO_STATE_BUTTON = 1,
};

class YPictureButton : public YControl {
public:
    YPictureButton(YRect frame, const char* name, YPicture* off, YPicture* on, YMessage* message,
        uint32 behavior = Y_ONE_STATE_BUTTON, uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
    explicit YPictureButton(YMessage* archive);
    ~YPictureButton() override;

    // "_e_on", "_e_off", "_d_on", "_d_off" (picture archives), "_behave".
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;

    // The button copies the pictures it is given (the caller keeps its own).
    void SetEnabledOn(const YPicture* on);
    void SetEnabledOff(const YPicture* off);
    void SetDisabledOn(const YPicture* on);
    void SetDisabledOff(const YPicture* off);
    const YPicture* EnabledOn() const { return fEnabledOn.get(); }
    const YPicture* EnabledOff() const { return fEnabledOff.get(); }
    const YPicture* DisabledOn() const { return fDisabledOn.get(); }
    const YPicture* DisabledOff() const { return fDisabledOff.get(); }
    void SetBehavior(uint32 behavior);
    uint32 Behavior() const { return fBehavior; }

protected:
    void KeyActivate() override;

private:
    std::unique_ptr<YPicture> fEnabledOn;
    std::unique_ptr<YPicture> fEnabledOff;
    std::unique_ptr<YPicture> fDisabledOn;
    std::unique_ptr<YPicture> fDisabledOff;
    uint32 fBehavior;
    bool fPressedInside = false;
    int32 fValueBeforePress = 0;
};
