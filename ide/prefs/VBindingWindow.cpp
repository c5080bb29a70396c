/*
 * Turns key presses into bindings with a small state machine fed from two sides: DispatchMessage
 * hands key downs to the focused key view, which runs TakeKeyDown, and the pulse calls Step with
 * the keys held. fState is 0 at rest, 1 while modifiers are followed, 2 after a prefix key and 3
 * after a full stroke. An 'SBin' message loads the window through SetBinding; Apply reads both
 * views back with GetKey and posts the result to fOwner. The key views only borrow the window's
 * fBindings, so they must be pointed at a new copy before the old one goes.
 */
#include "VBindingWindow.h"

#include "KeyCaps.h"
#include "IDEMenus.h"

#include "Button.h"
#include "ControlLook.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "Screen.h"
#include "StringView.h"
#include "YHandler.h"
#include "YLooper.h"
#include "YMallocIO.h"
#include "YMemoryIO.h"
#include "YMessage.h"

#include "ground/Kernel.h"

#include <cstring>

namespace {

// Step drops the bits outside this mask, so no other modifier can start a capture or keep state 3
// from ending.
const uint32 kHeldMask = 0x47;   // shift, command, control, option

}  // namespace

// ---- VKeyView ----

VKeyView::VKeyView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags)
{
    SetFont(yeb_bold_font);
}

// In prefix mode the prefix is set aside in fPrefixSlot, because capturing a key overwrites the
// one in fStroke; GetKey puts it back. State 0 leaves the given stroke on show until a modifier or
// a key is pressed.
void VKeyView::SetKey(const KeyBinding& stroke, bool prefixMode)
{
    fStroke = stroke;
    fPrefixMode = prefixMode;
    if (prefixMode)
        fPrefixSlot = stroke.prefix;
    fState = 0;
    Invalidate();
}

KeyBinding VKeyView::GetKey() const
{
    KeyBinding stroke = fStroke;
    if (fPrefixMode)
        stroke.prefix = int16(fPrefixSlot);
    return stroke;
}

// fPrefixSlot stays, so in prefix mode GetKey still returns the slot, with an empty key.
void VKeyView::Clear()
{
    fStroke = KeyBinding{};
    Invalidate();
}

void VKeyView::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    // The focus is given up while fEnabled is still true, because MakeFocus returns at once on a
    // disabled view.
    if (!enabled && IsFocus())
        MakeFocus(false);
    fEnabled = enabled;
    Invalidate();
}

// fReady rejects key downs that come before Step or KeyReleased has set it again, such as the
// repeats of a key held down after a full stroke.
void VKeyView::TakeKeyDown(const YMessage& keyDown)
{
    KeyBinding stroke;
    if (!fReady || !VKeyBindingManager::KeyBindingFromMessage(keyDown, &stroke))
        return;
    stroke.prefix = 0;
    // IsPrefixKey writes the prefix it finds into its argument, so it gets a copy and the stroke
    // stays as typed.
    KeyBinding asPrefix = stroke;
    if (fBindings != nullptr && fBindings->IsPrefixKey(&asPrefix)) {
        if (asPrefix.prefix == 1) {
            // The quote key: no prefix, no key; the modifiers stay.
            fStroke.prefix = 0;
            fStroke.key = 0;
            fStroke.isKeyCode = 0;
            fPrefixTime = 0;
            fState = 0;
        } else {
            // Only the prefix is known now. The key stays empty until the next press, and the
            // event's own time starts the timeout that Step checks.
            fStroke.prefix = asPrefix.prefix;
            fStroke.key = 0;
            fStroke.isKeyCode = stroke.isKeyCode;
            fStroke.modifiers = stroke.modifiers;
            keyDown.FindInt64("when", &fPrefixTime);
            fState = 2;
        }
    } else {
        // The prefix counts only while state 2 lasts. Example: after prefix 3, a key pressed in
        // time gives prefix 3 plus that key; once Step has timed out to state 0, the same key
        // gives prefix 0.
        stroke.prefix = fState == 2 ? fStroke.prefix : 0;
        fStroke = stroke;
        fState = 3;
    }
    Invalidate();
    int32 key = 0;
    keyDown.FindInt32("key", &key);
    fLastKeyCode = key;
    fReady = false;
}

