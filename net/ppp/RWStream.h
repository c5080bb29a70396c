#pragma once
// The byte stream a PPP line offers the rest of the ppp add-on: the direct
// serial line and the dial-up line implement it.

#include "ground/Types.h"

class PPPWindowLink;

class RWStream {
public:
    // Up to `length` bytes: the count, 0 when nothing came within the read
    // time-out, negative on failure.
    virtual ssize_t Read(void* buffer, size_t length) = 0;
    virtual ssize_t Write(const void* buffer, size_t length) = 0;
    // `window`: the status window the dialogue shows its terminal in, or null.
    virtual status_t Connect(const PPPWindowLink* window, const char* phoneNumber) = 0;
    virtual void HangUp() = 0;
    virtual bool IsConnected() = 0;
    virtual bool NeedsDialing() = 0;
    virtual void SetDebug(int32 level) = 0;
    virtual void Close() = 0;
    virtual void ReleaseWindow() = 0;
    // A write whose octets [secretStart, secretStart + secretLength) carry
    // a password: the line gets them, raw byte logs show asterisks.
    virtual ssize_t WriteSecret(const void* buffer, size_t length, size_t, size_t) { return Write(buffer, length); }
};
