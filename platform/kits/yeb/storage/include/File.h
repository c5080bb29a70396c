/*
 * Joins YNode and YPositionIO in one object, so code written for either base can be handed the
 * same open file.
 */
#pragma once
// YFile: an open file's data, read and written as a YPositionIO, plus its
// attributes through YNode.

#include "Node.h"
#include "YPositionIO.h"

class YFile : public YNode, public YPositionIO {
public:
    YFile();
    YFile(const entry_ref* ref, uint32 openMode);
    YFile(const YEntry* entry, uint32 openMode);
    YFile(const char* path, uint32 openMode);
    YFile(const YDirectory* dir, const char* path, uint32 openMode);
    YFile(const YFile& other);
    YFile& operator=(const YFile& other);
    ~YFile() override;

    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const YEntry* entry, uint32 openMode);
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const YDirectory* dir, const char* path, uint32 openMode);
    void Unset();

    bool IsReadable() const;
    bool IsWritable() const;

    // Read and Write take no offset and go by the current position, which Seek moves and Position
    // reports; ReadAt and WriteAt are given theirs. The signed result leaves room for an error in
    // place of a byte count.
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

private:
    // Has no initialiser here, so a constructor, the default one included, must set it before it
    // is read.
    uint32 fMode;
};
