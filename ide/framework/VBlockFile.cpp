/*
 * Writes and reads nested, tagged blocks in a file through one window of memory. OpenFile must
 * succeed first; OpenForWrite or OpenForRead then sets the mode, places the window and opens an
 * outer block. Small writes collect in the window and reach the file when it moves or when Reset
 * runs, and a block's size is patched in when the block ends. Reads are checked against what is
 * left of the innermost block before ReadRaw serves them. Both directions share fPosition, the
 * logical place in the file, and fBlocks, the stack of open blocks with the innermost last.
 */
#include "VBlockFile.h"

#include "File.h"
#include "YByteOrder.h"

#include <algorithm>
#include <cstring>

VBlockFile::VBlockFile()
    : fPosition(0), fReading(false), fWriting(false), fBufferStart(0), fBufferEnd(0), fDirtyEnd(0)
{
}

VBlockFile::VBlockFile(const entry_ref* ref) : VBlockFile()
{
    // No file is opened here: fFile stays null until OpenFile.
    SetTo(ref, false);
}

VBlockFile::~VBlockFile()
{
    // In a destructor the virtual call runs this class's own CloseFile, and its status is dropped.
    // A caller that must know whether the last bytes were written calls CloseFile itself first.
    CloseFile();
}

int64 VBlockFile::FileSize() const
{
    off_t size = 0;
    if (fFile == nullptr || fFile->GetSize(&size) != Y_OK)
        return 0;
    // Bytes still in the write-back window count too.
    return fWriting && fDirtyEnd > size ? fDirtyEnd : size;
}

status_t VBlockFile::OpenFile()
{
    if (fFile != nullptr)
        return Y_ERROR;
    entry_ref ref;
    status_t status = GetRef(&ref);
    if (status != Y_OK)
        return status;
    auto file = std::make_unique<YFile>(&ref, Y_READ_WRITE);
    status = file->InitCheck();
    if (status != Y_OK)
        return status;
    // Stored after InitCheck has passed, so a failed open leaves fFile null and OpenFile can be
    // tried again.
    fFile = std::move(file);
    fPosition = 0;
    return Y_OK;
}

status_t VBlockFile::CloseFile()
{
    status_t status = Y_OK;
    if (fFile != nullptr) {
        // Reset comes before the file is released, because ending the open blocks and flushing the
        // window both still write to it.
        status = Reset();
        if (status == Y_OK)
            fFile.reset();
    }
    fBuffer.clear();
    fBuffer.shrink_to_fit();
    return status;
}

status_t VBlockFile::FlushWindow()
{
    // The bytes from fBufferStart up to fDirtyEnd are pending; when the two are equal there is
    // nothing to write.
    if (!fWriting || fDirtyEnd <= fBufferStart)
        return Y_OK;
    const size_t count = size_t(fDirtyEnd - fBufferStart);
    const ssize_t written = fFile->WriteAt(fBufferStart, fBuffer.data(), count);
    if (written < 0)
        return status_t(written);
    if (size_t(written) != count)
        return kBlockNotEnoughData;
    // Marks the window clean. The error returns above skip this, so after a failed write the bytes
    // still count as pending.
    fDirtyEnd = fBufferStart;
    return Y_OK;
}

status_t VBlockFile::Reset()
{
    status_t status = Y_OK;
    if (fWriting) {
        // Blocks end before the flush, since their patched sizes may land in the window. Tag 0
        // ends one block per call, from the innermost outwards.
        while (!fBlocks.empty() && status == Y_OK)
            status = EndBlock(0);
        if (status == Y_OK)
            status = FlushWindow();
    } else if (fReading) {
        while (!fBlocks.empty() && status == Y_OK)
            status = CloseReadBlock(0);
    }
    fBlocks.clear();
    if (status == Y_OK) {
        fWriting = false;
        fReading = false;
    }
    if (fBuffer.empty())
        fBuffer.resize(kWindowSize);
    return status;
}

status_t VBlockFile::Seek(int64 position)
{
    if (fFile == nullptr)
        return Y_ERROR;
    if (fFile->Seek(position, SEEK_SET) < 0) {
        // Puts the file back where it was; fPosition has not changed yet, so a failed seek moves
        // nothing.
        fFile->Seek(fPosition, SEEK_SET);
        return Y_ERROR;
    }
    fPosition = position;
    return Y_OK;
}

