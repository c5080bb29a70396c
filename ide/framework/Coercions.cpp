/*
 * Converts one item of a message field to another type by asking a list of handlers in turn. Each
 * handler says by type code whether it takes a conversion, then reads the item from the message
 * and returns its result in a malloc block that the caller must free. Coercions keeps the handlers
 * in order, with the identity conversion first, and moves on to the next one when a handler
 * accepts the types but fails on the data. The typed getters at the end go through the same
 * search, copy the bytes out and free the block.
 */
#include "Coercions.h"

#include "Entry.h"
#include "GraphicsDefs.h"
#include "Rect.h"
#include "YMessage.h"
#include "ground/TypeCodes.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>

namespace {

bool IsNumberType(int32 type)
{
    switch (uint32(type)) {
    case 'BOOL': case 'CHAR': case 'DBLE': case 'FLOT': case 'LONG':
    case 'SHRT': case 'UBYT': case 'ULNG': case 'USHT':
        return true;
    default:
        return false;
    }
}

// Gives the type the field really has and its item count; handlers choose their reading by this
// type.
bool FieldType(const YMessage* message, const char* name, type_code* type, int32* count)
{
    return message->GetInfo(name, type, count) == Y_OK;
}

bool Item(const YMessage* message, const char* name, type_code type, int32 index, const void** data,
    ssize_t* size)
{
    return message->FindData(name, type, index, data, size) == Y_OK;
}

// Truncation toward zero that stays defined for values out of range.
int64 Truncate(double d)
{
    // NaN is the one value that differs from itself; it becomes 0.
    if (!(d == d))
        return 0;
    // The limit lies just below 2^63, about 9.223e18, so the cast at the end only sees values that
    // fit. Anything at or beyond it becomes the largest int64.
    if (d >= 9.2e18)
        return INT64_MAX;
    if (d <= -9.2e18)
        return INT64_MIN;
    return int64(d);
}

// Results are released with free, so they must come from malloc. One byte is requested for size 0,
// because malloc(0) may return null, which here would end the program.
void* Block(const void* bytes, size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        std::abort();
    if (size > 0)
        std::memcpy(block, bytes, size);
    return block;
}

}  // namespace

// ---- identity

bool CoercionHandler::CanCoerce(int32 from, int32 to)
{
    return from == to;
}

// Asks for the item under the target type itself, so it fails unless the field already has that
// type. The bytes are copied unchanged.
bool CoercionHandler::Coerce(void** data, int32* size, int32 to, const YMessage* message,
    const char* name, int32 index)
{
    const void* item;
    ssize_t length;
    if (!Item(message, name, type_code(to), index, &item, &length))
        return false;
    *data = Block(item, size_t(length));
    *size = int32(length);
    return true;
}

// ---- numbers

bool StandardNumberCoercions::CanCoerce(int32 from, int32 to)
{
    return IsNumberType(from) && IsNumberType(to);
}

// Goes through two common forms, an integer and a double, so that each source and target is
// handled once instead of in every pairing. Nothing is allocated on failure.
bool StandardNumberCoercions::Coerce(void** data, int32* size, int32 to, const YMessage* message,
    const char* name, int32 index)
{
    type_code type;
    int32 count;
    if (!FieldType(message, name, &type, &count) || !IsNumberType(int32(type)) || !IsNumberType(to))
        return false;
    const void* item;
    ssize_t length;
    if (!Item(message, name, type, index, &item, &length))
        return false;
    // Both forms are filled by every source case. Integer targets take i, which is cut toward
    // zero, and floating targets take d: a FLOT of 3.9 gives LONG 3 but DBLE about 3.9.
    int64 i = 0;
    double d = 0;
    switch (type) {
    case 'LONG':
    case 'ULNG': {
        // Stored items can be shorter than their type promises, so the length is tested before the
        // bytes are copied.
        if (length < 4)
            return false;
        // Copied with memcpy, since the item's bytes needn't be aligned for the type.
        int32 v;
        std::memcpy(&v, item, 4);
        i = v;
        d = double(i);
        break;
    }
    case 'FLOT': {
        if (length < 4)
            return false;
        float v;
        std::memcpy(&v, item, 4);
        d = v;
        i = Truncate(d);
        break;
    }
    case 'DBLE': {
        if (length < 8)
            return false;
        std::memcpy(&d, item, 8);
        i = Truncate(d);
        break;
    }
    case 'BOOL':
    case 'CHAR':
    case 'UBYT': {
        if (length < 1)
            return false;
        i = int8(*static_cast<const uint8*>(item));
        d = double(i);
        break;
    }
    default: {   // 'SHRT', 'USHT'
        if (length < 2)
            return false;
        int16 v;
        std::memcpy(&v, item, 2);
        i = v;
        d = double(i);
        break;
    }
    }
    // The block handed out always has 8 bytes, zero beyond the value, while size tells the real
    // width.
    uint8 result[8] = {};
    switch (uint32(to)) {
    case 'LONG':
    case 'ULNG': {
        const int32 v = int32(i);
        std::memcpy(result, &v, 4);
        *size = 4;
        break;
    }
    case 'FLOT': {
        const float v = float(d);
        std::memcpy(result, &v, 4);
        *size = 4;
        break;
    }
    case 'DBLE':
        std::memcpy(result, &d, 8);
        *size = 8;
        break;
    case 'SHRT':
    case 'USHT': {
        // Narrowing keeps the low bits and doesn't clamp: 70000 becomes 70000 - 65536 = 4464.
        const uint16 v = uint16(i);
        std::memcpy(result, &v, 2);
        *size = 2;
        break;
    }
    default:
        result[0] = uint8(i);
        *size = 1;
        break;
    }
    *data = Block(result, 8);
    return true;
}

