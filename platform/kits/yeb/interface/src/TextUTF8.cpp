#include "TextUTF8.h"

#include <cctype>
#include <clocale>
#include <cwchar>
#include <cwctype>

#include <locale.h>

namespace yeb::text {

namespace {

// Made once and kept for the process: classification never changes.
locale_t UTF8Locale()
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return utf8;
}

}   // namespace

bool IsLetterOrDigit(uint32 code)
{
    if (code < 0x80)
        return std::isalnum(int(code)) != 0;
    locale_t utf8 = UTF8Locale();
    if (utf8 == locale_t(nullptr))
        return true;
    return iswalnum_l(wint_t(code), utf8) != 0;
}

bool IsCombining(uint32 code)
{
    // Every combining mark lies at U+0300 or above.
    if (code < 0x300 || code > 0x10ffff)
        return false;
    if (code == 0x200b || (code >= 0x200e && code <= 0x200f) || (code >= 0x2028 && code <= 0x202e)
        || (code >= 0x2060 && code <= 0x206f) || code == 0xfeff)
        return false;
    locale_t utf8 = UTF8Locale();
    if (utf8 == locale_t(nullptr))
        return false;
    // wcwidth has no form that takes a locale: this thread uses it for the call.
    locale_t previous = uselocale(utf8);
    int width = wcwidth(wchar_t(code));
    uselocale(previous);
    return width == 0;
}

int32 DecodeValid(const char* text, size_t left, uint32* code)
{
    if (left == 0)
        return 0;
    const auto* s = reinterpret_cast<const uint8*>(text);
    uint8 lead = s[0];
    if (lead < 0x80) {
        if (code != nullptr)
            *code = lead;
        return 1;
    }
    int32 n;
    uint32 c;
    uint32 min;
    if ((lead & 0xe0) == 0xc0) {
        n = 2;
        c = lead & 0x1f;
        min = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        n = 3;
        c = lead & 0x0f;
        min = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        n = 4;
        c = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (size_t(n) > left)
        return 0;
    for (int32 i = 1; i < n; i++) {
        if (!IsContinuation(s[i]))
            return 0;
        c = c << 6 | (s[i] & 0x3f);
    }
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;
    if (code != nullptr)
        *code = c;
    return n;
}

bool IsValidUTF8(const char* text, size_t length)
{
    size_t at = 0;
    while (at < length) {
        // ASCII runs are the common case.
        if (uint8(text[at]) < 0x80) {
            at++;
            continue;
        }
        int32 n = DecodeValid(text + at, length - at);
        if (n == 0)
            return false;
        at += size_t(n);
    }
    return true;
}

std::string RepairUTF8(const char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    size_t at = 0;
    while (at < length) {
        int32 n = DecodeValid(text + at, length - at);
        if (n > 0) {
            out.append(text + at, size_t(n));
            at += size_t(n);
            continue;
        }
        // One replacement for the lead byte and the continuation bytes
        // that follow it (a maximal bad sequence).
        out.append("\xef\xbf\xbd");
        at++;
        while (at < length && IsContinuation(uint8(text[at])) && DecodeValid(text + at, length - at) == 0)
            at++;
    }
    return out;
}

}   // namespace yeb::text
