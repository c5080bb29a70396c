#pragma once
// The mail programs' text fields: TTextControl limits its text and reports
// every change; TEncryptedTextControl shows one bullet per character of a
// password and keeps the real text in a hidden text view edited key by key
// as the field is. PasswordKeyFilter hands the field the keys typed into it.

#include "TextControl.h"
#include "YMessageFilter.h"

#include <string>

class YTextView;

// A text field of at most `maximum` - 1 bytes that sends `changed` on every
// change.
class TTextControl : public YTextControl {
public:
    TTextControl(YRect frame, const char* label, int32 maximum, const char* text, YMessage* changed,
        YMessage* invoked);
    void AttachedToWindow() override;
};

// The password field: one bullet per character is all it shows; the real
// text is kept in a hidden text view edited key by key as the field is.
// Text pasted or dropped into it is typed in the same way.
class TEncryptedTextControl : public TTextControl {
public:
    TEncryptedTextControl(YRect frame, const char* label, int32 maximum, const char* text, YMessage* changed,
        YMessage* invoked);
    void AttachedToWindow() override;
    // The real text.
    const char* RealText() const;
    void SetRealText(const char* text);
    // From the window's key filter, before the field gets the key; false
    // when the field takes no more and the key is to go nowhere.
    bool KeyTyped(YMessage* message);
    // The clipboard's text, typed in at the selection.
    void Paste();
    // The selected characters leave the real text with their bullets.
    void CutSelection();

private:
    // Takes the edits that reach the field's text view other than keys.
    class EditFilter : public YMessageFilter {
    public:
        explicit EditFilter(TEncryptedTextControl* field);
        filter_result Filter(YMessage* message, YHandler** target) override;

    private:
        TEncryptedTextControl* fField;
    };

    void InsertTyped(const char* text, size_t length);
    void StartNew();
    int32 RealOffset(int32 shown) const;
    std::string Bullets(size_t count) const;
    YTextView* fReal = nullptr;
    std::string fInitial;
    bool fShowingStored = true;
};

// A window's key-down filter for one password field.
class PasswordKeyFilter : public YMessageFilter {
public:
    explicit PasswordKeyFilter(TEncryptedTextControl* field);
    filter_result Filter(YMessage* message, YHandler** target) override;

private:
    TEncryptedTextControl* fField;
};
