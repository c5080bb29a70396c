#pragma once
// One attribute of a start tag, in a chain in source order: a number (with
// the relative flag for "%", "+" and "-") or a UTF-8 string.

#include <cstdint>

#include "base/CLinkable.h"

class Tag : public CLinkable {
public:
    Tag() = default;
    ~Tag() override;

    void SetString(int32_t attribute, const char* text);
    void SetNumber(int32_t attribute, int32_t value, bool relative);

    bool IsNumeric() const { return fNumeric; }
    bool IsRelative() const { return fRelative; }
    int32_t Attribute() const { return fAttribute; }
    int32_t Number() const { return fNumeric ? fNumber : 0; }
    const char* String() const { return fNumeric ? nullptr : fString; }
    Tag* NextTag() const { return static_cast<Tag*>(Next()); }

private:
    bool fNumeric = true;
    bool fRelative = false;
    int32_t fAttribute = 0;
    int32_t fNumber = 0;
    char* fString = nullptr;
};

// The first record of the chain with that attribute number, or null.
Tag* FindTag(Tag* list, int32_t attribute);

// Growable character buffer for the text of the tag being collected.
class BigStr {
public:
    BigStr() = default;
    BigStr(const BigStr&) = delete;
    BigStr& operator=(const BigStr&) = delete;
    ~BigStr();

    bool Append(char c);
    bool AppendString(const char* text);
    char* Data() { return fData; }
    char CharAt(int32_t i) const { return i >= 0 && i < fLength ? fData[i] : 0; }
    int32_t Length() const { return fLength; }
    // Appends a NUL, sets the length to 0 and returns the old length; the text
    // stays readable through Data until the next Append.
    int32_t Terminate();

    // Tag text beyond this is not kept: no tag needs it, and a page must not
    // make the tokenizer hold unbounded memory for one tag.
    static constexpr int32_t kMaxLength = 1 << 20;

private:
    char* fData = nullptr;
    int32_t fLength = 0;
    int32_t fCapacity = 0;
};
