/*
 * Stores one parsed attribute per record and collects tag text in a growing buffer. Giving a
 * record a string or a number replaces whatever it held, and the record owns its string. Text goes
 * in through Append until Terminate closes it; the same memory then serves the next text.
 */
#include "parser/Tag.h"

#include <cstdlib>
#include <cstring>

#include "base/Debug.h"
#include "base/Utils.h"

Tag::~Tag()
{
    free(fString);
}

void Tag::SetString(int32_t attribute, const char* text)
{
    fAttribute = attribute;
    fNumeric = false;
    fRelative = false;
    fString = ReplaceString(fString, text ? text : "");
}

void Tag::SetNumber(int32_t attribute, int32_t value, bool relative)
{
    free(fString);
    fString = nullptr;
    fAttribute = attribute;
    fNumeric = true;
    fNumber = value;
    fRelative = relative;
}

Tag* FindTag(Tag* list, int32_t attribute)
{
    for (Tag* tag = list; tag; tag = tag->NextTag())
        if (tag->Attribute() == attribute)
            return tag;
    return nullptr;
}

BigStr::~BigStr()
{
    free(fData);
}

bool BigStr::Append(char c)
{
    // One byte stays spare for the NUL, so 1024 bytes hold 1023 characters before the buffer
    // doubles. At kMaxLength growth stops and Append fails, leaving the collected text as it was.
    if (fLength + 1 >= fCapacity) {
        if (fCapacity >= kMaxLength)
            return false;
        int32_t capacity = fCapacity == 0 ? 1024 : fCapacity * 2;
        auto* data = static_cast<char*>(realloc(fData, size_t(capacity)));
        if (!data)
            return false;
        if (fCapacity)
            DebugWarning("BigStr: Bumped to %d", capacity);
        fData = data;
        fCapacity = capacity;
    }
    fData[fLength++] = c;
    return true;
}

bool BigStr::AppendString(const char* text)
{
    for (; text && *text; text++)
        if (!Append(*text))
            return false;
    return true;
}

int32_t BigStr::Terminate()
{
    int32_t length = fLength;
    // Append(0) may grow the buffer and raise fLength, so the length to return was saved before it
    // and does not count the NUL.
    if (fLength + 1 >= fCapacity && !Append(0)) {
        // No room for the NUL: cut the last character instead.
        if (fLength > 0)
            fData[--length] = 0;
    } else if (fData) {
        fData[fLength] = 0;
    }
    fLength = 0;
    return length;
}
