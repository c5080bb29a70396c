/*
 * Runs level sliders whose mouse, keyboard and owner changes all pass through
 * TSliderView::SetValue, which calls the target directly, then a linked partner, then asks for a
 * redraw. The owners create the views, add them to a parent that is also the target, and delete
 * them again. A stereo pair is two views side by side, each showing its part of one 29-pixel
 * picture and pointing at the other as partner. Labels are painted on the parent, so the parent's
 * own drawing has to ask for them.
 */
#include "SoundSliders.h"

#include "SoundPictures.h"

#include "Font.h"
#include "InterfaceDefs.h"
#include "Window.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <algorithm>

namespace {
const float kSliderWidth = 28;
const float kSliderHeight = 126;
const float kKnobX = 5;
}   // namespace

TSliderView::TSliderView(YPoint where, const char* name, float value, YHandler* target, int32 code, int32 kind)
    : YView(YRect(where.x, where.y, where.x + kSliderWidth, where.y + kSliderHeight), name,
          Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE | (kind == kRight ? 0u : uint32(Y_NAVIGABLE_JUMP))),
      fCode(code), fValue(std::clamp(value, 0.0f, 1.0f)), fTarget(target), fKind(kind),
      fXOffset(kind == kRight ? -13 : 0), fTrack(make_track_picture()), fKnob(make_knob_picture())
{
    // The left half shows the picture's columns 0-12, the right half 13-28.
    if (kind == kLeft)
        ResizeBy(-16, 0);
    else if (kind == kRight) {
        // Frame widths are inclusive: 28 - 13 = 15 covers 16 pixels, columns 13 to 28. The move by
        // 13 sets this half beside the left one, and the fXOffset of -13 puts picture column 13 at
        // the view's x 0.
        ResizeBy(-13, 0);
        MoveBy(13, 0);
    }
}

TSliderView::~TSliderView() = default;

void TSliderView::MarkSplit()
{
    if (fSplitMarked)
        return;
    fSplitMarked = true;
    uint8 index = index_for_color(50, 50, 50);
    uint8* bits = static_cast<uint8*>(fKnob->Bits());
    // Rows 22 and 23 are the knob's shadow and stay unmarked. Knob column 8, drawn from x 5, falls
    // on picture column 13, the first one of the right half.
    for (int y = 0; y <= 21; y++)
        bits[y * fKnob->BytesPerRow() + 8] = index;
}

float TSliderView::KnobTop() const
{
    // Value 1 gives top 1, 0.25 gives 76 and 0 gives 101. The knob's middle, 12 pixels lower, so
    // runs from 13 to 113, the span of the scale marks.
    return float(int(101 - 100 * fValue + 0.5f));
}

void TSliderView::SetValue(float value, bool linked)
{
    value = std::clamp(value, 0.0f, 1.0f);
    // This check also ends the linked recursion: the partner calls back with the value already
    // stored here and returns. An unchanged value sends no message and leaves the partner as it
    // is.
    if (value == fValue)
        return;
    fValue = value;
    if (fTarget != nullptr) {
        YMessage message{uint32(fCode)};
        message.AddFloat("value", value);
        // The call is synchronous and the message lives on the stack, so the handler must not keep
        // its address. During it, this slider already has the new value while a linked partner
        // still has the old one.
        fTarget->MessageReceived(&message);
    }
    if (linked && fPartner != nullptr)
        fPartner->SetValue(value, true);
    if (Window() != nullptr)
        Invalidate();
}

void TSliderView::AttachedToWindow()
{
    YView::AttachedToWindow();
    // Only the picture shows.
    SetViewColor(Y_TRANSPARENT_COLOR);
}

void TSliderView::Draw(YRect)
{
    DrawBitmap(fTrack.get(), YPoint(fXOffset, 0));
    float top = KnobTop();
    DrawBitmap(fKnob.get(), YPoint(fXOffset + kKnobX, top));
    if (IsFocus()) {
        // The focus frame follows the knob, two pixels outside it, so it moves with each redraw.
        YRect knob = fKnob->Bounds().OffsetToCopy(fXOffset + kKnobX, top);
        knob.InsetBy(-2, -2);
        StrokeRect(knob);
    }
}

void TSliderView::MouseDown(YPoint where)
{
    // The buttons pressed, as the press reported them (a short click may be
    // over before the pointer is read).
    YPoint point;
    uint32 buttons = 0;
    int32 pressed = 0;
    YMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    if (current != nullptr && current->FindInt32("buttons", &pressed) == Y_OK && pressed != 0)
        buttons = uint32(pressed);
    else
        GetMouse(&point, &buttons, false);
    if (buttons == 0)
        buttons = Y_PRIMARY_MOUSE_BUTTON;
    // The primary button moves both halves of a pair, another button alone just this one. The
    // choice is made at the press and holds for the whole drag.
    bool linked = (buttons & Y_PRIMARY_MOUSE_BUTTON) != 0;
    YRect knob = fKnob->Bounds().OffsetToCopy(fXOffset + 6, KnobTop());
    // A press off the knob brings its middle to the pointer: y 63 gives 0.5, whose top 51 plus 12
    // is 63 again.
    if (!knob.Contains(where))
        SetValue((113 - where.y) / 100, linked);
    // Taken after any jump, so the drag counts from there. Each step is worked out from this
    // start, not from the last value: 20 pixels up adds 0.2, and a pointer that overshoots an end
    // must come back before the knob moves.
    float start = fValue;
    float pressY = where.y;
    while (buttons != 0) {
        snooze(15000);
        GetMouse(&point, &buttons, true);
        if (buttons == 0)
            break;
        SetValue(start + (pressY - point.y) / 100, linked);
    }
}