int64 VBlockFile::Position()
{
    return fPosition;
}

// Takes what the window holds and refills it as needed. With a full window from 0, reading 8 bytes
// at 16380 copies 4, refills at 16384 and copies the other 4. fPosition moves after complete
// success, though a failed read may already have filled part of data.
status_t VBlockFile::ReadRaw(uint32 size, void* data)
{
    if (fFile == nullptr)
        return kBlockWrongMode;
    uint8* out = static_cast<uint8*>(data);
    int64 at = fPosition;
    uint32 left = size;
    while (left > 0) {
        if (at >= fBufferStart && at < fBufferEnd) {
            const uint32 chunk = uint32(std::min<int64>(left, fBufferEnd - at));
            std::memcpy(out, fBuffer.data() + (at - fBufferStart), chunk);
            out += chunk;
            at += chunk;
            left -= chunk;
            continue;
        }
        // Reads larger than the window gain nothing from it, and places before it are read
        // directly so that the window need not move back.
        if (left > kWindowSize || at < fBufferStart) {
            const ssize_t got = fFile->ReadAt(at, out, left);
            if (got < 0)
                return status_t(got);
            if (uint32(got) != left)
                return kBlockNotEnoughData;
            at += left;
            left = 0;
            break;
        }
        // Refill the window from here.
        if (fBuffer.size() < kWindowSize)
            fBuffer.resize(kWindowSize);
        const ssize_t got = fFile->ReadAt(at, fBuffer.data(), kWindowSize);
        if (got < 0)
            return status_t(got);
        fBufferStart = at;
        fBufferEnd = at + got;
        // Without this check, a read at the end of the file would refill an empty window for ever.
        if (got == 0)
            return kBlockNotEnoughData;
    }
    fPosition = at;
    return Y_OK;
}

status_t VBlockFile::WriteRaw(uint32 size, const void* data)
{
    if (fFile == nullptr)
        return kBlockWrongMode;
    if (fBuffer.size() < kWindowSize)
        fBuffer.resize(kWindowSize);
    const int64 at = fPosition;
    const int64 windowEnd = fBufferStart + int64(kWindowSize);
    // The whole piece must fit. With the window at 0, 8 bytes at 16380 would end at 16388, past
    // 16384, so the window is flushed and starts again at 16380. A block header therefore moves to
    // the new window in one piece.
    if (at >= fBufferStart && at + size <= windowEnd) {
        std::memcpy(fBuffer.data() + (at - fBufferStart), data, size);
        if (at + size > fDirtyEnd)
            fDirtyEnd = at + size;
        fPosition += size;
        return Y_OK;
    }
    // Places before the window have been passed already, so these bytes go straight to the file
    // and the window stays.
    if (at < fBufferStart) {
        const ssize_t written = fFile->WriteAt(at, data, size);
        if (written < 0)
            return status_t(written);
        if (uint32(written) != size)
            return kBlockNotEnoughData;
        fPosition += size;
        return Y_OK;
    }
    // Beyond the window: flush it and move it here.
    const status_t status = FlushWindow();
    if (status != Y_OK)
        return status;
    if (size <= kWindowSize) {
        fBufferStart = at;
        fBufferEnd = at + int64(kWindowSize);
        std::memcpy(fBuffer.data(), data, size);
        fDirtyEnd = at + size;
    } else {
        const ssize_t written = fFile->WriteAt(at, data, size);
        if (written < 0)
            return status_t(written);
        if (uint32(written) != size)
            return kBlockNotEnoughData;
        // The large piece is in the file already, so the window starts empty just behind it.
        fBufferStart = fDirtyEnd = at + size;
        fBufferEnd = fBufferStart + int64(kWindowSize);
    }
    fPosition += size;
    return Y_OK;
}

status_t VBlockFile::OpenForWrite(uint32 position, uint32 tag)
{
    if (fFile == nullptr)
        return kBlockWrongMode;
    status_t status = Reset();
    if (status != Y_OK)
        return status;
    fBufferStart = fDirtyEnd = position;
    fBufferEnd = position + int64(kWindowSize);
    fWriting = true;
    // Cuts the file at position: whatever followed it is gone before the first block is written.
    status = fFile->SetSize(position);
    if (status != Y_OK)
        return status;
    status = Seek(position);
    if (status != Y_OK)
        return status;
    return StartBlock(tag == 0 ? 'VIDE' : tag);
}