void VKeyView::KeyReleased(int32 key)
{
    if (key == fLastKeyCode)
        fReady = true;
}

void VKeyView::MessageReceived(YMessage* message)
{
    // A disabled view swallows the key too, so it never travels on to the base class.
    if (message->what == 'SKey') {
        if (fEnabled)
            TakeKeyDown(*message);
        return;
    }
    YView::MessageReceived(message);
}

// Advances the capture by one pulse: modifiers show live, a waiting prefix times out, and a
// finished stroke is held until the modifiers are up. Invalidate is called only when the stroke
// changes, so an idle pulse draws nothing.
void VKeyView::Step(const key_info& keys, uint32 held, bigtime_t now)
{
    // The key taken is released before the next one counts.
    if (!fStroke.HasKey()) {
        fReady = true;
    } else if (fLastKeyCode >= 0 && fLastKeyCode < 128) {
        // One bit per key, highest bit first. Example: key code 38 is in byte 4 (38 / 8) under
        // mask 0x02 (0x80 >> 6). The range test above keeps the index within 16 bytes.
        const uint8 byte = keys.key_states[fLastKeyCode / 8];
        if ((byte & (0x80 >> (fLastKeyCode % 8))) == 0)
            fReady = true;
    }
    held &= kHeldMask;
    const int16 modifiers = int16(held);
    switch (fState) {
    case 0:
        if (held != 0) {
            // A modifier pressed at rest begins a new stroke, so the one on show is dropped, its
            // key and prefix included.
            fStroke = KeyBinding{};
            fStroke.modifiers = modifiers;
            fState = 1;
            Invalidate();
        }
        break;
    case 1:
        if (fStroke.modifiers != modifiers) {
            fStroke.modifiers = modifiers;
            Invalidate();
        }
        break;
    case 2: {
        const bigtime_t timeout = fBindings != nullptr ? fBindings->PrefixTimeout() : 0;
        // Times are in microseconds. Example: with a timeout of 1000000 and a prefix taken at
        // 5000000, a pulse at 6000000 still waits and one at 6200000 drops the prefix.
        if (now - fPrefixTime > timeout) {
            fStroke = KeyBinding{};
            fStroke.modifiers = modifiers;
            fPrefixTime = 0;
            fState = 0;
            Invalidate();
        } else if (fStroke.modifiers != modifiers) {
            fStroke.modifiers = modifiers;
            Invalidate();
        }
        break;
    }
    case 3:
        // Without this wait, modifiers still down from the stroke just taken would look like a new
        // press in state 0 and erase it.
        if (held == 0)
            fState = 0;
        break;
    default:
        break;
    }
}

void VKeyView::Pulse()
{
    // Keys reach only the focus view, so the focus alone decides.
    if (!IsFocus())
        return;
    key_info keys{};
    // If the query fails, Step is told that no modifiers are held, so a stroke in state 3 goes
    // back to rest.
    const bool known = get_key_info(&keys) == Y_OK;
    Step(keys, known ? keys.modifiers : 0, system_time());
}

void VKeyView::Draw(YRect)
{
    const rgb_color high = HighColor();
    if (!fEnabled)
        SetHighColor(120, 120, 120);
    else if (IsFocus())
        SetHighColor(keyboard_navigation_color());
    else
        SetHighColor(0, 0, 0);
    StrokeRect(Bounds());
    SetHighColor(fEnabled ? rgb_color{0, 0, 0, 255} : rgb_color{120, 120, 120, 255});
    // Key caps are drawn without the bindings, so this branch works before any are set. DrawKey
    // needs them; until they arrive only the frame shows.
    if (fPrefixMode) {
        YRect area = Bounds();
        area.right = area.left + 75;
        DrawKeyCaps(this, area, fStroke, KeyCapAlignment::Right);
    } else if (fBindings != nullptr) {
        YRect area = Bounds();
        DrawKey(this, &area, fStroke, *fBindings, KeyCapAlignment::Left);
    }
    SetHighColor(high);
}

