/*
 * Turns the 40-byte registrar record into file bytes and back, and finds, reads and writes its
 * file. load_record reads what the file holds and leaves all judgement to decode_record, which
 * always yields a usable record, falling back to defaults. save_record stamps the record and
 * writes the bytes laid out by encode_record. The record in use is published through one atomic
 * pointer, set by set_record and read by record.
 */
#include "RegistrarRecord.h"

#include "MimeType.h"
#include "ground/FindDirectory.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace registrar {

namespace {

// Only the pointer is atomic, not the fields behind it, and the record is not owned here.
std::atomic<RegistrarRecord*> sRecord{nullptr};

int32 read_int32(const uint8* bytes)
{
    // The lowest byte comes first: 4, 1, 0, 0 gives 4 + 256 = 260. Shifting as uint32 keeps a top
    // byte of 128 or more from overflowing a signed value.
    return (int32)((uint32)bytes[0] | (uint32)bytes[1] << 8 | (uint32)bytes[2] << 16 | (uint32)bytes[3] << 24);
}

void write_int32(uint8* bytes, int32 value)
{
    for (int i = 0; i < 4; i++)
        bytes[i] = (uint8)((uint32)value >> (8 * i));
}

float read_float(const uint8* bytes)
{
    uint32 raw = (uint32)read_int32(bytes);
    float value;
    // The bits are copied, not converted, so the float comes back exactly as it was written.
    std::memcpy(&value, &raw, 4);
    return value;
}

void write_float(uint8* bytes, float value)
{
    uint32 raw;
    std::memcpy(&raw, &value, 4);
    write_int32(bytes, (int32)raw);
}

RegistrarRecord defaults()
{
    RegistrarRecord record {};
    record.version = kRecordVersion;
    record.modifiedBound = kDefaultModifiedBound;
    record.windowLeft = kDefaultWindowLeft;
    record.windowTop = kDefaultWindowTop;
    return record;
}

}   // namespace

RegistrarRecord decode_record(const void* data, ssize_t size, int32 now)
{
    RegistrarRecord record = defaults();
    const uint8* bytes = (const uint8*)data;
    // A size of -1 or below four gives version 0, so the buffer, which load_record may have left
    // unfilled, is not read.
    int32 version = size >= 4 ? read_int32(bytes) : 0;
    // Version 4 needs all 40 bytes. Versions 2 and 3 are taken over; what a
    // shorter old file does not cover keeps the defaults. Anything else
    // (a later version, a cut-off version 4, no version) is unusable.
    bool usable = (version == kRecordVersion && size == (ssize_t)sizeof(RegistrarRecord))
        || ((version == 2 || version == 3) && size >= 4);
    if (usable) {
        uint8 full[sizeof(RegistrarRecord)];
        // The defaults are laid out as bytes first and the file's bytes copied over them. A
        // version 3 file of 20 bytes thus sets everything up to modifiedBound, at offsets 16 to
        // 19, while visible and the window position keep their defaults.
        encode_record(record, record.lastSave, full);
        std::memcpy(full, bytes, std::min((size_t)size, sizeof(full)));
        record.lastSave = read_int32(full + 4);
        record.lastCycle = read_int32(full + 12);
        record.modifiedBound = read_int32(full + 16);
        record.visible = full[24];
        record.windowLeft = read_float(full + 28);
        record.windowTop = read_float(full + 32);
        record.versionRead = version;
        // The window position of a version 2 file is not used, even if the file is long enough to
        // hold one.
        if (version == 2) {
            record.windowLeft = kDefaultWindowLeft;
            record.windowTop = kDefaultWindowTop;
        }
    }
    record.version = kRecordVersion;
    record.startTime = now;
    record.passStart = 0;
    // A time later than now, as after the clock was set back, would lie in the future, so it
    // becomes 0: with now at 1000, a lastCycle of 2000 turns into 0, which stands for never.
    if (record.lastSave > now)
        record.lastSave = 0;
    if (record.lastCycle > now)
        record.lastCycle = 0;
    if (record.modifiedBound > now)
        record.modifiedBound = 0;
    return record;
}

void encode_record(const RegistrarRecord& record, int32 now, void* data)
{
    uint8* bytes = (uint8*)data;
    // Clearing first gives the padding at offsets 25 to 27 a fixed value.
    std::memset(bytes, 0, sizeof(RegistrarRecord));
    write_int32(bytes, kRecordVersion);
    write_int32(bytes + 4, now);
    write_int32(bytes + 8, record.startTime);
    write_int32(bytes + 12, record.lastCycle);
    write_int32(bytes + 16, record.modifiedBound);
    write_int32(bytes + 20, record.passStart);
    bytes[24] = record.visible;
    write_float(bytes + 28, record.windowLeft);
    write_float(bytes + 32, record.windowTop);
    write_int32(bytes + 36, kRecordVersion);
}

std::string record_path(bool create)
{
    std::string settings;
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &settings, create) != Y_OK)
        return std::string();
    std::string folder = settings + META_MIME_ROOT;
    // The result is not looked at, since the folder usually exists already; if it could not be
    // made, opening the file fails later.
    if (create)
        mkdir(folder.c_str(), 0700);
    return folder + "__reg_data";
}

RegistrarRecord load_record(int32 now)
{
    std::string path = record_path(false);
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint8 bytes[sizeof(RegistrarRecord)];
    ssize_t size = -1;
    if (fd >= 0) {
        size = 0;
        // A read may return fewer bytes than asked for, so it is repeated until the buffer is
        // full, the file ends or an error occurs; decode_record then judges by the size reached.
        while (size < (ssize_t)sizeof(bytes)) {
            ssize_t got = read(fd, bytes + size, sizeof(bytes) - size);
            if (got <= 0)
                break;
            size += got;
        }
        close(fd);
    }
    return decode_record(bytes, size, now);
}

void save_record(RegistrarRecord& record, int32 now)
{
    std::string path = record_path(true);
    if (path.empty())
        return;
    record.lastSave = now;
    record.version = kRecordVersion;
    record.versionRead = kRecordVersion;
    uint8 bytes[sizeof(RegistrarRecord)];
    encode_record(record, now, bytes);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t written = write(fd, bytes, sizeof(bytes));
    (void)written;
    close(fd);
}

RegistrarRecord* record()
{
    return sRecord.load();
}

void set_record(RegistrarRecord* record)
{
    sRecord.store(record);
}

}   // namespace registrar
