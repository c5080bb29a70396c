// Pictures from outside (archives in files and messages): any bytes either
// are refused or play without harm. The input is used twice: as stored
// picture data as it stands, and cut into well-framed records (a call code
// and a payload each) so that the arguments of every call get exercised.

#include <Bitmap.h>
#include <DrawingContext.h>
#include <Picture.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void PlayData(const uint8_t* data, size_t size)
{
    YPicture picture;
    if (picture.SetData(data, size) != Y_OK)
        return;
    static YBitmap target32(YRect(0, 0, 63, 63), Y_RGB32);
    static YBitmap target8(YRect(0, 0, 63, 63), Y_CMAP8);
    YDrawingContext c32(&target32);
    picture.Play(&c32);
    YDrawingContext c8(&target8);
    picture.Play(&c8);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlayData(data, size);
    static const uint8_t kCalls[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 24, 25,
        26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38};
    std::vector<uint8_t> framed;
    size_t at = 0;
    while (at + 2 <= size) {
        uint8_t call = kCalls[data[at] % sizeof(kCalls)];
        size_t length = data[at + 1];
        at += 2;
        length = std::min(length, size - at);
        framed.push_back(call);
        framed.push_back(0);
        for (int i = 0; i < 4; i++)
            framed.push_back(uint8_t(length >> (8 * i)));
        framed.insert(framed.end(), data + at, data + at + length);
        at += length;
    }
    PlayData(framed.data(), framed.size());
    return 0;
}
