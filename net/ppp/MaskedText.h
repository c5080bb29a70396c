#pragma once
// The text behind a password field that shows one "*" per character. The
// field's key-down messages are mirrored here (at the field's selection)
// and their characters replaced by "*" before the field gets them; the
// clear text lives only in this object, never in a view, so nothing that
// reads the window's views (the display controls) sees it.

#include "AppDefs.h"

#include <string>
#include <vector>

class YMessage;
class YTextView;

class MaskedText {
public:
    // The field (already showing `text` as asterisks) and its text.
    void Set(YTextView* field, const char* text);
    // A key-down for the field: mirrored, its character masked. Command-V
    // and Command-X paste and cut here; false then: the key has been
    // taken and goes no further.
    bool Key(YTextView* field, YMessage* message);
    // The clipboard's text typed in at the field's selection.
    void Paste(YTextView* field);
    std::string Text() const;
    size_t Length() const { return fCharacters.size(); }

private:
    std::vector<std::string> fCharacters;   // UTF-8, one character each
};
