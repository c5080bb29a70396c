/*
 * Stores named, typed lists of values and converts them to and from a flat little-endian form. A
 * field keeps its values end to end in one byte vector, with their end offsets beside it when
 * sizes vary. The typed adders, finders and replacers funnel into AddData, FindData and
 * ReplaceData, which check type, size and index. Look-ups in larger messages use the lazily built
 * fIndex, so code that removes or renames fields must clear it. Delivery details sit beside the
 * fields, and an automatic answer still owed is sent on destruction, assignment and Unflatten.
 */
#include "YMessage.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "MessageFormat.h"
#include "SupportInternal.h"
#include "YByteOrder.h"
#include "YDataIO.h"
#include "YMessageFormat.h"

using namespace message_format;

// AddData copies the callers' native values byte for byte and Flatten writes them out unconverted,
// so host order and flat order have to be the same.
static_assert(Y_HOST_IS_LENDIAN, "field data are stored in host order, which must be little-endian");

namespace message_format {

// Gives the size each value of a type must have, or 0 where the type leaves it open. AddData and
// YMessageFormat::Unflatten both enforce it, which lets PrintToStream load 4 or 8 bytes without
// checking the size itself.
uint32 fixed_type_size(type_code type)
{
    switch (type) {
        case Y_BOOL_TYPE:
        case Y_INT8_TYPE:
        case Y_CHAR_TYPE:
            return 1;
        // 'UBYT' values are bytes, or strings of bytes (the terminal's data
        // and the records it sends): any size.
        case Y_UINT8_TYPE:
            return 0;
        case Y_INT16_TYPE:
        case Y_UINT16_TYPE:
            return 2;
        case Y_INT32_TYPE:
        case Y_UINT32_TYPE:
        case Y_FLOAT_TYPE:
        case Y_RGB_COLOR_TYPE:
            return 4;
        case Y_INT64_TYPE:
        case Y_UINT64_TYPE:
        case Y_DOUBLE_TYPE:
        case Y_POINT_TYPE:
            return 8;
        // Pointers, sizes, offsets and times are 4 bytes in some of the
        // system's records and 8 in others: any size is accepted for them.
        case Y_NODE_REF_TYPE:
            return 12;
        case Y_RECT_TYPE:
            return 16;
        // Strings, nested messages, refs and types unknown here end up with no set size, so their
        // fields may hold values of different lengths.
        default:
            return 0;
    }
}

}   // namespace message_format

// #pragma mark - Field

uint32 YMessage::Field::ItemSize(int32 index) const
{
    // Most fields hold one value, all of the bytes: no division for them,
    // nor a look at the ends, kept apart from the field (records are read
    // field by field, row after row, where each is a good part of a look-up).
    if (count == 1)
        return (uint32)bytes.size();
    // Fixed-size values divide the bytes evenly: 12 bytes in 3 values are 4 bytes each.
    if (fixedSize)
        return count == 0 ? 0 : (uint32)(bytes.size() / count);
    // Each entry of ends is the offset just past that value. The strings "ab" and "c" take 3 and 2
    // bytes with their terminators, so ends is {3, 5} and value 1 has 5 - 3 = 2 bytes.
    return ends[index] - (index == 0 ? 0 : ends[index - 1]);
}

const uint8* YMessage::Field::ItemData(int32 index) const
{
    // The first value starts at the front in both layouts, which also spares ends[index - 1] an
    // index of -1.
    if (index == 0)
        return bytes.data();
    if (fixedSize)
        return bytes.data() + (size_t)ItemSize(0) * index;
    // A value starts where the one before it ends, since nothing separates them in memory.
    return bytes.data() + ends[index - 1];
}

// #pragma mark - construction

YMessage::YMessage() = default;

YMessage::YMessage(uint32 command)
    : what(command)
{
}

// The index holds positions, not pointers, so it stays right for the copied fields. The stamp is
// copied too because the fields are equal.
YMessage::YMessage(const YMessage& other)
    : what(other.what), fFields(other.fFields), fIndex(other.fIndex), fStamp(other.fStamp),
      fDelivery(other.fDelivery)
{
    // A copy knows the return address but never owes the automatic answer.
    fDelivery.flags &= ~kMessageReplyRequired;
}

YMessage& YMessage::operator=(const YMessage& other)
{
    if (this == &other)
        return *this;
    // The answer has to go out before fDelivery is overwritten, as the details of who waits for it
    // are lost after that.
    SendAutoReplyIfNeeded();
    what = other.what;
    fFields = other.fFields;
    fIndex = other.fIndex;
    fStamp = other.fStamp;
    fDelivery = other.fDelivery;
    fDelivery.flags &= ~kMessageReplyRequired;
    return *this;
}

YMessage::~YMessage()
{
    SendAutoReplyIfNeeded();
}

// Sends the automatic answer if this object owes one and none has been given. A second call does
// nothing, so the destructor can follow an assignment or Unflatten that has already dealt with it.
void YMessage::SendAutoReplyIfNeeded()
{
    uint32 flags = fDelivery.flags;
    if ((flags & kMessageReplyRequired) == 0)
        return;
    // The obligation is dropped before the hook runs, so that nothing the hook does with this
    // message can send a second answer.
    fDelivery.flags &= ~kMessageReplyRequired;
    // The hook is a pointer that may be unset; the obligation then ends without an answer.
    if ((flags & kMessageReplyDone) == 0 && yeb_internal::gSendAutoReply != nullptr)
        yeb_internal::gSendAutoReply(this);
}

// Drops the whole delivery record, including the drop point and any answer still owed, and sends
// nothing.
void YMessage::ResetReplyInfo()
{
    fDelivery = Delivery();
}

// #pragma mark - information

// Below this many fields a look-up walks them; from it on, it uses fIndex.
// The standard library's own map walks up to 20 entries keyed by std::string
// one node after another instead of hashing, slower than walking the fields
// themselves, so the index starts above that.
static constexpr size_t kIndexedFields = 21;
// The fields a message first makes room for.
static constexpr size_t kFirstFields = 4;

// The returned pointer leads into fFields and holds only until fields are added or removed. A null
// name finds nothing.
YMessage::Field* YMessage::FindField(const char* name)
{
    if (name == nullptr)
        return nullptr;
    std::string_view wanted(name);
    if (fFields.size() < kIndexedFields) {
        // The length and the first letter tell most names apart without
        // a call to compare them.
        for (Field& field : fFields) {
            if (field.name.size() == wanted.size()
                && (wanted.empty() || field.name[0] == wanted[0]) && field.name == wanted)
                return &field;
        }
        return nullptr;
    }
    // A difference in size is the only sign of an outdated index. Changes that could keep the size
    // equal, such as a rename, must therefore clear fIndex themselves.
    if (fIndex.size() != fFields.size()) {
        fIndex.clear();
        fIndex.reserve(fFields.size());
        for (uint32 i = 0; i < fFields.size(); i++)
            fIndex.emplace(fFields[i].name, i);
    }
    auto it = fIndex.find(name);
    return it != fIndex.end() ? &fFields[it->second] : nullptr;
}

