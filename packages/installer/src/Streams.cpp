#include "installer/Streams.h"

#include <cstdlib>
#include <cstring>

namespace installer {

BufferedReader::BufferedReader(YPositionIO* file)
    :
    fFile(file),
    fSize(0),
    fPosition(0),
    fBufferStart(0),
    fBufferLength(0),
    fBuffer((char*)malloc(kBufferSize))
{
    if (fFile->GetSize(&fSize) != Y_OK)
        fSize = 0;
}

BufferedReader::~BufferedReader()
{
    free(fBuffer);
}

ssize_t BufferedReader::Read(void* buffer, size_t size)
{
    ssize_t n = ReadAt(fPosition, buffer, size);
    if (n > 0)
        fPosition += n;
    return n;
}

ssize_t BufferedReader::Write(const void*, size_t)
{
    return Y_NOT_ALLOWED;
}

ssize_t BufferedReader::WriteAt(off_t, const void*, size_t)
{
    return Y_NOT_ALLOWED;
}

ssize_t BufferedReader::ReadAt(off_t position, void* buffer, size_t size)
{
    if (fBuffer == nullptr)
        return Y_NO_MEMORY;
    if (position < 0)
        return Y_BAD_VALUE;
    if (position >= fSize || size == 0)
        return 0;
    if ((uint64)size > (uint64)(fSize - position))
        size = (size_t)(fSize - position);
    // Large reads go straight to the file.
    if (size >= kBufferSize / 2)
        return fFile->ReadAt(position, buffer, size);
    if (position < fBufferStart || position + (off_t)size > fBufferStart + (off_t)fBufferLength) {
        ssize_t n = fFile->ReadAt(position, fBuffer, kBufferSize);
        if (n < 0)
            return n;
        fBufferStart = position;
        fBufferLength = (size_t)n;
    }
    size_t offset = (size_t)(position - fBufferStart);
    size_t n = fBufferLength - offset < size ? fBufferLength - offset : size;
    memcpy(buffer, fBuffer + offset, n);
    return (ssize_t)n;
}

off_t BufferedReader::Seek(off_t position, uint32 seekMode)
{
    off_t base = seekMode == Y_SEEK_CUR ? fPosition : seekMode == Y_SEEK_END ? fSize : 0;
    if (seekMode > Y_SEEK_END || base + position < 0)
        return Y_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t BufferedReader::GetSize(off_t* size) const
{
    *size = fSize;
    return Y_OK;
}

SResIO::SResIO()
    :
    fPosition(0),
    fSize(0),
    fType(0),
    fId(0),
    fValid(false)
{
}

SResIO::~SResIO()
{
    Sync();
}

status_t SResIO::SetTo(YFile* file, type_code type, int32 id)
{
    if (fValid)
        Sync();
    fPosition = 0;
    fSize = 0;
    fValid = false;
    fType = type;
    fId = id;
    status_t status = fResources.SetTo(file, false);
    if (status != Y_OK)
        status = fResources.SetTo(file, true);
    if (status != Y_OK)
        return status;
    const char* name = nullptr;
    size_t size = 0;
    if (fResources.GetResourceInfo(type, id, &name, &size)) {
        fSize = (off_t)size;
        fValid = true;
        return Y_OK;
    }
    // A placeholder holding the type code; the first write replaces it.
    unsigned char code[4] = {(unsigned char)(type >> 24), (unsigned char)(type >> 16),
        (unsigned char)(type >> 8), (unsigned char)type};
    status = fResources.AddResource(type, id, code, sizeof(code));
    fValid = status == Y_OK;
    return status;
}

ssize_t SResIO::ReadAt(off_t position, void* buffer, size_t size)
{
    if (!fValid)
        return Y_NO_INIT;
    if (position < 0)
        return Y_BAD_VALUE;
    if (position >= fSize)
        return 0;
    // Never past the end of the resource.
    if ((uint64)size > (uint64)(fSize - position))
        size = (size_t)(fSize - position);
    status_t status = fResources.ReadResource(fType, fId, buffer, position, size);
    return status < 0 ? status : (ssize_t)size;
}

ssize_t SResIO::WriteAt(off_t position, const void* buffer, size_t size)
{
    if (!fValid)
        return Y_NO_INIT;
    if (position < 0)
        return Y_BAD_VALUE;
    if (position == 0 && fSize == 0) {
        // Replaces the placeholder whole.
        status_t status = fResources.RemoveResource(fType, fId);
        if (status == Y_OK)
            status = fResources.AddResource(fType, fId, buffer, size);
        if (status < 0)
            return status;
    } else {
        status_t status = fResources.WriteResource(fType, fId, buffer, position, size);
        if (status < 0)
            return status;
    }
    if (position + (off_t)size > fSize)
        fSize = position + (off_t)size;
    return (ssize_t)size;
}

ssize_t SResIO::Read(void* buffer, size_t size)
{
    ssize_t n = ReadAt(fPosition, buffer, size);
    if (n > 0)
        fPosition += n;
    return n;
}

ssize_t SResIO::Write(const void* buffer, size_t size)
{
    ssize_t n = WriteAt(fPosition, buffer, size);
    if (n > 0)
        fPosition += n;
    return n;
}

off_t SResIO::Seek(off_t position, uint32 seekMode)
{
    off_t base = seekMode == Y_SEEK_CUR ? fPosition : seekMode == Y_SEEK_END ? fSize : 0;
    if (seekMode > Y_SEEK_END || base + position < 0)
        return Y_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t SResIO::GetSize(off_t* size) const
{
    *size = fSize;
    return Y_OK;
}

status_t SResIO::Sync()
{
    return fValid ? fResources.Sync() : Y_NO_INIT;
}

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
