#pragma once
// Small positioned streams over storage that is not a plain file: one
// attribute of a node (SAttrIO) and growable memory (MMallocIO).

#include <string>

#include "File.h"
#include "Node.h"
#include "Resources.h"
#include "YPositionIO.h"

namespace installer {

// Reads a file that does not change while it is read through a 64 KB
// buffer, so small record reads cost no system call each.
class BufferedReader : public YPositionIO {
public:
    explicit BufferedReader(YPositionIO* file);
    ~BufferedReader() override;

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t GetSize(off_t* size) const override;

    static constexpr size_t kBufferSize = 65536;

private:
    YPositionIO* fFile;
    off_t fSize;
    off_t fPosition;
    off_t fBufferStart;
    size_t fBufferLength;
    char* fBuffer;
};

// A stream stored as one resource of a file (settings, package records).
// Reads stop at the resource's size; changes reach the file on Sync or when
// the stream is deleted.
class SResIO : public YPositionIO {
public:
    SResIO();
    ~SResIO() override;

    status_t SetTo(YFile* file, type_code type, int32 id);
    bool IsValid() const { return fValid; }

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t GetSize(off_t* size) const override;
    status_t Sync();

private:
    YResources fResources;
    off_t fPosition;
    off_t fSize;
    type_code fType;
    int32 fId;
    bool fValid;
};

// A stream stored as one attribute of a node; the node is borrowed.
class SAttrIO : public YPositionIO {
public:
    SAttrIO(YNode* node, const char* name, type_code type);
    ~SAttrIO() override;

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }

private:
    YNode* fNode;
    off_t fPosition;
    off_t fSize;
    std::string fName;
    type_code fType;
};

// A growable memory stream in blocks of 4096 bytes. The buffer can be taken
// over by clearing the owns flag.
class MMallocIO : public YPositionIO {
public:
    MMallocIO();
    // Adopts a malloc'ed buffer of length bytes (may be null).
    MMallocIO(void* buffer, size_t length, bool owns);
    ~MMallocIO() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    char* Buffer() const { return fBuffer; }
    size_t Length() const { return fLength; }
    void SetOwnsBuffer(bool owns) { fOwns = owns; }

    static constexpr size_t kBlockSize = 4096;

private:
    status_t Reserve(size_t length);

    off_t fPosition;
    char* fBuffer;
    size_t fAllocated;
    size_t fLength;
    bool fOwns;
};

}   // namespace installer