status_t VBlockFile::StartBlock(uint32 tag)
{
    if (!fWriting)
        return kBlockWrongMode;
    uint8 header[8];
    write_be32(header, tag);
    // The size is unknown until the block ends, so a placeholder holds its place. OpenNextBlock
    // refuses a block still carrying it in any file smaller than that value.
    write_be32(header + 4, 0xFFFFFFFF);
    // Recorded before the header is written, while fPosition still points at it; FinishWriteBlock
    // finds the size field from there.
    BlockRecord block{tag, 0xFFFFFFFF, fPosition, 0};
    const status_t status = WriteRaw(8, header);
    if (status == Y_OK)
        fBlocks.push_back(block);
    return status;
}

status_t VBlockFile::WriteData(uint32 size, const void* data)
{
    if (!fWriting)
        return kBlockWrongMode;
    return WriteRaw(size, data);
}

status_t VBlockFile::WriteInt32(int32 value)
{
    uint8 bytes[4];
    write_be32(bytes, uint32(value));
    return WriteData(4, bytes);
}

status_t VBlockFile::WriteString(const char* text)
{
    if (!fWriting)
        return kBlockWrongMode;
    // The stored length counts the NUL: "abc" is written as the number 4 and then 4 bytes, 8 in
    // all. The text must not be null.
    const uint32 length = uint32(std::strlen(text)) + 1;
    status_t status = WriteInt32(int32(length));
    if (status == Y_OK)
        status = WriteRaw(length, text);
    return status;
}

// Works out the content size from the current position and patches it into the header. A block
// with its header at 0 and one int32 ends at 12, so its size is 12 - 8 = 4.
status_t VBlockFile::FinishWriteBlock(BlockRecord& block)
{
    const int64 end = fPosition;
    const int64 size = end - (block.headerPosition + 8);
    block.contentSize = uint32(size);
    uint8 bytes[4];
    write_be32(bytes, uint32(size));
    block.storedSize = read_le32(bytes);
    const int64 sizeAt = block.headerPosition + 4;
    // While the size field is still in the window it has to be patched there, or the later flush
    // would write the placeholder over it. Otherwise it is patched in the file.
    if (sizeAt >= fBufferStart && sizeAt + 4 <= fBufferStart + int64(kWindowSize)) {
        std::memcpy(fBuffer.data() + (sizeAt - fBufferStart), bytes, 4);
        if (sizeAt + 4 > fDirtyEnd)
            fDirtyEnd = sizeAt + 4;
        return Y_OK;
    }
    const ssize_t written = fFile->WriteAt(sizeAt, bytes, 4);
    if (written < 0)
        return status_t(written);
    if (written != 4)
        return kBlockNotEnoughData;
    return Y_OK;
}

// Tag 0 ends the innermost block. Any other tag ends blocks outwards up to and including the first
// that carries it, or all of them if none does.
status_t VBlockFile::EndBlock(uint32 tag)
{
    if (!fWriting)
        return kBlockWrongMode;
    while (!fBlocks.empty()) {
        BlockRecord block = fBlocks.back();
        fBlocks.pop_back();
        const status_t status = FinishWriteBlock(block);
        if (status != Y_OK)
            return status;
        if (tag == 0 || block.tag == tag)
            break;
    }
    return Y_OK;
}

status_t VBlockFile::OpenForRead(int32 position)
{
    if (fFile == nullptr)
        return kBlockWrongMode;
    status_t status = Reset();
    if (status != Y_OK)
        return status;
    // An empty window forces the first read to fetch from the file instead of using bytes left
    // from earlier work.
    fBufferStart = fBufferEnd = position;
    fDirtyEnd = position;
    status = Seek(position);
    if (status != Y_OK)
        return status;
    // Must be set before OpenNextBlock, which refuses to work outside read mode.
    fReading = true;
    uint32 tag;
    return OpenNextBlock(&tag);
}

