#include "TEncryptedTextControl.h"

#include "TextView.h"
#include "Window.h"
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

void TEncryptedTextControl::KeyTyped(YMessage* message)
{
    int8 byte = 0;
    if (message->FindInt8("byte", &byte) != Y_OK)
        return;
    if (byte == '\t') {
        fShowingStored = true;
        return;
    }
    if (byte == '\n' || byte == '\r')
        return;
    // A key on a stored password starts a new one.
    if (fShowingStored) {
        fReal->SetText("");
        SetText("");
        fShowingStored = false;
    }
    const char* bytes = "";
    message->FindString("bytes", &bytes);
    std::string typed = bytes;
    if ((uint8)byte >= 0x20 && (uint8)byte != 0x7f) {
        message->ReplaceString("bytes", kBullet);
        message->RemoveName("byte");
        for (const char* b = kBullet; *b != '\0'; b++)
            message->AddInt8("byte", (int8)*b);
    }
    int32 start = 0, end = 0;
    TextView()->GetSelection(&start, &end);
    // Bullets are 3 bytes each, the real text 1 byte per character typed.
    fReal->Select(start / 3, end / 3);
    if (!typed.empty())
        fReal->KeyDown(typed.c_str(), (int32)typed.size());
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
    if (!(modifiers & Y_COMMAND_KEY) && window != nullptr && window->CurrentFocus() == fField->TextView())
        fField->KeyTyped(message);
    return Y_DISPATCH_MESSAGE;
}