// A const look-up can still rebuild fIndex, so on a message with 21 or more fields it is not
// always a pure read.
const YMessage::Field* YMessage::FindField(const char* name) const
{
    return const_cast<YMessage*>(this)->FindField(name);
}

status_t YMessage::GetInfo(type_code type, int32 index, const char** nameFound,
    type_code* typeFound, int32* countFound) const
{
    // The index counts only the fields of the wanted type. In a message with an int32, a string
    // and another int32, type Y_INT32_TYPE with index 1 gives the third field.
    if (index < 0)
        return Y_BAD_INDEX;
    int32 seen = 0;
    bool any = false;
    for (const Field& field : fFields) {
        if (type != Y_ANY_TYPE && field.type != type)
            continue;
        any = true;
        // seen goes up for each matching field, whether or not it is the one asked for.
        if (seen++ != index)
            continue;
        if (nameFound != nullptr)
            *nameFound = field.name.c_str();
        if (typeFound != nullptr)
            *typeFound = field.type;
        if (countFound != nullptr)
            *countFound = (int32)field.count;
        return Y_OK;
    }
    // Tells an index past the last match from no match at all. An empty message gives Y_BAD_TYPE,
    // even for Y_ANY_TYPE.
    return any ? Y_BAD_INDEX : Y_BAD_TYPE;
}

status_t YMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
    const Field* field = FindField(name);
    if (field == nullptr)
        return Y_NAME_NOT_FOUND;
    if (typeFound != nullptr)
        *typeFound = field->type;
    if (countFound != nullptr)
        *countFound = (int32)field->count;
    return Y_OK;
}

status_t YMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
    const Field* field = FindField(name);
    if (field == nullptr)
        return Y_NAME_NOT_FOUND;
    if (typeFound != nullptr)
        *typeFound = field->type;
    if (fixedSize != nullptr)
        *fixedSize = field->fixedSize;
    return Y_OK;
}

// Counts fields, not values: one name with five values counts once.
int32 YMessage::CountNames(type_code type) const
{
    if (type == Y_ANY_TYPE)
        return (int32)fFields.size();
    int32 count = 0;
    for (const Field& field : fFields) {
        if (field.type == type)
            count++;
    }
    return count;
}

bool YMessage::IsEmpty() const
{
    return fFields.empty();
}

bool YMessage::HasData(const char* name, type_code type, int32 index) const
{
    const Field* field = FindField(name);
    // The sign is tested before the cast, as -1 would become a huge unsigned number.
    return field != nullptr && (type == Y_ANY_TYPE || field->type == type) && index >= 0
        && (uint32)index < field->count;
}

// Removes the fields only; what and the delivery details stay as they are.
status_t YMessage::MakeEmpty()
{
    fFields.clear();
    fIndex.clear();
    FieldsChanged();
    return Y_OK;
}

// The limit on the name includes its terminator. Renaming a field to its own name succeeds without
// counting as a change.
status_t YMessage::Rename(const char* oldName, const char* newName)
{
    if (oldName == nullptr || newName == nullptr || std::strlen(newName) + 1 > kMaxNameLength)
        return Y_BAD_VALUE;
    Field* field = FindField(oldName);
    if (field == nullptr)
        return Y_NAME_NOT_FOUND;
    if (std::strcmp(oldName, newName) == 0)
        return Y_OK;
    // Names are unique within a message. This second look-up may rebuild the index but does not
    // move the fields, so the pointer found above still holds.
    if (FindField(newName) != nullptr)
        return Y_NAME_IN_USE;
    field->name = newName;
    // The number of fields has not changed, so FindField would go on using the old name if the
    // index were kept.
    fIndex.clear();
    FieldsChanged();
    return Y_OK;
}

// Shows a code as four characters, highest byte first: 0x41424344 prints as ABCD. Bytes outside
// printable ASCII become dots.
static void print_type(type_code type, char out[5])
{
    for (int i = 0; i < 4; i++) {
        char c = (char)(type >> (24 - 8 * i));
        out[i] = (c >= 32 && c < 127) ? c : '.';
    }
    out[4] = '\0';
}

uint64 YMessage::FieldsStamp() const
{
    // Numbers are given out only when asked for, so that changing a message
    // costs a store; one counter for all messages keeps them apart.
    static std::atomic<uint64> next{1};
    // Zero stands for no number given yet, which is why the counter starts at 1. A copy made after
    // this point shares the number; one made before gets its own when asked.
    if (fStamp == 0)
        fStamp = next.fetch_add(1, std::memory_order_relaxed);
    return fStamp;
}

// Values of types without a case of their own are shown by size alone.
void YMessage::PrintToStream() const
{
    char code[5];
    print_type(what, code);
    std::printf("YMessage: what = '%s' (0x%" PRIx32 ", %" PRIu32 ")\n", code, what, what);
    for (const Field& field : fFields) {
        print_type(field.type, code);
        for (uint32 i = 0; i < field.count; i++) {
            const uint8* data = field.ItemData(i);
            uint32 size = field.ItemSize(i);
            std::printf("    entry %14s, type='%s', c=%" PRIu32 ", ", field.name.c_str(), code, i);
            switch (field.type) {
                case Y_BOOL_TYPE: std::printf("%s\n", data[0] ? "true" : "false"); break;
                case Y_INT8_TYPE: std::printf("%d\n", (int)(int8)data[0]); break;
                case Y_INT16_TYPE: std::printf("%d\n", (int)(int16)read_le16(data)); break;
                case Y_INT32_TYPE: std::printf("%" PRId32 "\n", (int32)read_le32(data)); break;
                case Y_INT64_TYPE: std::printf("%" PRId64 "\n", (int64)read_le64(data)); break;
                // Printing with %s relies on the terminator that AddData, ReplaceData and
                // Unflatten demand of each string.
                case Y_STRING_TYPE: std::printf("\"%s\"\n", (const char*)data); break;
                case Y_FLOAT_TYPE: {
                    float value;
                    // The bytes have no promised alignment inside the field, so the value is
                    // copied out rather than read through a float pointer.
                    std::memcpy(&value, data, 4);
                    std::printf("%.4f\n", value);
                    break;
                }
                case Y_DOUBLE_TYPE: {
                    double value;
                    std::memcpy(&value, data, 8);
                    std::printf("%.8f\n", value);
                    break;
                }
                default: std::printf("size = %" PRIu32 "\n", size); break;
            }
        }
    }
}

// #pragma mark - delivery information

