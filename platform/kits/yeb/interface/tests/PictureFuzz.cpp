// Pictures from outside (archives in files and messages): any bytes either
// are refused or play without harm.

#include <Bitmap.h>
#include <DrawingContext.h>
#include <Picture.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    YPicture picture;
    if (picture.SetData(data, size) != Y_OK)
        return 0;
    static YBitmap target(YRect(0, 0, 63, 63), Y_RGB32);
    YDrawingContext context(&target);
    picture.Play(&context);
    return 0;
}
