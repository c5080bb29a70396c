#pragma once
// A YTSSocket with a 16384-byte receive buffer and line-oriented reading and
// writing. Line ends are LF, CR LF or a lone CR; the end of the stream ends
// the last line.

#include "manager/YTSSocket.h"

class YTSBuffSocket : public YTSSocket {
public:
    YTSBuffSocket();
    YTSBuffSocket(int32 type, int32 protocol, int32 family);
    explicit YTSBuffSocket(int32 id);

    status_t ConnectToAddress(const YTSAddress& address) override;

    // 0 without sending for an empty text, else Send's result.
    int32 WriteString(const char* text);
    // The text, then CR LF; the result of sending the CR LF.
    int32 WriteLine(const char* text);
    // Buffered bytes first, then Recv of the rest straight into data.
    int32 Read(char* data, int32 size, bool bufferOnly = false);
    // One line into line, without its end, always NUL-terminated: at most
    // size - 1 bytes are stored; the rest of a longer line comes with the
    // next call. The length, or a status (Y_ECONNABORTED at the end).
    int32 ReadLine(char* line, int32 size);

    static constexpr int32 kBufferSize = 16384;

private:
    status_t GetChar(char* out);
    // One receive into the empty buffer: the count (0 when the peer
    // closed), or a status.
    int32 Fill();
    void UngetChar();

    char fBuffer[kBufferSize];
    char* fReadPointer;
    char* fEndPointer;
};