bool YMessage::WasDelivered() const
{
    return (fDelivery.flags & kMessageDelivered) != 0;
}

// The sender stops counting as waiting once a reply has been marked done, even though the waiting
// flag itself stays set.
bool YMessage::IsSourceWaiting() const
{
    return (fDelivery.flags & kMessageSourceWaiting) != 0
        && (fDelivery.flags & kMessageReplyDone) == 0;
}

bool YMessage::IsReply() const
{
    return (fDelivery.flags & kMessageIsReply) != 0;
}

bool YMessage::WasDropped() const
{
    return (fDelivery.flags & kMessageDropped) != 0;
}

status_t YMessage::GetDropPoint(float* x, float* y, float* offsetX, float* offsetY) const
{
    // Without a drop the outputs are left untouched; with one, callers may pass null for the parts
    // they do not need.
    if (!WasDropped())
        return Y_BAD_VALUE;
    if (x != nullptr)
        *x = fDelivery.dropX;
    if (y != nullptr)
        *y = fDelivery.dropY;
    if (offsetX != nullptr)
        *offsetX = fDelivery.dropOffsetX;
    if (offsetY != nullptr)
        *offsetY = fDelivery.dropOffsetY;
    return Y_OK;
}

// Sets the flag along with the coordinates, as GetDropPoint refuses to read them without it.
void YMessage::SetDropPoint(float x, float y, float offsetX, float offsetY)
{
    fDelivery.flags |= kMessageDropped;
    fDelivery.dropX = x;
    fDelivery.dropY = y;
    fDelivery.dropOffsetX = offsetX;
    fDelivery.dropOffsetY = offsetY;
}

// #pragma mark - adding

status_t YMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
    bool isFixedSize, int32)
{
    // Every argument is checked before the field is looked up or created, so a refused call leaves
    // no empty field behind. Null data is accepted only with a size of 0.
    if (name == nullptr || numBytes < 0 || (data == nullptr && numBytes > 0))
        return Y_BAD_VALUE;
    if (std::strlen(name) + 1 > kMaxNameLength)
        return Y_BAD_VALUE;
    if (type == Y_ANY_TYPE)
        return Y_BAD_TYPE;
    if ((uint64)numBytes > kMaxFlattenedSize)
        return Y_NO_MEMORY;
    uint32 knownSize = fixed_type_size(type);
    if (knownSize != 0) {
        // Types of a known fixed size are always stored fixed-size.
        if ((uint32)numBytes != knownSize)
            return Y_BAD_VALUE;
        isFixedSize = true;
    }
    // ItemSize finds a fixed size by dividing the bytes by the count, and zero-length values would
    // leave nothing to divide.
    if (isFixedSize && numBytes == 0)
        return Y_BAD_VALUE;
    // The terminator is part of the stored string, so even an empty string takes one byte.
    if (type == Y_STRING_TYPE && (numBytes == 0 || ((const char*)data)[numBytes - 1] != '\0'))
        return Y_BAD_VALUE;

    Field* field = FindField(name);
    if (field == nullptr) {
        // Room for a few fields at once: most messages have some, and each
        // step of growing moves every field before it.
        if (fFields.capacity() == 0)
            fFields.reserve(kFirstFields);
        // Growing the vector may move the other fields, so Field pointers obtained earlier must
        // not be used after this.
        fFields.emplace_back();
        field = &fFields.back();
        field->name = name;
        // An existing index gets the new position at once, which keeps its size equal to the
        // number of fields. An empty one is left for FindField to build when it is needed.
        if (!fIndex.empty())
            fIndex.emplace(field->name, (uint32)(fFields.size() - 1));
        field->type = type;
        // The first value decides the layout for the whole field; isFixedSize has no say when
        // later values are added.
        field->fixedSize = isFixedSize;
    } else {
        if (field->type != type)
            return Y_BAD_TYPE;
        // Later values of a fixed-size field must match the first. After a 6-byte value, for
        // example, one of 7 bytes is refused.
        if (field->fixedSize && (uint32)numBytes != field->ItemSize(0))
            return Y_BAD_VALUE;
    }
    const uint8* bytes = (const uint8*)data;
    field->bytes.insert(field->bytes.end(), bytes, bytes + numBytes);
    // The end is recorded after the insertion, so ends has one entry for each value. Fixed-size
    // fields leave it empty.
    if (!field->fixedSize)
        field->ends.push_back((uint32)field->bytes.size());
    field->count++;
    // Goes with each change of the contents, so that a number handed out by FieldsStamp does not
    // outlive the fields it was given for.
    FieldsChanged();
    return Y_OK;
}

status_t YMessage::AddBool(const char* name, bool value)
{
    // Stored as exactly 0 or 1, without relying on how the compiler lays out a bool.
    uint8 byte = value ? 1 : 0;
    return AddData(name, Y_BOOL_TYPE, &byte, 1);
}

// The typed adders, like the typed finders.
#define ADD_TYPED(Name, Type, Code)                                                    \
    status_t YMessage::Add##Name(const char* name, Type value)                        \
    {                                                                                  \
        return AddData(name, Code, &value, sizeof(Type));                              \
    }

// Each line defines one adder that passes the address and size of its argument to AddData. The C++
// type must have the size fixed_type_size gives for the code, or AddData refuses the value.
ADD_TYPED(Int8, int8, Y_INT8_TYPE)
ADD_TYPED(UInt8, uint8, Y_UINT8_TYPE)
ADD_TYPED(Int16, int16, Y_INT16_TYPE)
ADD_TYPED(UInt16, uint16, Y_UINT16_TYPE)
ADD_TYPED(Int32, int32, Y_INT32_TYPE)
ADD_TYPED(UInt32, uint32, Y_UINT32_TYPE)
ADD_TYPED(Int64, int64, Y_INT64_TYPE)
ADD_TYPED(UInt64, uint64, Y_UINT64_TYPE)
ADD_TYPED(Float, float, Y_FLOAT_TYPE)
ADD_TYPED(Double, double, Y_DOUBLE_TYPE)
#undef ADD_TYPED

status_t YMessage::AddString(const char* name, const char* string)
{
    if (string == nullptr)
        return Y_BAD_VALUE;
    return AddData(name, Y_STRING_TYPE, string, std::strlen(string) + 1, false);
}

status_t YMessage::AddString(const char* name, const std::string& string)
{
    // The extra byte is the terminator that c_str() guarantees. Zero bytes inside the string are
    // stored as well.
    return AddData(name, Y_STRING_TYPE, string.c_str(), string.size() + 1, false);
}

status_t YMessage::AddPointer(const char* name, const void* pointer)
{
    // Widened to 64 bits, so the stored value has 8 bytes whatever the size of a pointer on the
    // host; FindPointer expects exactly that.
    uint64 value = (uint64)(uintptr_t)pointer;
    return AddData(name, Y_POINTER_TYPE, &value, 8);
}