// ---- points, rectangles, colours

bool StandardGraphicsCoercions::CanCoerce(int32 from, int32 to)
{
    // Numbers can form points, rectangles and colours; a point can only become part of a
    // rectangle.
    const bool number = from == int32('DBLE') || from == int32('FLOT') || from == int32('LONG');
    if (number)
        return to == int32('BPNT') || to == int32('RECT') || to == int32('RGBC');
    return from == int32('BPNT') && to == int32('RECT');
}

// Reads one item and moves the index on, even if the item is unreadable or too short, so that the
// following values keep their places. Past the end it returns 0 and leaves the index alone.
float StandardGraphicsCoercions::NextNumber(const YMessage* message, const char* name, int32* index)
{
    type_code type;
    int32 count;
    if (!FieldType(message, name, &type, &count) || *index >= count)
        return 0;
    const void* item;
    ssize_t length;
    float value = 0;
    if (Item(message, name, type, *index, &item, &length)) {
        if (type == 'LONG' && length >= 4) {
            int32 v;
            std::memcpy(&v, item, 4);
            value = float(v);
        } else if (type == 'FLOT' && length >= 4) {
            std::memcpy(&value, item, 4);
        } else if (type == 'DBLE' && length >= 8) {
            double v;
            std::memcpy(&v, item, 8);
            value = float(v);
        }
    }
    (*index)++;
    return value;
}

// Consumes two items of a number field but one of a point field, and moves the index to match.
// Whatever can't be read stays 0.
void StandardGraphicsCoercions::NextPoint(const YMessage* message, const char* name, int32* index,
    float* x, float* y)
{
    *x = *y = 0;
    type_code type;
    int32 count;
    if (!FieldType(message, name, &type, &count) || *index >= count)
        return;
    if (type == 'LONG' || type == 'FLOT' || type == 'DBLE') {
        *x = NextNumber(message, name, index);
        *y = NextNumber(message, name, index);
        return;
    }
    if (type == 'BPNT') {
        const void* item;
        ssize_t length;
        // A stored point is two 4-byte floats, x and then y.
        if (Item(message, name, type, *index, &item, &length) && length >= 8) {
            std::memcpy(x, item, 4);
            std::memcpy(y, static_cast<const uint8*>(item) + 4, 4);
        }
    }
    (*index)++;
}

// Builds the result from several consecutive items, starting at index. The counts are checked
// before anything is read.
bool StandardGraphicsCoercions::Coerce(void** data, int32* size, int32 to, const YMessage* message,
    const char* name, int32 index)
{
    type_code type;
    int32 count;
    if (!FieldType(message, name, &type, &count))
        return false;
    if (type != 'BPNT' && type != 'DBLE' && type != 'FLOT' && type != 'LONG')
        return false;
    // An index beyond the end makes this zero or negative, and the minimum counts below then
    // reject it.
    const int32 available = count - index;
    int32 at = index;
    if (to == int32('BPNT')) {
        if (available < 2 || type == 'BPNT')
            return false;
        float point[2];
        NextPoint(message, name, &at, &point[0], &point[1]);
        *data = Block(point, 8);
        *size = 8;
        return true;
    }
    if (to == int32('RECT')) {
        // A rectangle needs two points or four numbers. LONG items 10, 20, 30, 40 from index 0
        // give {10, 20, 30, 40}; with three numbers it fails.
        if (available < 2 || (available < 4 && type != 'BPNT'))
            return false;
        float rect[4];
        // The order of these two calls matters, since the first moves the index to where the
        // second starts.
        NextPoint(message, name, &at, &rect[0], &rect[1]);
        NextPoint(message, name, &at, &rect[2], &rect[3]);
        *data = Block(rect, 16);
        *size = 16;
        return true;
    }
    if (to == int32('RGBC')) {
        // Three numbers are enough. The loop still reads four, and the missing one counts as 0:
        // items 255, 128, 0 give {255, 128, 0, 0}.
        if (available < 3 || type == 'BPNT')
            return false;
        uint8 color[4];
        for (uint8& channel : color)
            channel = uint8(Truncate(NextNumber(message, name, &at)));
        *data = Block(color, 4);
        *size = 4;
        return true;
    }
    return false;
}

