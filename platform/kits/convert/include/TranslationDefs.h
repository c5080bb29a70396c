#pragma once
// The translation kit's records and codes, shared with translator add-ons.
//
// A translator add-on exports, under plain names: translatorName and
// translatorInfo (text), translatorVersion (int32), inputFormats and
// outputFormats (translation_format arrays ended by an all-zero record),
// and the functions Identify, Translate, MakeConfig and GetConfigMessage
// (see the typedefs below).

#include <ground/Status.h>
#include <ground/Types.h>

class YMessage;
class YPositionIO;
class YRect;
class YView;

enum : status_t {
    Y_NO_TRANSLATOR = Y_TRANSLATION_ERROR_BASE + 0,
    Y_ILLEGAL_DATA = Y_TRANSLATION_ERROR_BASE + 1,
};

enum : uint32 {
    Y_TRANSLATOR_BITMAP = 'bits',   // the bitmap stream
    Y_TRANSLATOR_TEXT = 'TEXT',
};

typedef int32 translator_id;

// A format a translator reads or writes (520 bytes).
struct translation_format {
    uint32 type;
    uint32 group;
    float quality;
    float capability;
    char MIME[251];
    char name[251];
    uint8 _reserved[2];
};
static_assert(sizeof(translation_format) == 520, "translation_format is 520 bytes");

// What Identify found: the recognised format and the translator that
// recognised it (the roster sets `translator`; an add-on writes 0).
struct translator_info {
    uint32 type;
    translator_id translator;
    uint32 group;
    float quality;
    float capability;
    char name[251];
    char MIME[251];
};

// The bitmap stream's header: 32 bytes, numbers big-endian in the stream.
struct TranslatorBitmap {
    uint32 magic;   // 'bits'
    float left, top, right, bottom;
    uint32 rowBytes;
    uint32 colors;   // color_space
    uint32 dataSize;
};
static_assert(sizeof(TranslatorBitmap) == 32, "the bitmap stream header is 32 bytes");

typedef status_t (*translator_identify_func)(YPositionIO* source, const translation_format* hint,
    YMessage* ioExtension, translator_info* outInfo, uint32 outType);
typedef status_t (*translator_translate_func)(YPositionIO* source, const translator_info* info,
    YMessage* ioExtension, uint32 outType, YPositionIO* destination);
typedef status_t (*translator_make_config_func)(YMessage* ioExtension, YView** outView, YRect* outExtent);
typedef status_t (*translator_config_message_func)(YMessage* ioExtension);

// The kit's version (current, oldest that programs built for it may be),
// as checked by programs against the version they were built for.
inline constexpr int32 Y_TRANSLATION_CURRENT_VERSION = 170;
inline constexpr int32 Y_TRANSLATION_MIN_VERSION = 161;
const char* translation_kit_version(int32* current, int32* minimum, int32 appVersion = Y_TRANSLATION_CURRENT_VERSION);