status_t YMessage::AddMessage(const char* name, const YMessage* message)
{
    if (message == nullptr)
        return Y_BAD_VALUE;
    // A nested message is stored as its flat bytes, a snapshot: later changes to the original do
    // not show up here. Flatten leaves out the obligation to answer.
    ssize_t size = message->FlattenedSize();
    std::unique_ptr<char[]> buffer(new char[size]);
    if (status_t status = message->Flatten(buffer.get(), size); status != Y_OK)
        return status;
    return AddData(name, Y_MESSAGE_TYPE, buffer.get(), size, false);
}

// Packs a reference as 4 bytes of device, 8 of directory and the terminated leaf name. A leaf of
// "doc" gives 12 + 3 + 1 = 16 bytes, and a null leaf gives 13, the same as an empty one.
static std::vector<uint8> flat_ref(int32 device, int64 directory, const char* leaf)
{
    size_t length = leaf != nullptr ? std::strlen(leaf) : 0;
    std::vector<uint8> data(12 + length + 1);
    write_le32(data.data(), (uint32)device);
    write_le64(data.data() + 4, (uint64)directory);
    if (length > 0)
        std::memcpy(data.data() + 12, leaf, length);
    data[12 + length] = '\0';
    return data;
}

status_t YMessage::AddFlatRef(const char* name, int32 device, int64 directory, const char* leaf)
{
    std::vector<uint8> data = flat_ref(device, directory, leaf);
    return AddData(name, Y_REF_TYPE, data.data(), data.size(), false);
}

status_t YMessage::AddFlatNodeRef(const char* name, int32 device, int64 node)
{
    // The same 4 + 8 byte start as a flat ref, without a name. The 12 bytes match the size
    // fixed_type_size sets for this type.
    uint8 data[12];
    write_le32(data, (uint32)device);
    write_le64(data + 4, (uint64)node);
    return AddData(name, Y_NODE_REF_TYPE, data, sizeof(data));
}

// #pragma mark - finding

status_t YMessage::FindData(const char* name, type_code type, const void** data,
    ssize_t* numBytes) const
{
    return FindData(name, type, 0, data, numBytes);
}

status_t YMessage::FindData(const char* name, type_code type, int32 index, const void** data,
    ssize_t* numBytes) const
{
    // Cleared first, so that callers see null after any failure. numBytes is written only on
    // success.
    if (data != nullptr)
        *data = nullptr;
    const Field* field = FindField(name);
    if (field == nullptr)
        return Y_NAME_NOT_FOUND;
    if (type != Y_ANY_TYPE && field->type != type)
        return Y_BAD_TYPE;
    if (index < 0 || (uint32)index >= field->count)
        return Y_BAD_INDEX;
    // The pointer leads into the field's own storage. It is good only until the field is changed
    // or removed or the message is destroyed.
    if (data != nullptr)
        *data = field->ItemData(index);
    if (numBytes != nullptr)
        *numBytes = field->ItemSize(index);
    return Y_OK;
}

status_t YMessage::FindTyped(const char* name, type_code type, int32 index, void* out,
    size_t size) const
{
    const void* data;
    ssize_t numBytes;
    status_t status = FindData(name, type, index, &data, &numBytes);
    if (status != Y_OK)
        return status;
    // Types with an open size, such as Y_UINT8_TYPE or Y_POINTER_TYPE, can hold values of another
    // length than the caller's variable, so the size has to match exactly.
    if ((size_t)numBytes != size)
        return Y_BAD_DATA;
    // With no output the call still tells whether a value of the right type and size is there.
    if (out == nullptr)
        return Y_OK;
    // Copies of a known size are a move each rather than a call.
    switch (size) {
        case 1: std::memcpy(out, data, 1); break;
        case 2: std::memcpy(out, data, 2); break;
        case 4: std::memcpy(out, data, 4); break;
        case 8: std::memcpy(out, data, 8); break;
        default: std::memcpy(out, data, size); break;
    }
    return Y_OK;
}

status_t YMessage::FindBool(const char* name, bool* value) const
{
    return FindBool(name, 0, value);
}

status_t YMessage::FindBool(const char* name, int32 index, bool* value) const
{
    // Read as a byte and compared with 0, because a flattened message may carry something other
    // than 0 or 1, which is not a valid bool in C++.
    uint8 byte;
    status_t status = FindTyped(name, Y_BOOL_TYPE, index, &byte, 1);
    if (status == Y_OK && value != nullptr)
        *value = byte != 0;
    return status;
}

// Defines two finders for each type, one for the first value and one for a value at an index. On
// failure the caller's variable keeps its old contents.
#define FIND_TYPED(Name, Type, Code)                                                  \
    status_t YMessage::Find##Name(const char* name, Type* value) const                \
    {                                                                                 \
        return FindTyped(name, Code, 0, value, sizeof(Type));                         \
    }                                                                                 \
    status_t YMessage::Find##Name(const char* name, int32 index, Type* value) const   \
    {                                                                                 \
        return FindTyped(name, Code, index, value, sizeof(Type));                     \
    }

// The codes must be the same as in the adders, since FindData refuses a field whose type differs,
// even one of equal size such as int32 and uint32.
FIND_TYPED(Int8, int8, Y_INT8_TYPE)
FIND_TYPED(UInt8, uint8, Y_UINT8_TYPE)
FIND_TYPED(Int16, int16, Y_INT16_TYPE)
FIND_TYPED(UInt16, uint16, Y_UINT16_TYPE)
FIND_TYPED(Int32, int32, Y_INT32_TYPE)
FIND_TYPED(UInt32, uint32, Y_UINT32_TYPE)
FIND_TYPED(Int64, int64, Y_INT64_TYPE)
FIND_TYPED(UInt64, uint64, Y_UINT64_TYPE)
FIND_TYPED(Float, float, Y_FLOAT_TYPE)
FIND_TYPED(Double, double, Y_DOUBLE_TYPE)
#undef FIND_TYPED

status_t YMessage::FindString(const char* name, const char** string) const
{
    return FindString(name, 0, string);
}

status_t YMessage::FindString(const char* name, int32 index, const char** string) const
{
    const void* data;
    ssize_t numBytes;
    status_t status = FindData(name, Y_STRING_TYPE, index, &data, &numBytes);
    if (status == Y_OK && (numBytes == 0 || ((const char*)data)[numBytes - 1] != '\0'))
        status = Y_BAD_DATA;
    // Set on failure as well, so the caller is never left with an old pointer. On success it leads
    // into the message and is not to be freed.
    if (string != nullptr)
        *string = status == Y_OK ? (const char*)data : nullptr;
    return status;
}

