/*
 * Draws a row of piano keys and plays them with the mouse. The constructor lays out the keys once;
 * from then on fKeyDown holds what is pressed, DrawKey paints from it into the offscreen bitmap,
 * and Draw copies the needed part to the screen. The mouse changes keys through SetKeyState, as
 * the window can, and MouseTracking also sends the notes. A range that the constructor refuses
 * leaves fBitmap null, and the keyboard then draws and plays nothing.
 */
#include "YKeyboard.h"

#include "MidiObjects.h"

#include "Bitmap.h"
#include "Window.h"
#include "ground/Kernel.h"

#include <cmath>

bool YKeyboard::IsBlack(int32 note)
{
    switch (note % 12) {
        case 1: case 3: case 6: case 8: case 10:
            return true;
        default:
            return false;
    }
}

std::string YKeyboard::ReportedText() const
{
    std::string text;
    for (int32 n = 0; n < 128; n++)
        if (fKeyDown[n])
            text += (text.empty() ? "" : " ") + std::to_string(n);
    return text;
}

YKeyboard::YKeyboard(YRect frame, const char* name, int32 lowNote, int32 highNote)
    : TAsyncMouseView(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    // The end keys must be white: LayOutKeys places a black key by the key to its left, and the
    // last key's right edge sets the view's width. This also gives LayOutKeys at least one white
    // key to divide by.
    if (lowNote < 0 || highNote > 127 || lowNote > highNote || IsBlack(lowNote) || IsBlack(highNote))
        return;   // an empty keyboard: nothing is set up
    fLowNote = lowNote;
    fHighNote = highNote;
    fFrame = Bounds();
    LayOutKeys();
    // Fit the view to whole keys, centred in the frame it was given.
    const int32 d = int32(fFrame.right) - int32(fKeyRects[fHighNote].right);
    // Notes 0 to 127 have 75 white keys: in a frame 760 wide each gets 10, the last ends at 749
    // and d is 11, so the view shrinks by 11 and moves right by 5.
    if (d != 0) {
        ResizeBy(-d, 0);
        MoveBy(d / 2, 0);
        fFrame = Bounds();
    }
    fOffscreen = new YView(fFrame, "kb buffer", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    fBitmap = new YBitmap(fFrame, Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    fBitmap->AddChild(fOffscreen);
    fDrawingKey = -1;
    fMidiObject = new TMidiObject(this);
}

YKeyboard::~YKeyboard()
{
    delete fBitmap;   // and the offscreen view with it
    delete fMidiObject;
}

void YKeyboard::LayOutKeys()
{
    int32 whites = 0;
    for (int32 n = fLowNote; n <= fHighNote; n++)
        whites += IsBlack(n) ? 0 : 1;
    // The platform's measure: a frame from 0 to 760 is 760 wide.
    const int32 w = int32(fFrame.Width()) / whites;
    const int32 h = int32(fFrame.Height());
    const int32 b = int32(w * 0.6);
    const int32 half = b / 2;
    const int32 blackHeight = int32(h * 0.6);
    YRect white(0, 0, w - 1, h - 1);
    float previousRight = -1;
    // With w at 10, key 0 spans 0 to 9; key 1 starts 3 left of that edge and spans 6 to 12, lying
    // over key 2 at 10 to 19.
    for (int32 n = fLowNote; n <= fHighNote; n++) {
        if (IsBlack(n)) {
            float left = previousRight - half;
            fKeyRects[n] = YRect(left, 0, left + b, blackHeight - 1);
        } else {
            fKeyRects[n] = white;
            white.OffsetBy(w, 0);
        }
        previousRight = fKeyRects[n].right;
    }
}

int32 YKeyboard::KeyAt(YPoint where) const
{
    if (IsEmpty())
        return -1;
    for (int32 n = fLowNote; n <= fHighNote; n++)
        if (IsBlack(n) && fKeyRects[n].Contains(where))
            return n;
    for (int32 n = fLowNote; n <= fHighNote; n++)
        if (!IsBlack(n) && fKeyRects[n].Contains(where))
            return n;
    return -1;
}

// The caller holds the bitmap's lock. The high colour must be black again on return, since the
// other branches draw with it. A white key repaints its black neighbours, and the recursion ends
// there, as black keys call no further.
void YKeyboard::DrawKey(int32 note)
{
    const YRect r = fKeyRects[note];
    YView* v = fOffscreen;
    if (fKeyDown[note]) {
        v->StrokeRect(r);
        v->SetHighColor(255, 0, 0);
        v->FillRect(r.InsetByCopy(1, 1));
        v->SetHighColor(0, 0, 0);
    } else if (IsBlack(note)) {
        v->FillRect(r);
    } else {
        v->FillRect(r, Y_SOLID_LOW);
        v->StrokeRect(r);
    }
    if (!IsBlack(note)) {
        // The black neighbours lie over the white key.
        if (note > fLowNote && IsBlack(note - 1))
            DrawKey(note - 1);
        if (note < fHighNote && IsBlack(note + 1))
            DrawKey(note + 1);
    }
}

void YKeyboard::Draw(YRect update)
{
    if (IsEmpty())
        return;
    YRect clip = update & fFrame;
    if (!clip.IsValid())
        return;
    fBitmap->Lock();
    if (fDrawingKey == -1) {
        for (int32 n = fLowNote; n <= fHighNote; n++)
            if (!IsBlack(n) && fKeyRects[n].Intersects(clip))
                DrawKey(n);
        for (int32 n = fLowNote; n <= fHighNote; n++)
            if (IsBlack(n) && fKeyRects[n].Intersects(clip))
                DrawKey(n);
    } else {
        DrawKey(fDrawingKey);
    }
    fOffscreen->Sync();
    DrawBitmap(fBitmap, clip, clip);
    fBitmap->Unlock();
}

void YKeyboard::SetKeyState(int32 note, bool down)
{
    if (IsEmpty() || note < fLowNote || note > fHighNote || fKeyDown[note] == down)
        return;
    fKeyDown[note] = down;
    // The key alone is drawn into the bitmap, then shown.
    fDrawingKey = note;
    fBitmap->Lock();
    DrawKey(note);
    fBitmap->Unlock();
    fDrawingKey = -1;
    YRect r = fKeyRects[note];
    if (!IsBlack(note))
        r.InsetBy(-int32(fKeyRects[note].Width()), 0);   // and the black keys beside it
    Invalidate(r & fFrame);
}

// Only marks the keys; Draw paints them into the bitmap later, unlike SetKeyState, which paints at
// once.
void YKeyboard::SetAllKeys(bool down)
{
    if (IsEmpty())
        return;
    for (int32 n = fLowNote; n <= fHighNote; n++)
        fKeyDown[n] = down;
    Invalidate(fFrame);
}

void YKeyboard::MouseTracking(YPoint where)
{
    const int32 note = KeyAt(where);
    if (note < 0 || Window() == nullptr)
        return;
    if (!Window()->Lock())
        return;
    SetKeyState(note, true);
    Window()->Unlock();
    fMidiObject->SprayNoteOn(1, uint8(note), 100, midi_now());
    YPoint point = where;
    uint32 buttons = 0;
    for (;;) {
        snooze(30000);
        if (!read_mouse(this, &point, &buttons)) {
            buttons = 0;
            break;
        }
        if (buttons == 0 || !fKeyRects[note].Contains(point))
            break;
    }
    // Sent however the loop ended, even when the mouse could not be read, so the note on gets its
    // note off.
    fMidiObject->SprayNoteOff(1, uint8(note), 64, midi_now());
    if (Window() != nullptr && Window()->Lock()) {
        SetKeyState(note, false);
        Window()->Unlock();
    }
    // Dragged onto another key: that one plays next.
    if (buttons != 0)
        MouseDown(point);
}