void VKeyView::MouseDown(YPoint)
{
    MakeFocus(true);
}

void VKeyView::MakeFocus(bool focus)
{
    if (!fEnabled)
        return;
    if (focus != IsFocus()) {
        Invalidate();
        // The pulse is requested only while focused. This must run before the base call, after
        // which IsFocus no longer tells whether the focus changes.
        SetFlags(focus ? Flags() | Y_PULSE_NEEDED : Flags() & ~uint32(Y_PULSE_NEEDED));
    }
    YView::MakeFocus(focus);
}

// ---- VBindingWindow ----

VBindingWindow::VBindingWindow(YHandler* owner)
    : YWindow(YRect(0, 0, 359, 134), "Change Binding", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE,
          Y_CURRENT_WORKSPACE),
      fOwner(owner)
{
    const YRect screen = YScreen(this).Frame();
    if (screen.IsValid())
        MoveTo((screen.Width() - Bounds().Width()) / 2, (screen.Height() - Bounds().Height()) / 2);
    auto* top = new YView(Bounds(), "ourtopview", Y_FOLLOW_ALL, Y_WILL_DRAW);
    top->SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    top->SetLowColor(top->ViewColor());
    AddChild(top);
    auto label = [&](YRect frame, const char* name, const char* text) {
        auto* view = new YStringView(frame, name, text);
        view->SetFont(yeb_bold_font);
        view->SetViewColor(top->ViewColor());
        view->SetLowColor(top->ViewColor());
        top->AddChild(view);
        return view;
    };
    YStringView* prompt = label(YRect(10, 8, 200, 24), "st1", "Enter new key equivalents for:");
    // The prompt whole in this system's bold font, the name after it.
    const float promptRight = 10 + prompt->StringWidth(prompt->Text()) + 4;
    // Example: a prompt 180 wide gives promptRight 194, a view 184 wide and a name that starts at
    // x 198.
    prompt->ResizeTo(promptRight - 10, 16);
    fName = label(YRect(promptRight + 4, 8, 350, 24), "st2", "keyname");
    fName->SetFont(yeb_plain_font);
    label(YRect(10, 38, 85, 54), "st3", "Primary:");
    fAlternateLabel = label(YRect(10, 68, 85, 84), "st3", "Alternate:");
    const uint32 flags = Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE;
    fPrimary = new VKeyView(YRect(90, 36, 260, 56), "primary", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, flags);
    fAlternate = new VKeyView(YRect(90, 66, 260, 86), "primary", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, flags);
    top->AddChild(fPrimary);
    top->AddChild(fAlternate);
    // Both Clear buttons share one name and one code, so MessageReceived tells them apart by the
    // "source" pointer.
    fPrimaryClear = new YButton(YRect(270, 35, 345, 55), "clear", "Clear", new YMessage('CLer'));
    fAlternateClear = new YButton(YRect(270, 65, 345, 85), "clear", "Clear", new YMessage('CLer'));
    auto* cancel = new YButton(YRect(185, 103, 260, 123), "cancel", "Cancel", new YMessage('CANc'));
    auto* apply = new YButton(YRect(270, 103, 345, 123), "OK", "Apply", new YMessage('OKOk'));
    for (YButton* button : {fPrimaryClear, fAlternateClear, cancel, apply}) {
        top->AddChild(button);
        button->SetTarget(this);
    }
    SetPulseRate(200000);
    fPrimary->MakeFocus(true);
}

VBindingWindow::~VBindingWindow() = default;

// With prefix set, only the primary row can be edited and the alternate one is greyed. Disabling
// the alternate view takes any focus off it before the primary view gets the focus at the end.
void VBindingWindow::SetBinding(const char* name, int32 context, const KeyBindingInfo& info, bool prefix)
{
    fCommand = info.command;
    fContext = context;
    // The pulse runs once the window's thread does.
    SetPulseRate(200000);
    fName->SetText(name);
    fPrimary->SetKey(info.primary, prefix);
    fAlternate->SetKey(info.alternate, false);
    fAlternate->SetEnabled(!prefix);
    fAlternateClear->SetEnabled(!prefix);
    fAlternateLabel->SetHighColor(prefix ? rgb_color{120, 120, 120, 255} : rgb_color{0, 0, 0, 255});
    fAlternateLabel->Invalidate();
    fPrimary->MakeFocus(true);
}

