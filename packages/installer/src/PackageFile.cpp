#include "installer/PackageFile.h"

#include <sys/stat.h>

#include "Resources.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Entry.h"
#include "installer/Alerts.h"
#include "installer/Catalog.h"
#include "installer/Streams.h"

namespace installer {

const unsigned char kPackageSignature[8] = {0x41, 0x6C, 0x42, 0x1A, 0xFF, 0x0A, 0x0D, 0x00};

ProgressSink::~ProgressSink() = default;
void ProgressSink::FileName(const char*) {}
void ProgressSink::FileName(const char* name, const char*)
{
    FileName(name);
}

PackageFile::PackageFile(const char* path, bool readPrefix)
    :
    fPath(path != nullptr ? path : "")
{
    Init(readPrefix);
}

PackageFile::PackageFile(const entry_ref* ref, bool readPrefix)
{
    YEntry entry(ref);
    fPath = entry.InitCheck() == Y_OK ? entry.HostPath() : std::string();
    Init(readPrefix);
}

void PackageFile::Init(bool readPrefix)
{
    YEntry entry(fPath.c_str());
    if (fPath.empty() || entry.InitCheck() != Y_OK || !entry.Exists()) {
        ShowCancelAlert("Could not find specified package file.", nullptr);
        return;
    }
    // Only a file's contents are read: opening a pipe of that name would
    // wait for a writer for good.
    struct stat st;
    if (stat(entry.HostPath().c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ShowFormattedAlert("Could not read complete file header (%s).", strerror(EINVAL));
        return;
    }
    if (readPrefix) {
        YFile file(fPath.c_str(), Y_READ_ONLY);
        YResources resources(&file);
        off_t size = 0;
        file.GetSize(&size);
        size_t length = 0;
        const unsigned char* bytes = resources.InitCheck() == Y_OK
            ? (const unsigned char*)resources.LoadResource('INsz', 0, &length) : nullptr;
        bool ok = file.InitCheck() == Y_OK && bytes != nullptr && length >= 4;
        int32 offset = ok ? (int32)((uint32)bytes[0] << 24 | (uint32)bytes[1] << 16
            | (uint32)bytes[2] << 8 | bytes[3]) : -1;
        // The offset must lie inside the file.
        if (!ok || offset < 0 || offset > size) {
            ShowCancelAlert("Could not read the size resource.", nullptr);
            return;
        }
        fDataOffset = offset;
    }
    if (Open() != Y_OK) {
        ShowCancelAlert("Could not find specified package file.", nullptr);
        return;
    }
    int32 version = 0;
    int64 dataSize = 0;
    if (CheckSignature(fFile.get()) != Y_OK) {
        Close();
        return;
    }
    // A header that cannot be read is shown too, not only refused.
    if (ReadHeader(fFile.get(), &version, &dataSize) != Y_OK) {
        ShowAlert("Invalid package file.");
        Close();
        return;
    }
    off_t fileSize = 0;
    fFile->GetSize(&fileSize);
    int64 current = fileSize - fDataOffset;
    if (dataSize > current) {
        char sizes[96];
        snprintf(sizes, sizeof(sizes), "(%" PRId64 " expected, %" PRId64 " current)", dataSize,
            current);
        ShowFormattedAlert("The archive data size is incorrect.\n%s", sizes);
        Close();
        return;
    }
    if (version != 1) {
        ShowAlert("Format version number is incorrect.");
        Close();
        return;
    }
    // Offsets outside the data cannot hold a record.
    if (fCatalogOffset < 0 || fArchiveOffset < 0 || fCatalogOffset >= current
        || fArchiveOffset >= current) {
        ShowAlert("Invalid package file.");
        Close();
        return;
    }
    fCatalogOffset += fDataOffset;
    fArchiveOffset += fDataOffset;
    Close();
    fValid = true;
}

PackageFile::~PackageFile() = default;

status_t PackageFile::Open()
{
    if (!fReader)
        fReader = std::make_unique<SPackData>(this);
    fBuffered.reset();
    fFile = std::make_unique<YFile>(fPath.c_str(), Y_READ_ONLY);
    status_t status = fFile->InitCheck();
    if (status != Y_OK)
        fFile.reset();
    else
        fBuffered = std::make_unique<BufferedReader>(fFile.get());
    return status;
}

YPositionIO* PackageFile::Reader() const
{
    return fBuffered.get();
}

void PackageFile::Close()
{
    fBuffered.reset();
    fFile.reset();
}

void PackageFile::SetProgressSink(ProgressSink* sink)
{
    fSink = sink;
}

status_t PackageFile::CheckSignature(YFile* file)
{
    unsigned char bytes[8];
    ssize_t n = file->ReadAt(fDataOffset, bytes, sizeof(bytes));
    if (n < (ssize_t)sizeof(bytes)) {
        ShowFormattedAlert("Could not read complete file header (%s).",
            strerror(n < 0 ? EIO : EINVAL));
        return Y_ERROR;
    }
    file->Seek(fDataOffset + 8, Y_SEEK_SET);
    static const char* const kMessages[8] = {
        "Invalid package file.",
        "Invalid package file.",
        "Invalid package file.",
        "The package file is corrupt (control character stripping)",
        "The package file is corrupt (high-bit strippping)",
        "The package file is corrupt (newline conversion)",
        "The package file is corrupt (carriage return converstion",
        "The package file is corrupt (null stripping)",
    };
    for (int i = 0; i < 8; i++) {
        if (bytes[i] != kPackageSignature[i]) {
            if (i == 7 && bytes[i] == 0x0A)
                ShowAlert("The package file is corrupt (newline insertion)");
            else
                ShowAlert(kMessages[i]);
            return Y_ERROR;
        }
    }
    return Y_OK;
}

status_t PackageFile::ReadHeader(YFile* file, int32* version, int64* dataSize)
{
    PackData reader;
    AttrHeader header;
    if (reader.ReadAttrHeader(file, &header) != Y_OK)
        return Y_ERROR;
    if (header.tag != 'PhIn' || header.type != kTypeGroup)
        return Y_ERROR;
    *version = 0;
    *dataSize = 0;
    while (true) {
        status_t status = reader.ReadAttrHeader(file, &header);
        if (status != Y_OK)
            return status;
        if (header.tag == 0)
            return reader.SkipAttrData(file, header);
        int64 value;
        switch (header.tag) {
            case 'FVer':
                status = reader.ReadInt32(file, version);
                break;
            case 'AFla':
                status = reader.ReadInt64(file, &value);
                fFlags = (uint32)value;
                break;
            case 'FSiz':
                status = reader.ReadInt64(file, dataSize);
                break;
            case 'COff':
                status = reader.ReadInt64(file, &fArchiveOffset);
                break;
            case 'AOff':
                status = reader.ReadInt64(file, &fCatalogOffset);
                break;
            default:
                status = reader.SkipAttrData(file, header);
                break;
        }
        if (status != Y_OK)
            return status;
    }
}

status_t PackageFile::ExtractFileData(YFile* target, int64 itemOffset)
{
    return ExtractFileData(target, [target]() -> YNode* { return target; }, itemOffset);
}

status_t PackageFile::ExtractFileData(YPositionIO* target, const std::function<YNode*()>& node,
    int64 itemOffset)
{
    if (!fFile || !fReader)
        return Y_NO_INIT;
    if (itemOffset < 0 || fBuffered->Seek(itemOffset + fDataOffset, Y_SEEK_SET) < 0)
        return Y_ERROR;
    return fReader->ExtractFile(fBuffered.get(), target, node);
}

}   // namespace installer
