#include "MaskedText.h"

#include "InterfaceDefs.h"
#include "TextView.h"
#include "YClipboard.h"
#include "YMessage.h"

#include <algorithm>

namespace {

constexpr uint8 kBackspace = 8;
constexpr uint8 kDelete = 127;

}   // namespace

void MaskedText::Set(YTextView* field, const char* text)
{
    fCharacters.clear();
    for (const char* p = text; *p != '\0';) {
        size_t length = 1;
        while (((uint8)p[length] & 0xC0) == 0x80)
            length++;
        fCharacters.emplace_back(p, length);
        p += length;
    }
    field->SetText(std::string(fCharacters.size(), '*').c_str());
}

bool MaskedText::Key(YTextView* field, YMessage* message)
{
    const char* bytes = nullptr;
    if (message->FindString("bytes", &bytes) != Y_OK || bytes == nullptr || bytes[0] == '\0')
        return true;
    // The field holds one "*" a character: its offsets count characters.
    int32 start = 0, end = 0;
    field->GetSelection(&start, &end);
    size_t from = std::min((size_t)std::max(start, 0), fCharacters.size());
    size_t to = std::min((size_t)std::max(end, start), fCharacters.size());
    uint8 first = (uint8)bytes[0];
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    if (modifiers & Y_COMMAND_KEY) {
        // A shortcut types nothing; the window's own Paste and Cut would
        // reach the asterisks alone.
        if (first == 'v' || first == 'V') {
            Paste(field);
            return false;
        }
        if (first == 'x' || first == 'X') {
            fCharacters.erase(fCharacters.begin() + (long)from, fCharacters.begin() + (long)to);
            field->Cut(yeb_clipboard);
            return false;
        }
        return true;
    }
    if (first == kBackspace || first == kDelete) {
        if (from == to) {
            if (first == kBackspace && from > 0)
                from--;
            else if (first == kDelete && to < fCharacters.size())
                to++;
        }
        fCharacters.erase(fCharacters.begin() + (long)from, fCharacters.begin() + (long)to);
        return true;
    }
    if (first < 0x20)
        return true;   // arrows, Home, End: the selection moves, the text stays
    fCharacters.erase(fCharacters.begin() + (long)from, fCharacters.begin() + (long)to);
    fCharacters.insert(fCharacters.begin() + (long)from, std::string(bytes));
    message->ReplaceString("bytes", "*");
    message->ReplaceInt8("byte", '*');
    return true;
}

void MaskedText::Paste(YTextView* field)
{
    std::string text = clipboard_text();
    // The characters a key would type: no line breaks or other controls.
    std::vector<std::string> typed;
    for (size_t at = 0; at < text.size();) {
        size_t length = 1;
        while (at + length < text.size() && ((uint8)text[at + length] & 0xC0) == 0x80)
            length++;
        if ((uint8)text[at] >= 0x20 && (uint8)text[at] != kDelete)
            typed.emplace_back(text, at, length);
        at += length;
    }
    if (typed.empty())
        return;
    int32 start = 0, end = 0;
    field->GetSelection(&start, &end);
    size_t from = std::min((size_t)std::max(start, 0), fCharacters.size());
    size_t to = std::min((size_t)std::max(end, start), fCharacters.size());
    fCharacters.erase(fCharacters.begin() + (long)from, fCharacters.begin() + (long)to);
    fCharacters.insert(fCharacters.begin() + (long)from, typed.begin(), typed.end());
    std::string asterisks(typed.size(), '*');
    field->Delete(int32(from), int32(to));
    field->Insert(int32(from), asterisks.data(), int32(asterisks.size()));
    field->Select(int32(from + typed.size()), int32(from + typed.size()));
}

std::string MaskedText::Text() const
{
    std::string text;
    for (const std::string& c : fCharacters)
        text += c;
    return text;
}
