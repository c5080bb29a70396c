#include "TEncryptedTextControl.h"

#include "TextView.h"
#include "Window.h"
#include "YClipboard.h"
#include "YMessage.h"

#include <cstring>

namespace {

const char kBullet[] = "\xe2\x80\xa2";

}   // namespace

TTextControl::TTextControl(YRect frame, const char* label, int32 maximum, const char* text, YMessage* changed,
    YMessage* invoked)
    : YTextControl(frame, label, label, text, invoked, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE)
{
    SetModificationMessage(changed);
    TextView()->SetMaxBytes(maximum - 1);
}

void TTextControl::AttachedToWindow()
{
    YTextControl::AttachedToWindow();
    SetDivider(StringWidth(Label()) + 7);
}

TEncryptedTextControl::TEncryptedTextControl(YRect frame, const char* label, int32 maximum, const char* text,
    YMessage* changed, YMessage* invoked)
    : TTextControl(frame, label, maximum, "", changed, invoked),
      fInitial(text)
{
    YTextView* shown = TextView();
    fReal = new YTextView(shown->Frame(), "real", shown->TextRect(), shown->ResizingMode(),
        shown->Flags() & ~(uint32)Y_NAVIGABLE);
    fReal->SetMaxBytes(maximum - 1);
    // Room for a bullet (3 bytes) for every character the real text
    // holds; an undo would change the bullets alone.
    shown->SetMaxBytes(3 * (maximum - 1));
    shown->SetDoesUndo(false);
    shown->AddFilter(new EditFilter(this));
}

void TEncryptedTextControl::AttachedToWindow()
{
    TTextControl::AttachedToWindow();
    if (fReal->Parent() == nullptr) {
        AddChild(fReal);
        fReal->Hide();
        SetRealText(fInitial.c_str());
    }
}

// The byte offset in the real text of the character whose bullet starts
// at `shown` in the field.
int32 TEncryptedTextControl::RealOffset(int32 shown) const
{
    const char* text = fReal->Text();
    int32 length = fReal->TextLength();
    int32 offset = 0;
    for (int32 chars = shown / 3; chars > 0 && offset < length; chars--) {
        offset++;
        while (offset < length && (uint8(text[offset]) & 0xc0) == 0x80)
            offset++;
    }
    return offset;
}

void TEncryptedTextControl::StartNew()
{
    if (!fShowingStored)
        return;
    fReal->SetText("");
    fShowingStored = false;
    // Taken out as an edit, so the field counts as changed even when the
    // key adds nothing (Backspace clears a stored password).
    TextView()->Delete(0, TextView()->TextLength());
}

void TEncryptedTextControl::InsertTyped(const char* text, size_t length)
{
    // What a key would type: no line breaks or other control characters.
    std::string typed;
    for (size_t i = 0; i < length; i++) {
        uint8 c = uint8(text[i]);
        if (c >= 0x20 && c != 0x7f)
            typed += char(c);
    }
    if (typed.empty())
        return;
    StartNew();
    int32 start = 0, end = 0;
    TextView()->GetSelection(&start, &end);
    int32 from = RealOffset(start), to = RealOffset(end);
    // As much as the real text takes, cut at a character's start.
    int32 room = fReal->MaxBytes() - (fReal->TextLength() - (to - from));
    if (room <= 0)
        return;
    if (int32(typed.size()) > room) {
        size_t cut = size_t(room);
        while (cut > 0 && (uint8(typed[cut]) & 0xc0) == 0x80)
            cut--;
        typed.resize(cut);
    }
    size_t characters = 0;
    for (char c : typed)
        characters += (uint8(c) & 0xc0) != 0x80;
    fReal->Delete(from, to);
    fReal->Insert(from, typed.data(), int32(typed.size()));
    std::string bullets = Bullets(characters);
    TextView()->Delete(start, end);
    TextView()->Insert(start, bullets.data(), int32(bullets.size()));
    TextView()->Select(start + int32(bullets.size()), start + int32(bullets.size()));
}

