#pragma once
// Codecs of the package's coded data blocks. PCodec is the interface and the
// stored codec (type 1, bytes copied unchanged); ZlCodec is zlib (type 2):
// every block is one complete zlib-format stream.

#include <zlib.h>

#include "YDataIO.h"

namespace installer {

enum : int32 {
    kStoredCodec = 1,
    kZlibCodec = 2,
};

class PCodec {
public:
    PCodec() = default;
    PCodec(const PCodec&) = delete;
    PCodec& operator=(const PCodec&) = delete;
    virtual ~PCodec();

    virtual status_t BeginCompress();
    virtual status_t EndCompress();
    virtual status_t BeginDecompress();
    virtual status_t EndDecompress();
    virtual void* Context();
    virtual int32 CodecType() const;
    // Codes `length` input bytes into output; on return length holds the
    // input taken. Answers the bytes written or a negative status. `last`
    // marks the final chunk (and is set by a decoder that meets stream end).
    virtual ssize_t Compress(YDataIO* output, size_t* length, const void* input, bool* last);
    virtual ssize_t Decompress(YDataIO* output, size_t* length, const void* input, bool* last);
};

class ZlCodec : public PCodec {
public:
    using ErrorReporter = void (*)(const char* message);

    ZlCodec();
    ~ZlCodec() override;

    status_t BeginCompress() override;
    status_t EndCompress() override;
    status_t BeginDecompress() override;
    status_t EndDecompress() override;
    void* Context() override;
    int32 CodecType() const override;
    ssize_t Compress(YDataIO* output, size_t* length, const void* input, bool* last) override;
    ssize_t Decompress(YDataIO* output, size_t* length, const void* input, bool* last) override;

    virtual ErrorReporter SetErrorReporter(ErrorReporter reporter);
    virtual status_t ReportError(int zlibStatus, bool quiet);

    static const char* MessageFor(int zlibStatus);

    static constexpr size_t kBufferSize = 8192;

private:
    enum Mode { kNone = 0, kCompressing = 1, kDecompressing = 2 };
    ssize_t Run(YDataIO* output, size_t* length, const void* input, bool* last, bool compress);

    unsigned char* fBuffer;
    z_stream fStream;
    int32 fMode;
    ErrorReporter fReporter;
};

}   // namespace installer
