/*
 * Draws the controls of a MIDI player's top row and turns what the user does with them into
 * messages to windows. The sequence bar maps its value to the place of a group of three parts,
 * tracks the mouse over them and posts a command or a new position. The clock control drags its
 * window's pointer to another such control, which answers the source window with its own. The text
 * field reads and writes a number, and the status view shows one line of text.
 */
#include "Transport.h"

#include "MidiPictures.h"

#include "Bitmap.h"
#include "Font.h"
#include "TextView.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace midi_pictures;

// ---- sequence bar

TSequenceBar::TSequenceBar(YRect frame, const char* name, int32 minimum, int32 maximum)
    : TAsyncMouseView(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_FRAME_EVENTS),
      fMinimum(minimum),
      fMaximum(maximum)
{
    fBitmap = new YBitmap(Bounds(), Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    fOffscreen = new YView(Bounds(), "buffered", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    fBitmap->AddChild(fOffscreen);
    fStopImage = MakeBitmap(StopPart().data(), 15, 18);
    fPlayImage = MakeBitmap(PlayPart().data(), 15, 18);
    fGripImage = MakeBitmap(GripPart().data(), 15, 18);
}

TSequenceBar::~TSequenceBar()
{
    delete fBitmap;
    delete fStopImage;
    delete fPlayImage;
    delete fGripImage;
}

void TSequenceBar::AttachedToWindow()
{
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

int32 TSequenceBar::TrackLength() const
{
    return int32(Bounds().Width() - fGroupWidth - 1);
}

// The parts sit side by side and move as one group. With a range of 0 to 100, a value of 50 and a
// bar 299 wide, the track is 299 - 43 - 1 = 255, so x is 127: stop starts at 127, grip at 141,
// play at 155.
void TSequenceBar::GetParts(YRect* stop, YRect* grip, YRect* play) const
{
    // An empty range (a song of one event or none) keeps the group at the left.
    const float r = fMaximum > fMinimum ? float(fValue - fMinimum) / float(fMaximum - fMinimum) : 0;
    const int32 x = int32(r * float(TrackLength()));
    const YRect b = Bounds();
    *stop = YRect(x, b.top, x + fPartWidth, b.bottom);
    *grip = YRect(x + fPartWidth, b.top, x + 2 * fPartWidth, b.bottom);
    *play = YRect(x + 2 * fPartWidth, b.top, x + 3 * fPartWidth, b.bottom);
}

void TSequenceBar::Draw(YRect)
{
    GetParts(&fStopRect, &fGripRect, &fPlayRect);
    const YRect b = Bounds();
    fBitmap->Lock();
    YView* v = fOffscreen;
    v->SetHighColor(170, 170, 170);
    v->FillRect(b);
    v->SetHighColor(0, 0, 0);
    v->StrokeLine(YPoint(b.left, b.top), YPoint(b.right, b.top));
    v->SetHighColor(85, 85, 85);
    v->StrokeLine(YPoint(b.left, b.top + 1), YPoint(b.right, b.top + 1));
    v->SetHighColor(136, 136, 136);
    v->StrokeLine(YPoint(b.left, b.top + 2), YPoint(b.right, b.top + 2));
    v->DrawBitmap(fGripImage, fGripRect.LeftTop());
    v->DrawBitmap(fStopImage, fStopRect.LeftTop());
    v->DrawBitmap(fPlayImage, fPlayRect.LeftTop());
    if (fPressed == 1)
        v->InvertRect(fPlayRect.InsetByCopy(1, 1));
    else if (fPressed == 2)
        v->InvertRect(fStopRect.InsetByCopy(1, 1));
    else if (fPressed == 3)
        v->InvertRect(fGripRect.InsetByCopy(1, 1));
    v->Sync();
    DrawBitmap(fBitmap, YPoint(0, 0));
    fBitmap->Unlock();
}

void TSequenceBar::FrameResized(float, float)
{
    fBitmap->Lock();
    // The view is taken out first because the new bitmap uses it again; left inside, it would be
    // deleted with the old one.
    fBitmap->RemoveChild(fOffscreen);
    fBitmap->Unlock();
    fOffscreen->ResizeTo(Bounds().Width(), Bounds().Height());
    delete fBitmap;
    fBitmap = new YBitmap(Bounds(), Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    fBitmap->AddChild(fOffscreen);
}

// A value that is unchanged after clamping causes no redraw. MouseTracking compares the value
// before and after this call to learn whether a drag changed it.
void TSequenceBar::SetValue(int32 value)
{
    value = std::max(fMinimum, std::min(fMaximum, value));
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

// The window is locked for each turn and released before the sleep, so its other work goes on
// while the button is held. The part rectangles are taken once, at the press: a button keeps its
// place for the whole click even if SetValue moves the group meanwhile.
void TSequenceBar::MouseTracking(YPoint where)
{
    YWindow* window = Window();
    if (window == nullptr || !window->Lock())
        return;
    YRect stop, grip, play;
    GetParts(&stop, &grip, &play);
    bool dragging = false;
    int32 candidate = -1;
    YPoint reference = where;
    if (grip.Contains(where)) {
        dragging = true;
    } else if (stop.Contains(where)) {
        candidate = 2;
    } else if (play.Contains(where)) {
        candidate = 1;
    } else {
        dragging = true;
        // A press on the bare track counts as a drag from the grip's middle, so the first turn
        // brings the grip there. With the grip at 141 and a press at 200, dx is 200 - 148 = 52;
        // for the bar in the example of GetParts the value goes from 50 to 50 + 52 * 100 / 255 =
        // 70.
        reference = grip.LeftTop() + YPoint(7, 9);
    }
    if (dragging) {
        fPressed = 3;
        window->PostMessage(kMidiStop);
        Invalidate();
    }
    // Each turn computes from this starting value and not from the last one, so rounding errors do
    // not add up.
    const int32 start = fValue;
    window->Unlock();
    const int32 L = std::max<int32>(1, TrackLength());
    YPoint point = where;
    uint32 buttons = 1;
    for (;;) {
        if (!window->Lock())
            return;
        if (dragging) {
            const int32 dx = int32(point.x - reference.x);
            if (dx != 0) {
                const int32 before = fValue;
                SetValue(start + dx * (fMaximum - fMinimum) / L);
                if (fValue != before) {
                    YMessage message(kMidiPosition);
                    message.AddInt32("frame", fValue);
                    window->PostMessage(&message);
                }
            }
        } else {
            const YRect part = candidate == 1 ? play : stop;
            if (fPressed == -1 && part.Contains(point)) {
                fPressed = candidate;
                Invalidate();
            } else if (fPressed != -1 && !part.Contains(point)) {
                fPressed = -1;
                Invalidate();
            }
        }
        window->Unlock();
        // Tested after the turn's work, so the point read together with the release still counts.
        if (buttons == 0)
            break;
        snooze(25000);
        if (!read_mouse(this, &point, &buttons))
            return;
    }
    if (!window->Lock())
        return;
    // The numbers of the pressed parts equal the commands: 1 is kMidiPlay, 2 is
    // kMidiStopAndRewind. A drag posts nothing here, as its kMidiStop went out at the start; a
    // button that the pointer left before the release has fPressed at -1 and posts nothing either.
    if (!dragging && fPressed != -1)
        window->PostMessage(uint32(fPressed));
    if (fPressed != -1) {
        fPressed = -1;
        Invalidate();
    }
    window->Unlock();
}

// ---- clock control

YDragDropControl::YDragDropControl(YRect frame, const char* name, const char* label, const uint8* off,
    const uint8* on, uint32 command, uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, new YMessage(command), resizingMode, flags)
{
    const int32 w = int32(Bounds().Width()) + 1, h = int32(Bounds().Height()) + 1;
    fOff = MakeBitmap(off, w, h);
    fOn = MakeBitmap(on, w, h);
}

YDragDropControl::~YDragDropControl()
{
    delete fOff;
    delete fOn;
}

void YDragDropControl::Draw(YRect)
{
    DrawBitmap(Value() != 0 ? fOn : fOff, YPoint(0, 0));
}

// A press becomes a drag once the pointer leaves the control; released inside, it just brings the
// window forward.
void YDragDropControl::MouseDown(YPoint where)
{
    YPoint point = where;
    uint32 buttons = 1;
    while (buttons != 0) {
        GetMouse(&point, &buttons, false);
        if (!Bounds().Contains(point)) {
            YMessage drag(Command());
            drag.AddPointer("from-window", Window());
            const int32 w = int32(Bounds().Width()) + 1, h = int32(Bounds().Height()) + 1;
            YBitmap* image = MakeBitmap(midi_pictures::Clock(false).data(), w, h);
            DragMessage(&drag, image, where);
            return;
        }
        if (buttons != 0)
            snooze(30000);
    }
    Window()->Activate();
    Window()->UpdateIfNeeded();
}

void YDragDropControl::MouseMoved(YPoint, uint32 transit, const YMessage* dragMessage)
{
    if (dragMessage == nullptr)
        return;
    SetValue(transit == Y_ENTERED_VIEW || transit == Y_INSIDE_VIEW ? 1 : 0);
}

void YDragDropControl::MessageReceived(YMessage* message)
{
    if (message->what != Command()) {
        YControl::MessageReceived(message);
        return;
    }
    // Done before the checks, since the drop ends the hover and the control must go dark even when
    // the message is then refused.
    SetValue(0);
    void* from = nullptr;
    if (message->FindPointer("from-window", &from) != Y_OK || from == nullptr)
        return;
    // A window pointer means something only in this team, and only while
    // that window lives: anything else is dropped.
    if (message->IsSourceRemote())
        return;
    YWindow* target = nullptr;
    for (int32 i = 0; YWindow* window = yeb_app->WindowAt(i); i++)
        if (window == from)
            target = window;
    if (target == nullptr)
        return;
    // The answer has the same command but carries "to-window", which tells the source window where
    // the drop landed.
    YMessage answer(Command());
    answer.AddPointer("to-window", Window());
    target->PostMessage(&answer);
}

// ---- tempo field

YTextField::YTextField(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags)
{
    const YRect r(1, 1, frame.Width() - 3, frame.Height() - 3);
    char entry[256];
    snprintf(entry, sizeof(entry), "%s-Entry", name != nullptr ? name : "");
    fTextView = new YTextView(r, entry, r.OffsetToCopy(0, 0), Y_FOLLOW_ALL, Y_WILL_DRAW);
    AddChild(fTextView);
}

YTextField::~YTextField() = default;

void YTextField::Draw(YRect)
{
    const YRect b = Bounds();
    BeginLineArray(4);
    AddLine(YPoint(b.right, b.bottom), YPoint(b.right, b.top), make_color(153, 153, 153));
    AddLine(YPoint(b.right, b.bottom), YPoint(b.left, b.bottom), make_color(153, 153, 153));
    AddLine(YPoint(b.right, b.top), YPoint(b.left, b.top), make_color(85, 85, 85));
    AddLine(YPoint(b.left, b.bottom), YPoint(b.left, b.top), make_color(85, 85, 85));
    EndLineArray();
}

void YTextField::MakeFocus(bool focus)
{
    YView::MakeFocus(focus);
    if (focus)
        fTextView->MakeFocus(true);
}

int32 YTextField::Value() const
{
    const char* text = fTextView->Text();
    int32 value = 0;
    for (const char* p = text; p != nullptr && *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // At this test the value is at most 100000000 * 10 + 9 = 1000000009, which an int32 still
        // holds; one more digit could overflow.
        if (value > 100000000)
            break;   // no tempo is that large; keep the number in range
    }
    return value;
}

void YTextField::SetValue(int32 value)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", int(value));
    SetText(text);
}

void YTextField::SetText(const char* text)
{
    fTextView->SetText(text);
}

// ---- status window

TStatusView::TStatusView(YRect frame, const char* text) : YView(frame, "status", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
    // strncpy adds no terminator to a text of 255 bytes or more; the last byte of fText is zero
    // from its initializer.
    if (text != nullptr)
        strncpy(fText, text, sizeof(fText) - 1);
}

TStatusView::~TStatusView() = default;

void TStatusView::Draw(YRect)
{
    SetFont(yeb_bold_font);
    SetFontSize(9);
    DrawString(fText, YPoint(10, 20));
}

// Does nothing while the view is in no window, so a first text belongs in the constructor. The
// lock lets a thread other than the window's change the text without Draw reading it half written.
void TStatusView::SetText(const char* text)
{
    if (Window() == nullptr || !Window()->Lock())
        return;
    strncpy(fText, text, sizeof(fText) - 1);
    fText[sizeof(fText) - 1] = '\0';
    Invalidate();
    Window()->Unlock();
}

TStatusWindow::TStatusWindow(YRect frame, const char* text, const char* title, window_type type, uint32 flags)
    : YWindow(frame, title, type, flags | Y_NOT_CLOSABLE | Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE)
{
    fStatusView = new TStatusView(Bounds(), text);
    AddChild(fStatusView);
    Show();
}

TStatusWindow::~TStatusWindow() = default;
