/*
 * Scans, matches, changes case and replaces plain C strings, mostly with null input tolerated.
 */
#include "base/Utils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/Debug.h"

const char* SkipChars(const char* text, const char* set)
{
    LBAssert(text != nullptr, "str", "UTILS", __LINE__);
    LBAssert(set != nullptr, "skip", "UTILS", __LINE__);
    if (!text || !set)
        return text;
    // The end of the text is tested first, because strchr also finds the terminating NUL and the
    // scan would run on.
    while (*text && strchr(set, *text))
        text++;
    return text;
}

const char* MatchPrefix(const char* text, const char* prefix, bool caseSensitive)
{
    if (!text || !prefix)
        return nullptr;
    size_t n = strlen(prefix);
    int diff = caseSensitive ? strncmp(text, prefix, n) : strncasecmp(text, prefix, n);
    return diff == 0 ? text + n : nullptr;
}

void UpperCaseString(char* text)
{
    // The cast matters because toupper is undefined for negative char values other than EOF.
    for (; text && *text; text++)
        *text = char(toupper(static_cast<unsigned char>(*text)));
}

void LowerCaseString(char* text)
{
    for (; text && *text; text++)
        *text = char(tolower(static_cast<unsigned char>(*text)));
}

char* ReplaceString(char* oldText, const char* newText)
{
    // The old text goes first, so newText must not point into it.
    free(oldText);
    return newText ? strdup(newText) : nullptr;
}

bool IsAlnumChar(int c)
{
    return isalnum(static_cast<unsigned char>(c)) != 0;
}
