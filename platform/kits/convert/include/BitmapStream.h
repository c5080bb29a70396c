#pragma once
// YBitmapStream: a positioned stream that holds the kit's bitmap stream (a
// 32-byte big-endian header and the pixel rows) and turns it into a
// YBitmap. Translators write into it; DetachBitmap hands the bitmap over.
// Made from a bitmap, it reads as that bitmap's stream.

#include "YPositionIO.h"

#include <vector>

class YBitmap;

class YBitmapStream : public YPositionIO {
public:
    explicit YBitmapStream(YBitmap* bitmap = nullptr);
    ~YBitmapStream() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    // The bitmap the stream holds (built from what was written), or
    // Y_ILLEGAL_DATA when the header is not a valid bitmap header or the
    // rows are short. The caller owns the bitmap afterwards.
    status_t DetachBitmap(YBitmap** bitmap);

private:
    std::vector<uint8> fData;
    off_t fPosition = 0;
};
