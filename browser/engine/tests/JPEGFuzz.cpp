// Fuzzes the JPEG decoder: any bytes, arriving in chunks, drawn into pixels.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/Pixels.h"
#include "jpeg/JPEGDecoder.h"

namespace {

// Feeds arbitrary bytes to the decoder in pieces and draws each finished band into a bitmap kept
// by Owner. The first input byte picks the piece size and the scale, and the rest is the JPEG
// data. Draw creates the bitmap on its first call, once the frame's size is known.
struct Owner {
    std::unique_ptr<Pixels> pixels;
};

int32_t Draw(JPEGDecoder* d)
{
    auto* owner = static_cast<Owner*>(d->owner);
    if (!owner->pixels) {
        int64_t width = int64_t(d->WidthMCU) * d->mcuOutWidth;
        int64_t height = int64_t(d->HeightMCU) * d->mcuOutHeight;
        if (width * height > (1 << 22))
            return 1; // keep each run small
        owner->pixels = std::make_unique<Pixels>();
        if (!owner->pixels->Create(int32_t(width), int32_t(height), 32))
            return 1;
    }
    JPEGDrawRows(d, owner->pixels.get(), d->mcuRow * d->mcuOutHeight, d->WidthMCU * d->mcuOutWidth, d->mcuOutHeight);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The low seven bits give pieces of 1 byte (0) up to 1 + 127 * 61 = 7748 bytes; the top bit
    // selects eighth scale.
    size_t chunk = 1 + (data[0] & 0x7F) * 61;
    bool eighth = (data[0] & 0x80) != 0;
    data++;
    size--;
    Owner owner;
    JPEGDecoder* d = JPEGNew(OrdRect(0, 0, 32000, 32000), eighth, Draw, nullptr);
    if (!d)
        return 0;
    d->owner = &owner;
    size_t taken = 0;
    size_t available = chunk < size ? chunk : size;
    for (int turns = 0; turns < 1000000; turns++) {
        int32_t n = JPEGWrite(d, data + taken, int32_t(available - taken));
        if (n < 0 || d->state == kJPEGDone)
            break;
        // Claiming more bytes than were offered breaks the decoder's contract, so it is made to
        // crash.
        if (size_t(n) > available - taken)
            __builtin_trap();
        taken += size_t(n);
        // Zero means the decoder needs more input, so the window grows while unread bytes stay in
        // it.
        if (n == 0) {
            if (available == size)
                break;
            available = available + chunk < size ? available + chunk : size;
        }
    }
    JPEGDispose(d);
    return 0;
}
