// Decodes the input as an About box animation, frame by frame, into a
// bitmap-sized buffer with a row length other than the coder's stride.
#include "VideoCoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    void* copy = std::malloc(size + 1);
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, data, size);
    VMemoryReader reader(copy, size);
    VideoCoder coder(&reader);
    if (coder.InitCheck() != Y_OK || int64_t(coder.Width()) * coder.Height() > (1 << 22))
        return 0;
    const int32 rowBytes = coder.Width() + 3;
    std::vector<uint8> bits(size_t(rowBytes) * size_t(coder.Height()));
    for (int frames = 0; frames < 1000 && coder.DecodeFrame(bits.data(), rowBytes) == Y_OK; ++frames) {
    }
    return 0;
}
