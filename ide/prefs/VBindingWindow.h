#pragma once
// VBindingWindow: "Change Binding", where the primary and the alternate key
// of one command, or one prefix key, are entered by pressing them. Key
// downs aimed at its key views reach them as 'SKey' before anything else
// can take them (Tab, Return, Escape and shortcuts included); "Apply" sends
// the keys to the panel as 'UBin', closing sends 'BWCo'. The window keeps a
// copy of the panel's bindings (prefix keys and timeout), sent with 'SBin',
// so it never reads the panel's from its own thread.
//
// VKeyView: captures one stroke with its modifiers and an optional prefix;
// on the pulse it follows the modifiers held and waits for the key's
// release before it takes the next one.

#include "VKeyBindingManager.h"

#include "View.h"
#include "Window.h"

#include <memory>

class YButton;
class YHandler;
class YStringView;

class VKeyView : public YView {
public:
    VKeyView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);

    void MessageReceived(YMessage* message) override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void Pulse() override;
    void MakeFocus(bool focus = true) override;

    void SetBindings(const VKeyBindingManager* bindings) { fBindings = bindings; }
    void SetKey(const KeyBinding& stroke, bool prefixMode);
    KeyBinding GetKey() const;
    void Clear();
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    int32 CaptureState() const { return fState; }

    // One key-down, as 'SKey' delivers it; one pulse with the keys and
    // modifiers held now (the pulse reads them from the input server).
    void TakeKeyDown(const YMessage& keyDown);
    void Step(const key_info& keys, uint32 held, bigtime_t now);
    void KeyReleased(int32 key);

private:
    const VKeyBindingManager* fBindings = nullptr;
    KeyBinding fStroke{};
    int32 fPrefixSlot = 0;
    int32 fLastKeyCode = 0;
    int32 fState = 0;
    bigtime_t fPrefixTime = 0;
    bool fPrefixMode = false;
    bool fEnabled = true;
    bool fReady = true;
};

class VBindingWindow : public YWindow {
public:
    VBindingWindow(YHandler* owner);
    ~VBindingWindow() override;

    void MessageReceived(YMessage* message) override;
    void DispatchMessage(YMessage* message, YHandler* target) override;
    bool QuitRequested() override;

    void SetBinding(const char* name, int32 context, const KeyBindingInfo& info, bool prefix);
    VKeyView* PrimaryView() const { return fPrimary; }
    VKeyView* AlternateView() const { return fAlternate; }

private:
    int32 fCommand = 0;
    int32 fContext = 1;
    YHandler* fOwner;
    std::unique_ptr<VKeyBindingManager> fBindings;
    YStringView* fName = nullptr;
    YStringView* fAlternateLabel = nullptr;
    YButton* fPrimaryClear = nullptr;
    YButton* fAlternateClear = nullptr;
    VKeyView* fPrimary = nullptr;
    VKeyView* fAlternate = nullptr;
};
