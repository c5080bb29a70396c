/*
 * Keeps a private heap copy of its text together with the length, so length queries need no scan.
 * Set replaces the text and Append extends it in place; the constructors and assignments go
 * through Set.
 */
#include "base/CString.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

CString::CString(const char* text)
{
    *this = text;
}

CString::CString(const CString& other)
{
    Set(other.mStr, other.fLength);
}

CString::~CString()
{
    free(mStr);
}

CString& CString::operator=(const CString& other)
{
    if (this != &other)
        Set(other.mStr, other.fLength);
    return *this;
}

CString& CString::operator=(const char* text)
{
    if (text == mStr && text != nullptr)
        return *this;
    Set(text, text ? int32_t(strlen(text)) : 0);
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    if (other.fLength > 0) {
        if (&other == this) {
            // Append may move the block it would be reading from, so a string added to itself is
            // copied first.
            CString copy(other);
            Append(copy.mStr, copy.fLength);
        } else {
            Append(other.mStr, other.fLength);
        }
    }
    return *this;
}

void CString::Set(const char* bytes, int32_t count)
{
    char* text = nullptr;
    if (bytes && count > 0) {
        // The copy is made before the old text is freed, so bytes may point into the current text.
        // If malloc fails the string becomes empty.
        text = static_cast<char*>(malloc(size_t(count) + 1));
        if (text) {
            memcpy(text, bytes, size_t(count));
            text[count] = 0;
        } else {
            count = 0;
        }
    } else {
        count = 0;
    }
    free(mStr);
    mStr = text;
    fLength = count;
}

bool CString::Append(const char* bytes, int32_t count)
{
    if (!bytes || count <= 0)
        return true;
    // The extra 1 keeps room for the terminator.
    if (count > INT32_MAX - 1 - fLength)
        return false;
    char* text = static_cast<char*>(realloc(mStr, size_t(fLength) + size_t(count) + 1));
    if (!text)
        return false;
    memcpy(text + fLength, bytes, size_t(count));
    fLength += count;
    text[fLength] = 0;
    mStr = text;
    return true;
}

void CString::ToLower()
{
    for (int32_t i = 0; i < fLength; i++)
        mStr[i] = char(tolower(static_cast<unsigned char>(mStr[i])));
}

int32_t CString::TrimTrailingSpace()
{
    while (fLength > 0 && isspace(static_cast<unsigned char>(mStr[fLength - 1])))
        mStr[--fLength] = 0;
    if (fLength == 0) {
        // Keeps the rule that an empty string has a null pointer.
        free(mStr);
        mStr = nullptr;
    }
    return fLength;
}