status_t YMessage::FindString(const char* name, std::string* string) const
{
    return FindString(name, 0, string);
}

status_t YMessage::FindString(const char* name, int32 index, std::string* string) const
{
    const char* text;
    status_t status = FindString(name, index, &text);
    // Unlike the pointer form, a failure leaves the caller's string alone. The copy ends at the
    // first zero byte, even if more were stored.
    if (status == Y_OK && string != nullptr)
        *string = text;
    return status;
}

status_t YMessage::FindPointer(const char* name, void** pointer) const
{
    return FindPointer(name, 0, pointer);
}

status_t YMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
    // Takes 8-byte values only; a pointer field with 4-byte values gives Y_BAD_DATA. Any failure
    // sets the caller's pointer to null.
    uint64 value = 0;
    status_t status = FindTyped(name, Y_POINTER_TYPE, index, &value, 8);
    if (pointer != nullptr)
        *pointer = status == Y_OK ? (void*)(uintptr_t)value : nullptr;
    return status;
}

status_t YMessage::FindMessage(const char* name, YMessage* message) const
{
    return FindMessage(name, 0, message);
}

status_t YMessage::FindMessage(const char* name, int32 index, YMessage* message) const
{
    const void* data;
    ssize_t numBytes;
    status_t status = FindData(name, Y_MESSAGE_TYPE, index, &data, &numBytes);
    if (status != Y_OK)
        return status;
    // Tested after the look-up, so a missing name or wrong type is reported ahead of a null
    // target.
    if (message == nullptr)
        return Y_BAD_VALUE;
    // The target must not be this message itself: Unflatten clears its fields before reading, and
    // the data lie in one of them. If the nested bytes are malformed, the target is left empty.
    return message->Unflatten((const char*)data, numBytes);
}

status_t YMessage::FindFlatRef(const char* name, int32 index, int32* device, int64* directory,
    std::string* leaf) const
{
    const void* data;
    ssize_t numBytes;
    status_t status = FindData(name, Y_REF_TYPE, index, &data, &numBytes);
    if (status != Y_OK)
        return status;
    const uint8* bytes = (const uint8*)data;
    // The first zero byte from offset 12 on has to be the last byte of the value. An empty leaf
    // gives the smallest valid size, 13; for "doc" the zero is at offset 15 of 16.
    if (numBytes < 13 || bytes[numBytes - 1] != '\0'
        || std::memchr(bytes + 12, '\0', numBytes - 12) != bytes + numBytes - 1)
        return Y_BAD_DATA;
    if (device != nullptr)
        *device = (int32)read_le32(bytes);
    if (directory != nullptr)
        *directory = (int64)read_le64(bytes + 4);
    if (leaf != nullptr)
        leaf->assign((const char*)bytes + 12);
    return Y_OK;
}

status_t YMessage::FindFlatNodeRef(const char* name, int32 index, int32* device, int64* node) const
{
    // Copied to a local buffer first, so either output may be null and both stay untouched on
    // failure.
    uint8 data[12];
    status_t status = FindTyped(name, Y_NODE_REF_TYPE, index, data, sizeof(data));
    if (status != Y_OK)
        return status;
    if (device != nullptr)
        *device = (int32)read_le32(data);
    if (node != nullptr)
        *node = (int64)read_le64(data + 4);
    return Y_OK;
}

bool YMessage::GetBool(const char* name, bool defaultValue) const
{
    bool value;
    // Any failure gives the default: a missing name, another type or a value of the wrong size.
    // The local variable is read only after a successful look-up.
    return FindBool(name, &value) == Y_OK ? value : defaultValue;
}

int32 YMessage::GetInt32(const char* name, int32 defaultValue) const
{
    int32 value;
    return FindInt32(name, &value) == Y_OK ? value : defaultValue;
}

int64 YMessage::GetInt64(const char* name, int64 defaultValue) const
{
    int64 value;
    return FindInt64(name, &value) == Y_OK ? value : defaultValue;
}

float YMessage::GetFloat(const char* name, float defaultValue) const
{
    float value;
    return FindFloat(name, &value) == Y_OK ? value : defaultValue;
}

const char* YMessage::GetString(const char* name, const char* defaultValue) const
{
    const char* value;
    // The result is either a pointer into the message, valid while that field is unchanged, or the
    // caller's own default.
    return FindString(name, &value) == Y_OK ? value : defaultValue;
}

// #pragma mark - replacing

status_t YMessage::ReplaceData(const char* name, type_code type, const void* data,
    ssize_t numBytes)
{
    return ReplaceData(name, type, 0, data, numBytes);
}

status_t YMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
    ssize_t numBytes)
{
    // Replacing works on existing values only; a missing name or index is an error and adds
    // nothing.
    if (numBytes < 0 || (data == nullptr && numBytes > 0))
        return Y_BAD_VALUE;
    Field* field = FindField(name);
    if (field == nullptr)
        return Y_NAME_NOT_FOUND;
    // Y_ANY_TYPE accepts whatever the field holds, and the field keeps its type.
    if (type != Y_ANY_TYPE && field->type != type)
        return Y_BAD_TYPE;
    if (index < 0 || (uint32)index >= field->count)
        return Y_BAD_INDEX;
    if (field->type == Y_STRING_TYPE
        && (numBytes == 0 || ((const char*)data)[numBytes - 1] != '\0'))
        return Y_BAD_VALUE;
    const uint8* bytes = (const uint8*)data;
    uint32 oldSize = field->ItemSize(index);
    if (field->fixedSize) {
        // Other values are located by multiplying with the common size, so a replacement must have
        // the same length, even if it is the only value.
        if ((uint32)numBytes != oldSize)
            return Y_BAD_VALUE;
        std::memcpy(field->bytes.data() + (size_t)oldSize * index, bytes, numBytes);
        FieldsChanged();
        return Y_OK;
    }
    // Values of varying size may grow or shrink: the old bytes are cut out and the new ones put in
    // at the same offset. oldSize was taken before the cut, while ends still described the old
    // layout.
    size_t start = index == 0 ? 0 : field->ends[index - 1];
    field->bytes.erase(field->bytes.begin() + start, field->bytes.begin() + start + oldSize);
    field->bytes.insert(field->bytes.begin() + start, bytes, bytes + numBytes);
    // Signed and wider than the offsets, as a shorter value gives a negative difference.
    int64 delta = (int64)numBytes - oldSize;
    // This value's end and those after it shift. With ends {3, 5}, putting 4 bytes in place of the
    // first value gives a delta of 1 and ends {4, 6}.
    for (uint32 i = index; i < field->count; i++)
        field->ends[i] = (uint32)(field->ends[i] + delta);
    FieldsChanged();
    return Y_OK;
}

status_t YMessage::ReplaceTyped(const char* name, type_code type, int32 index, const void* data,
    size_t size)
{
    return ReplaceData(name, type, index, data, size);
}

