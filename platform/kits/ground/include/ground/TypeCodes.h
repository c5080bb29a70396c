#pragma once
// Four-character type codes of message fields, attributes and resources.

#include "ground/Types.h"

enum : type_code {
    Y_ANY_TYPE = '\?\?\?\?',   // written so it is no trigraph
    Y_BOOL_TYPE = 'BOOL',
    Y_CHAR_TYPE = 'CHAR',
    Y_UINT8_TYPE = 'UBYT',
    Y_INT8_TYPE = 'BYTE',
    Y_INT16_TYPE = 'SHRT',
    Y_UINT16_TYPE = 'USHT',
    Y_INT32_TYPE = 'LONG',
    Y_UINT32_TYPE = 'ULNG',
    Y_INT64_TYPE = 'LLNG',
    Y_UINT64_TYPE = 'ULLG',
    Y_FLOAT_TYPE = 'FLOT',
    Y_DOUBLE_TYPE = 'DBLE',
    Y_STRING_TYPE = 'CSTR',   // NUL-terminated
    Y_ASCII_TYPE = 'TEXT',
    Y_RECT_TYPE = 'RECT',     // four floats: left, top, right, bottom
    Y_POINT_TYPE = 'BPNT',    // two floats
    Y_RGB_COLOR_TYPE = 'RGBC',
    Y_REF_TYPE = 'RREF',      // flattened entry_ref
    Y_NODE_REF_TYPE = 'NREF',
    Y_POINTER_TYPE = 'PNTR',
    Y_MIME_TYPE = 'MIME',
    Y_MIME_STRING_TYPE = 'MIMS',
    Y_MESSAGE_TYPE = 'MSGG',  // flattened message
    Y_MESSENGER_TYPE = 'MSNG',
    Y_RAW_TYPE = 'RAWT',
    Y_TIME_TYPE = 'TIME',
    Y_SIZE_T_TYPE = 'SIZT',
    Y_SSIZE_T_TYPE = 'SSZT',
    Y_OFF_T_TYPE = 'OFFT',
    Y_OBJECT_TYPE = 'OPTR',
    Y_PATTERN_TYPE = 'PATN',
    Y_MONOCHROME_1_BIT_TYPE = 'MNOB',
    Y_GRAYSCALE_8_BIT_TYPE = 'GRYB',
    Y_COLOR_8_BIT_TYPE = 'CLRB',
    Y_RGB_32_BIT_TYPE = 'RGBB',
    Y_PICTURE_TYPE = 'PICT',
    Y_DATA_TYPE = 'DATA',
    Y_ANY_IMAGE_TYPE = 'ANYT',
};
