/*
 * Reverses the bytes of typed values in place when the action and the host's byte order call for
 * it. swap_data finds the type's unit size, checks the length, asks action_swaps whether there is
 * work to do and then swaps unit by unit. is_type_swapped answers only whether a type has a byte
 * order. Both type switches list the same swappable types, so a new one must go into both.
 */
#include "YByteOrder.h"

#include "ground/TypeCodes.h"

bool is_type_swapped(type_code type)
{
    switch (type) {
        case Y_BOOL_TYPE:
        case Y_CHAR_TYPE:
        case Y_INT8_TYPE:
        case Y_UINT8_TYPE:
        case Y_STRING_TYPE:
        case Y_ASCII_TYPE:
        case Y_MIME_TYPE:
        case Y_MIME_STRING_TYPE:
        case Y_RGB_COLOR_TYPE:
        case Y_RAW_TYPE:
        case Y_MESSAGE_TYPE:
        case Y_MONOCHROME_1_BIT_TYPE:
        case Y_GRAYSCALE_8_BIT_TYPE:
        case Y_COLOR_8_BIT_TYPE:
        case Y_RGB_32_BIT_TYPE:
            return false;
        case Y_INT16_TYPE:
        case Y_UINT16_TYPE:
        case Y_INT32_TYPE:
        case Y_UINT32_TYPE:
        case Y_INT64_TYPE:
        case Y_UINT64_TYPE:
        case Y_FLOAT_TYPE:
        case Y_DOUBLE_TYPE:
        case Y_RECT_TYPE:
        case Y_POINT_TYPE:
        case Y_SIZE_T_TYPE:
        case Y_SSIZE_T_TYPE:
        case Y_OFF_T_TYPE:
        case Y_TIME_TYPE:
        case Y_POINTER_TYPE:
            return true;
        // Unknown types count as having no byte order, which matches swap_data refusing them.
        default:
            return false;
    }
}

// Both directions of a pair give the same answer because a swap undoes itself. On a little-endian
// host only the big-endian actions and Y_SWAP_ALWAYS swap.
static bool action_swaps(swap_action action)
{
    switch (action) {
        case Y_SWAP_HOST_TO_LENDIAN:
        case Y_SWAP_LENDIAN_TO_HOST:
            return !Y_HOST_IS_LENDIAN;
        case Y_SWAP_HOST_TO_BENDIAN:
        case Y_SWAP_BENDIAN_TO_HOST:
            return Y_HOST_IS_LENDIAN;
        case Y_SWAP_ALWAYS:
            return true;
    }
    return false;
}

status_t swap_data(type_code type, void* data, size_t length, swap_action action)
{
    if (data == nullptr && length > 0)
        return Y_BAD_VALUE;
    size_t unit;
    switch (type) {
        case Y_INT16_TYPE:
        case Y_UINT16_TYPE:
            unit = 2;
            break;
        case Y_INT32_TYPE:
        case Y_UINT32_TYPE:
        case Y_FLOAT_TYPE:
        // Rects and points are swapped in 4-byte pieces, so 8 bytes of point data are two units.
        case Y_RECT_TYPE:
        case Y_POINT_TYPE:
            unit = 4;
            break;
        case Y_INT64_TYPE:
        case Y_UINT64_TYPE:
        case Y_DOUBLE_TYPE:
        case Y_SIZE_T_TYPE:
        case Y_SSIZE_T_TYPE:
        case Y_OFF_T_TYPE:
        case Y_TIME_TYPE:
        case Y_POINTER_TYPE:
            unit = 8;
            break;
        default:
            return Y_BAD_VALUE;
    }
    // The data may be an array: 12 bytes of int32 are three values, while 10 bytes are refused
    // before any byte changes. This check precedes the action test, so a bad length is reported
    // even when nothing needs swapping.
    if (length % unit != 0)
        return Y_BAD_VALUE;
    if (!action_swaps(action))
        return Y_OK;
    uint8* bytes = (uint8*)data;
    for (size_t i = 0; i < length; i += unit) {
        switch (unit) {
            // Reading and writing in the same fixed order cancel out, leaving just the reversal:
            // 01 02 becomes 02 01 on either kind of host.
            case 2: write_le16(bytes + i, y_swap_int16(read_le16(bytes + i))); break;
            case 4: write_le32(bytes + i, y_swap_int32(read_le32(bytes + i))); break;
            case 8: write_le64(bytes + i, y_swap_int64(read_le64(bytes + i))); break;
        }
    }
    return Y_OK;
}
