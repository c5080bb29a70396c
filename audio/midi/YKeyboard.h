#pragma once
// The player window's piano keyboard: 128 keys drawn from an offscreen
// bitmap; a held key plays its note on channel 1 through the keyboard's
// MIDI object, and keys light up when the window tells them.

#include "AsyncMouse.h"

#include "ReportedText.h"

#include <string>

class YBitmap;
class TMidiObject;

class YKeyboard : public TAsyncMouseView, public YReportedText {
public:
    // The keys held down, as their note numbers.
    std::string ReportedText() const override;
    YKeyboard(YRect frame, const char* name, int32 lowNote, int32 highNote);
    ~YKeyboard() override;

    void Draw(YRect update) override;
    void MouseTracking(YPoint where) override;

    // The caller holds the window's lock.
    void SetKeyState(int32 note, bool down);
    void SetAllKeys(bool down);
    bool KeyState(int32 note) const { return note >= 0 && note < 128 && fKeyDown[note]; }
    TMidiObject* MidiObject() const { return fMidiObject; }

    // Layout, for the window and the tests.
    bool IsEmpty() const { return fBitmap == nullptr; }
    YRect KeyRect(int32 note) const { return fKeyRects[note]; }
    int32 LowNote() const { return fLowNote; }
    int32 HighNote() const { return fHighNote; }
    // The key under a point: black keys first; -1 for none.
    int32 KeyAt(YPoint where) const;

    static bool IsBlack(int32 note);

private:
    void LayOutKeys();
    void DrawKey(int32 note);

    int32 fLowNote = 0;
    int32 fHighNote = 0;
    int32 fDrawingKey = -1;
    YRect fFrame;
    YRect fKeyRects[128];
    YView* fOffscreen = nullptr;   // "kb buffer", in the bitmap
    TMidiObject* fMidiObject = nullptr;
    YBitmap* fBitmap = nullptr;
    bool fKeyDown[128] = {};
};
