/*
 * Draws the oscilloscope and the volume slider. A scope thread invalidates its view about every 70
 * ms, and Draw then fetches the latest audio and has scope_lines turn it into coloured segments.
 * The thread and the status text are coordinated under the window's lock. In the slider, mouse and
 * keys both go through SetValue, which limits the value, posts it to the target and asks for a
 * redraw.
 */
#include "TuneboxViews.h"

#include "MidiPlayWindow.h"

#include "MidiPictures.h"

#include "Bitmap.h"
#include "CheckBox.h"
#include "StringView.h"
#include "Window.h"
#include "YLooper.h"
#include "YMessage.h"
#include "ground/Kernel.h"
#include "tonal/Synth.h"

#include <algorithm>

using namespace midi_pictures;

namespace {

const rgb_color kBlue = {0, 0, 255, 255};
const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kCyan = {0, 255, 255, 255};
const rgb_color kGreen = {0, 130, 0, 255};

// The limit lies a little inside the 16-bit range, so samples close to clipping count too.
bool full_scale(int32 sample)
{
    return sample > 32500 || sample < -32500;
}

Image SliderBackground()
{
    const rgb_color panel = {216, 216, 216, 255}, dark = {85, 85, 85, 255}, white = {255, 255, 255, 255};
    Painter p(29, 127, panel);
    p.Rect(13, 6, 15, 120, {0, 0, 0, 255});
    p.Bevel(12, 5, 16, 121, dark, white);
    // The eleven ticks match the knob's travel: its middle line is at row 12 for value 1 and row
    // 112 for value 0.
    for (int32 y = 12; y <= 112; y += 10) {
        p.Rect(3, y, 8, y, dark);
        p.Rect(20, y, 25, y, dark);
    }
    return p.bytes;
}

Image SliderKnob()
{
    const rgb_color face = {221, 221, 221, 255}, dark = {85, 85, 85, 255}, white = {255, 255, 255, 255};
    Painter p(18, 24, face);
    p.Bevel(0, 0, 17, 23, white, dark);
    p.Bevel(1, 1, 16, 22, white, {136, 136, 136, 255});
    p.Rect(2, 11, 15, 12, {0, 0, 0, 255});
    return p.bytes;
}

}   // namespace

// Spreads n samples over the width, one step per pixel: with 1024 samples and width 128, column 1
// runs from sample 8 to sample 16. Heights are relative to a centre line at 0. Fewer than one
// sample or a width below 2 leaves the list empty.
void scope_lines(const int16* left, const int16* right, int32 n, int32 width, float height,
    std::vector<ScopeLine>* lines)
{
    lines->clear();
    if (n < 1 || width < 2)
        return;
    const bool quiet = left[0] >= -1 && left[0] <= 1;
    // Negative because y grows downwards. The full 16-bit range fills the height: at height 84,
    // sample 16384 lies 21 pixels above the centre.
    const float scale = height / -65536.0f;
    for (int32 i = 0; i <= width - 2; i++) {
        // The product is formed in 64 bits so that it cannot overflow.
        const int32 j0 = int32(int64(i) * n / width), j1 = int32(int64(i + 1) * n / width);
        const int32 l0 = left[j0], r0 = right[j0], l1 = left[std::min(j1, n - 1)], r1 = right[std::min(j1, n - 1)];
        if (l0 != r0 || l1 != r1) {
            lines->push_back({YPoint(i, l0 * scale), YPoint(i + 1, l1 * scale), full_scale(l1) ? kCyan : kBlue});
            lines->push_back({YPoint(i, r0 * scale), YPoint(i + 1, r1 * scale), full_scale(r1) ? kCyan : kRed});
        }
        // Where the channels meet at the end of a step, one green line starts from their mean: 100
        // and 300 start at 200. An end at zero is left out unless the buffer began within 1 of
        // zero.
        if (l1 == r1 && (l1 != 0 || quiet) && !full_scale(l1))
            lines->push_back({YPoint(i, (l0 + r0) * scale / 2), YPoint(i + 1, l1 * scale), kGreen});
    }
}

