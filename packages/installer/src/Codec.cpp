#include "installer/Codec.h"

#include <cstdlib>
#include <cstring>

namespace installer {

PCodec::~PCodec() = default;
status_t PCodec::BeginCompress() { return Y_OK; }
status_t PCodec::EndCompress() { return Y_OK; }
status_t PCodec::BeginDecompress() { return Y_OK; }
status_t PCodec::EndDecompress() { return Y_OK; }
void* PCodec::Context() { return nullptr; }
int32 PCodec::CodecType() const { return kStoredCodec; }

ssize_t PCodec::Compress(YDataIO* output, size_t* length, const void* input, bool*)
{
    return output->Write(input, *length);
}

ssize_t PCodec::Decompress(YDataIO* output, size_t* length, const void* input, bool*)
{
    return output->Write(input, *length);
}

ZlCodec::ZlCodec()
    :
    fBuffer((unsigned char*)malloc(kBufferSize)),
    fMode(kNone),
    fReporter(nullptr)
{
    memset(&fStream, 0, sizeof(fStream));
}

ZlCodec::~ZlCodec()
{
    if (fMode == kCompressing)
        deflateEnd(&fStream);
    else if (fMode == kDecompressing)
        inflateEnd(&fStream);
    free(fBuffer);
}

// The library's own version text and stream size: a fixed version or record
// size from another build of zlib is refused on 64-bit systems.
status_t ZlCodec::BeginCompress()
{
    if (fBuffer == nullptr)
        return Y_NO_MEMORY;
    if (fMode == kDecompressing) {
        inflateEnd(&fStream);
        memset(&fStream, 0, sizeof(fStream));
        fMode = kNone;
    }
    fStream.next_out = fBuffer;
    fStream.avail_out = kBufferSize;
    int status = fMode == kNone
        ? deflateInit_(&fStream, Z_DEFAULT_COMPRESSION, ZLIB_VERSION, (int)sizeof(z_stream))
        : deflateReset(&fStream);
    fStream.next_out = fBuffer;
    fStream.avail_out = kBufferSize;
    if (status != Z_OK)
        return ReportError(status, false);
    fMode = kCompressing;
    return Y_OK;
}

status_t ZlCodec::BeginDecompress()
{
    if (fBuffer == nullptr)
        return Y_NO_MEMORY;
    if (fMode == kCompressing) {
        deflateEnd(&fStream);
        memset(&fStream, 0, sizeof(fStream));
        fMode = kNone;
    }
    fStream.next_in = nullptr;
    fStream.avail_in = 0;
    int status = fMode == kNone
        ? inflateInit_(&fStream, ZLIB_VERSION, (int)sizeof(z_stream))
        : inflateReset(&fStream);
    fStream.next_out = fBuffer;
    fStream.avail_out = kBufferSize;
    if (status != Z_OK)
        return ReportError(status, false);
    fMode = kDecompressing;
    return Y_OK;
}

status_t ZlCodec::EndCompress() { return Y_OK; }
status_t ZlCodec::EndDecompress() { return Y_OK; }
void* ZlCodec::Context() { return &fStream; }
int32 ZlCodec::CodecType() const { return kZlibCodec; }

ZlCodec::ErrorReporter ZlCodec::SetErrorReporter(ErrorReporter reporter)
{
    fReporter = reporter;
    return reporter;
}

const char* ZlCodec::MessageFor(int zlibStatus)
{
    switch (zlibStatus) {
        case Z_STREAM_END: return "Stream end.";
        case Z_ERRNO: return "The compression library encountered a file-system error";
        case Z_STREAM_ERROR: return "Compression stream error.";
        case Z_DATA_ERROR: return "Compression data error.";
        case Z_MEM_ERROR: return "Memory error in compression library";
        case Z_BUF_ERROR: return "Compression buffer error";
        case Z_VERSION_ERROR: return "The compressed stream is not the correct version";
        default: return "An error occured in data compression.";
    }
}

status_t ZlCodec::ReportError(int zlibStatus, bool quiet)
{
    if (quiet)
        return zlibStatus;
    if (zlibStatus == Z_OK)
        return Y_OK;
    if (fReporter != nullptr)
        fReporter(MessageFor(zlibStatus));
    return Y_ERROR;
}

ssize_t ZlCodec::Compress(YDataIO* output, size_t* length, const void* input, bool* last)
{
    return Run(output, length, input, last, true);
}

ssize_t ZlCodec::Decompress(YDataIO* output, size_t* length, const void* input, bool* last)
{
    return Run(output, length, input, last, false);
}

// Feeds the input through zlib, writing the output in whole buffers; on the
// last chunk (or at stream end) drains what zlib still holds.
ssize_t ZlCodec::Run(YDataIO* output, size_t* length, const void* input, bool* last,
    bool compress)
{
    if (fMode != (compress ? kCompressing : kDecompressing))
        return ReportError(Y_ERROR, true);
    fStream.next_in = (Bytef*)input;
    fStream.avail_in = (uInt)*length;
    ssize_t written = 0;
    bool streamEnd = false;
    while (fStream.avail_in > 0) {
        if (fStream.avail_out == 0) {
            ssize_t n = output->Write(fBuffer, kBufferSize);
            if (n < 0) {
                *length -= fStream.avail_in;
                return n;
            }
            written += n;
            if ((size_t)n < kBufferSize)
                break;
            fStream.next_out = fBuffer;
            fStream.avail_out = kBufferSize;
        }
        int status = compress ? deflate(&fStream, Z_NO_FLUSH) : inflate(&fStream, Z_NO_FLUSH);
        if (status == Z_STREAM_END && !compress) {
            *last = true;
            streamEnd = true;
            break;
        }
        if (status != Z_OK) {
            *length -= fStream.avail_in;
            return ReportError(status, false);
        }
    }
    if (*last) {
        bool done = false;
        while (true) {
            size_t pending = kBufferSize - fStream.avail_out;
            if (pending > 0) {
                ssize_t n = output->Write(fBuffer, pending);
                if (n < 0 || (size_t)n < pending)
                    return Y_ERROR;
                written += n;
                fStream.next_out = fBuffer;
                fStream.avail_out = kBufferSize;
            }
            if (done)
                break;
            int status;
            if (streamEnd) {
                status = Z_STREAM_END;
            } else {
                status = compress ? deflate(&fStream, Z_FINISH) : inflate(&fStream, Z_FINISH);
            }
            done = fStream.avail_out != 0 || status == Z_STREAM_END;
            if (status != Z_OK && status != Z_STREAM_END) {
                *length -= fStream.avail_in;
                return ReportError(status, false);
            }
            if (status == Z_STREAM_END)
                streamEnd = true;
        }
    }
    *length -= fStream.avail_in;
    return written;
}

}   // namespace installer
