// Video codecs of the movie player: the base codec, which draws nothing, and
// the Cinepak ('cvid') decoder into a 32-bit (blue, green, red, 0) or 8-bit
// (palette index, ordered dither) frame buffer.

#pragma once

#include <cstdint>
#include <memory>

// One sample description entry of a movie, bounded by its own size.
struct QTDescription {
    const uint8_t* data = nullptr;
    uint32_t size = 0;

    uint32_t Type() const;
    int32_t Width() const;
    int32_t Height() const;
    int32_t Depth() const;
};

class VideoCodec {
public:
    virtual ~VideoCodec() = default;
    // The frame buffer size the codec needs for frames of this description.
    virtual bool GetSize(const QTDescription& description, int32_t* width, int32_t* height);
    // Decodes one sample of `length` bytes into the frame buffer; true when
    // the frame was not decoded.
    virtual bool Decompress(const uint8_t* data, int32_t length, const QTDescription& description,
        uint8_t* bits, int32_t bytesPerRow, int32_t depth);
};

class CinepakCodec : public VideoCodec {
public:
    CinepakCodec();
    bool GetSize(const QTDescription& description, int32_t* width, int32_t* height) override;
    bool Decompress(const uint8_t* data, int32_t length, const QTDescription& description,
        uint8_t* bits, int32_t bytesPerRow, int32_t depth) override;

private:
    // 4 strips x 8192 bytes whatever the depth: 32-bit output keeps per strip
    // 256 V4 then 256 V1 entries of 4 pixels; 8-bit output 256 V4 entries of
    // 4 indexes then 256 V1 entries of 16 (a 4x4 block, row by row).
    std::unique_ptr<uint8_t[]> fCodebooks;
};

// Decodes one frame into a buffer of width x height pixels (both multiples of
// 4); 0 on success, -1 for a bad flags byte or a missing strip.
int32_t DecodeCinepakFrame(const uint8_t* data, int32_t length, uint8_t* codebooks,
    uint8_t* bits, int32_t bytesPerRow, int32_t width, int32_t height, int32_t depth);

// The codec for a compressor type: Cinepak for 'cvid', the blank base
// codec otherwise.
std::unique_ptr<VideoCodec> NewVideoCodec(uint32_t type);
