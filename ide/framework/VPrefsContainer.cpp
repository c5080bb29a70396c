/*
 * Merges preference records into and out of one owned message and converts them to two stored
 * forms, blocks in a file and a flat buffer. Both forms keep item 0 of each field as an 8-byte
 * header (type little-endian, size big-endian), the name with its NUL, then the data, so a writer
 * and its reader must change together. ReadBlocks adds to the records already held and ends with
 * the plug-in hook. Unflatten empties them first and leaves the hook to its caller.
 */
#include "VPrefsContainer.h"

#include "VBlockFile.h"

#include "YByteOrder.h"
#include "YMessage.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One hook for the whole process, shared by every container; while it is null, AddPlugInDefaults
// answers false.
VPrefsContainer::PlugInDefaultsHook sPlugInDefaults = nullptr;

struct Field {
    const char* name;
    type_code type;
    int32 count;
};

// Lists the fields before the caller changes anything, because adding or removing fields during a
// walk by index could shift the entries still to come. The names are borrowed from the message,
// not copied.
std::vector<Field> FieldsOf(const YMessage& message)
{
    std::vector<Field> fields;
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; message.GetInfo(Y_ANY_TYPE, i, &name, &type, &count) == Y_OK; i++)
        fields.push_back({name, type, count});
    return fields;
}

size_t Padded(size_t offset)
{
    return (offset + 3) & ~size_t(3);
}

}  // namespace

// Items are matched by name, type and index. If the source has two items and the destination one,
// item 0 is replaced and item 1 added; items of the destination beyond the source's count are left
// alone.
void CopyMessageData(const YMessage& source, YMessage* destination)
{
    for (const Field& field : FieldsOf(source)) {
        for (int32 index = 0; index < field.count; index++) {
            const void* data;
            ssize_t size;
            if (source.FindData(field.name, field.type, index, &data, &size) != Y_OK)
                continue;
            if (destination->HasData(field.name, field.type, index)
                && destination->ReplaceData(field.name, field.type, index, data, size) == Y_OK)
                continue;
            destination->RemoveData(field.name, index);
            destination->AddData(field.name, field.type, data, size, false);
        }
    }
}

void CopyDataOfType(const YMessage& source, YMessage* destination, uint32 type)
{
    for (const Field& field : FieldsOf(source)) {
        if (field.type != type)
            continue;
        const void* data;
        ssize_t size;
        if (source.FindData(field.name, field.type, 0, &data, &size) == Y_OK)
            destination->AddData(field.name, field.type, data, size, false);
    }
}

void VPrefsContainer::SetPlugInDefaultsHook(PlugInDefaultsHook hook)
{
    sPlugInDefaults = hook;
}

VPrefsContainer::VPrefsContainer() : fRecords(std::make_unique<YMessage>()) {}

VPrefsContainer::~VPrefsContainer() = default;

void VPrefsContainer::SetData(const YMessage& message)
{
    CopyMessageData(message, fRecords.get());
}

// The message serves as both question and answer: its fields say which records are wanted, and
// item 0 of each is overwritten. A field with no record of the same name and type keeps the value
// the caller put there, which can therefore act as a default.
void VPrefsContainer::GetData(YMessage* message) const
{
    for (const Field& field : FieldsOf(*message)) {
        const void* data;
        ssize_t size;
        if (fRecords->FindData(field.name, field.type, 0, &data, &size) != Y_OK)
            continue;
        const std::string name = field.name;   // the field may move below
        if (message->ReplaceData(name.c_str(), field.type, 0, data, size) == Y_OK)
            continue;
        message->RemoveData(name.c_str(), 0);
        message->AddData(name.c_str(), field.type, data, size, size > 0);
    }
}

void VPrefsContainer::GetAllData(YMessage* message) const
{
    CopyMessageData(*fRecords, message);
}

void VPrefsContainer::RemoveData(const char* name)
{
    fRecords->RemoveName(name);
}

// Copies every item of a matching field, unlike CopyDataOfType, which takes item 0 alone. Items
// are added, so what the message already holds stays.
void VPrefsContainer::GetDataOfType(YMessage* message, uint32 type) const
{
    for (const Field& field : FieldsOf(*fRecords)) {
        if (field.type != type)
            continue;
        for (int32 index = 0; index < field.count; index++) {
            const void* data;
            ssize_t size;
            if (fRecords->FindData(field.name, field.type, index, &data, &size) == Y_OK)
                message->AddData(field.name, field.type, data, size, false);
        }
    }
}

// Stores item 0 of each field. The first failing call ends the writing and its status is returned,
// with the blocks open at that moment left unclosed.
status_t VPrefsContainer::WriteBlocks(VBlockFile* file) const
{
    status_t status = file->StartBlock('GPrf');
    for (const Field& field : FieldsOf(*fRecords)) {
        if (status != Y_OK)
            break;
        const void* data;
        ssize_t size;
        if (fRecords->FindData(field.name, field.type, 0, &data, &size) != Y_OK)
            continue;
        uint8 header[8];
        write_le32(header, field.type);
        write_be32(header + 4, uint32(size));
        status = file->StartBlock('GenB');
        if (status == Y_OK)
            status = file->WriteData(8, header);
        // The name's length is not stored; the NUL counts as part of it. A name "abc" with 4 data
        // bytes makes a block of 8 + 4 + 4 = 16 bytes.
        if (status == Y_OK)
            status = file->WriteData(uint32(std::strlen(field.name) + 1), field.name);
        if (status == Y_OK)
            status = file->WriteData(uint32(size), data);
        if (status == Y_OK)
            status = file->EndBlock('GenB');
    }
    if (status == Y_OK)
        status = file->EndBlock('GPrf');
    return status;
}