// ---- text and references

bool StandardTextCoercions::CanCoerce(int32 from, int32 to)
{
    const bool fromOk = IsNumberType(from) || from == int32('CSTR') || from == int32('TEXT');
    return fromOk && (to == int32('CSTR') || to == int32('RREF') || to == int32('TEXT'));
}

// Makes text from a number or a text item, or a flattened file reference from a text item that
// holds a path.
bool StandardTextCoercions::Coerce(void** data, int32* size, int32 to, const YMessage* message,
    const char* name, int32 index)
{
    type_code type;
    int32 count;
    if (!FieldType(message, name, &type, &count))
        return false;
    const void* item;
    ssize_t length;
    if (!Item(message, name, type, index, &item, &length))
        return false;
    const bool textual = type == 'TEXT' || type == 'CSTR';
    if (to == int32('RREF')) {
        // CanCoerce accepts numbers for this target as well, so they are turned away here and the
        // registry goes on to the next handler.
        if (!textual)
            return false;
        // Built with the stated length, since the item may have no closing NUL.
        std::string path(static_cast<const char*>(item), size_t(length));
        path = path.c_str();   // up to the first NUL
        entry_ref ref;
        if (get_ref_for_path(path.c_str(), &ref) != Y_OK)
            return false;
        const size_t flatSize = flattened_ref_size(ref);
        void* block = std::malloc(flatSize);
        if (block == nullptr || flatten_ref(ref, block, flatSize) != Y_OK) {
            // Freeing null does nothing, so one branch serves both the failed allocation and the
            // failed flattening.
            std::free(block);
            return false;
        }
        *data = block;
        *size = int32(flatSize);
        return true;
    }
    char text[100];
    const char* result = nullptr;
    std::string copy;
    if (textual) {
        // The copy supplies a closing NUL that a TEXT item may lack. The strlen below still ends
        // the text at the first NUL inside it.
        copy.assign(static_cast<const char*>(item), size_t(length));
        result = copy.c_str();
    } else {
        const uint8* bytes = static_cast<const uint8*>(item);
        switch (type) {
        case 'DBLE': {
            if (length < 8)
                return false;
            double v;
            std::memcpy(&v, bytes, 8);
            // Precision zero rounds to a whole number, unlike the number conversions, which cut:
            // 2.6 gives "3" here.
            std::snprintf(text, sizeof text, "%.f", v);
            break;
        }
        case 'FLOT': {
            if (length < 4)
                return false;
            float v;
            std::memcpy(&v, bytes, 4);
            std::snprintf(text, sizeof text, "%.f", double(v));
            break;
        }
        case 'LONG':
        case 'ULNG': {
            if (length < 4)
                return false;
            int32 v;
            std::memcpy(&v, bytes, 4);
            // The same four bytes with or without sign: with all bits set, LONG gives "-1" and
            // ULNG "4294967295".
            if (type == 'LONG')
                std::snprintf(text, sizeof text, "%ld", long(v));
            else
                std::snprintf(text, sizeof text, "%lu", (unsigned long)uint32(v));
            break;
        }
        case 'SHRT':
        case 'USHT': {
            if (length < 2)
                return false;
            uint16 v;
            std::memcpy(&v, bytes, 2);
            std::snprintf(text, sizeof text, "%d", type == 'SHRT' ? int(int16(v)) : int(v));
            break;
        }
        case 'CHAR':
            std::snprintf(text, sizeof text, "%d", int(int8(bytes[0])));
            break;
        case 'UBYT':
            std::snprintf(text, sizeof text, "%d", int(bytes[0]));
            break;
        case 'BOOL':
            std::snprintf(text, sizeof text, "%s", bytes[0] != 0 ? "true" : "false");
            break;
        default:
            return false;
        }
        result = text;
    }
    // The block ends with a NUL for both targets, but only CSTR counts it: "abc" has size 4 as
    // CSTR and 3 as TEXT.
    const size_t textLength = std::strlen(result);
    *data = Block(result, textLength + 1);
    *size = int32(textLength + (to == int32('CSTR') ? 1 : 0));
    return true;
}