void VBindingWindow::DispatchMessage(YMessage* message, YHandler* target)
{
    // Every key aimed at a key view is its own, before the window sees it.
    if (message->what == Y_KEY_DOWN) {
        YView* focus = CurrentFocus();
        if (focus == fPrimary || focus == fAlternate) {
            message->what = 'SKey';
            // The cast holds because focus was just compared with the two key views.
            static_cast<VKeyView*>(focus)->MessageReceived(message);
            return;
        }
    }
    // The release of the key taken lets the view take the next one.
    if (message->what == Y_KEY_UP || message->what == Y_UNMAPPED_KEY_UP) {
        int32 key = -1;
        message->FindInt32("key", &key);
        // Both views are told, since the focus may have moved between the press and the release.
        for (VKeyView* view : {fPrimary, fAlternate})
            view->KeyReleased(key);
    }
    YWindow::DispatchMessage(message, target);
}

void VBindingWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'OKOk': {
        // Apply leaves the window open. The alternate key is sent in prefix mode as well, and the
        // struct goes as raw bytes, so the receiver must share its layout.
        KeyBindingInfo info{};
        info.command = fCommand;
        info.primary = fPrimary->GetKey();
        info.alternate = fAlternate->GetKey();
        info.primary.reserved = 1;
        info.alternate.reserved = 1;
        YMessage applied('UBin');
        applied.AddData("BindInfo", 'BInf', &info, sizeof info);
        applied.AddInt32("BindContext", fContext);
        if (fOwner != nullptr && fOwner->Looper() != nullptr)
            fOwner->Looper()->PostMessage(&applied, fOwner);
        return;
    }
    case 'CANc':
        PostMessage(Y_QUIT_REQUESTED);
        return;
    case 'SBin': {
        const void* data = nullptr;
        ssize_t size = 0;
        const char* name = nullptr;
        int32 context = 0;
        // All required fields are checked before a member changes, so an incomplete message leaves
        // the window as it was. The size must match exactly because the bytes are copied into the
        // struct.
        if (message->FindData("BindInfo", 'BInf', &data, &size) != Y_OK || size != ssize_t(sizeof(KeyBindingInfo))
            || message->FindString("Name", &name) != Y_OK || message->FindInt32("BindContext", &context) != Y_OK)
            return;
        KeyBindingInfo info;
        std::memcpy(&info, data, sizeof info);
        bool prefix = false;
        message->FindBool("Prefix", &prefix);
        // Our own copy of the panel's bindings, for the prefix keys and
        // their timeout.
        const void* bindings = nullptr;
        ssize_t length = 0;
        if (message->FindData("Bindings", 'KBnd', &bindings, &length) == Y_OK && length > 0) {
            YMemoryIO stream(bindings, size_t(length));
            auto copy = std::make_unique<VKeyBindingManager>(&stream, 1, false);
            // Both views switch to the new copy before the move below destroys the old one they
            // pointed to. A message without bindings keeps the former copy.
            fPrimary->SetBindings(copy.get());
            fAlternate->SetBindings(copy.get());
            fBindings = std::move(copy);
        }
        SetBinding(name, context, info, prefix);
        return;
    }
    case 'CLer': {
        void* source = nullptr;
        message->FindPointer("source", &source);
        (source == fPrimaryClear ? fPrimary : fAlternate)->Clear();
        return;
    }
    default:
        if (!HandleCommonCommand(message, this))
            YWindow::MessageReceived(message);
    }
}

// Closing only hides the window: returning false keeps the object alive, so a later 'SBin' can
// load it again. Hide calls nest, hence the test before it.
bool VBindingWindow::QuitRequested()
{
    YMessage closed('BWCo');
    if (fOwner != nullptr && fOwner->Looper() != nullptr)
        fOwner->Looper()->PostMessage(&closed, fOwner);
    if (!IsHidden())
        Hide();
    return false;
}