status_t YMessage::ReplaceBool(const char* name, bool value)
{
    return ReplaceBool(name, 0, value);
}

status_t YMessage::ReplaceBool(const char* name, int32 index, bool value)
{
    uint8 byte = value ? 1 : 0;
    return ReplaceTyped(name, Y_BOOL_TYPE, index, &byte, 1);
}

// The typed replacers, like the typed finders: the first value or the
// value at an index.
#define REPLACE_TYPED(Name, Type, Code)                                                 \
    status_t YMessage::Replace##Name(const char* name, Type value)                     \
    {                                                                                   \
        return ReplaceTyped(name, Code, 0, &value, sizeof(Type));                       \
    }                                                                                   \
    status_t YMessage::Replace##Name(const char* name, int32 index, Type value)        \
    {                                                                                   \
        return ReplaceTyped(name, Code, index, &value, sizeof(Type));                   \
    }

// There are no separate size checks here: ReplaceData compares sizeof(Type) with the size of the
// stored value.
REPLACE_TYPED(Int8, int8, Y_INT8_TYPE)
REPLACE_TYPED(Int16, int16, Y_INT16_TYPE)
REPLACE_TYPED(Int32, int32, Y_INT32_TYPE)
REPLACE_TYPED(Int64, int64, Y_INT64_TYPE)
REPLACE_TYPED(Float, float, Y_FLOAT_TYPE)
REPLACE_TYPED(Double, double, Y_DOUBLE_TYPE)
#undef REPLACE_TYPED

status_t YMessage::ReplaceUInt8(const char* name, uint8 value)
{
    return ReplaceTyped(name, Y_UINT8_TYPE, 0, &value, 1);
}

status_t YMessage::ReplaceUInt32(const char* name, uint32 value)
{
    return ReplaceTyped(name, Y_UINT32_TYPE, 0, &value, 4);
}

status_t YMessage::ReplaceString(const char* name, const char* string)
{
    return ReplaceString(name, 0, string);
}

status_t YMessage::ReplaceString(const char* name, int32 index, const char* string)
{
    if (string == nullptr)
        return Y_BAD_VALUE;
    return ReplaceData(name, Y_STRING_TYPE, index, string, std::strlen(string) + 1);
}

status_t YMessage::ReplaceString(const char* name, const std::string& string)
{
    return ReplaceData(name, Y_STRING_TYPE, 0, string.c_str(), string.size() + 1);
}

status_t YMessage::ReplacePointer(const char* name, const void* pointer)
{
    return ReplacePointer(name, 0, pointer);
}

status_t YMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
    uint64 value = (uint64)(uintptr_t)pointer;
    // Passes the same 8-byte form that AddPointer stores, so the size matches a value added by it.
    return ReplaceTyped(name, Y_POINTER_TYPE, index, &value, 8);
}

status_t YMessage::ReplaceMessage(const char* name, const YMessage* message)
{
    return ReplaceMessage(name, 0, message);
}

status_t YMessage::ReplaceMessage(const char* name, int32 index, const YMessage* message)
{
    if (message == nullptr)
        return Y_BAD_VALUE;
    // Flattened just as AddMessage does it. The new bytes may differ in length from the old,
    // because nested messages are stored with varying sizes.
    ssize_t size = message->FlattenedSize();
    std::unique_ptr<char[]> buffer(new char[size]);
    if (status_t status = message->Flatten(buffer.get(), size); status != Y_OK)
        return status;
    return ReplaceData(name, Y_MESSAGE_TYPE, index, buffer.get(), size);
}

// #pragma mark - removing

status_t YMessage::RemoveData(const char* name, int32 index)
{
    // Walks the fields rather than using FindField, because erasing needs an iterator. A null name
    // matches nothing and ends in Y_NAME_NOT_FOUND.
    for (auto it = fFields.begin(); it != fFields.end(); ++it) {
        Field& field = *it;
        if (name == nullptr || field.name != name)
            continue;
        if (index < 0 || (uint32)index >= field.count)
            return Y_BAD_INDEX;
        // Removing the last value removes the field with its name, so no stored field has a count
        // of 0. The fields behind it move down one place, which makes the positions in fIndex
        // wrong.
        if (field.count == 1) {
            fFields.erase(it);
            fIndex.clear();
            FieldsChanged();
            return Y_OK;
        }
        // Size and start are worked out before anything is erased, since both depend on the old
        // count and ends.
        uint32 size = field.ItemSize(index);
        size_t start = field.ItemData(index) - field.bytes.data();
        field.bytes.erase(field.bytes.begin() + start, field.bytes.begin() + start + size);
        if (!field.fixedSize) {
            field.ends.erase(field.ends.begin() + index);
            // count still includes the removed value, so count - 1 is the new length of ends.
            // Removing the first value from ends {3, 5} leaves {5}, which becomes {2}.
            for (uint32 i = index; i < field.count - 1; i++)
                field.ends[i] -= size;
        }
        field.count--;
        FieldsChanged();
        return Y_OK;
    }
    return Y_NAME_NOT_FOUND;
}

// Removes a field with all its values. As in RemoveData, the later fields change position, so the
// index is cleared.
status_t YMessage::RemoveName(const char* name)
{
    for (auto it = fFields.begin(); it != fFields.end(); ++it) {
        if (name != nullptr && it->name == name) {
            fFields.erase(it);
            fIndex.clear();
            FieldsChanged();
            return Y_OK;
        }
    }
    return Y_NAME_NOT_FOUND;
}

// #pragma mark - flattening

ssize_t YMessage::FlattenedSize() const
{
    return (ssize_t)YMessageFormat::FlattenedSize(*this);
}

status_t YMessage::Flatten(char* buffer, ssize_t size) const
{
    // The obligation to answer stays with this object, never with a copy
    // written to a file or a buffer.
    return YMessageFormat::Flatten(*this, buffer, size, ~kMessageReplyRequired);
}

status_t YMessage::Flatten(YDataIO* stream, ssize_t* size) const
{
    if (stream == nullptr)
        return Y_BAD_VALUE;
    ssize_t length = FlattenedSize();
    std::unique_ptr<char[]> buffer(new char[length]);
    status_t status = Flatten(buffer.get(), length);
    if (status != Y_OK)
        return status;
    // Reported even when writing fails, so the caller can see how much reached the stream.
    size_t written = 0;
    status = stream->WriteExactly(buffer.get(), length, &written);
    if (size != nullptr)
        *size = (ssize_t)written;
    return status;
}