// ---- registry

Coercions::Coercions() : fHandlers(20)
{
    // Being first, the identity handler is tried before any other when the field already has the
    // wanted type.
    fHandlers.AddItem(new CoercionHandler);
}

// The registry owns its handlers, including those passed to AddHandler, so they must be allocated
// with new and not deleted elsewhere.
Coercions::~Coercions()
{
    for (int32 i = fHandlers.CountItems() - 1; i >= 0; i--)
        delete static_cast<CoercionHandler*>(fHandlers.ItemAt(i));
}

// Adding the same handler twice has no effect, which also keeps the destructor from deleting it
// twice.
void Coercions::AddHandler(CoercionHandler* handler)
{
    if (!fHandlers.HasItem(handler))
        fHandlers.AddItem(handler);
}

// Searches from *index and leaves it at the handler found, so the caller can resume behind it.
// Earlier handlers win over later ones.
CoercionHandler* Coercions::FindHandler(int32 from, int32 to, int32* index)
{
    for (; *index < fHandlers.CountItems(); (*index)++) {
        CoercionHandler* handler = static_cast<CoercionHandler*>(fHandlers.ItemAt(*index));
        if (handler->CanCoerce(from, to))
            return handler;
    }
    return nullptr;
}

// On success the caller owns the block in *data. A null message or an unknown field gives false
// before any handler is asked.
bool Coercions::Coerce(void** data, int32* size, int32 to, const YMessage* message, const char* name,
    int32 index)
{
    type_code type;
    int32 count;
    if (message == nullptr || !FieldType(message, name, &type, &count))
        return false;
    int32 at = 0;
    while (CoercionHandler* handler = FindHandler(int32(type), to, &at)) {
        if (handler->Coerce(data, size, to, message, name, index))
            return true;
        // Steps past the handler that failed; otherwise FindHandler would return it again without
        // end.
        at++;
    }
    return false;
}

bool Coercions::GetRef(entry_ref* ref, const YMessage* message, const char* name, int32 index)
{
    void* data = nullptr;
    int32 size = 0;
    if (!Coerce(&data, &size, int32('RREF'), message, name, index))
        return false;
    // Unflattened into a local first, so the caller's reference stays as it was when the data is
    // bad.
    entry_ref result;
    const bool ok = unflatten_ref(&result, data, size_t(size)) == Y_OK;
    std::free(data);
    if (ok)
        *ref = result;
    return ok;
}

// Copies exactly size bytes to value and leaves it untouched on failure, so a caller can set a
// default beforehand. The type has to be one whose result has at least that many bytes.
bool Coercions::GetFixed(void* value, int32 size, int32 type, const YMessage* message,
    const char* name, int32 index)
{
    void* data = nullptr;
    int32 got = 0;
    if (!Coerce(&data, &got, type, message, name, index))
        return false;
    const bool ok = got >= size;
    if (ok)
        std::memcpy(value, data, size_t(size));
    // Reached whether or not the size was sufficient, so the block is released either way.
    std::free(data);
    return ok;
}

bool Coercions::GetDouble(double* value, const YMessage* m, const char* n, int32 i)
{
    return GetFixed(value, 8, int32('DBLE'), m, n, i);
}

bool Coercions::GetFloat(float* value, const YMessage* m, const char* n, int32 i)
{
    return GetFixed(value, 4, int32('FLOT'), m, n, i);
}

bool Coercions::GetLong(int32* value, const YMessage* m, const char* n, int32 i)
{
    return GetFixed(value, 4, int32('LONG'), m, n, i);
}

// The rectangle is built from the four floats in the order the conversion stored them, and
// assigned only on success.
bool Coercions::GetRect(YRect* value, const YMessage* m, const char* n, int32 i)
{
    float r[4];
    if (!GetFixed(r, 16, int32('RECT'), m, n, i))
        return false;
    *value = YRect(r[0], r[1], r[2], r[3]);
    return true;
}

bool Coercions::GetPoint(YPoint* value, const YMessage* m, const char* n, int32 i)
{
    float p[2];
    if (!GetFixed(p, 8, int32('BPNT'), m, n, i))
        return false;
    *value = YPoint(p[0], p[1]);
    return true;
}

// The bytes are taken as red, green, blue, alpha. A colour made from three numbers therefore
// arrives with alpha 0.
bool Coercions::GetColor(rgb_color* value, const YMessage* m, const char* n, int32 i)
{
    uint8 c[4];
    if (!GetFixed(c, 4, int32('RGBC'), m, n, i))
        return false;
    value->red = c[0];
    value->green = c[1];
    value->blue = c[2];
    value->alpha = c[3];
    return true;
}
