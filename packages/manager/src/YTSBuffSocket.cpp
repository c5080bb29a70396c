/*
 * Adds a receive buffer to a socket, so that text can be read by character or line and small reads
 * share one receive. The unread bytes lie from fReadPointer up to fEndPointer, and equal pointers
 * mean an empty buffer. GetChar and Fill refill it from the start, ReadLine is built on GetChar
 * and UngetChar, and Read empties the buffer before asking the socket for more.
 */
#include "manager/YTSBuffSocket.h"

#include <cstring>

#include "ground/Status.h"

YTSBuffSocket::YTSBuffSocket()
    : fReadPointer(fBuffer)
    , fEndPointer(fBuffer)
{
}

YTSBuffSocket::YTSBuffSocket(int32 type, int32 protocol, int32 family)
    : YTSSocket(type, protocol, family)
    , fReadPointer(fBuffer)
    , fEndPointer(fBuffer)
{
}

YTSBuffSocket::YTSBuffSocket(int32 id)
    : YTSSocket(id)
    , fReadPointer(fBuffer)
    , fEndPointer(fBuffer)
{
}

status_t YTSBuffSocket::ConnectToAddress(const YTSAddress& address)
{
    // Bytes left from an earlier connection must not be read as part of the new one.
    fReadPointer = fEndPointer = fBuffer;
    return YTSSocket::ConnectToAddress(address);
}

int32 YTSBuffSocket::WriteString(const char* text)
{
    if (!text || !*text)
        return 0;
    return Send(text, (uint32)strlen(text));
}

int32 YTSBuffSocket::WriteLine(const char* text)
{
    WriteString(text);
    return WriteString("\r\n");
}

status_t YTSBuffSocket::GetChar(char* out)
{
    if (fReadPointer == fEndPointer) {
        int32 n = Recv(fBuffer, kBufferSize);
        if (n < 0)
            return n;
        if (n == 0)
            return Y_ECONNABORTED;
        fReadPointer = fBuffer;
        fEndPointer = fBuffer + n;
    }
    *out = *fReadPointer++;
    return Y_OK;
}

int32 YTSBuffSocket::Fill()
{
    // RecvSome returns after one successful receive, where Recv would wait for a full buffer or
    // the end of the stream. Unread bytes would be overwritten, so the buffer has to be empty
    // here.
    int32 n = RecvSome(fBuffer, kBufferSize);
    if (n <= 0)
        return n;
    fReadPointer = fBuffer;
    fEndPointer = fBuffer + n;
    return n;
}

void YTSBuffSocket::UngetChar()
{
    if (fReadPointer > fBuffer)
        fReadPointer--;
}

int32 YTSBuffSocket::Read(char* data, int32 size, bool bufferOnly)
{
    if (size < 0)
        return -1;
    int32 buffered = (int32)(fEndPointer - fReadPointer);
    int32 copied = size < buffered ? size : buffered;
    if (copied > 0) {
        memcpy(data, fReadPointer, (size_t)copied);
        fReadPointer += copied;
    }
    if (bufferOnly)
        return -1;
    if (copied == size)
        return copied;
    if (copied == 0 && size < kBufferSize) {
        // Small reads of a stream (the download loop's) take what one
        // receive brings into the buffer: one exchange with the net server
        // for up to a buffer of bytes instead of one per read.
        int32 n = Fill();
        if (n <= 0)
            return n;
        int32 take = size < n ? size : n;
        memcpy(data, fReadPointer, (size_t)take);
        fReadPointer += take;
        if (take == size)
            return take;
        // Waits for the remainder, so a count below size means the stream ended. With size 100 and
        // 30 bytes from Fill, 30 are copied and Recv is asked for 70.
        int32 rest = Recv(data + take, (uint32)(size - take));
        if (rest < 0)
            return rest;
        return take + rest;
    }
    int32 n = Recv(data + copied, (uint32)(size - copied));
    if (n < 0)
        return n;
    return copied + n;
}

int32 YTSBuffSocket::ReadLine(char* line, int32 size)
{
    if (!line || size <= 0)
        return -1;
    int32 length = 0;
    // At most size - 1 bytes, so the line always ends in a NUL.
    while (length < size - 1) {
        char c;
        status_t r = GetChar(&c);
        if (r != Y_OK) {
            line[length] = '\0';
            if (r == Y_ECONNABORTED && length > 0)
                return length;
            return r;
        }
        if (c == '\n') {
            line[length] = '\0';
            return length;
        }
        if (c == '\r') {
            line[length] = '\0';
            char next;
            r = GetChar(&next);
            if (r != Y_OK) {
                if (r == Y_ECONNABORTED && length > 0)
                    return length;
                return r;
            }
            // A lone CR ends the line too, and the byte after it belongs to the next line. GetChar
            // has just moved past it, so there is room to step back even after a refill.
            if (next != '\n')
                UngetChar();
            return length;
        }
        line[length++] = c;
    }
    // Reached when the line is full: with size 4, "abcd" gives "abc" and the next call goes on at
    // "d".
    line[length] = '\0';
    return length;
}