status_t YMessage::Unflatten(const char* buffer, ssize_t size)
{
    // YMessageFormat::Unflatten resets the delivery details first of all, so an answer still owed
    // for the old contents must be sent before it runs.
    SendAutoReplyIfNeeded();
    status_t status = YMessageFormat::Unflatten(*this, buffer, size);
    // Only the messengers' own delivery hands on the obligation to answer.
    fDelivery.flags &= ~kMessageReplyRequired;
    return status;
}

status_t YMessage::Unflatten(const char* buffer)
{
    if (buffer == nullptr)
        return Y_BAD_VALUE;
    // The header's own size is all we may read before knowing the total.
    if (read_le32(buffer) != kMessageMagic)
        return Y_NOT_A_MESSAGE;
    // The header's own total stands in for the buffer size here. The caller has to make sure the
    // buffer really holds that many bytes.
    uint32 total = read_le32(buffer + 8);
    return Unflatten(buffer, total);
}

status_t YMessage::Unflatten(YDataIO* stream)
{
    if (stream == nullptr)
        return Y_BAD_VALUE;
    // Only the header is read at first, then exactly the rest of the announced total, so the
    // stream is left at the end of this message. If reading fails, the message keeps its old
    // contents.
    char header[kMessageHeaderSize];
    status_t status = stream->ReadExactly(header, sizeof(header));
    if (status != Y_OK)
        return status;
    if (read_le32(header) != kMessageMagic)
        return Y_NOT_A_MESSAGE;
    uint32 total = read_le32(header + 8);
    // The lower bound also keeps the loop below from being skipped with more bytes in the buffer
    // than total.
    if (total < kMessageHeaderSize || total > kMaxFlattenedSize)
        return Y_BAD_DATA;
    // The header's size is only a claim: the buffer grows with the bytes
    // that really come (at most twice what was read), so a short stream
    // that announces a huge message costs nothing.
    std::vector<char> buffer(header, header + sizeof(header));
    while (buffer.size() < total) {
        // For a total of 200 KiB the steps are 64 KiB, then 64 KiB plus the header, then what is
        // left.
        size_t step = std::min<size_t>(total - buffer.size(), std::max<size_t>(buffer.size(), 64 * 1024));
        size_t at = buffer.size();
        buffer.resize(at + step);
        status = stream->ReadExactly(buffer.data() + at, step);
        if (status != Y_OK)
            return status;
    }
    return Unflatten(buffer.data(), total);
}

// #pragma mark - YMessageFormat

size_t YMessageFormat::FlattenedSize(const YMessage& message)
{
    size_t size = kMessageHeaderSize;
    for (const YMessage::Field& field : message.fFields) {
        // A field takes its header, the name with its terminator and the values, plus a 4-byte
        // length for each value of varying size. The name "a" with the string "hi" needs 2 + 3 + 4
        // = 9 bytes after the header. Flatten must write exactly this much.
        size += kFieldHeaderSize + field.name.size() + 1 + field.bytes.size();
        if (!field.fixedSize)
            size += 4 * (size_t)field.count;
    }
    return size;
}

status_t YMessageFormat::Flatten(const YMessage& message, char* buffer, ssize_t size,
    uint32 flagsMask)
{
    // A larger buffer is fine; only total bytes are written, and the header records total rather
    // than the buffer's size.
    size_t total = FlattenedSize(message);
    if (buffer == nullptr || size < 0)
        return Y_BAD_VALUE;
    if ((size_t)size < total)
        return Y_BAD_VALUE;
    if (total > kMaxFlattenedSize)
        return Y_NO_MEMORY;
    const YMessage::Delivery& delivery = message.fDelivery;
    uint8* out = (uint8*)buffer;
    write_le32(out + 0, kMessageMagic);
    write_le16(out + 4, kMessageFormatVersion);
    write_le16(out + 6, kMessageHeaderSize);
    write_le32(out + 8, (uint32)total);
    write_le32(out + 12, message.what);
    write_le32(out + 16, (uint32)message.fFields.size());
    // The mask decides which delivery flags go along. YMessage::Flatten masks out
    // kMessageReplyRequired.
    write_le32(out + 20, delivery.flags & flagsMask);
    write_le32(out + 24, (uint32)delivery.target);
    write_le32(out + 28, (uint32)delivery.replyTeam);
    write_le32(out + 32, (uint32)delivery.replyPort);
    write_le32(out + 36, (uint32)delivery.replyTarget);
    write_le32(out + 40, delivery.replySerial);
    // Floats go out as their raw bytes, which is right only on the little-endian hosts the
    // assertion at the top allows.
    std::memcpy(out + 44, &delivery.dropX, 4);
    std::memcpy(out + 48, &delivery.dropY, 4);
    std::memcpy(out + 52, &delivery.dropOffsetX, 4);
    std::memcpy(out + 56, &delivery.dropOffsetY, 4);
    out += kMessageHeaderSize;
    for (const YMessage::Field& field : message.fFields) {
        uint32 nameLength = (uint32)field.name.size() + 1;
        // Covers the 4-byte lengths too, so a reader can find the next field from this number
        // alone.
        uint32 dataSize = (uint32)field.bytes.size() + (field.fixedSize ? 0 : 4 * field.count);
        // Field headers are packed without padding, and the one-byte flags put the count at offset
        // 9. The numbers are therefore written through the byte-order helpers.
        write_le32(out, field.type);
        write_le32(out + 4, nameLength);
        out[8] = field.fixedSize ? kFieldFixedSize : 0;
        write_le32(out + 9, field.count);
        write_le32(out + 13, dataSize);
        out += kFieldHeaderSize;
        std::memcpy(out, field.name.c_str(), nameLength);
        out += nameLength;
        if (field.fixedSize) {
            std::memcpy(out, field.bytes.data(), field.bytes.size());
            out += field.bytes.size();
            continue;
        }
        // In flat form each value follows its own length instead of having its end in a table.
        // Ends {3, 5} are written as length 3 with its bytes, then length 2 with its bytes.
        for (uint32 i = 0; i < field.count; i++) {
            uint32 itemSize = field.ItemSize(i);
            write_le32(out, itemSize);
            if (itemSize > 0)
                std::memcpy(out + 4, field.ItemData(i), itemSize);
            out += 4 + itemSize;
        }
    }
    return Y_OK;
}