// ---- oscilloscope

ScopeView::ScopeView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_ALL, Y_WILL_DRAW), fScopeThread(Y_BAD_THREAD_ID)
{
}

ScopeView::~ScopeView()
{
    fScopeThread = Y_BAD_THREAD_ID;
}

void ScopeView::AttachedToWindow()
{
    // Draw fills the whole view itself; without a background erase first, the picture does not
    // flicker.
    SetViewColor(Y_TRANSPARENT_32_BIT);
    fBounds = Bounds();
}

void ScopeView::StartScope()
{
    thread_id thread = spawn_thread(ScopeThread, "scope", 15, this);
    if (thread < 0)
        return;
    // Stored before the thread runs, since the thread ends when this id is not its own. A new id
    // also retires any earlier scope thread.
    fScopeThread = thread;
    resume_thread(thread);
}

void ScopeView::StopScope()
{
    // Does not wait; the thread notices at its next pass.
    fScopeThread = Y_BAD_THREAD_ID;
}

int32 ScopeView::ScopeThread(void* data)
{
    auto* view = static_cast<ScopeView*>(data);
    YWindow* window = view->Window();
    const thread_id self = find_thread(nullptr);
    // The window's looper stays valid while this thread holds its lock;
    // once the window is gone the lock fails and the thread ends.
    while (window != nullptr && window->Lock()) {
        if (view->fScopeThread != self) {
            window->Unlock();
            break;
        }
        auto* player = dynamic_cast<MidiPlayWindow*>(window);
        // No redraws are requested while a status text is shown or the box is off, but the thread
        // keeps running.
        if (view->fStatus == nullptr && player != nullptr && player->ScopeBox() != nullptr
            && player->ScopeBox()->Value() != 0)
            view->Invalidate();
        // The lock is released before sleeping so the window can draw and handle messages.
        window->Unlock();
        snooze(70000);
    }
    return 0;
}

void ScopeView::Draw(YRect)
{
    if (yeb_synth == nullptr)
        return;
    int16 left[1024], right[1024];
    const int32 n = yeb_synth->GetAudio(left, right, 1024);
    if (n >= 1 && n <= 1024)
        scope_lines(left, right, n, int32(fBounds.Width()), fBounds.Height(), &fLines);
    // The last picture stays when no new buffer came.
    const YPoint origin(fBounds.left, fBounds.top + fBounds.Height() / 2);
    SetHighColor(0, 0, 0);
    FillRect(fBounds);
    BeginLineArray(int32(fLines.size()));
    for (const ScopeLine& line : fLines)
        AddLine(line.from + origin, line.to + origin, line.color);
    EndLineArray();
    Flush();
}

// Replaces the status text, or just removes it when text is null. It takes the window's lock
// itself because the application calls it from another thread.
void ScopeView::ShowStatus(const char* text)
{
    YWindow* window = Window();
    if (window == nullptr || !window->Lock())
        return;
    if (fStatus != nullptr) {
        fStatus->RemoveSelf();
        delete fStatus;
        fStatus = nullptr;
    }
    if (text != nullptr) {
        fStatus = new YStringView(fBounds.InsetByCopy(0, 35), "status", text, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
            Y_WILL_DRAW);
        fStatus->SetFontSize(12);
        fStatus->SetViewColor(0, 0, 0);
        fStatus->SetLowColor(0, 0, 0);
        fStatus->SetHighColor(0, 130, 0);
        fStatus->SetAlignment(Y_ALIGN_CENTER);
        AddChild(fStatus);
    }
    Invalidate();
    window->Unlock();
}

// ---- volume slider

