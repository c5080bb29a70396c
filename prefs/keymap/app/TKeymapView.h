#pragma once
// Keymap's keyboard: a 101-key picture labelled from the map being edited
// under the modifiers now held, showing which real keys are down and which
// locks are lit, with a one-line test area that types what the edited map
// produces (dead keys included). Text dropped on a key, or a key dragged
// with the secondary button onto another, edits the map; edits undo.
// A pulse thread samples the real keyboard every 20 ms under the window's
// lock.

#include "KeyMapFile.h"

#include "TextView.h"
#include "View.h"

#include <atomic>
#include <memory>
#include <thread>

class YBitmap;
class TKeymapView;

class TEditTextView : public YTextView {
public:
    TEditTextView(YRect frame, const char* name, YRect textRect, TKeymapView* keyboard);
    void AttachedToWindow() override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void TypeText(const char* bytes, int32 length);

private:
    TKeymapView* fKeyboard;
};

class TKeymapView : public YView {
public:
    TKeymapView(YRect frame, const char* name);
    ~TKeymapView() override;

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void Pulse() override;   // samples the real keyboard

    void SetMap(keymap::UnpackedKeyMap* map) { fMap = map; }
    void HandleDrop(YMessage* message);
    void Undo();
    void Refresh();
    TEditTextView* TestArea() const { return fTestArea; }

    bool fModified = false;
    bool fUndoAvailable = false;
    bool fWholeKeyUndo = false;
    bool fReadOnly = false;

private:
    void DrawKey(int32 key);
    void DrawLights();
    void KeyEvent(int32 key, bool down);
    void TypeKey(int32 key);
    YRect KeyRect(int32 key) const;
    int32 KeyAt(YPoint where) const;
    int TableFor(int32 key) const;
    std::string KeyString(int32 key, bool* composed) const;
    int32 DeadKeyOf(int32 key) const;
    bool IsModifierKey(int32 key) const;
    void Changed();

    uint8 fKeyDown[16] = {};
    bool fShownDown[0x66] = {};
    // When the sampling last took each key's press (0: never): a key-down
    // message of that press, coming after the sampling, types nothing more.
    bigtime_t fSampledDownAt[0x66] = {};
    int32 fRemembered = -1;
    std::string fSavedStrings[keymap::kTableCount];
    std::string fSavedString;
    int fSavedTable = 0;
    uint32 fShownModifiers = 0;
    int32 fPendingDeadKey = 0;
    std::unique_ptr<YBitmap> fPictures[14];
    TEditTextView* fTestArea = nullptr;
    keymap::UnpackedKeyMap* fMap = nullptr;
    int32 fDropTarget = -1;
    bool fLit[3] = {false, false, false};
    std::thread fPulseThread;
    std::atomic<bool> fStopping{false};
};
