/*
 * Walks a spool file from front to back and turns its records into pictures, holding counts
 * against the bytes left before looping over them. ReadHeader comes first: it measures the file,
 * clears the failed state and leaves the position at the first page. ReadPage then reads record by
 * record, and a failed check stays in fStatus, so later page reads return at once.
 */
#include "SpoolReader.h"

#include "MessageFormat.h"
#include "YPositionIO.h"

#include <cstring>

namespace {

const size_t kHeaderSize = 28;
// A record's fixed part and the smallest archive after it.
const off_t kRecordFixedSize = 24;
const off_t kSmallestRecord = kRecordFixedSize + off_t(message_format::kMessageHeaderSize);

int32 get32(const uint8* at)
{
    // Little-endian whatever the host: 02 01 00 00 gives 258. The bytes are widened to uint32
    // first, since shifting a promoted int by 24 could overflow.
    return int32(uint32(at[0]) | uint32(at[1]) << 8 | uint32(at[2]) << 16 | uint32(at[3]) << 24);
}

float get_float(const uint8* at)
{
    uint32 bits = uint32(get32(at));
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

}   // namespace

SpoolReader::SpoolReader(YPositionIO* file)
    : fFile(file)
{
}

off_t SpoolReader::Position() const
{
    return fFile->Position();
}

status_t SpoolReader::Seek(off_t position)
{
    if (position < 0 || position > fSize)
        return Fail();
    return fFile->Seek(position, SEEK_SET) == position ? Y_OK : Fail();
}

off_t SpoolReader::Remaining() const
{
    return fSize - fFile->Position();
}

status_t SpoolReader::ReadExactly(void* buffer, size_t size)
{
    if (fFile->Read(buffer, size) != ssize_t(size))
        return Fail();
    return Y_OK;
}

status_t SpoolReader::ReadHeader(YMessage* settings)
{
    fStatus = Y_OK;
    if (fFile == nullptr || fFile->GetSize(&fSize) != Y_OK || fFile->Seek(0, SEEK_SET) != 0)
        return Fail();
    uint8 header[kHeaderSize];
    if (ReadExactly(header, sizeof(header)) != Y_OK)
        return fStatus;
    fPageCount = get32(header + 4);
    // Every page takes at least its 4-byte record count.
    if (fPageCount < 0 || fPageCount > (fSize - off_t(kHeaderSize)) / 4)
        return Fail();
    // The settings are unflattened even when the caller wants none, because that is what moves the
    // position to the first page.
    YMessage scratch;
    if ((settings != nullptr ? settings : &scratch)->Unflatten(fFile) != Y_OK)
        return Fail();
    // Checked again now that the settings are behind: 40 bytes left hold at most 10 pages.
    if (fPageCount > Remaining() / 4)
        return Fail();
    return Y_OK;
}

status_t SpoolReader::ReadRecord(SpoolRecord* record, bool keep)
{
    uint8 fixed[kRecordFixedSize];
    if (ReadExactly(fixed, sizeof(fixed)) != Y_OK)
        return fStatus;
    record->where = YPoint(get_float(fixed), get_float(fixed + 4));
    record->area = YRect(get_float(fixed + 8), get_float(fixed + 12), get_float(fixed + 16), get_float(fixed + 20));
    // Unflattened even for a dropped record: only reading the archive shows where the next record
    // starts.
    YMessage archive;
    if (archive.Unflatten(fFile) != Y_OK)
        return Fail();
    if (!keep)
        return Y_OK;
    auto picture = std::make_unique<YPicture>(&archive);
    if (picture->InitCheck() != Y_OK)
        return Fail();
    record->picture = std::move(picture);
    return Y_OK;
}

status_t SpoolReader::ReadPage(std::vector<SpoolRecord>* records, size_t keep)
{
    if (fStatus != Y_OK)
        return fStatus;
    uint8 bytes[4];
    if (ReadExactly(bytes, 4) != Y_OK)
        return fStatus;
    int32 count = get32(bytes);
    if (count < 0 || count > Remaining() / kSmallestRecord)
        return Fail();
    if (records != nullptr)
        records->clear();
    for (int32 i = 0; i < count; i++) {
        SpoolRecord record;
        // With keep 4, records 0 to 3 are stored and the rest only read past; a null vector stores
        // none.
        bool kept = records != nullptr && size_t(i) < keep;
        if (ReadRecord(&record, kept) != Y_OK)
            return fStatus;
        if (kept)
            records->push_back(std::move(record));
    }
    return Y_OK;
}

status_t SpoolReader::SkipPage()
{
    return ReadPage(nullptr);
}