status_t VBlockFile::OpenNextBlock(uint32* tag)
{
    *tag = 0;
    if (!fReading)
        return kBlockWrongMode;
    // Too little room for a header is the normal end when walking through the children of a block.
    if (BytesLeft() < 8)
        return kBlockNoMoreBlocks;
    uint8 header[8];
    const int64 at = fPosition;
    status_t status = ReadRaw(8, header);
    if (status != Y_OK)
        return status;
    BlockRecord block{read_be32(header), read_be32(header + 4), at, read_be32(header + 4)};
    // A child that claims more than its parent (or the file) holds is refused.
    if (block.contentSize > BytesLeft()) {
        // Steps back to the header, so a refused block leaves the position as it was.
        fPosition = at;
        return kBlockNotEnoughData;
    }
    fBlocks.push_back(block);
    *tag = block.tag;
    return Y_OK;
}

uint32 VBlockFile::CurrentBlockSize()
{
    return !fReading || fBlocks.empty() ? 0 : fBlocks.back().contentSize;
}

uint32 VBlockFile::CurrentBlockTag()
{
    return !fReading || fBlocks.empty() ? 0 : fBlocks.back().tag;
}

// Counts to the end of the innermost block or, with none open, of the file. For a header at 100
// and 50 bytes of content, position 120 has used 12 and leaves 38. A position beyond the block
// gives 0.
uint32 VBlockFile::BytesLeft()
{
    if (!fReading)
        return 0;
    if (fBlocks.empty()) {
        const int64 left = FileSize() - fPosition;
        return left < 0 ? 0 : uint32(std::min<int64>(left, UINT32_MAX));
    }
    const BlockRecord& block = fBlocks.back();
    const int64 used = fPosition - (block.headerPosition + 8);
    const int64 left = int64(block.contentSize) - used;
    return left < 0 ? 0 : uint32(left);
}

status_t VBlockFile::ReadData(uint32 size, void* data)
{
    if (!fReading)
        return kBlockWrongMode;
    if (size > BytesLeft())
        return kBlockNotEnoughData;
    const int64 at = fPosition;
    const status_t status = ReadRaw(size, data);
    if (status != Y_OK)
        fPosition = at;
    return status;
}

status_t VBlockFile::ReadInt32(int32* value)
{
    uint8 bytes[4];
    const status_t status = ReadData(4, bytes);
    if (status == Y_OK)
        *value = int32(read_be32(bytes));
    return status;
}

status_t VBlockFile::ReadString(char* buffer, uint32 bufferSize)
{
    // Set first, so that the buffer is terminated on the error returns below as well.
    if (bufferSize > 0)
        buffer[bufferSize - 1] = '\0';
    if (!fReading)
        return kBlockWrongMode;
    if (BytesLeft() < 4)
        return kBlockNotEnoughData;
    const int64 start = fPosition;
    int32 stored;
    status_t status = ReadInt32(&stored);
    if (status != Y_OK)
        return status;
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    if (stored < 0 || uint32(stored) > BytesLeft()) {
        fPosition = start;
        return kBlockNotEnoughData;
    }
    if (bufferSize == 0)
        return Y_OK;
    const uint32 length = uint32(stored);
    // A length equal to bufferSize fits, because it includes the NUL. With a buffer of 8, a stored
    // 8 takes 8 bytes and a stored 9 takes 7, leaving room for the terminator.
    const uint32 take = length > bufferSize ? bufferSize - 1 : length;
    status = ReadRaw(take, buffer);
    if (status != Y_OK) {
        fPosition = start;
        buffer[0] = '\0';
    } else if (take < bufferSize) {
        buffer[take] = '\0';
    }
    buffer[bufferSize - 1] = '\0';
    return status;
}

status_t VBlockFile::SkipReadBlock(BlockRecord& block)
{
    // Goes to the end of the content however much was read, so unread data and children are passed
    // over: header at 100 and size 50 give 158.
    return Seek(block.headerPosition + 8 + int64(block.contentSize));
}

// Closes blocks by the same tag rule as EndBlock, leaving the position behind the last one closed.
status_t VBlockFile::CloseReadBlock(uint32 tag)
{
    if (!fReading)
        return kBlockWrongMode;
    while (!fBlocks.empty()) {
        BlockRecord block = fBlocks.back();
        fBlocks.pop_back();
        const status_t status = SkipReadBlock(block);
        if (status != Y_OK)
            return status;
        if (tag == 0 || block.tag == tag)
            break;
    }
    return Y_OK;
}
