#pragma once
// YTranslatorRoster: the translators the kit knows and the calls that use
// them. The default roster loads the translator add-ons of the "Translators"
// folders among the user's, the common and the system's add-ons (in that
// order; a later add-on of the same name is skipped). An add-on whose
// exports are missing or malformed is passed over.
//
// Identify asks every translator (or those whose input formats match the
// hint) and keeps the best answer, by quality times capability; Translate
// hands the source to the translator that identified it.

#include "TranslationDefs.h"

#include <memory>
#include <string>
#include <vector>

class YMessage;
class YPositionIO;

class YTranslatorRoster {
public:
    YTranslatorRoster();
    ~YTranslatorRoster();
    YTranslatorRoster(const YTranslatorRoster&) = delete;
    YTranslatorRoster& operator=(const YTranslatorRoster&) = delete;

    // The roster of the team, loaded with the default folders on first use.
    static YTranslatorRoster* Default();

    // Loads the add-ons of a folder (or one add-on file); Y_OK when at
    // least one translator came of it.
    status_t AddTranslators(const char* path);
    status_t AddDefaultTranslators();

    // Describes the data at the source's position. With a hint (a MIME type
    // or a type code) the translators that read it are asked first.
    status_t Identify(YPositionIO* source, YMessage* ioExtension, translator_info* info, uint32 hintType = 0,
        const char* hintMIME = nullptr, uint32 wantType = 0);
    // Converts the source into `wantType`. Without `info` the source is
    // identified first.
    status_t Translate(YPositionIO* source, const translator_info* info, YMessage* ioExtension,
        YPositionIO* destination, uint32 wantType, uint32 hintType = 0, const char* hintMIME = nullptr);

    status_t GetAllTranslators(translator_id** ids, int32* count) const;   // delete[] the list
    status_t GetTranslatorInfo(translator_id id, const char** name, const char** info, int32* version) const;
    status_t GetInputFormats(translator_id id, const translation_format** formats, int32* count) const;
    status_t GetOutputFormats(translator_id id, const translation_format** formats, int32* count) const;
    status_t MakeConfigurationView(translator_id id, YMessage* ioExtension, YView** view, YRect* extent);
    status_t GetConfigurationMessage(translator_id id, YMessage* ioExtension);

private:
    struct Translator;
    const Translator* Find(translator_id id) const;
    status_t LoadAddOn(const std::string& path);

    std::vector<std::unique_ptr<Translator>> fTranslators;
    translator_id fNextId = 1;
};
