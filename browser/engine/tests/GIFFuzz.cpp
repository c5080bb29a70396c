// Fuzzes the GIF decoder: any bytes, arriving in chunks, with a clock that
// moves on while the decoder waits for a frame's delay.

#include <cstddef>
#include <cstdint>

#include "gif/CGIF.h"
#include "image/Pixels.h"
#include "platform/Platform.h"

namespace {

class FuzzClock : public Platform {
public:
    int32_t GetTime() override { return fNow; }
    int32_t fNow = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzClock clock;
    clock.fNow = 0;
    gPlatform = &clock;
    if (size < 1)
        return 0;
    size_t chunk = 1 + data[0] * 13;
    data++;
    size--;
    CGIF gif;
    Pixels pixels;
    size_t taken = 0;
    size_t available = chunk < size ? chunk : size;
    int idle = 0;
    while (idle < 100) {
        int32_t n = gif.Write(data + taken, int32_t(available - taken), &pixels);
        if (n < 0)
            break;
        if (n > 0) {
            if (size_t(n) > available - taken)
                __builtin_trap(); // took bytes it was not given
            taken += size_t(n);
            idle = 0;
            continue;
        }
        if (available < size) {
            available = available + chunk < size ? available + chunk : size;
            continue;
        }
        if (gif.Phase() == CGIF::kPhaseHeader && taken == size)
            break;
        clock.fNow += 7000; // longer than any frame delay
        idle++;
    }
    OrdRect bounds;
    gif.GetBounds(&bounds);
    return 0;
}
