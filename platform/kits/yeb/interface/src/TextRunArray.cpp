/*
 * Makes, copies and frees arrays of styled text runs, and turns them into a little-endian byte
 * form and back. The array is one malloc block that holds constructed font objects, so it must be
 * released with FreeRunArray, while the flat form is plain bytes. The Put functions append to a
 * vector and Reader takes the same fields back in the same order, so a change to one side of the
 * format needs the same change on the other. Flattening corrects the run offsets it writes;
 * unflattening refuses the whole input when a check fails.
 */
#include "TextRunArray.h"

#include "TextUTF8.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace yeb::text {

// Measures from where runs begins rather than from sizeof the struct, so whatever runs the struct
// itself declares are not counted twice. A count below 1 is sized as one run.
size_t RunArraySize(int32 count)
{
    if (count < 1)
        count = 1;
    return offsetof(text_run_array, runs) + sizeof(text_run) * size_t(count);
}

text_run_array* AllocRunArray(int32 count, int32* size)
{
    // Dividing the limit avoids an overflow in the multiplication; the 64 bytes held back leave
    // room for what precedes the runs, so the size fits the int32 handed back.
    if (count < 1 || size_t(count) > (size_t(INT32_MAX) - 64) / sizeof(text_run))
        return nullptr;
    size_t bytes = RunArraySize(count);
    auto* array = static_cast<text_run_array*>(std::malloc(bytes));
    if (array == nullptr)
        return nullptr;
    array->count = count;
    for (int32 i = 0; i < count; i++) {
        // malloc gives raw memory, so each run is constructed in place; assigning a font to an
        // unconstructed one would be undefined.
        text_run* run = new (&array->runs[i]) text_run{0, YFont(), make_color(0, 0, 0)};
        (void)run;
    }
    // Written on success only: after a failure the caller's size keeps its old value.
    if (size != nullptr)
        *size = int32(bytes);
    return array;
}

// Destroys as many runs as count says, so count must still be what AllocRunArray stored. Null is
// accepted.
void FreeRunArray(text_run_array* array)
{
    if (array == nullptr)
        return;
    for (int32 i = 0; i < array->count; i++)
        array->runs[i].~text_run();
    std::free(array);
}

text_run_array* CopyRunArray(const text_run_array* array, int32* size)
{
    if (array == nullptr || array->count < 1)
        return nullptr;
    text_run_array* copy = AllocRunArray(array->count, size);
    if (copy == nullptr)
        return nullptr;
    for (int32 i = 0; i < array->count; i++)
        copy->runs[i] = array->runs[i];
    return copy;
}

namespace {

void Put16(std::vector<uint8>* out, uint16 v)
{
    out->push_back(uint8(v));
    out->push_back(uint8(v >> 8));
}

void Put32(std::vector<uint8>* out, uint32 v)
{
    for (int i = 0; i < 4; i++)
        out->push_back(uint8(v >> (8 * i)));
}

// Stores the bit pattern of the float, so the value comes back exactly.
void PutFloat(std::vector<uint8>* out, float v)
{
    uint32 bits;
    std::memcpy(&bits, &v, 4);
    Put32(out, bits);
}

// One length byte, then the characters without a terminator; an empty name takes one byte.
void PutName(std::vector<uint8>* out, const char* name)
{
    size_t length = strnlen(name, Y_FONT_FAMILY_LENGTH);
    out->push_back(uint8(length));
    out->insert(out->end(), name, name + length);
}

// Reads little-endian values from a bounded buffer; every read past the
// end fails and leaves the reader failed.
class Reader {
public:
    Reader(const uint8* data, size_t length) : fData(data), fLength(length) {}
    bool Failed() const { return fFailed; }
    // Cannot wrap below zero, because Bytes moves fAt only after checking that n bytes are left.
    size_t Left() const { return fLength - fAt; }
    bool Bytes(void* out, size_t n)
    {
        // Failure is sticky: with 2 bytes left, a U32 fails, and a U8 after it fails too instead
        // of taking one of those bytes. The number readers then return 0, so a caller can read
        // several fields and test Failed once.
        if (fFailed || n > Left()) {
            fFailed = true;
            return false;
        }
        std::memcpy(out, fData + fAt, n);
        fAt += n;
        return true;
    }
    uint8 U8()
    {
        uint8 v = 0;
        Bytes(&v, 1);
        return v;
    }
    uint16 U16()
    {
        uint8 b[2] = {};
        Bytes(b, 2);
        return uint16(b[0] | b[1] << 8);
    }
    uint32 U32()
    {
        uint8 b[4] = {};
        Bytes(b, 4);
        return uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
    }
    float Float()
    {
        uint32 bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }

private:
    const uint8* fData;
    size_t fLength;
    size_t fAt = 0;
    bool fFailed = false;
};

// The length is checked before anything is copied to out, which needs room for the terminator as
// well. A zero byte inside the name is refused, since C string users would see a shorter name than
// the one checked.
bool ReadName(Reader* reader, char* out)
{
    uint8 length = reader->U8();
    if (length > Y_FONT_FAMILY_LENGTH || !reader->Bytes(out, length))
        return false;
    out[length] = '\0';
    return std::memchr(out, '\0', length) == nullptr && IsValidUTF8(out, length);
}

// NaN and infinities are refused along with values outside the limits, both of which are included.
bool InRange(float v, float low, float high)
{
    return std::isfinite(v) && v >= low && v <= high;
}

}   // namespace