SliderView::SliderView(YPoint leftTop, const char* name, float value, YLooper* target, uint32 command)
    : YView(YRect(leftTop.x, leftTop.y, leftTop.x + 28, leftTop.y + 126), name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
          Y_WILL_DRAW | Y_NAVIGABLE),
      fCommand(command),
      fValue(value),
      fTarget(target)
{
    // The pictures are computed once and shared by all sliders; each slider makes its own bitmaps
    // from them.
    static const Image background = SliderBackground();
    static const Image knob = SliderKnob();
    fBackground = MakeBitmap(background.data(), 29, 127);
    fKnob = MakeBitmap(knob.data(), 18, 24);
    fBitmap = new YBitmap(YRect(0, 0, 28, 126), Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    fOffscreen = new YView(fBitmap->Bounds(), "slider", Y_FOLLOW_ALL, Y_WILL_DRAW);
    fBitmap->AddChild(fOffscreen);
}

SliderView::~SliderView()
{
    // fOffscreen is not deleted here because it belongs to fBitmap as its child view.
    delete fBackground;
    delete fKnob;
    delete fBitmap;
}

void SliderView::AttachedToWindow()
{
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

float SliderView::KnobTop() const
{
    // One pixel is 0.01: value 1 puts the knob at 1, 0.75 at 26 and 0 at 101.
    return 101 - 100 * fValue;
}

void SliderView::Draw(YRect)
{
    const float top = int32(KnobTop());
    fBitmap->Lock();
    fOffscreen->DrawBitmap(fBackground, YPoint(0, 0));
    fOffscreen->DrawBitmap(fKnob, YPoint(5, top));
    if (IsFocus()) {
        fOffscreen->SetHighColor(HighColor());
        fOffscreen->StrokeRect(YRect(5, top, 5 + 17, top + 23).InsetByCopy(-2, -2));
    }
    // Waits until the drawing has reached the bitmap before it is copied to the screen.
    fOffscreen->Sync();
    DrawBitmap(fBitmap, YPoint(fOffset, 0));
    fBitmap->Unlock();
}

void SliderView::MouseDown(YPoint where)
{
    YPoint point;
    uint32 buttons = 0;
    GetMouse(&point, &buttons, false);
    point = where;
    const YRect hit = YRect(0, 0, 17, 23).OffsetToCopy(6, KnobTop());
    // A click beside the knob centres it there: y = 63 gives 0.5, so the knob's top is 51 and its
    // middle 63.
    if (!hit.Contains(point))
        SetValue((113 - point.y) / 100);
    // Read after a possible jump, so dragging is relative to the new position: 20 pixels up adds
    // 0.2.
    const float start = fValue;
    const float clickY = point.y;
    YWindow* window = Window();
    while (buttons != 0) {
        GetMouse(&point, &buttons, false);
        SetValue(start + (clickY - point.y) / 100);
        if (buttons == 0)
            break;
        // Unlocked during the pause so the window can redraw. If it cannot be locked again, the
        // method returns without touching the view.
        window->Unlock();
        snooze(20000);
        if (!window->Lock())
            return;
    }
}

void SliderView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && bytes[0] == Y_UP_ARROW)
        SetValue(fValue + 0.05f);
    else if (numBytes == 1 && bytes[0] == Y_DOWN_ARROW)
        SetValue(fValue - 0.05f);
    YView::KeyDown(bytes, numBytes);
}

void SliderView::MakeFocus(bool focus)
{
    if (focus == IsFocus())
        return;
    YView::MakeFocus(focus);
    // The focus frame is part of Draw, so a change of focus needs a redraw.
    if (Window() != nullptr)
        Invalidate();
}

void SliderView::SetValue(float value)
{
    // Limited to 0 to 1 before comparing, so pressing up at the top sends no message and causes no
    // redraw.
    value = std::max(0.0f, std::min(1.0f, value));
    if (value == fValue)
        return;
    fValue = value;
    if (fTarget != nullptr) {
        YMessage message(fCommand);
        message.AddFloat("value", value);
        fTarget->PostMessage(&message);
    }
    Invalidate();
}