void TSliderView::KeyDown(const char* bytes, int32 numBytes)
{
    YMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    int32 mods = 0;
    if (current != nullptr && current->FindInt32("modifiers", &mods) == Y_OK && numBytes == 1) {
        float step = bytes[0] == Y_UP_ARROW ? 0.05f : bytes[0] == Y_DOWN_ARROW ? -0.05f : 0;
        if (step != 0) {
            SetValue(fValue + step, false);
            // The partner takes this slider's clamped result, not the same step, so the option key
            // also evens out a pair that stood apart.
            if ((mods & Y_OPTION_KEY) != 0 && fPartner != nullptr)
                fPartner->SetValue(fValue, false);
        }
    }
    YView::KeyDown(bytes, numBytes);
}

void TSliderView::MakeFocus(bool focus)
{
    if (focus == IsFocus())
        return;
    // The base class goes first, so that IsFocus() has its new state when Draw runs.
    YView::MakeFocus(focus);
    Invalidate();
}

void TSliderView::DrawLabel(const char* label)
{
    YView* parent = Parent();
    if (parent == nullptr || label == nullptr)
        return;
    parent->SetHighColor(0, 0, 0);
    parent->SetFont(yeb_bold_font);
    parent->SetFontSize(12);
    YRect frame = Frame();
    float width = parent->StringWidth(label);
    // The full 28 is used even for the narrower left half, which centres the label over the pair.
    // A wider label starts further left: width 40 gives an offset of -6.
    parent->DrawString(label, YPoint(frame.left + float(int((kSliderWidth - width) / 2)), frame.top - 7));
}

YCheckBox* make_mute_box(YPoint where, const char* label, YView* parent, int32 muteCode, bool muted)
{
    if (muteCode == -1)
        return nullptr;
    // The 46-wide box is centred on the slider, as -9 + 23 = 14 is half of 28, and starts 10 below
    // its bottom edge.
    YRect frame(where.x - 9, where.y + 136, where.x - 9 + 46, where.y + 136 + 16);
    auto* box = new YCheckBox(frame, label != nullptr ? label : "", "Mute", new YMessage(uint32(muteCode)));
    box->SetValue(muted ? Y_CONTROL_ON : Y_CONTROL_OFF);
    parent->AddChild(box);
    box->SetTarget(parent);
    return box;
}

TMonoSlider::TMonoSlider(YPoint where, const char* label, float value, YView* parent, int32 code, int32 muteCode,
    bool muted)
    : fLabel(label != nullptr ? label : ""), fHasLabel(label != nullptr)
{
    fView = new TSliderView(where, label != nullptr ? label : "", value, parent, code, TSliderView::kMono);
    parent->AddChild(fView);
    fMute = make_mute_box(where, label, parent, muteCode, muted);
}

TMonoSlider::~TMonoSlider()
{
    for (YView* view : {static_cast<YView*>(fView), static_cast<YView*>(fMute)})
        if (view != nullptr) {
            // Both views must still exist here, so the owner has to be destroyed before anything
            // else deletes them.
            view->RemoveSelf();
            delete view;
        }
}

void TMonoSlider::SetValue(float value)
{
    // The parent still gets a message if the value differs, just as for a user's move.
    fView->SetValue(value, false);
}

void TMonoSlider::SetMute(bool muted)
{
    if (fMute != nullptr)
        fMute->SetValue(muted ? Y_CONTROL_ON : Y_CONTROL_OFF);
}

void TMonoSlider::DrawLabel()
{
    fView->DrawLabel(fHasLabel ? fLabel.c_str() : nullptr);
}

TStereoSlider::TStereoSlider(YPoint where, const char* label, float left, float right, YView* parent,
    int32 leftCode, int32 rightCode, int32 muteCode, bool muted)
    : fLabel(label != nullptr ? label : ""), fHasLabel(label != nullptr)
{
    const char* name = label != nullptr ? label : "";
    fLeft = new TSliderView(where, name, left, parent, leftCode, TSliderView::kLeft);
    fRight = new TSliderView(where, name, right, parent, rightCode, TSliderView::kRight);
    fLeft->SetPartner(fRight);
    fRight->SetPartner(fLeft);
    fLeft->MarkSplit();
    fRight->MarkSplit();
    parent->AddChild(fLeft);
    parent->AddChild(fRight);
    fMute = make_mute_box(where, label, parent, muteCode, muted);
}

TStereoSlider::~TStereoSlider()
{
    for (YView* view : {static_cast<YView*>(fRight), static_cast<YView*>(fLeft), static_cast<YView*>(fMute)})
        if (view != nullptr) {
            view->RemoveSelf();
            delete view;
        }
}

void TStereoSlider::SetRight(float value)
{
    fRight->SetValue(value, false);
}

void TStereoSlider::SetLeft(float value)
{
    fLeft->SetValue(value, false);
}

void TStereoSlider::SetMute(bool muted)
{
    if (fMute != nullptr)
        fMute->SetValue(muted ? Y_CONTROL_ON : Y_CONTROL_OFF);
}

void TStereoSlider::DrawLabels()
{
    // The label is centred over the whole pair, which starts at the left view.
    fLeft->DrawLabel(fHasLabel ? fLabel.c_str() : nullptr);
    YView* parent = fLeft->Parent();
    if (parent == nullptr)
        return;
    // DrawLabel may have left the parent's font bold at 12, and the small font must be set before
    // "L" is measured to place the "R".
    parent->SetFont(yeb_plain_font);
    parent->SetFontSize(9);
    parent->SetHighColor(0, 0, 0);
    YPoint l(fLeft->Frame().left + 4, fLeft->Frame().bottom + 9);
    parent->DrawString("L", l);
    parent->DrawString("R", YPoint(l.x + parent->StringWidth("L") + 8, l.y));
}