// Returns a malloc block that the caller frees with std::free, or null with size 0 for an empty
// array or when the result is too large or cannot be allocated.
void* FlattenRunArray(const text_run_array* array, int32* size)
{
    if (size != nullptr)
        *size = 0;
    if (array == nullptr || array->count < 1)
        return nullptr;
    std::vector<uint8> out;
    Put32(&out, kRunArrayMagic);
    Put16(&out, kRunArrayVersion);
    Put16(&out, 0);
    Put32(&out, uint32(array->count));
    Put32(&out, 0);   // the length, written below
    int32 previous = 0;
    for (int32 i = 0; i < array->count; i++) {
        const text_run& run = array->runs[i];
        // Offsets are written as a reader accepts them: from 0, ascending.
        int32 offset = i == 0 ? 0 : std::max(run.offset, previous);
        // Offsets 3, 10, 5 are written as 0, 10, 10: the first is forced to 0 and a later one
        // never falls below its predecessor.
        previous = offset;
        Put32(&out, uint32(offset));
        PutFloat(&out, run.font.Size());
        PutFloat(&out, run.font.Shear());
        PutFloat(&out, run.font.Rotation());
        out.push_back(run.font.Spacing());
        out.push_back(run.font.Encoding());
        Put16(&out, run.font.Face());
        Put32(&out, run.font.Flags());
        out.push_back(run.color.red);
        out.push_back(run.color.green);
        out.push_back(run.color.blue);
        out.push_back(run.color.alpha);
        font_family family;
        font_style style;
        run.font.GetFamilyAndStyle(&family, &style);
        PutName(&out, family);
        PutName(&out, style);
    }
    if (out.size() > size_t(INT32_MAX))
        return nullptr;
    // Bytes 12 to 15 hold the length, after the magic (4), version (2), zero field (2) and count
    // (4). It covers the header too.
    uint32 total = uint32(out.size());
    for (int i = 0; i < 4; i++)
        out[12 + i] = uint8(total >> (8 * i));
    void* flat = std::malloc(out.size());
    if (flat == nullptr)
        return nullptr;
    std::memcpy(flat, out.data(), out.size());
    if (size != nullptr)
        *size = int32(total);
    return flat;
}

// On success size receives the size of the array in memory, not the number of bytes read.
text_run_array* UnflattenRunArray(const void* data, size_t length, int32* size)
{
    if (size != nullptr)
        *size = 0;
    if (data == nullptr || length < kRunArrayHeaderSize)
        return nullptr;
    Reader reader(static_cast<const uint8*>(data), length);
    // The reads run left to right and each moves the reader on, so their order is the layout of
    // the header.
    if (reader.U32() != kRunArrayMagic || reader.U16() != kRunArrayVersion || reader.U16() != 0)
        return nullptr;
    uint32 count = reader.U32();
    uint32 total = reader.U32();
    // The count is bounded by the bytes present before anything is made.
    if (count < 1 || total != length || count > reader.Left() / kRunArrayMinRunSize)
        return nullptr;
    text_run_array* array = AllocRunArray(int32(count));
    if (array == nullptr)
        return nullptr;
    int32 previous = 0;
    for (uint32 i = 0; i < count; i++) {
        text_run& run = array->runs[i];
        // A stored value above INT32_MAX turns negative here and is refused below.
        int32 offset = int32(reader.U32());
        float fontSize = reader.Float();
        float shear = reader.Float();
        float rotation = reader.Float();
        uint8 spacing = reader.U8();
        uint8 encoding = reader.U8();
        uint16 face = reader.U16();
        uint32 flags = reader.U32();
        uint8 rgba[4] = {};
        reader.Bytes(rgba, 4);
        font_family family;
        font_style style;
        // The names come last in a run, so they are read inside this test; if one fails, the rest
        // is skipped and neither name is used. Equal offsets pass, as the writer can produce them.
        bool ok = ReadName(&reader, family) && ReadName(&reader, style) && !reader.Failed()
            && offset >= 0 && (i == 0 ? offset == 0 : offset >= previous)
            && InRange(fontSize, 1, 10000) && InRange(shear, 45, 135)
            && InRange(rotation, -360, 360) && spacing <= Y_FIXED_SPACING
            && encoding <= Y_MACINTOSH_ROMAN;
        if (!ok) {
            // Freeing a partly filled array works because AllocRunArray constructed all the runs.
            FreeRunArray(array);
            return nullptr;
        }
        previous = offset;
        run.offset = offset;
        // A family not installed here keeps the plain family in the face
        // the run had (bold, italic).
        if (family[0] == '\0'
            || run.font.SetFamilyAndStyle(family, style[0] != '\0' ? style : nullptr) != Y_OK) {
            if (face != 0)
                run.font.SetFace(face);
        }
        run.font.SetSize(fontSize);
        run.font.SetShear(shear);
        run.font.SetRotation(rotation);
        run.font.SetSpacing(spacing);
        run.font.SetEncoding(encoding);
        run.font.SetFlags(flags);
        run.color = make_color(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    // The runs must use up the input exactly; leftover bytes mean the count and the data disagree.
    if (reader.Left() != 0) {
        FreeRunArray(array);
        return nullptr;
    }
    if (size != nullptr)
        *size = int32(RunArraySize(int32(count)));
    return array;
}

}   // namespace yeb::text
