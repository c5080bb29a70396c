#include "installer/Streams.h"

#include <cstdlib>
#include <cstring>

namespace installer {

SAttrIO::SAttrIO(YNode* node, const char* name, type_code type)
    :
    fNode(node),
    fPosition(0),
    fSize(0),
    fName(name != nullptr ? name : ""),
    fType(type)
{
}

SAttrIO::~SAttrIO() = default;

ssize_t SAttrIO::Read(void* buffer, size_t size)
{
    ssize_t n = ReadAt(fPosition, buffer, size);
    if (n > 0)
        fPosition += n;
    return n;
}

ssize_t SAttrIO::Write(const void* buffer, size_t size)
{
    ssize_t n = WriteAt(fPosition, buffer, size);
    if (n > 0)
        fPosition += n;
    return n;
}

ssize_t SAttrIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fNode == nullptr)
        return Y_NO_INIT;
    return fNode->ReadAttr(fName.c_str(), fType, position, buffer, size);
}

ssize_t SAttrIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (fNode == nullptr)
        return Y_NO_INIT;
    ssize_t n = fNode->WriteAttr(fName.c_str(), fType, position, buffer, size);
    if (n > 0 && position + n > fSize)
        fSize = position + n;
    return n;
}

off_t SAttrIO::Seek(off_t position, uint32 seekMode)
{
    off_t base = seekMode == Y_SEEK_CUR ? fPosition : seekMode == Y_SEEK_END ? fSize : 0;
    if (seekMode > Y_SEEK_END || base + position < 0)
        return Y_BAD_VALUE;
    fPosition = base + position;
    if (fPosition > fSize)
        fSize = fPosition;
    return fPosition;
}

MMallocIO::MMallocIO()
    :
    fPosition(0),
    fBuffer(nullptr),
    fAllocated(0),
    fLength(0),
    fOwns(true)
{
}

MMallocIO::MMallocIO(void* buffer, size_t length, bool owns)
    :
    fPosition(0),
    fBuffer((char*)buffer),
    fAllocated(buffer != nullptr ? length : 0),
    fLength(buffer != nullptr ? length : 0),
    fOwns(owns)
{
}

MMallocIO::~MMallocIO()
{
    if (fOwns)
        free(fBuffer);
}

status_t MMallocIO::Reserve(size_t length)
{
    if (length <= fAllocated)
        return Y_OK;
    size_t rounded = (length + kBlockSize - 1) / kBlockSize * kBlockSize;
    if (rounded < length)
        return Y_NO_MEMORY;
    char* grown = (char*)realloc(fBuffer, rounded);
    if (grown == nullptr)
        return Y_NO_MEMORY;
    fBuffer = grown;
    fAllocated = rounded;
    return Y_OK;
}

ssize_t MMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (position < 0)
        return Y_BAD_VALUE;
    if ((size_t)position >= fLength)
        return 0;
    size_t n = fLength - (size_t)position;
    if (n > size)
        n = size;
    memcpy(buffer, fBuffer + position, n);
    return (ssize_t)n;
}

ssize_t MMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (position < 0 || (uint64)position + size < (uint64)position)
        return Y_BAD_VALUE;
    size_t end = (size_t)position + size;
    status_t status = Reserve(end);
    if (status != Y_OK)
        return status;
    if ((size_t)position > fLength)
        memset(fBuffer + fLength, 0, (size_t)position - fLength);
    memcpy(fBuffer + position, buffer, size);
    if (end > fLength)
        fLength = end;
    return (ssize_t)size;
}

off_t MMallocIO::Seek(off_t position, uint32 seekMode)
{
    off_t base = seekMode == Y_SEEK_CUR ? fPosition : seekMode == Y_SEEK_END ? (off_t)fLength : 0;
    if (seekMode > Y_SEEK_END || base + position < 0)
        return Y_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t MMallocIO::SetSize(off_t size)
{
    if (size < 0)
        return Y_BAD_VALUE;
    status_t status = Reserve((size_t)size);
    if (status != Y_OK)
        return status;
    if ((size_t)size > fLength)
        memset(fBuffer + fLength, 0, (size_t)size - fLength);
    fLength = (size_t)size;
    return Y_OK;
}

status_t MMallocIO::GetSize(off_t* size) const
{
    *size = (off_t)fLength;
    return Y_OK;
}

}   // namespace installer
