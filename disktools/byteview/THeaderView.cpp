/*
 * Shows where a probe window stands, in two separate views: a header with name, block, total and
 * offsets, and a slider for moving through the blocks. The header keeps block, total and base, and
 * formats its numbers anew when they change. The slider paints into an offscreen bitmap and copies
 * that to the screen. Dragging it only asks the TProbeWindow to read a block; the slider's own
 * value changes through SetRange or SetValue.
 */
#include "THeaderView.h"

#include "ByteviewModel.h"
#include "TProbeWindow.h"

#include "Bitmap.h"
#include "Font.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <algorithm>
#include <cmath>

using namespace byteview;

namespace {

const rgb_color kGrey = {216, 216, 216, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const uint32 kSelectAll = 132;
const uint32 kGoToBlock = 147;

float Width(const YFont* font, float size, const char* text)
{
    // The size is set on a copy, which leaves the shared font as it is.
    YFont f(*font);
    f.SetSize(size);
    return f.StringWidth(text);
}

YStringView* Label(YView* parent, float left, float top, float bottom, const char* text, bool bold, float right = -1,
    const char* name = "")
{
    const YFont* font = bold ? yeb_bold_font : yeb_plain_font;
    // A negative `right` fits the label to its text. Labels whose text comes later are given a
    // right edge, or are resized afterwards.
    if (right < 0)
        right = left + Width(font, 10, text);
    auto* view = new YStringView(YRect(left, top, right, bottom), name, text);
    YFont f(*font);
    f.SetSize(10);
    view->SetFont(&f);
    view->SetViewColor(kGrey);
    view->SetLowColor(kGrey);
    parent->AddChild(view);
    return view;
}

}   // namespace

THeaderView::THeaderView(YRect frame, int32 base, int32 windowKind)
    : YView(frame, "d_header", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW), fBase(base)
{
    SetViewColor(kGrey);
    SetLowColor(kGrey);
    const bool file = windowKind == 1;
    YStringView* label = Label(this, 50, 7, 19, file ? "File: " : "Device: ", true);
    fName = Label(this, label->Frame().right, 7, 19, "", false, 32767, "name");

    YStringView* blockLabel = Label(this, 50, 27, 39, "Block:", true);
    float x = blockLabel->Frame().right + 2;
    // The row is laid out from left to right, each part starting from the frame of the one before.
    // The field has room for twelve zeros at size 10.
    float fieldWidth = Width(yeb_plain_font, 10, "000000000000");
    fBlockField = new YTextControl(YRect(x, 23, x + fieldWidth + 6, 35 + 4), "block", nullptr, "",
        new YMessage(kGoToBlock));
    YFont plain(*yeb_plain_font);
    plain.SetSize(10);
    fBlockField->SetFont(&plain);
    fBlockField->SetDivider(0);
    fBlockField->SetAlignment(Y_ALIGN_LEFT, Y_ALIGN_RIGHT);
    AddChild(fBlockField);
    x = fBlockField->Frame().right + Width(yeb_plain_font, 10, " ");
    fTotalView = Label(this, x, 27, 39, "", false, -1, "total");
    // The label was created empty and so has no width; this makes room for "of " and twelve
    // digits.
    fTotalView->ResizeTo(Width(yeb_plain_font, 10, "of 000000000000"), 12);
    x = fTotalView->Frame().right + Width(yeb_plain_font, 10, "M");
    YStringView* offsetLabel = Label(this, x, 27, 39, "Offset: ", true);
    x = offsetLabel->Frame().right;
    fOffset = Label(this, x, 27, 39, "", false, x + Width(yeb_plain_font, 10, "000000"), "offset");
    x = fOffset->Frame().right + Width(yeb_plain_font, 10, "M");
    YStringView* absoluteLabel = Label(this, x, 27, 39, file ? "File Offset: " : "Device Offset: ", true);
    fAbsolute = Label(this, absoluteLabel->Frame().right, 27, 39, "", false, 32767, "absolute");
    // Fills the block field and the total before the first SetInfo.
    SetBlock(0, true);
}

THeaderView::~THeaderView() = default;

void THeaderView::Draw(YRect)
{
    SetHighColor(kWhite);
    StrokeLine(YPoint(0, 0), YPoint(Bounds().right, 0));
    if (fIcon != nullptr) {
        // Y_OP_OVER leaves out the icon's transparent pixels. The mode is put back so that later
        // drawing is not affected.
        SetDrawingMode(Y_OP_OVER);
        DrawBitmap(fIcon, YRect(10, 8, 41, 39));
        SetDrawingMode(Y_OP_COPY);
    }
}

void THeaderView::MessageReceived(YMessage* message)
{
    if (message->what == kSelectAll) {
        fBlockField->TextView()->SelectAll();
        return;
    }
    YView::MessageReceived(message);
}

void THeaderView::SetBase(int32 base)
{
    if (base == fBase)
        return;
    fBase = base;
    // Rewrites the block and the total in the new base. The offsets follow at the next SetOffsets.
    SetBlock(fBlock, true);
}

void THeaderView::SetBlock(int64 block, bool alsoTotal)
{
    fBlock = block;
    fBlockField->SetText(FormatNumber(block, fBase).c_str());
    // With the number selected, typing replaces it.
    fBlockField->TextView()->SelectAll();
    if (alsoTotal)
        fTotalView->SetText(FormatTotal(fTotal, fBase).c_str());
}

void THeaderView::SetInfo(const char* name, int64 total, bool refresh)
{
    fTotal = total;
    // A null name keeps the one on show.
    if (name != nullptr)
        fName->SetText(name);
    // The total shows whenever it is given, not only with a fresh start
    // (a file's window would show "of 0" for ever).
    fTotalView->SetText(FormatTotal(fTotal, fBase).c_str());
    if (refresh)
        SetBlock(0, true);
}

void THeaderView::SetOffsets(int64 offset, int64 absolute)
{
    std::string a = FormatNumber(offset, fBase), b = FormatNumber(absolute, fBase);
    // Text that stays the same is not set again, which spares a redraw.
    if (a != fOffset->Text())
        fOffset->SetText(a.c_str());
    if (b != fAbsolute->Text())
        fAbsolute->SetText(b.c_str());
}

void THeaderView::SetIcon(YBitmap* icon)
{
    // The pointer is borrowed: the destructor does not delete it, so the bitmap must live as long
    // as it is shown here.
    fIcon = icon;
    SetHighColor(kGrey);
    FillRect(YRect(10, 8, 41, 39));
    Invalidate(YRect(10, 8, 41, 39));
}

void THeaderView::GetSelection(int32* start, int32* end) const
{
    fBlockField->TextView()->GetSelection(start, end);
}

// ---- TSliderView

TSliderView::TSliderView(YRect frame)
    : YView(frame, "d_slider", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS)
{
    SetViewColor(kGrey);
    // Builds the first bitmap, without which Draw would have nothing to copy.
    FrameResized(frame.Width(), frame.Height());
}

TSliderView::~TSliderView() = default;

// The inner part of the groove, and the scale for both ThumbX and MouseDown. Bounds 200 wide and
// 20 high give a groove from 9 to 191 and 6 to 13, and a track from 11 to 189 and 8 to 11. The
// margin of 9 leaves room for the thumb, which reaches 6 past either end of the track.
YRect TSliderView::Track() const
{
    YRect bounds = Bounds();
    float top = float(int((bounds.Height() - 7) / 2));
    YRect groove(bounds.left + 9, top, bounds.right - 9, top + 7);
    return groove.InsetByCopy(2, 2);
}

float TSliderView::ThumbX() const
{
    YRect track = Track();
    // An empty range or a value past the end puts the thumb at the right, which also avoids
    // dividing by zero. Otherwise, on a track from 11 to 189, value 25 of 100 gives 11 + 44.5 =
    // 55.5.
    if (fMaximum <= 0 || fValue >= fMaximum)
        return track.right;
    return track.left + float(double(fValue) * track.Width() / double(fMaximum));
}

void TSliderView::SetRange(int64 maximum, int64 value)
{
    // With the range unchanged, SetValue can decide whether a redraw is needed at all.
    if (maximum == fMaximum) {
        SetValue(value);
        return;
    }
    fMaximum = maximum;
    fValue = value;
    Invalidate();
}

void TSliderView::SetValue(int64 value)
{
    if (value == fValue)
        return;
    // Redraws only when the thumb reaches another pixel. With a maximum of 1000000 on a track 178
    // wide, a pixel stands for about 5600 blocks, so most single steps draw nothing.
    float before = std::floor(ThumbX());
    fValue = value;
    if (std::floor(ThumbX()) != before)
        Invalidate();
}

void TSliderView::Paint()
{
    // fDrawer is null until a bitmap has been made, and drawing into the bitmap's view needs the
    // bitmap's lock.
    if (fDrawer == nullptr || !fOffscreen->Lock())
        return;
    YView* v = fDrawer;
    YRect bounds = v->Bounds();
    v->SetHighColor(kGrey);
    v->FillRect(bounds);
    v->SetHighColor(kWhite);
    v->StrokeLine(YPoint(0, 0), YPoint(bounds.right, 0));
    YRect track = Track();
    YRect groove = track.InsetByCopy(-2, -2);
    // A sunken bevel around the groove.
    v->SetHighColor(144, 144, 144);
    v->StrokeLine(groove.LeftTop(), YPoint(groove.right, groove.top));
    v->StrokeLine(groove.LeftTop(), YPoint(groove.left, groove.bottom));
    v->SetHighColor(0, 0, 0);
    v->StrokeLine(YPoint(groove.left + 1, groove.top + 1), YPoint(groove.right - 1, groove.top + 1));
    v->StrokeLine(YPoint(groove.left + 1, groove.top + 1), YPoint(groove.left + 1, groove.bottom - 1));
    v->SetHighColor(kWhite);
    v->StrokeLine(YPoint(groove.left, groove.bottom), groove.RightBottom());
    v->StrokeLine(YPoint(groove.right, groove.top), groove.RightBottom());
    v->SetHighColor(235, 235, 235);
    v->StrokeLine(YPoint(groove.left + 1, groove.bottom - 1), YPoint(groove.right - 1, groove.bottom - 1));
    v->StrokeLine(YPoint(groove.right - 1, groove.top + 1), YPoint(groove.right - 1, groove.bottom - 1));
    v->SetHighColor(184, 184, 184);
    v->FillRect(track);
    const float x = ThumbX();
    v->SetHighColor(102, 152, 203);
    v->FillRect(YRect(track.left, track.top, x, track.bottom));
    // With a maximum of zero there is nowhere to move, so no thumb is drawn and the track is
    // filled to its end.
    if (fMaximum > 0) {
        // The thumb: an upward triangle under the groove.
        YPoint apex(x, groove.bottom + 1), left(x - 6, groove.bottom + 7), right(x + 6, groove.bottom + 7);
        v->SetHighColor(235, 235, 235);
        v->FillTriangle(apex, left, right);
        v->SetHighColor(kWhite);
        v->StrokeLine(apex, left);
        v->SetHighColor(144, 144, 144);
        v->StrokeLine(apex, right);
        v->StrokeLine(left, right);
    }
    // Waits until the drawing has reached the bitmap, since Draw copies it right after.
    v->Sync();
    fOffscreen->Unlock();
}

void TSliderView::Draw(YRect)
{
    Paint();
    if (fOffscreen)
        DrawBitmap(fOffscreen.get(), YPoint(0, 0));
}

void TSliderView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    YRect bounds(0, 0, width, height);
    // An invalid size, or a bitmap that cannot be made, keeps the previous bitmap and its view in
    // use.
    if (!bounds.IsValid())
        return;
    auto bitmap = std::make_unique<YBitmap>(bounds, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    if (!bitmap->IsValid())
        return;
    fDrawer = new YView(bounds, "", Y_FOLLOW_NONE, Y_WILL_DRAW);
    // The bitmap now owns the view. Replacing fOffscreen below destroys the old bitmap together
    // with its view, so fDrawer must already point to the new one.
    bitmap->AddChild(fDrawer);
    fOffscreen = std::move(bitmap);
    Invalidate();
}

void TSliderView::MouseDown(YPoint where)
{
    if (fMaximum <= 0)
        return;
    auto* probe = dynamic_cast<TProbeWindow*>(Window());
    // Starts as pressed so that even a very short click goes through the loop once.
    uint32 buttons = 1;
    YPoint at = where;
    while (buttons != 0) {
        YRect track = Track();
        // Divides the track into fMaximum + 1 equal parts, one a block. With a maximum of 3 and a
        // width of 178, a point 100 from the left gives 100 * 4 / 178 = 2.2, so block 2. The right
        // edge gives 4 and a point left of the track can go below zero, hence the clamp.
        int64 value = int64(double(at.x - track.left) * double(fMaximum + 1) / double(track.Width()));
        value = std::clamp<int64>(value, 0, fMaximum);
        // A pointer resting on the block already shown causes no further read.
        if (value != fValue && probe != nullptr)
            probe->ReadBlock(value);
        // This loop holds up the window's own message handling, so pending drawing has to be asked
        // for here or nothing would change on screen during the drag.
        Window()->UpdateIfNeeded();
        // A pause of 100000 microseconds limits the loop to about ten rounds, and so ten reads, a
        // second.
        snooze(100000);
        GetMouse(&at, &buttons, false);
    }
}
