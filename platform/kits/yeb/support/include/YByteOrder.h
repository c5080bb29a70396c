/*
 * Converts numbers between host order and a fixed byte order, for single values, raw memory and
 * typed arrays. The inline swap functions are the base: the big-endian macros and the _be
 * accessors go through them, while the little-endian forms only cast or copy. Swapping twice
 * restores a value, so both directions of a conversion share one operation. For data whose type is
 * known only at run time, swap_data takes a type code and an action.
 */
#pragma once
// Byte-order helpers: swaps, host-to-little/big-endian conversions, and
// swapping typed data in place. The host is little-endian (x86-64).

#include <cstring>

#include "ground/Status.h"
#include "ground/Types.h"

// On this host the two BENDIAN actions and Y_SWAP_ALWAYS call for a swap; the LENDIAN ones leave
// the data as it is.
enum swap_action {
    Y_SWAP_HOST_TO_LENDIAN,
    Y_SWAP_HOST_TO_BENDIAN,
    Y_SWAP_LENDIAN_TO_HOST,
    Y_SWAP_BENDIAN_TO_HOST,
    Y_SWAP_ALWAYS,
};

inline uint16 y_swap_int16(uint16 v) { return __builtin_bswap16(v); }
inline uint32 y_swap_int32(uint32 v) { return __builtin_bswap32(v); }
inline uint64 y_swap_int64(uint64 v) { return __builtin_bswap64(v); }
// Goes through an integer because a cast would convert the value instead of keeping its bits. The
// result is a bit pattern for storage, not a number to calculate with: 1.0f, 0x3F800000, becomes
// 0x0000803F.
inline float y_swap_float(float v)
{
    uint32 bits;
    std::memcpy(&bits, &v, 4);
    bits = __builtin_bswap32(bits);
    std::memcpy(&v, &bits, 4);
    return v;
}
inline double y_swap_double(double v)
{
    uint64 bits;
    std::memcpy(&bits, &v, 8);
    bits = __builtin_bswap64(bits);
    std::memcpy(&v, &bits, 8);
    return v;
}

// The integer forms give unsigned results: an int16 of -2 is 0xFFFE and swaps to 0xFEFF, 65279, so
// signed callers must cast back.
#define Y_SWAP_INT16(v) y_swap_int16((uint16)(v))
#define Y_SWAP_INT32(v) y_swap_int32((uint32)(v))
#define Y_SWAP_INT64(v) y_swap_int64((uint64)(v))
#define Y_SWAP_FLOAT(v) y_swap_float(v)
#define Y_SWAP_DOUBLE(v) y_swap_double(v)

// The conversion macros below don't test these two, so changing them alone would not change any
// conversion.
#define Y_HOST_IS_LENDIAN 1
#define Y_HOST_IS_BENDIAN 0

// The cast gives the same result type as the swapping macros and cuts wider values: 0x12345
// becomes 0x2345.
#define Y_HOST_TO_LENDIAN_INT16(v) ((uint16)(v))
#define Y_HOST_TO_LENDIAN_INT32(v) ((uint32)(v))
#define Y_HOST_TO_LENDIAN_INT64(v) ((uint64)(v))
#define Y_HOST_TO_LENDIAN_FLOAT(v) ((float)(v))
#define Y_HOST_TO_LENDIAN_DOUBLE(v) ((double)(v))
#define Y_LENDIAN_TO_HOST_INT16(v) ((uint16)(v))
#define Y_LENDIAN_TO_HOST_INT32(v) ((uint32)(v))
#define Y_LENDIAN_TO_HOST_INT64(v) ((uint64)(v))
#define Y_LENDIAN_TO_HOST_FLOAT(v) ((float)(v))
#define Y_LENDIAN_TO_HOST_DOUBLE(v) ((double)(v))
#define Y_HOST_TO_BENDIAN_INT16(v) Y_SWAP_INT16(v)
#define Y_HOST_TO_BENDIAN_INT32(v) Y_SWAP_INT32(v)
#define Y_HOST_TO_BENDIAN_INT64(v) Y_SWAP_INT64(v)
#define Y_HOST_TO_BENDIAN_FLOAT(v) Y_SWAP_FLOAT(v)
#define Y_HOST_TO_BENDIAN_DOUBLE(v) Y_SWAP_DOUBLE(v)
#define Y_BENDIAN_TO_HOST_INT16(v) Y_SWAP_INT16(v)
#define Y_BENDIAN_TO_HOST_INT32(v) Y_SWAP_INT32(v)
#define Y_BENDIAN_TO_HOST_INT64(v) Y_SWAP_INT64(v)
#define Y_BENDIAN_TO_HOST_FLOAT(v) Y_SWAP_FLOAT(v)
#define Y_BENDIAN_TO_HOST_DOUBLE(v) Y_SWAP_DOUBLE(v)

// Reading and writing little- and big-endian numbers at unaligned addresses.
inline uint16 read_le16(const void* p) { uint16 v; std::memcpy(&v, p, 2); return v; }
// memcpy makes any alignment valid, where reading through a cast pointer would not be.
inline uint32 read_le32(const void* p) { uint32 v; std::memcpy(&v, p, 4); return v; }
inline uint64 read_le64(const void* p) { uint64 v; std::memcpy(&v, p, 8); return v; }
inline void write_le16(void* p, uint16 v) { std::memcpy(p, &v, 2); }
inline void write_le32(void* p, uint32 v) { std::memcpy(p, &v, 4); }
inline void write_le64(void* p, uint64 v) { std::memcpy(p, &v, 8); }
// Bytes 12 34 load as 0x3412 and swap to 0x1234.
inline uint16 read_be16(const void* p) { return y_swap_int16(read_le16(p)); }
inline uint32 read_be32(const void* p) { return y_swap_int32(read_le32(p)); }
inline uint64 read_be64(const void* p) { return y_swap_int64(read_le64(p)); }
inline void write_be16(void* p, uint16 v) { write_le16(p, y_swap_int16(v)); }
inline void write_be32(void* p, uint32 v) { write_le32(p, y_swap_int32(v)); }
inline void write_be64(void* p, uint64 v) { write_le64(p, y_swap_int64(v)); }

// Swaps `length` bytes of values of `type` in place when the action asks
// for it on this host. Types without a byte order give Y_BAD_VALUE.
status_t swap_data(type_code type, void* data, size_t length, swap_action action);
bool is_type_swapped(type_code type);
