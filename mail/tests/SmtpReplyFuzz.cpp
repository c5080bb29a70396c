// The reply reader of the SMTP session (and the line reader under it) on
// any bytes, arriving in pieces the input chooses: the first byte of each
// piece gives its length.

#include "SmtpSession.h"

#include <algorithm>
#include <cstring>

namespace {

class FuzzConnection : public MailConnection {
public:
    FuzzConnection(const uint8_t* data, size_t size) : MailConnection(-1), fData(data), fSize(size) {}

protected:
    ssize_t Receive(void* buffer, size_t size) override
    {
        if (fAt >= fSize)
            return 0;
        size_t piece = std::min<size_t>({(size_t)fData[fAt++] + 1, size, fSize - fAt});
        memcpy(buffer, fData + fAt, piece);
        fAt += piece;
        return (ssize_t)piece;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

class NoLog : public MailLog {
public:
    void Append(const char*, int32, const char*, int32 length, bool) override
    {
        if (length < 0 || length > 1024)
            __builtin_trap();
    }
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NoLog log;
    MailStatus status;
    SmtpSession session(log, status);
    FuzzConnection connection(data, size);
    for (int i = 0; i < 64 && session.ReadSmtpReply(connection); i++) {
    }
    if (strnlen(connection.LastErrorLine(), 1024) >= 1024)
        __builtin_trap();
    return 0;
}
