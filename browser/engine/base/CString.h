#pragma once
// An owned, NUL-terminated byte string. The text is always copied, never
// shared; the empty string has a null text pointer and length 0.

#include <cstdint>

class CString {
public:
    CString() = default;
    CString(const char* text);
    CString(const CString& other);
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(const char* text);
    CString& operator+=(const CString& other);

    // Replaces the text by `count` bytes of `bytes`; a count of 0 empties it.
    void Set(const char* bytes, int32_t count);
    // Appends `count` bytes (the engine's own helper for building text).
    bool Append(const char* bytes, int32_t count);

    int32_t Length() const { return fLength; }
    void ToLower();
    int32_t TrimTrailingSpace();

    // Null for the empty string.
    char* mStr = nullptr;

private:
    int32_t fLength = 0;
};
