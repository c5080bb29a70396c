#pragma once
// VString: the IDE's owned, always NUL-terminated byte string. Every changing
// operation builds a block of exactly the new length + 1, so text and length
// stay consistent. Not locked: the owner serialises access.

#include "ground/Types.h"

class VString {
public:
    VString();
    VString(const char* text);
    VString(const VString& other);
    explicit VString(int32 number);
    VString(const char* text, int32 length);
    ~VString();

    VString& operator=(const VString& other) { return SetTo(other); }
    VString& operator=(const char* text) { return SetTo(text); }

    bool operator==(const VString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const VString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    VString& Append(const VString& other);
    VString& Append(const char* text);
    VString& Append(int32 number);
    VString& Append(char byte);

    VString& SetTo(const VString& other);
    VString& SetTo(const char* text);
    VString& SetTo(int32 number);
    VString& SetTo(const char* text, int32 length);

    VString& Insert(const char* text, int32 offset);
    VString& Replace(const char* text, int32 offset, int32 count);
    VString& ReplaceAll(char from, char to);
    int32 FindLast(char byte) const;
    VString& ToUpper();
    // Byte length (1 to 3) of the UTF-8 character at offset; never more than
    // the bytes left from offset on.
    int32 CharLengthAt(int32 offset) const;

    const char* String() const { return fText; }
    operator const char*() const { return fText; }
    int32 Length() const { return fLength; }

private:
    // Builds the new block from up to three pieces and frees the old one.
    void Assemble(const char* a, int32 aLength, const char* b, int32 bLength, const char* c,
        int32 cLength);

    char* fText;
    int32 fLength;
};

// Copies a length-prefixed string (first byte = length) into a buffer of
// size bytes, cut to size - 1, NUL-terminated; returns the copied length.
int32 CopyLengthPrefixedString(char* destination, const uint8* source, int32 size);
