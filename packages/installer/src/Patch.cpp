#include "installer/Patch.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

#include "installer/Alerts.h"

namespace installer {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { if (f != nullptr) fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr size_t kCopyBuffer = 4096;

// The next n bytes as a big-endian number; false at the end of the file.
bool ReadBigEndian(FILE* f, int n, uint64* value)
{
    *value = 0;
    for (int i = 0; i < n; i++) {
        int c = getc(f);
        if (c == EOF)
            return false;
        *value = *value << 8 | (uint64)c;
    }
    return true;
}

// Copies count bytes, updating the CRC with what was written; false on a
// short read or write.
bool CopyRange(uint64 count, FILE* from, FILE* to, uint32* crc, unsigned char* buffer)
{
    while (count > 0) {
        size_t piece = count > kCopyBuffer ? kCopyBuffer : (size_t)count;
        size_t n = fread(buffer, 1, piece, from);
        if (n > 0 && fwrite(buffer, 1, n, to) != n)
            return false;
        *crc = (uint32)crc32(*crc, buffer, (uInt)n);
        count -= n;
        if (n < piece)
            return false;
    }
    return true;
}

}   // namespace

bool FileCrc32(const char* path, uint32* crc, int64* length)
{
    File f(fopen(path, "rb"));
    if (!f)
        return false;
    unsigned char buffer[kCopyBuffer];
    *crc = (uint32)crc32(0, nullptr, 0);
    *length = 0;
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f.get())) > 0) {
        *crc = (uint32)crc32(*crc, buffer, (uInt)n);
        *length += (int64)n;
    }
    return !ferror(f.get());
}

status_t ApplyPatch(const char* oldPath, const char* newPath, const char* patchPath,
    int64 total, const std::function<void(int64)>& progress)
{
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kCopyBuffer]);
    if (!buffer) {
        ShowAlert("Could not allocate copy buffer.");
        return Y_ERROR;
    }
    File patch(fopen(patchPath, "rb"));
    if (!patch) {
        ShowAlert("Error opening patch data.");
        return Y_ERROR;
    }
    uint64 header[5];
    for (uint64& word : header) {
        if (!ReadBigEndian(patch.get(), 4, &word)) {
            word = 0;
            break;
        }
    }
    if (header[0] != 'SCpt') {
        ShowAlert("Patch header is invalid. The patch cannot be applied.");
        return Y_ERROR;
    }
    uint32 oldCrc;
    int64 oldLength;
    File old(fopen(oldPath, "rb"));
    if (!old || !FileCrc32(oldPath, &oldCrc, &oldLength)) {
        ShowAlert("Cannot open existing file. The patch cannot be applied.");
        return Y_ERROR;
    }
    File out(fopen(newPath, "wb"));
    if (!out) {
        ShowAlert("Cannot open new file. The patch cannot be applied.");
        return Y_ERROR;
    }
    fseek(patch.get(), 0, SEEK_END);
    int64 patchLength = ftell(patch.get());
    fseek(patch.get(), 20, SEEK_SET);
    double scale = patchLength > 0 ? (double)total / (double)patchLength : 0;
    int64 lastReported = 0;
    auto report = [&](int64 patchBytes) {
        int64 value = (int64)((double)patchBytes * scale);
        if (value < lastReported)
            lastReported = 0;
        if (progress)
            progress(value - lastReported);
        lastReported = value;
    };

    uint32 newCrc = (uint32)crc32(0, nullptr, 0);
    uint64 newSize = 0;
    int64 count = 20, reportedAt = 20;
    bool ok = true;
    while (ok) {
        int opcode = getc(patch.get());
        if (opcode == EOF)
            break;
        count++;
        int op = opcode & 0x0F;
        uint64 h = (uint64)opcode >> 4;
        if (op == 15)
            break;
        if (op >= 12) {
            ShowAlert("Error, unknown tag in patch data.");
            break;
        }
        int form = op % 3;   // 0 short, 1 medium, 2 long
        uint64 extension = 0, length;
        if (!ReadBigEndian(patch.get(), form, &extension))
            break;
        count += form;
        length = form == 0 ? h + 1 : form == 1 ? (h << 8 | extension) + 17
            : (h << 16 | extension) + 4113;
        if (op < 3) {
            if (!CopyRange(length, patch.get(), out.get(), &newCrc, buffer.get()))
                ok = false;
            count += (int64)length;
        } else {
            int offsetBytes = op < 6 ? 2 : op < 9 ? 3 : 4;
            uint64 offset;
            if (!ReadBigEndian(patch.get(), offsetBytes, &offset))
                break;
            count += offsetBytes;
            if (fseeko(old.get(), (off_t)offset, SEEK_SET) != 0
                || !CopyRange(length, old.get(), out.get(), &newCrc, buffer.get()))
                ok = false;
        }
        if (ok)
            newSize += length;
        if (count - reportedAt > (int64)kCopyBuffer) {
            report(count);
            reportedAt = count;
        }
    }
    bool writeFailed = fflush(out.get()) != 0 || ferror(out.get());
    out.reset();
    old.reset();
    report(patchLength);

    if ((uint64)oldLength != header[1]) {
        ShowAlert("Warning, original file size does not match. Original file is not the file "
            "from which the patch was created. Use patched file with caution.");
    } else if (oldCrc != (uint32)header[2]) {
        ShowAlert("Orginal file checksum does not match. Use patched file with caution.");
    }
    if (!ok || writeFailed || newSize != header[3]) {
        ShowAlert("Patched file size does not match the original. Patch could not be completed.");
        return Y_ERROR;
    }
    if (newCrc != (uint32)header[4]) {
        ShowAlert("Patched file checksum does not match. Patch could not be completed.");
        return Y_ERROR;
    }
    return Y_OK;
}

}   // namespace installer
