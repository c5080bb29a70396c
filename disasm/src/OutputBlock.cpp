#include "OutputBlock.h"

#include <cstdlib>
#include <cstring>

namespace zqdis {

OutputBlock::~OutputBlock()
{
    Free();
}

bool OutputBlock::Create()
{
    Free();
    fData = static_cast<char*>(std::malloc(1));
    if (!fData)
        return false;
    fCapacity = 1;
    return true;
}

void OutputBlock::Free()
{
    std::free(fData);
    fData = nullptr;
    fSize = 0;
    fCapacity = 0;
    fLost = false;
    fStreamFailed = false;
}

bool OutputBlock::Grow(size_t needed)
{
    if (needed > fLimit)
        return false;
    size_t capacity = fCapacity < 4096 ? 4096 : fCapacity;
    while (capacity < needed) {
        if (capacity > SIZE_MAX / 2) {
            capacity = needed;
            break;
        }
        capacity *= 2;
    }
    if (capacity > fLimit)
        capacity = fLimit;
    char* data = static_cast<char*>(std::realloc(fData, capacity));
    if (!data)
        return false;
    fData = data;
    fCapacity = capacity;
    return true;
}

void OutputBlock::Append(const void* bytes, size_t length)
{
    if (length == 0)
        return;
    if (length > SIZE_MAX - fSize || (fSize + length > fCapacity && !Grow(fSize + length))) {
        fLost = true;
        return;
    }
    std::memcpy(fData + fSize, bytes, length);
    fSize += length;
    if (fSink && fSize >= kStreamAt)
        Stream();
}

void OutputBlock::Stream()
{
    const size_t whole = fSize / kStreamPiece * kStreamPiece;
    if (!fStreamFailed && !fSink(fSinkContext, fData, whole))
        fStreamFailed = true;
    std::memmove(fData, fData + whole, fSize - whole);
    fSize -= whole;
}

}  // namespace zqdis
