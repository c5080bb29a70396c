/*
 * Shows a control as one of up to four pictures, chosen by its value and whether it is enabled,
 * and turns mouse and key input into value changes and an invocation. The button owns copies of
 * its pictures, and any of them may be absent. A press runs from MouseDown through MouseMoved to
 * MouseUp: the first saves the old value and starts tracking, the others do nothing unless
 * tracking is on, and a release outside the bounds does not invoke.
 */
#include "PictureButton.h"

#include "ControlLook.h"
#include "Picture.h"
#include "YMessage.h"

namespace {

// Null stays null, meaning no picture for that state. The caller keeps ownership of what it passed
// in.
std::unique_ptr<YPicture> Copy(const YPicture* picture)
{
    return picture != nullptr ? std::make_unique<YPicture>(*picture) : nullptr;
}

// A picture from an archive field, or none when missing or damaged.
std::unique_ptr<YPicture> Read(YMessage* archive, const char* name)
{
    YMessage field;
    if (archive->FindMessage(name, &field) != Y_OK)
        return nullptr;
    auto picture = std::make_unique<YPicture>(&field);
    if (picture->InitCheck() != Y_OK)
        return nullptr;
    return picture;
}

}   // namespace

// Only the enabled pictures are given here; the disabled ones stay empty until their setters are
// called. A behavior other than Y_TWO_STATE_BUTTON counts as one-state.
YPictureButton::YPictureButton(YRect frame, const char* name, YPicture* off, YPicture* on,
    YMessage* message, uint32 behavior, uint32 resizingMode, uint32 flags)
    : YControl(frame, name, nullptr, message, resizingMode, flags),
      fEnabledOn(Copy(on)),
      fEnabledOff(Copy(off)),
      fBehavior(behavior == Y_TWO_STATE_BUTTON ? Y_TWO_STATE_BUTTON : Y_ONE_STATE_BUTTON)
{
}

YPictureButton::YPictureButton(YMessage* archive)
    : YControl(archive),
      fBehavior(Y_ONE_STATE_BUTTON)
{
    if (archive == nullptr)
        return;
    fEnabledOn = Read(archive, "_e_on");
    fEnabledOff = Read(archive, "_e_off");
    fDisabledOn = Read(archive, "_d_on");
    fDisabledOff = Read(archive, "_d_off");
    // A missing or unknown behavior leaves the one-state default from the initialiser list.
    int32 behavior = 0;
    if (archive->FindInt32("_behave", &behavior) == Y_OK && behavior == Y_TWO_STATE_BUTTON)
        fBehavior = Y_TWO_STATE_BUTTON;
}

YPictureButton::~YPictureButton() = default;

status_t YPictureButton::Archive(YMessage* into, bool deep) const
{
    status_t status = YControl::Archive(into, deep);
    if (status != Y_OK)
        return status;
    // An absent picture gets no field, and Read turns a missing field back into an absent picture,
    // so the two keep the same set.
    auto add = [into](const char* name, const YPicture* picture) {
        if (picture == nullptr)
            return;
        YMessage archive;
        if (picture->Archive(&archive) == Y_OK)
            into->AddMessage(name, &archive);
    };
    add("_e_on", fEnabledOn.get());
    add("_e_off", fEnabledOff.get());
    add("_d_on", fDisabledOn.get());
    add("_d_off", fDisabledOff.get());
    into->AddInt32("_behave", static_cast<int32>(fBehavior));
    return Y_OK;
}

YArchivable* YPictureButton::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YPictureButton"))
        return nullptr;
    return new YPictureButton(from);
}

// In these setters the copy is made before the old picture is released, so passing the picture the
// button already holds works. Null removes the picture.
void YPictureButton::SetEnabledOn(const YPicture* on) { fEnabledOn = Copy(on); Invalidate(); }
void YPictureButton::SetEnabledOff(const YPicture* off) { fEnabledOff = Copy(off); Invalidate(); }
void YPictureButton::SetDisabledOn(const YPicture* on) { fDisabledOn = Copy(on); Invalidate(); }
void YPictureButton::SetDisabledOff(const YPicture* off) { fDisabledOff = Copy(off); Invalidate(); }

void YPictureButton::SetBehavior(uint32 behavior)
{
    fBehavior = behavior == Y_TWO_STATE_BUTTON ? Y_TWO_STATE_BUTTON : Y_ONE_STATE_BUTTON;
}

void YPictureButton::Draw(YRect)
{
    bool on = Value() != Y_CONTROL_OFF;
    const YPicture* picture = nullptr;
    if (!IsEnabled())
        picture = on ? fDisabledOn.get() : fDisabledOff.get();
    // Without disabled pictures the enabled ones are drawn (dimmed below).
    if (picture == nullptr)
        picture = on ? fEnabledOn.get() : fEnabledOff.get();
    if (picture != nullptr)
        DrawPicture(picture, YPoint(0, 0));
    if (!IsEnabled() && fDisabledOn == nullptr && fDisabledOff == nullptr) {
        // Every other pixel in the background colour: a dimmed picture.
        SetHighColor(BackgroundColor());
        // In this mode the pattern's low-colour pixels leave the target alone, so the picture
        // shows through between the background dots. Copy mode would paint over it entirely.
        SetDrawingMode(Y_OP_OVER);
        FillRect(Bounds(), Y_MIXED_COLORS);
        SetDrawingMode(Y_OP_COPY);
    }
    if (IsFocusShown())
        yeb::look::DrawFocusFrame(this, Bounds());
}

void YPictureButton::MouseDown(YPoint)
{
    if (!IsEnabled())
        return;
    // Saved before SetValue changes it, because MouseMoved and MouseUp work out both the pressed
    // and the restored value from it. A two-state button that was 1 shows 0 while pressed, and
    // returns to 1 if the pointer leaves.
    fValueBeforePress = Value();
    fPressedInside = true;
    SetTracking(true);
    SetValue(fBehavior == Y_ONE_STATE_BUTTON ? int32(Y_CONTROL_ON) : int32(!fValueBeforePress));
}

void YPictureButton::MouseMoved(YPoint where, uint32, const YMessage*)
{
    if (!IsTracking())
        return;
    bool inside = Bounds().Contains(where);
    // The value changes only when the pointer crosses the edge, not on each move.
    if (inside == fPressedInside)
        return;
    fPressedInside = inside;
    int32 pressed = fBehavior == Y_ONE_STATE_BUTTON ? int32(Y_CONTROL_ON) : int32(!fValueBeforePress);
    SetValue(inside ? pressed : fValueBeforePress);
}

void YPictureButton::MouseUp(YPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    // Tested again at the release point, which need not be where the last move was reported.
    bool inside = Bounds().Contains(where);
    if (fBehavior == Y_ONE_STATE_BUTTON)
        SetValue(Y_CONTROL_OFF);
    else
        SetValue(inside ? !fValueBeforePress : fValueBeforePress);
    // Invoked after the value is settled, so code that reads Value() in response sees the final
    // state; for a one-state button that is already off.
    if (inside)
        Invoke();
}

void YPictureButton::KeyActivate()
{
    // A one-state button keeps its value here: a key has no press and release to show.
    if (fBehavior == Y_TWO_STATE_BUTTON)
        SetValue(!Value());
    Invoke();
}
