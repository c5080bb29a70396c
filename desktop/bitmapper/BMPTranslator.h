#pragma once
// Bitmapper's exports, for the stand-alone program (the translation kit
// finds them by name in the add-on).

#include "TranslationDefs.h"

extern "C" {
extern const char translatorName[];
extern const char translatorInfo[];
extern const int32 translatorVersion;
extern const translation_format inputFormats[];
extern const translation_format outputFormats[];
status_t Identify(YPositionIO* inSource, const translation_format* inFormat, YMessage* ioExtension,
    translator_info* outInfo, uint32 outType);
status_t Translate(YPositionIO* inSource, const translator_info* inInfo, YMessage* ioExtension, uint32 outType,
    YPositionIO* outDestination);
status_t MakeConfig(YMessage* ioExtension, YView** outView, YRect* outExtent);
status_t GetConfigMessage(YMessage* ioExtension);
}