// Parses into local fields and installs them only when everything has been checked, so a malformed
// buffer leaves an empty message, not half of one. Delivery flags are taken as they come;
// YMessage::Unflatten then removes the obligation to answer.
status_t YMessageFormat::Unflatten(YMessage& message, const char* buffer, ssize_t size)
{
    message.fFields.clear();
    message.fIndex.clear();
    message.FieldsChanged();
    message.fDelivery = YMessage::Delivery();
    message.what = 0;
    if (buffer == nullptr || size < 0)
        return Y_BAD_VALUE;
    const uint8* in = (const uint8*)buffer;
    // Four bytes are needed to read the magic number. Too short for that or a different number
    // means it is no message; problems found later are reported as bad data.
    if ((size_t)size < 4 || read_le32(in) != kMessageMagic)
        return Y_NOT_A_MESSAGE;
    if ((size_t)size < kMessageHeaderSize)
        return Y_BAD_DATA;
    uint16 version = read_le16(in + 4);
    uint16 headerSize = read_le16(in + 6);
    uint32 total = read_le32(in + 8);
    if (version != kMessageFormatVersion)
        return Y_BAD_DATA;
    // total may be less than size, and the bytes after it are ignored. It also has to cover the
    // header, or the subtractions below would wrap.
    if (headerSize < kMessageHeaderSize || total < headerSize || total > (uint64)size)
        return Y_BAD_DATA;
    uint32 fieldCount = read_le32(in + 16);
    // Each field takes at least its header, a one-byte name and one byte of data.
    if (fieldCount > (total - headerSize) / (kFieldHeaderSize + 2))
        return Y_BAD_DATA;

    std::vector<YMessage::Field> fields;
    // The count has just been held against the bytes available, so the room reserved stays in
    // proportion to the input.
    fields.reserve(fieldCount);
    // The duplicate check walks the names before it, as a look-up does,
    // when they are few; else a map keeps it linear in the fields (and
    // becomes the message's index).
    const bool indexed = fieldCount >= kIndexedFields;
    std::unordered_map<std::string, uint32> names;
    if (indexed)
        names.reserve(fieldCount);
    // Starts from the size given in the header, so a longer header than the one known here is
    // accepted and its extra bytes skipped. From here on offset never exceeds total, which keeps
    // total - offset from wrapping.
    size_t offset = headerSize;
    for (uint32 f = 0; f < fieldCount; f++) {
        if (total - offset < kFieldHeaderSize)
            return Y_BAD_DATA;
        const uint8* p = in + offset;
        type_code type = read_le32(p);
        uint32 nameLength = read_le32(p + 4);
        uint8 fieldFlags = p[8];
        uint32 count = read_le32(p + 9);
        uint32 dataSize = read_le32(p + 13);
        offset += kFieldHeaderSize;
        // Unknown flags are refused rather than ignored. A count of 0 would break the rule that
        // each field has a value, and would make the divisions below divide by zero.
        if ((fieldFlags & ~kFieldFixedSize) != 0 || count == 0 || type == Y_ANY_TYPE)
            return Y_BAD_DATA;
        if (nameLength == 0 || nameLength > kMaxNameLength || total - offset < nameLength)
            return Y_BAD_DATA;
        const char* name = (const char*)in + offset;
        // The first zero byte must be the last one of the name, so names are terminated and
        // contain no zero bytes.
        if (std::memchr(name, '\0', nameLength) != name + nameLength - 1)
            return Y_BAD_DATA;
        offset += nameLength;
        if (total - offset < dataSize)
            return Y_BAD_DATA;
        std::string_view fieldName(name, nameLength - 1);
        if (indexed) {
            // emplace reports false when the name is already there. The value f is also the
            // field's position in the vector, so the map can serve as the index later.
            if (!names.emplace(std::string(fieldName), f).second)
                return Y_BAD_DATA;
        } else {
            for (const YMessage::Field& earlier : fields) {
                if (earlier.name == fieldName)
                    return Y_BAD_DATA;
            }
        }
        YMessage::Field field;
        field.name.assign(fieldName);
        field.type = type;
        field.fixedSize = (fieldFlags & kFieldFixedSize) != 0;
        field.count = count;
        const uint8* data = in + offset;
        uint32 knownSize = message_format::fixed_type_size(type);
        if (field.fixedSize) {
            // The values must share the bytes evenly: 12 bytes for 3 values are accepted, 13 are
            // not.
            if (dataSize == 0 || dataSize % count != 0)
                return Y_BAD_DATA;
            // An int32 field with 12 bytes and a count of 2 divides evenly but gives 6 bytes each,
            // so it is refused.
            if (knownSize != 0 && dataSize / count != knownSize)
                return Y_BAD_DATA;
            field.bytes.assign(data, data + dataSize);
        } else {
            // A type with a set size must not come in the varying layout. Each value needs at
            // least its 4-byte length, and dividing dataSize avoids the overflow 4 * count could
            // have.
            if (knownSize != 0 || dataSize / 4 < count)
                return Y_BAD_DATA;
            // The lengths are not kept in memory, and the test above ensures that this subtraction
            // cannot go below zero.
            field.bytes.reserve(dataSize - 4 * (size_t)count);
            field.ends.reserve(count);
            size_t at = 0;
            for (uint32 i = 0; i < count; i++) {
                if (dataSize - at < 4)
                    return Y_BAD_DATA;
                uint32 itemSize = read_le32(data + at);
                at += 4;
                // Compared with what is left rather than by adding to at, so a huge length cannot
                // wrap around.
                if (dataSize - at < itemSize)
                    return Y_BAD_DATA;
                const uint8* item = data + at;
                // FindString and PrintToStream hand out or print the bytes as C strings, so the
                // terminator is demanded here as it is in AddData.
                if (type == Y_STRING_TYPE && (itemSize == 0 || item[itemSize - 1] != '\0'))
                    return Y_BAD_DATA;
                field.bytes.insert(field.bytes.end(), item, item + itemSize);
                field.ends.push_back((uint32)field.bytes.size());
                at += itemSize;
            }
            // The values have to fill the field's data exactly; leftover bytes mean the count or a
            // length is wrong.
            if (at != dataSize)
                return Y_BAD_DATA;
        }
        offset += dataSize;
        fields.push_back(std::move(field));
    }
    // The same rule for the whole message: the fields must end precisely at the announced total.
    if (offset != total)
        return Y_BAD_DATA;

    YMessage::Delivery delivery;
    delivery.flags = read_le32(in + 20);
    delivery.target = (int32)read_le32(in + 24);
    delivery.replyTeam = (int32)read_le32(in + 28);
    delivery.replyPort = (int32)read_le32(in + 32);
    delivery.replyTarget = (int32)read_le32(in + 36);
    delivery.replySerial = read_le32(in + 40);
    std::memcpy(&delivery.dropX, in + 44, 4);
    std::memcpy(&delivery.dropY, in + 48, 4);
    std::memcpy(&delivery.dropOffsetX, in + 52, 4);
    std::memcpy(&delivery.dropOffsetY, in + 56, 4);
    // From here on nothing can be refused any more, so the parsed parts are handed to the message
    // together.
    message.what = read_le32(in + 12);
    message.fFields = std::move(fields);
    // The map has one entry for each field, so FindField can use it without a rebuild. Smaller
    // messages leave the index empty.
    if (indexed)
        message.fIndex = std::move(names);
    message.fDelivery = delivery;
    return Y_OK;
}
