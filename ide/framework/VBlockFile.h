#pragma once
// VBlockFile: the stream project files are written and read through: nested
// blocks of a four-byte tag, a big-endian content size and the content, with
// big-endian numbers, through one 16384-byte write-back window so that many
// small records and the back-patching of block sizes rarely reach the file
// system. Every operation returns a status; readers never pass the end of the
// block they are in, and a block that claims more than its parent holds is
// refused.

#include "Entry.h"
#include "ground/Types.h"

#include <memory>
#include <vector>

class YFile;

enum : status_t {
    kBlockNoMoreBlocks = 1,
    kBlockNotEnoughData = 2,
    kBlockWrongMode = 3,
};

struct BlockRecord {
    uint32 tag;
    uint32 storedSize;
    int64 headerPosition;
    uint32 contentSize;
};

class VBlockFile : public YEntry {
public:
    static constexpr size_t kWindowSize = 16384;

    VBlockFile();
    explicit VBlockFile(const entry_ref* ref);
    ~VBlockFile() override;

    virtual status_t ReadRaw(uint32 size, void* data);
    virtual status_t WriteRaw(uint32 size, const void* data);
    virtual status_t Seek(int64 position);
    virtual int64 Position();
    virtual status_t FinishWriteBlock(BlockRecord& block);
    virtual status_t SkipReadBlock(BlockRecord& block);
    virtual status_t OpenFile();
    virtual status_t CloseFile();
    virtual status_t OpenForWrite(uint32 position, uint32 tag);
    virtual status_t StartBlock(uint32 tag);
    virtual status_t WriteData(uint32 size, const void* data);
    virtual status_t WriteInt32(int32 value);
    virtual status_t WriteString(const char* text);
    virtual status_t EndBlock(uint32 tag);
    virtual status_t OpenForRead(int32 position);
    virtual status_t OpenNextBlock(uint32* tag);
    virtual uint32 CurrentBlockSize();
    virtual uint32 CurrentBlockTag();
    virtual uint32 BytesLeft();
    virtual status_t ReadData(uint32 size, void* data);
    virtual status_t ReadInt32(int32* value);
    virtual status_t ReadString(char* buffer, uint32 bufferSize);
    virtual status_t CloseReadBlock(uint32 tag);

    status_t Reset();
    YFile* File() const { return fFile.get(); }
    bool IsReading() const { return fReading; }
    bool IsWriting() const { return fWriting; }

private:
    status_t FlushWindow();
    int64 FileSize() const;

    int64 fPosition;
    bool fReading;
    bool fWriting;
    std::unique_ptr<YFile> fFile;
    std::vector<uint8> fBuffer;
    int64 fBufferStart;
    int64 fBufferEnd;
    int64 fDirtyEnd;
    std::vector<BlockRecord> fBlocks;
};
