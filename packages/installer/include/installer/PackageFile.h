#pragma once
// A package file: signature, header group, then the catalog and the archive
// at offsets given by the header. Offsets count from the data offset D (0 for
// an ordinary package). Opening validates the signature, the header and the
// data size; failures are shown with an alert and leave the package unusable.

#include <functional>
#include <memory>
#include <string>

#include "File.h"
#include "installer/PackData.h"

namespace installer {

class SPackData;
class BufferedReader;
class PackageCatalog;

extern const unsigned char kPackageSignature[8];

// Receives the reader's progress: bytes decoded, the next file's name.
class ProgressSink {
public:
    virtual ~ProgressSink();
    virtual status_t Progress(int64 bytes) = 0;
    // The next item; mode is the text shown before it (null: installing).
    virtual void FileName(const char* name);
    virtual void FileName(const char* name, const char* mode);
};

enum : uint32 {
    kSkipDataFlag = 1,   // files and scripts are created without contents
};

class PackageFile {
public:
    // With readPrefix the package follows a program in the same file: its
    // data offset is the big-endian 4 bytes of the file's resource 'INsz' 0.
    explicit PackageFile(const char* path, bool readPrefix = false);
    explicit PackageFile(const entry_ref* ref, bool readPrefix = false);
    ~PackageFile();
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    // False when opening failed (its alert was shown).
    bool IsValid() const { return fValid; }

    status_t Open();
    void Close();
    YFile* Stream() const { return fFile.get(); }
    // The open package read through a buffer (between Open and Close).
    YPositionIO* Reader() const;

    status_t CheckSignature(YFile* file);
    status_t ReadHeader(YFile* file, int32* version, int64* dataSize);
    status_t ReadCatalog(PackageCatalog* catalog);
    // Extracts the file data record at the item offset into target.
    status_t ExtractFileData(YFile* target, int64 itemOffset);
    status_t ExtractFileData(YPositionIO* data, const std::function<YNode*()>& node,
        int64 itemOffset);

    uint32 Flags() const { return fFlags; }
    int64 DataOffset() const { return fDataOffset; }
    int64 CatalogOffset() const { return fCatalogOffset; }
    int64 ArchiveOffset() const { return fArchiveOffset; }
    const std::string& Path() const { return fPath; }
    SPackData* RecordReader() const { return fReader.get(); }

    void SetProgressSink(ProgressSink* sink);
    ProgressSink* Sink() const { return fSink; }
    volatile bool cancel = false;

private:
    void Init(bool readPrefix);

    std::string fPath;
    bool fValid = false;
    uint32 fFlags = 0;
    int64 fDataOffset = 0;
    int64 fCatalogOffset = 0;
    int64 fArchiveOffset = 0;
    ProgressSink* fSink = nullptr;
    std::unique_ptr<YFile> fFile;
    std::unique_ptr<BufferedReader> fBuffered;
    std::unique_ptr<SPackData> fReader;
};

}   // namespace installer
