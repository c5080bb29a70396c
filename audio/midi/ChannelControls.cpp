/*
 * Draws the strip's controls and turns mouse moves into value changes. TSlider, YKnob and
 * YPicButton follow the mouse in MouseTracking, off the window thread, and so lock the window
 * around value changes; slider and knob release it again before they run their call-back. YMeter
 * shows a value set from outside, and TLabelView handles a click directly in MouseDown with a
 * pop-up menu. Slider and knob compose their picture in an offscreen bitmap that several controls
 * may share, so they hold its lock from the first drawing until the copy to the screen.
 */
#include "ChannelControls.h"

#include "MidiPictures.h"

#include "Bitmap.h"
#include "Font.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "Window.h"
#include "YList.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace midi_pictures;

namespace {

// If the limits are crossed (minimum above maximum), the result is the minimum.
int32 clamp_value(int32 value, int32 minimum, int32 maximum)
{
    return std::max(minimum, std::min(maximum, value));
}

// An own offscreen bitmap of the view's bounds, or a view in the shared one.
YView* add_buffer(YBitmap* bitmap, YRect bounds)
{
    auto* view = new YView(bounds, "buffered", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    bitmap->AddChild(view);
    return view;
}

}   // namespace

// ---- fader

TSlider::TSlider(YRect frame, const char* name, int32 minimum, int32 maximum, int32 tag, YBitmap* shared)
    : TAsyncMouseView(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW),
      fMinimum(minimum),
      fMaximum(maximum),
      fTag(tag),
      fGrooveRect(0, 0, 39, 159),
      fBitmap(shared),
      fHandleRect(0, 0, 18, 29),
      fOwnsBitmap(shared == nullptr)
{
    // Without a shared bitmap the slider makes its own and must delete it; a shared one stays the
    // caller's.
    if (fOwnsBitmap)
        fBitmap = new YBitmap(Bounds(), Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    fOffscreen = add_buffer(fBitmap, Bounds());
    fGroove = MakeBitmap(Groove().data(), 40, 160);
    fHandle = MakeBitmap(Handle().data(), 19, 30);
    // For bounds 0, 0, 39, 159 this gives 1, 31, 38, 188. It is shifted down by a handle's height
    // because HandleRect places the handle's bottom edge, not its top, along the track.
    fTrackRect = Bounds().OffsetByCopy(0, 30).InsetByCopy(1, 1);
}

TSlider::~TSlider()
{
    if (fOwnsBitmap)
        delete fBitmap;
    delete fGroove;
    delete fHandle;
}

void TSlider::AttachedToWindow()
{
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

// The distance the handle's bottom edge can travel: with a track height of 157 it is 127 pixels,
// one for each step of a 0 to 127 range.
int32 TSlider::TrackLength() const
{
    return int32(fTrackRect.Height() - 30);
}

// Larger values sit higher. With the track at 1, 31, 38, 188 and a range of 0 to 127, value 0 puts
// the bottom at 31 + 127 = 158 and value 127 puts it at 31, so the top runs from 129 to 2. The
// left edge is (39 - 18) / 2 + 1 - 1 = 10.5, cut to 10. An empty range counts as the minimum and
// avoids a division by zero.
YRect TSlider::HandleRect() const
{
    const float L = float(TrackLength());
    const float r = fMaximum > fMinimum ? float(fValue - fMinimum) / float(fMaximum - fMinimum) : 0;
    YRect handle;
    handle.bottom = fTrackRect.top + L - r * L;
    handle.top = handle.bottom - 29;
    handle.left = int32((fGrooveRect.Width() - 18) / 2 + fTrackRect.left - 1);
    handle.right = handle.left + 18;
    return handle;
}

void TSlider::Draw(YRect)
{
    fHandleRect = HandleRect();
    fBitmap->Lock();
    fOffscreen->DrawBitmap(fGroove, YPoint(0, 0));
    fOffscreen->DrawBitmap(fHandle, fHandleRect.LeftTop());
    // Sync waits until the offscreen drawing is done; without it the copy below could show a
    // half-drawn picture.
    fOffscreen->Sync();
    DrawBitmap(fBitmap, YPoint(0, 0));
    fBitmap->Unlock();
}

void TSlider::SetValue(int32 value)
{
    value = clamp_value(value, fMinimum, fMaximum);
    // An unchanged value causes no redraw, which matters while a drag polls 40 times a second.
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

// Works relative to the press: the value at the start and a reference point are taken once under
// the lock, and each poll computes the new value from these two.
void TSlider::MouseTracking(YPoint where)
{
    YWindow* window = Window();
    if (window == nullptr || !window->Lock())
        return;
    fTracking = true;
    Invalidate();
    const YRect handle = HandleRect();
    // A press on the handle keeps the grip where it was, so the handle does not jump. A press
    // elsewhere measures from the handle's middle, which brings the middle to the mouse in the
    // first pass.
    const YPoint reference = handle.Contains(where) ? where : handle.LeftTop() + YPoint(9, 15);
    const int32 start = fValue;
    window->Unlock();
    // At least 1, since it is a divisor below.
    const int32 L = std::max<int32>(1, TrackLength());
    // The place of the release counts too: a quick drag may end between
    // two polls.
    YPoint point = where;
    uint32 buttons = 1;
    for (;;) {
        const int32 dy = int32(point.y - reference.y);
        if (dy != 0 && window->Lock()) {
            const int32 before = fValue;
            // Upward movement makes dy negative and the value larger: from 64, 10 pixels up on a
            // 127-pixel track with range 0 to 127 gives 64 + 10 * 127 / 127 = 74. Counting from
            // start rather than from the last value keeps rounding from adding up, and SetValue
            // clamps drags beyond the ends.
            SetValue(start - dy * (fMaximum - fMinimum) / L);
            const bool changed = fValue != before;
            window->Unlock();
            // Runs on the tracking thread with this loop's window lock released, and only if the
            // clamped value really changed.
            if (changed && fCallback != nullptr)
                fCallback(this);
        }
        if (buttons == 0)
            break;
        snooze(25000);
        if (!read_mouse(this, &point, &buttons))
            return;
    }
    if (window->Lock()) {
        fTracking = false;
        Invalidate();
        window->Unlock();
    }
}

// ---- knob

YKnob::YKnob(YRect frame, const char* name, int32 minimum, int32 maximum, const uint8* face, int32 dotRadius,
    rgb_color outline, rgb_color fill, const YPoint* path, int32 pointCount, YBitmap* shared, uint32 command,
    uint32 resizingMode, uint32 flags)
    : TAsyncControl(frame, name, "", new YMessage(command), resizingMode, flags),
      fMinimum(minimum),
      fMaximum(maximum),
      fBitmap(shared),
      fDotRadius(dotRadius),
      fPath(path, path + pointCount),
      fOutline(outline),
      fFill(fill),
      fOwnsBitmap(shared == nullptr)
{
    // A rectangle's width is one less than its pixel count: 0 to 39 has width 39 but 40 pixels.
    // The face data must match this size.
    const int32 w = int32(Bounds().Width()) + 1, h = int32(Bounds().Height()) + 1;
    fFace = MakeBitmap(face, w, h);
    if (fOwnsBitmap)
        fBitmap = new YBitmap(Bounds(), Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    fOffscreen = add_buffer(fBitmap, Bounds());
}

YKnob::~YKnob()
{
    if (fOwnsBitmap)
        delete fBitmap;
    delete fFace;
}

void YKnob::SetValue(int32 value)
{
    YControl::SetValue(clamp_value(value, fMinimum, fMaximum));
}

// Spreads the value range evenly over the path and rounds down: with 11 points and a range of 0 to
// 127, value 64 gives 10 * 64 / 127 = 5. An empty path or range gives 0, so Draw must still check
// for an empty path before indexing.
int32 YKnob::PointOfValue() const
{
    if (fPath.empty() || fMaximum <= fMinimum)
        return 0;
    return int32(fPath.size() - 1) * (Value() - fMinimum) / (fMaximum - fMinimum);
}

int32 YKnob::NearestPoint(YPoint where) const
{
    const int32 x = int32(where.x), y = int32(where.y);
    int32 best = 0, bestDistance = -1;
    for (size_t i = 0; i < fPath.size(); i++) {
        const int32 dx = std::abs(int32(fPath[i].x) - x), dy = std::abs(int32(fPath[i].y) - y);
        const int32 distance = dx + dy - (std::min(dx, dy) >> 1);
        // A negative bestDistance means no point has been looked at yet.
        if (bestDistance < 0 || distance < bestDistance) {
            best = int32(i);
            bestDistance = distance;
        }
    }
    return best;
}

// The way back from PointOfValue, also rounded down: point 5 of 11 in 0 to 127 gives 127 * 5 / 10
// = 63. The two are therefore not exact inverses. Fewer than two points would divide by zero, so
// they give the minimum.
int32 YKnob::ValueAtPoint(int32 index) const
{
    if (fPath.size() < 2)
        return fMinimum;
    return (fMaximum - fMinimum) * index / int32(fPath.size() - 1) + fMinimum;
}

void YKnob::Draw(YRect)
{
    fBitmap->Lock();
    fOffscreen->DrawBitmap(fFace, YPoint(0, 0));
    if (!fPath.empty()) {
        const YPoint at = fPath[size_t(PointOfValue())];
        fOffscreen->SetHighColor(fFill);
        fOffscreen->FillEllipse(at, fDotRadius, fDotRadius);
        fOffscreen->SetHighColor(fOutline);
        fOffscreen->StrokeEllipse(at, fDotRadius, fDotRadius);
    }
    fOffscreen->Sync();
    DrawBitmap(fBitmap, YPoint(0, 0));
    fBitmap->Unlock();
}

// Unlike the slider, the knob takes its value from the mouse position itself, so the first pass
// already jumps to the path point nearest the press. The button is tested after the value is set,
// so the place of the release counts as well.
void YKnob::MouseTracking(YPoint where)
{
    YWindow* window = Window();
    if (window == nullptr)
        return;
    YPoint point = where;
    uint32 buttons = 1;
    for (;;) {
        const int32 value = ValueAtPoint(NearestPoint(point));
        if (!window->Lock())
            return;
        const int32 before = Value();
        SetValue(value);
        const bool changed = Value() != before;
        window->Unlock();
        if (changed && fCallback != nullptr)
            fCallback(this);
        if (buttons == 0)
            break;
        snooze(30000);
        if (!read_mouse(this, &point, &buttons))
            return;
    }
}

// ---- picture button

YPicButton::YPicButton(YRect frame, const char* name, const char* label, const uint8* off, const uint8* on,
    const uint8* disabled, uint32 command, uint32 resizingMode, uint32 flags)
    : TAsyncControl(frame, name, label, new YMessage(command), resizingMode, flags)
{
    const int32 w = int32(Bounds().Width()) + 1, h = int32(Bounds().Height()) + 1;
    fOff = MakeBitmap(off, w, h);
    fOn = MakeBitmap(on, w, h);
    fDisabled = disabled != nullptr ? MakeBitmap(disabled, w, h) : nullptr;
}

YPicButton::~YPicButton()
{
    delete fOff;
    delete fOn;
    delete fDisabled;
}

// A held button shows the on face whatever its value. Otherwise 0 selects the off face and -1 the
// disabled one, if there is one; the on face serves the rest.
void YPicButton::Draw(YRect)
{
    const YBitmap* face = fOn;
    if (fPressed)
        face = fOn;
    else if (Value() == 0)
        face = fOff;
    else if (Value() == -1 && fDisabled != nullptr)
        face = fDisabled;
    DrawBitmap(face, YPoint(0, 0));
}

void YPicButton::MouseTracking(YPoint where)
{
    YWindow* window = Window();
    if (window == nullptr || !window->Lock())
        return;
    // Value -1 means disabled: the press is ignored, and the lock must be given back before
    // leaving.
    if (Value() == -1) {
        window->Unlock();
        return;
    }
    fPressed = true;
    Invalidate();
    window->Unlock();
    YPoint point = where;
    uint32 buttons = 1;
    bool inside = true;
    for (;;) {
        snooze(40000);
        if (!read_mouse(this, &point, &buttons))
            return;
        if (!window->Lock())
            return;
        const bool now = Bounds().Contains(point);
        // fPressed flips only when the mouse crosses the edge, so it matches inside throughout the
        // loop and the face is redrawn only on a change.
        if (now != inside) {
            inside = now;
            fPressed = !fPressed;
            Invalidate();
        }
        if (buttons == 0) {
            // Only a release inside counts: it toggles 0 to 1 and anything else to 0, then posts
            // the command. A release outside leaves the value alone and posts nothing.
            if (fPressed) {
                fPressed = false;
                SetValue(Value() == 0 ? 1 : 0);
                window->PostMessage(Command());
            }
            window->Unlock();
            return;
        }
        window->Unlock();
    }
}

// ---- meter

YMeter::YMeter(YRect frame, const char* name, int32 minimum, int32 maximum, rgb_color frameColor,
    rgb_color barColor, rgb_color backColor, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags),
      fMinimum(minimum),
      fMaximum(maximum),
      fValue(minimum),
      fFrameColor(frameColor),
      fBarColor(barColor),
      fBackColor(backColor)
{
}

YMeter::~YMeter() = default;

void YMeter::Draw(YRect)
{
    const YRect bounds = Bounds();
    SetHighColor(fFrameColor);
    StrokeRect(bounds);
    const YRect inner = bounds.InsetByCopy(1, 1);
    const int32 width = int32(inner.Width()) + 1;
    // The bar's length in pixels, rounded down: value 64 of 0 to 127 in 100 pixels gives 50. The
    // bar then covers offsets 0 to 49 and the background starts at 50, so the two never overlap.
    // At 0 or full width one of them is skipped.
    const int32 n = fMaximum > fMinimum ? int32(float(fValue - fMinimum) / float(fMaximum - fMinimum) * width) : 0;
    if (n > 0) {
        SetHighColor(fBarColor);
        FillRect(YRect(inner.left, inner.top, inner.left + n - 1, inner.bottom));
    }
    if (n < width) {
        SetHighColor(fBackColor);
        FillRect(YRect(inner.left + n, inner.top, inner.right, inner.bottom));
    }
}

void YMeter::SetValue(int32 value)
{
    value = clamp_value(value, fMinimum, fMaximum);
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

// ---- instrument strip

TLabelView::TLabelView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags), fItems(new YList(4))
{
}

TLabelView::~TLabelView()
{
    delete fItems;   // the items belong to whoever made them
}

void TLabelView::AttachedToWindow()
{
    SetFont(yeb_bold_font);
    SetFontSize(9);
    if (Parent() != nullptr)
        SetViewColor(Parent()->ViewColor());
}

int32 TLabelView::CountItems() const
{
    return fItems->CountItems();
}

label_item* TLabelView::ItemAt(int32 index) const
{
    return static_cast<label_item*>(fItems->ItemAt(index));
}

// Rounded down, so a few pixels may remain at the right: width 319 with 4 cells gives 79 each, 316
// together. No items gives 0, which callers must not divide by.
int32 TLabelView::CellWidth() const
{
    const int32 count = CountItems();
    return count > 0 ? int32(Bounds().Width()) / count : 0;
}

void TLabelView::AddItem(label_item* item, int32 index)
{
    if (index == -1) {
        fItems->AddItem(item);
        index = CountItems() - 1;
    } else {
        fItems->AddItem(item, index);
    }
    InvalidateItem(index);
}

void TLabelView::InvalidateItem(int32 index)
{
    const int32 w = CellWidth();
    Invalidate(YRect(index * w, Bounds().top, index * w + w, Bounds().bottom));
}

std::string TLabelView::ShownText(int32 index) const
{
    const label_item* item = ItemAt(index);
    // Covers both the -1 of an empty cell and an index beyond the names.
    if (item == nullptr || item->selected < 0 || item->selected >= item->count)
        return "";
    const float room = float(CellWidth() - 8);
    std::string text = item->names[item->selected];
    if (StringWidth(text.c_str()) <= room)
        return text;
    const float dots = StringWidth("...");
    // Characters go from the end until the rest fits together with the dots. If none fits, the
    // dots alone are returned.
    while (!text.empty() && StringWidth(text.c_str()) + dots > room)
        text.pop_back();
    return text + "...";
}

std::string TLabelView::ReportedText() const
{
    std::string text;
    // An empty cell still gets its line, so line numbers match cell indices.
    for (int32 i = 0; i < CountItems(); i++)
        text += (i > 0 ? "\n" : "") + ShownText(i);
    return text;
}

void TLabelView::Draw(YRect update)
{
    FillRect(update, Y_SOLID_LOW);
    const int32 w = CellWidth();
    const float baseline = Bounds().bottom - 3;
    for (int32 i = 0; i < CountItems(); i++) {
        const std::string text = ShownText(i);
        if (text.empty())
            continue;
        // Centres the text in its cell: a 40-pixel text in cell 1 of width 79 starts at 79 + 19.5,
        // cut to 98.
        const float left = float(i * w) + (float(w) - StringWidth(text.c_str())) / 2;
        DrawString(text.c_str(), YPoint(int32(left), baseline));
    }
}

void TLabelView::MouseDown(YPoint where)
{
    const int32 w = CellWidth();
    if (w <= 0)
        return;
    const int32 index = int32(where.x) / w;
    // A click in the leftover pixels gives an index past the last cell, such as 317 / 79 = 4 with
    // 4 cells; there is no item there and the click is dropped.
    label_item* item = ItemAt(index);
    if (item == nullptr)
        return;
    auto* menu = new YPopUpMenu("", true, true);
    for (int32 i = 0; i < item->count; i++) {
        // The message code carries the name's index, which is read back below as the new
        // selection.
        auto* entry = new YMenuItem(item->names[i], new YMessage(uint32(i)));
        entry->SetMarked(i == item->selected);
        menu->AddItem(entry);
    }
    YMenuItem* chosen = menu->Go(ConvertToScreen(where));
    if (chosen != nullptr && chosen->Message() != nullptr) {
        item->selected = int32(chosen->Message()->what);
        InvalidateItem(index);
        YMessage message(kLabelChosen);
        // This is the cell's index, not the name's; the receiver finds the chosen name through the
        // item's selected field, already updated here.
        message.AddInt32("item", index);
        Window()->PostMessage(&message);
    }
    // Only now, because chosen is an entry of this menu and is read above.
    delete menu;
}
