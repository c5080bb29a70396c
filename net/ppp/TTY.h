#pragma once
// The direct serial line of the ppp add-on: a RWStream on one port of the
// machine, with read time-outs waited in slices of at most 25 seconds and,
// while debugging, raw logs of what was read and written ("ppp-read.log",
// "ppp-write.log" in the common log folder) in which password octets show
// as asterisks.

#include "RWStream.h"

#include "hw/SerialPort.h"

#include <cstdio>

class TTY final : public RWStream {
public:
    TTY();
    ~TTY();

    status_t Open(const char* path, int32 bitsPerSecond);
    void SetReadTimeout(int32 seconds);   // -1: wait without limit
    void SetReadTimeoutMicroseconds(bigtime_t timeout);
    bool HasCarrier();
    void PulseDTR();

    ssize_t Read(void* buffer, size_t length) override;
    ssize_t Write(const void* buffer, size_t length) override;
    // A write whose octets [secretStart, secretStart + secretLength) carry
    // a password: the port gets them, the log gets asterisks.
    ssize_t WriteSecret(const void* buffer, size_t length, size_t secretStart, size_t secretLength) override;
    status_t Connect(const PPPWindowLink*, const char*) override { return 0; }
    void HangUp() override {}
    bool IsConnected() override { return true; }
    bool NeedsDialing() override { return false; }
    void SetDebug(int32 level) override { fDebug = level; }
    void Close() override;
    void ReleaseWindow() override {}

    // The data-rate code for a speed in bits per second.
    static data_rate RateCode(int32 bitsPerSecond);
    const YSerialPort& Port() const { return fPort; }

private:
    void SetPortTimeout(bigtime_t timeout);
    void Log(FILE** file, const char* name, const void* bytes, size_t length, size_t secretStart,
        size_t secretLength);
    void Lock();
    void Unlock();

    YSerialPort fPort;
    int32 fClosed = 1;
    bigtime_t fReadTimeout = 0;
    bigtime_t fPortTimeout = 0;
    int32 fHasTimeout = 0;
    int32 fLockCount = 1;
    sem_id fLockSem = -1;
    int32 fDebug = 0;
    FILE* fWriteLog = nullptr;
    FILE* fReadLog = nullptr;
};