void TEncryptedTextControl::CutSelection()
{
    int32 start = 0, end = 0;
    TextView()->GetSelection(&start, &end);
    if (start == end || fShowingStored)
        return;
    fReal->Delete(RealOffset(start), RealOffset(end));
    TextView()->Cut(yeb_clipboard);
}

std::string TEncryptedTextControl::Bullets(size_t count) const
{
    std::string bullets;
    for (size_t i = 0; i < count; i++)
        bullets += kBullet;
    return bullets;
}

const char* TEncryptedTextControl::RealText() const
{
    return fReal->Text();
}

void TEncryptedTextControl::SetRealText(const char* text)
{
    fReal->SetText(text);
    SetText(Bullets(strlen(text)).c_str());
    fShowingStored = true;
}

bool TEncryptedTextControl::KeyTyped(YMessage* message)
{
    int8 byte = 0;
    if (message->FindInt8("byte", &byte) != Y_OK)
        return true;
    if (byte == '\t') {
        fShowingStored = true;
        return true;
    }
    if (byte == '\n' || byte == '\r')
        return true;
    // A key on a stored password starts a new one.
    StartNew();
    const char* bytes = message->GetString("bytes", "");
    std::string typed = bytes;
    int32 start = 0, end = 0;
    TextView()->GetSelection(&start, &end);
    // Bullets are 3 bytes each; the real text has the typed characters.
    int32 from = RealOffset(start), to = RealOffset(end);
    fReal->Select(from, to);
    if ((uint8)byte >= 0x20 && (uint8)byte != 0x7f) {
        // A full field takes no more: neither text gets the key.
        if (fReal->TextLength() - (to - from) + int32(typed.size()) > fReal->MaxBytes())
            return false;
        message->ReplaceString("bytes", kBullet);
        message->RemoveName("byte");
        for (const char* b = kBullet; *b != '\0'; b++)
            message->AddInt8("byte", (int8)*b);
    }
    if (!typed.empty())
        fReal->KeyDown(typed.c_str(), (int32)typed.size());
    return true;
}

TEncryptedTextControl::EditFilter::EditFilter(TEncryptedTextControl* field)
    : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE),
      fField(field)
{
}

filter_result TEncryptedTextControl::EditFilter::Filter(YMessage* message, YHandler**)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->WasDropped()) {
        // Dropped text is typed in; anything else the field does not take.
        if (message->FindData("text/plain", Y_MIME_TYPE, &data, &size) == Y_OK && size > 0)
            fField->InsertTyped(static_cast<const char*>(data), size_t(size));
        return Y_SKIP_MESSAGE;
    }
    switch (message->what) {
        case Y_PASTE:
            fField->Paste();
            return Y_SKIP_MESSAGE;
        case Y_CUT:
            fField->CutSelection();
            return Y_SKIP_MESSAGE;
        default:
            return Y_DISPATCH_MESSAGE;
    }
}

void TEncryptedTextControl::Paste()
{
    std::string text = clipboard_text();
    InsertTyped(text.data(), text.size());
}

PasswordKeyFilter::PasswordKeyFilter(TEncryptedTextControl* field)
    : YMessageFilter(Y_KEY_DOWN),
      fField(field)
{
}

filter_result PasswordKeyFilter::Filter(YMessage* message, YHandler**)
{
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    auto* window = static_cast<YWindow*>(Looper());
    if (window == nullptr || window->CurrentFocus() != fField->TextView())
        return Y_DISPATCH_MESSAGE;
    if (modifiers & Y_COMMAND_KEY) {
        // The window's own Cut and Paste would reach the bullets alone.
        int8 byte = 0;
        message->FindInt8("byte", &byte);
        if (byte == 'v' || byte == 'V') {
            fField->Paste();
            return Y_SKIP_MESSAGE;
        }
        if (byte == 'x' || byte == 'X') {
            fField->CutSelection();
            return Y_SKIP_MESSAGE;
        }
        return Y_DISPATCH_MESSAGE;
    }
    return fField->KeyTyped(message) ? Y_DISPATCH_MESSAGE : Y_SKIP_MESSAGE;
}
