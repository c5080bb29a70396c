// The movie reader, the player and the codecs on any bytes.

#include <cstdint>
#include <cstring>
#include <vector>

#include "movie/QTPlayer.h"
#include "store/Store.h"

namespace {

class FuzzPlayer : public QTPlayer {
public:
    using QTPlayer::QTPlayer;
    bool NewFrameBuffer(int32_t width, int32_t height, int32_t depth) override
    {
        // Multiplied in 64 bits, so large dimensions can't overflow before the comparison. 1024 x
        // 1024 is still accepted, 4 MB at 32 bits.
        if (int64_t(width) * height > 1 << 20)
            return false;
        fDepth = depth == 32 ? 32 : 8;
        fBytesPerRow = width * (fDepth / 8);
        // This may move the pixels, so a pointer from an earlier GetFrameBuffer call is stale
        // afterwards.
        fBits.assign(size_t(fBytesPerRow) * height, 0);
        return true;
    }
    bool GetFrameBuffer(uint8_t** bits, int32_t* bytesPerRow, int32_t* depth) override
    {
        *bits = fBits.data();
        *bytesPerRow = fBytesPerRow;
        *depth = fDepth;
        return true;
    }
    std::vector<uint8_t> fBits;
    int32_t fBytesPerRow = 0, fDepth = 32;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    // Declared before the player that points to it, so it is destroyed after it.
    BucketStore store;
    store.Write(data, int32_t(size));
    FuzzPlayer player(&store);
    // The step limit ends inputs for which Step keeps returning nonzero.
    if (player.IsValid())
        for (int32_t i = 0; i < 200 && player.Step() != 0; i++) {
        }
    // The codec alone on the same bytes, at both depths.
    std::vector<uint8_t> codebooks(32768), bits(64 * 64 * 4);
    DecodeCinepakFrame(data, int32_t(size), codebooks.data(), bits.data(), 64 * 4, 64, 64, 32);
    // Starts from the codebooks and pixels the 32-bit call left; 8-bit rows need only 4096 of the
    // 16384 bytes.
    DecodeCinepakFrame(data, int32_t(size), codebooks.data(), bits.data(), 64, 64, 64, 8);
    return 0;
}
