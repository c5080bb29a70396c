#include "MaskedText.h"

#include "TextView.h"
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

void MaskedText::Key(YTextView* field, YMessage* message)
{
    const char* bytes = nullptr;
    if (message->FindString("bytes", &bytes) != Y_OK || bytes == nullptr || bytes[0] == '\0')
        return;
    // The field holds one "*" a character: its offsets count characters.
    int32 start = 0, end = 0;
    field->GetSelection(&start, &end);
    size_t from = std::min((size_t)std::max(start, 0), fCharacters.size());
    size_t to = std::min((size_t)std::max(end, start), fCharacters.size());
    uint8 first = (uint8)bytes[0];
    if (first == kBackspace || first == kDelete) {
        if (from == to) {
            if (first == kBackspace && from > 0)
                from--;
            else if (first == kDelete && to < fCharacters.size())
                to++;
        }
        fCharacters.erase(fCharacters.begin() + (long)from, fCharacters.begin() + (long)to);
        return;
    }
    if (first < 0x20)
        return;   // arrows, Home, End: the selection moves, the text stays
    fCharacters.erase(fCharacters.begin() + (long)from, fCharacters.begin() + (long)to);
    fCharacters.insert(fCharacters.begin() + (long)from, std::string(bytes));
    message->ReplaceString("bytes", "*");
    message->ReplaceInt8("byte", '*');
}

std::string MaskedText::Text() const
{
    std::string text;
    for (const std::string& c : fCharacters)
        text += c;
    return text;
}
