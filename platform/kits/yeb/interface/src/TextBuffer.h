#pragma once
// The bytes of a text view: one gap buffer. Typing at one place moves no
// bytes; an edit elsewhere moves the gap there (one memmove of the bytes in
// between). Text() closes the gap at the end for a contiguous, NUL-ended
// copy of the whole text without copying it.

#include <ground/Types.h>

#include <cstddef>
#include <string>

namespace yeb::text {

class TextBuffer {
public:
    TextBuffer() = default;
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    int32 Length() const { return fLength; }
    // false when the memory for the text is not there (nothing changes).
    [[nodiscard]] bool Insert(int32 offset, const char* text, int32 length);
    void Remove(int32 start, int32 end);
    void Clear();

    char ByteAt(int32 offset) const
    {
        if (offset < 0 || offset >= fLength)
            return '\0';
        return offset < fGapStart ? fData[offset] : fData[offset + Gap()];
    }
    // The whole text, NUL-terminated; valid until the next change.
    const char* Text();
    // `length` bytes from offset, contiguous (the gap is moved out of the
    // range when it lies inside); valid until the next change.
    const char* RangeAt(int32 offset, int32 length);
    void CopyOut(int32 offset, int32 length, char* out) const;
    std::string Substring(int32 offset, int32 length) const;

private:
    int32 Gap() const { return fCapacity - fLength; }
    bool Reserve(int32 extra);
    void MoveGapTo(int32 offset);

    char* fData = nullptr;
    int32 fCapacity = 0;   // bytes allocated, one more for the NUL
    int32 fLength = 0;
    int32 fGapStart = 0;   // the gap runs from here for Gap() bytes
};

}   // namespace yeb::text