// Expects the file to stand among the "GenB" blocks: any other tag, "GPrf" included, is closed
// unread. A malformed record is skipped without an error, and the answer is Y_OK however many
// records were found.
status_t VPrefsContainer::ReadBlocks(VBlockFile* file)
{
    std::vector<uint8> buffer(1024);
    uint32 tag;
    while (file->OpenNextBlock(&tag) == Y_OK) {
        if (tag == 'GenB') {
            const uint32 blockSize = file->CurrentBlockSize();
            uint8 header[8];
            if (file->ReadData(8, header) == Y_OK) {
                const uint32 type = read_le32(header);
                const uint32 size = read_be32(header + 4);
                // The name's length follows from the block: refuse a size
                // that leaves no room for it.
                if (blockSize >= 8 && size <= blockSize - 8 && blockSize - 8 - size >= 1) {
                    // For a 16-byte block with 4 data bytes this gives 16 - 8 - 4 = 4, the name
                    // and its NUL. The checks above keep the unsigned subtraction from wrapping.
                    const uint32 nameLength = blockSize - 8 - size;
                    char name[257];
                    // At most 256 bytes go into the 257-byte array, which leaves room for the NUL
                    // set below.
                    const uint32 take = nameLength < 256 ? nameLength : 256;
                    if (file->ReadData(take, name) == Y_OK) {
                        name[take] = '\0';
                        // Skip a name longer than 256 bytes.
                        std::vector<uint8> rest(nameLength - take);
                        if (buffer.size() < size)
                            buffer.resize(size);
                        if ((rest.empty() || file->ReadData(uint32(rest.size()), rest.data()) == Y_OK)
                            && file->ReadData(size, buffer.data()) == Y_OK)
                            fRecords->AddData(name, type, buffer.data(), size, size > 0);
                    }
                }
            }
        }
        // Closing also passes over whatever a refused record left unread, so the next block can be
        // opened.
        if (file->CloseReadBlock(0) != Y_OK)
            break;
    }
    AddPlugInDefaults();
    return Y_OK;
}

// Works in two passes over the same list, first measuring, then writing. Both must skip the same
// fields and pad the same way, or the second would run past the block.
void VPrefsContainer::Flatten(char** buffer, int32* size) const
{
    const std::vector<Field> fields = FieldsOf(*fRecords);
    size_t length = 0;
    for (const Field& field : fields) {
        const void* data;
        ssize_t dataSize;
        if (fRecords->FindData(field.name, field.type, 0, &data, &dataSize) == Y_OK)
            length = Padded(length + 8 + std::strlen(field.name) + 1 + size_t(dataSize));
    }
    // Eight bytes of end mark and a final zero byte; with no records the buffer is just these 9
    // bytes.
    length += 9;
    // Zeroed memory, so the padding bytes between records are 0.
    char* out = static_cast<char*>(std::calloc(1, length));
    if (out == nullptr)
        std::abort();
    size_t at = 0;
    for (const Field& field : fields) {
        const void* data;
        ssize_t dataSize;
        if (fRecords->FindData(field.name, field.type, 0, &data, &dataSize) != Y_OK)
            continue;
        write_le32(out + at, field.type);
        write_be32(out + at + 4, uint32(dataSize));
        at += 8;
        const size_t nameLength = std::strlen(field.name) + 1;
        std::memcpy(out + at, field.name, nameLength);
        at += nameLength;
        std::memcpy(out + at, data, size_t(dataSize));
        // Each record starts at a multiple of 4: a 2-letter name with 6 data bytes ends at 8 + 3 +
        // 6 = 17, so the next one starts at 20.
        at = Padded(at + size_t(dataSize));
    }
    std::memset(out + at, 0xFF, 8);
    out[at + 8] = 0;
    *buffer = out;
    *size = int32(length);
}

// The old records are dropped even when the arguments are refused. After Y_BAD_DATA, the records
// read before the bad spot remain.
status_t VPrefsContainer::Unflatten(const char* buffer, int32 size)
{
    fRecords->MakeEmpty();
    if (buffer == nullptr || size < 0)
        return Y_BAD_VALUE;
    const size_t end = size_t(size);
    size_t at = 0;
    while (at + 8 <= end) {
        const uint32 type = read_le32(buffer + at);
        const uint32 dataSize = read_be32(buffer + at + 4);
        // Both words must be all ones; a record with only such a type is still read as a record.
        if (type == 0xFFFFFFFF && dataSize == 0xFFFFFFFF)
            return Y_OK;
        const char* name = buffer + at + 8;
        const size_t room = end - (at + 8);
        const size_t nameLength = strnlen(name, room);
        // No NUL within the remaining bytes means a cut-off name. Passing this test also
        // guarantees that dataAt is not beyond end, so the subtraction below cannot wrap.
        if (nameLength == room || nameLength > 255)
            return Y_BAD_DATA;
        const size_t dataAt = at + 8 + nameLength + 1;
        if (dataSize > end - dataAt)
            return Y_BAD_DATA;
        fRecords->AddData(name, type, buffer + dataAt, dataSize, dataSize > 0);
        at = Padded(dataAt + dataSize);
    }
    return Y_BAD_DATA;   // no end mark within the bytes
}

bool VPrefsContainer::AddPlugInDefaults()
{
    return sPlugInDefaults != nullptr && sPlugInDefaults(fRecords.get());
}
