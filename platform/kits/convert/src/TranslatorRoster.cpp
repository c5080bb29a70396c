/*
 * Loads translator add-ons into records and calls them through the function pointers they export.
 * AddDefaultTranslators walks the standard folders through AddTranslators, which hands files to
 * LoadAddOn; that checks the exports, copies the format tables and assigns an id. Identify lets
 * the loaded add-ons inspect the source and reports the winner's id, which Translate and the query
 * methods look up with Find. Records stay until the roster is destroyed, so the ids and format
 * arrays handed out hold until then.
 */
#include "TranslatorRoster.h"

#include "YMessage.h"
#include "YPositionIO.h"

#include <ground/FindDirectory.h>
#include <ground/Image.h>
#include <ground/SystemRoot.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>

namespace {

// Format tables longer than this are taken as malformed.
constexpr int32 kMaxFormats = 256;

const char* const kTranslatorsFolder = "Translators";

}   // namespace

// The name, info and function pointers lead into the loaded image and hold only while it stays
// loaded; the format tables are copies.
struct YTranslatorRoster::Translator {
    translator_id id;
    image_id image;
    std::string path;
    std::string leaf;
    const char* name;
    const char* info;
    int32 version;
    std::vector<translation_format> inputs;
    std::vector<translation_format> outputs;
    translator_identify_func identify;
    translator_translate_func translate;
    translator_make_config_func makeConfig;
    translator_config_message_func configMessage;
};

// The third argument is ignored, so comparing versions is left to the caller. Either pointer may
// be null.
const char* translation_kit_version(int32* current, int32* minimum, int32)
{
    if (current != nullptr)
        *current = Y_TRANSLATION_CURRENT_VERSION;
    if (minimum != nullptr)
        *minimum = Y_TRANSLATION_MIN_VERSION;
    return "Translation Kit v1.70";
}

YTranslatorRoster::YTranslatorRoster() = default;

YTranslatorRoster::~YTranslatorRoster()
{
    // Destroying a record does not unload its image, so it is done here. Strings obtained from
    // GetTranslatorInfo must not be used afterwards.
    for (auto& translator : fTranslators)
        unload_add_on(translator->image);
}

YTranslatorRoster* YTranslatorRoster::Default()
{
    static std::once_flag sOnce;
    static YTranslatorRoster* sDefault = nullptr;
    // Concurrent first callers wait here until loading has finished. The load status is dropped,
    // so the roster may come back empty. Callers must not delete it, as later calls return the
    // same pointer.
    std::call_once(sOnce, [] {
        sDefault = new YTranslatorRoster;
        sDefault->AddDefaultTranslators();
    });
    return sDefault;
}

status_t YTranslatorRoster::AddDefaultTranslators()
{
    // The order decides which add-on wins, since LoadAddOn refuses a file name it already holds.
    const directory_which folders[] = {Y_USER_ADDONS_DIRECTORY, Y_COMMON_ADDONS_DIRECTORY, Y_SYSTEM_ADDONS_DIRECTORY};
    status_t result = Y_NO_TRANSLATOR;
    for (directory_which which : folders) {
        char path[Y_PATH_NAME_LENGTH];
        if (find_directory(which, path, sizeof(path), false) != Y_OK)
            continue;
        std::string folder = std::string(path) + "/" + kTranslatorsFolder;
        if (AddTranslators(folder.c_str()) == Y_OK)
            result = Y_OK;
    }
    return result;
}

status_t YTranslatorRoster::AddTranslators(const char* given)
{
    if (given == nullptr)
        return Y_BAD_VALUE;
    // The folder may be one of the system's own ("/boot/home/config/add-ons/..."),
    // and the links on the way lead where the system means them.
    std::string host;
    if (map_path_in_root(given, LeafLink::Followed, &host) != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    const char* path = host.c_str();
    struct stat st;
    if (stat(path, &st) != 0)
        return Y_ENTRY_NOT_FOUND;
    if (!S_ISDIR(st.st_mode))
        return LoadAddOn(path);
    DIR* dir = opendir(path);
    if (dir == nullptr)
        return Y_ENTRY_NOT_FOUND;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(dir);
    // readdir promises no order; sorting makes the ids, and the winner among equal scores in
    // Identify, repeatable.
    std::sort(names.begin(), names.end());
    // A refused file does not stop the loop. Loading the same folder again gives Y_NO_TRANSLATOR
    // if nothing new is in it, because the names are already taken.
    status_t result = Y_NO_TRANSLATOR;
    for (const std::string& name : names) {
        if (LoadAddOn(std::string(path) + "/" + name) == Y_OK)
            result = Y_OK;
    }
    return result;
}

status_t YTranslatorRoster::LoadAddOn(const std::string& path)
{
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path becomes the
    // leaf.
    std::string leaf = path.substr(path.rfind('/') + 1);
    for (auto& translator : fTranslators) {
        if (translator->leaf == leaf)
            return Y_FILE_EXISTS;   // the first folder's add-on of a name wins
    }
    // An add-on of a folder on a volume never comes from outside the root.
    std::string host;
    if (resolve_in_root(path, LeafLink::Followed, &host) != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Y_BAD_VALUE;
    image_id image = load_add_on(host.c_str());
    // A negative image id is itself the error code and is passed on.
    if (image < 0)
        return image;
    auto translator = std::make_unique<Translator>();
    translator->image = image;
    translator->path = path;
    translator->leaf = leaf;
    void* symbol = nullptr;
    // Clears symbol first, so a failed lookup cannot leave the previous export's address behind.
    auto find = [&](const char* name, int32 type) {
        symbol = nullptr;
        return get_image_symbol(image, name, type, &symbol) == Y_OK && symbol != nullptr;
    };
    // The five required exports form a chain: after one fails, the rest are not looked up and
    // their fields take a null pointer, but the record is dropped below. The version is read
    // through its pointer only while ok holds.
    bool ok = find("translatorName", Y_SYMBOL_TYPE_DATA);
    translator->name = static_cast<const char*>(symbol);
    ok = ok && find("translatorInfo", Y_SYMBOL_TYPE_DATA);
    translator->info = static_cast<const char*>(symbol);
    ok = ok && find("translatorVersion", Y_SYMBOL_TYPE_DATA);
    translator->version = ok ? *static_cast<const int32*>(symbol) : 0;
    ok = ok && find("Identify", Y_SYMBOL_TYPE_TEXT);
    translator->identify = reinterpret_cast<translator_identify_func>(symbol);
    ok = ok && find("Translate", Y_SYMBOL_TYPE_TEXT);
    translator->translate = reinterpret_cast<translator_translate_func>(symbol);
    if (!ok) {
        // The record does not own the image, so a failure after load_add_on has to unload it
        // explicitly.
        unload_add_on(image);
        return Y_BAD_VALUE;
    }
    // These two exports are optional; a null pointer becomes Y_UNSUPPORTED in the configuration
    // methods.
    translator->makeConfig = find("MakeConfig", Y_SYMBOL_TYPE_TEXT)
        ? reinterpret_cast<translator_make_config_func>(symbol) : nullptr;
    translator->configMessage = find("GetConfigMessage", Y_SYMBOL_TYPE_TEXT)
        ? reinterpret_cast<translator_config_message_func>(symbol) : nullptr;
    // The format tables end with an all-zero record; a table with none
    // within the limit is not trusted.
    for (int32 table = 0; table < 2; table++) {
        // A missing table is accepted and leaves the list empty. Without input formats a
        // translator matches no hint, but Identify still asks it in the full pass.
        if (!find(table == 0 ? "inputFormats" : "outputFormats", Y_SYMBOL_TYPE_DATA))
            continue;
        auto* formats = static_cast<const translation_format*>(symbol);
        std::vector<translation_format>& out = table == 0 ? translator->inputs : translator->outputs;
        int32 i = 0;
        // A zero type alone ends the table. A terminator at index 255 gives 255 formats; 256
        // records without one reach the limit and the add-on is refused.
        for (; i < kMaxFormats && formats[i].type != 0; i++) {
            // Works on a copy, because the text fields get a forced terminator and the add-on's
            // own table is const.
            translation_format format = formats[i];
            format.MIME[sizeof(format.MIME) - 1] = '\0';
            format.name[sizeof(format.name) - 1] = '\0';
            out.push_back(format);
        }
        if (i == kMaxFormats) {
            unload_add_on(image);
            return Y_BAD_VALUE;
        }
    }
    // The id is assigned last, so a refused add-on uses none up. Ids are not reused.
    translator->id = fNextId++;
    fTranslators.push_back(std::move(translator));
    return Y_OK;
}

// Records are allocated separately, so the returned pointer survives growth of fTranslators.
const YTranslatorRoster::Translator* YTranslatorRoster::Find(translator_id id) const
{
    for (auto& translator : fTranslators) {
        if (translator->id == id)
            return translator.get();
    }
    return nullptr;
}

status_t YTranslatorRoster::Identify(YPositionIO* source, YMessage* ioExtension, translator_info* info,
    uint32 hintType, const char* hintMIME, uint32 wantType)
{
    if (source == nullptr || info == nullptr)
        return Y_BAD_VALUE;
    off_t start = source->Position();
    // A negative position is the stream's error code and becomes the status.
    if (start < 0)
        return static_cast<status_t>(start);
    // Either hint is enough: an equal type code, or the same MIME type in any letter case.
    auto matchesHint = [&](const Translator& translator) {
        for (const translation_format& format : translator.inputs) {
            if ((hintType != 0 && format.type == hintType)
                || (hintMIME != nullptr && *hintMIME != '\0' && strcasecmp(format.MIME, hintMIME) == 0))
                return true;
        }
        return false;
    };
    // Pass 0 asks the translators that match the hint; pass 1 asks all of them, and is reached
    // only if pass 0 found nothing. A hinted translator therefore wins over a better-scoring one
    // that does not match.
    bool hinted = hintType != 0 || (hintMIME != nullptr && *hintMIME != '\0');
    // With a hint, those that read the hinted format first; the rest after.
    for (int32 pass = hinted ? 0 : 1; pass < 2; pass++) {
        bool found = false;
        float best = -1;
        for (auto& translator : fTranslators) {
            if (pass == 0 && !matchesHint(*translator))
                continue;
            translator_info candidate = {};
            const translation_format* hint = nullptr;
            // The add-on asked before may have left the source anywhere, so each one starts from
            // the same place.
            if (source->Seek(start, Y_SEEK_SET) != start)
                return Y_ERROR;
            status_t status = translator->identify(source, hint, ioExtension, &candidate, wantType);
            if (status != Y_OK)
                continue;
            // The add-on filled these arrays, so a terminator is forced before they are used as
            // strings.
            candidate.name[sizeof(candidate.name) - 1] = '\0';
            candidate.MIME[sizeof(candidate.MIME) - 1] = '\0';
            float score = candidate.quality * candidate.capability;
            // Quality 0.5 with capability 0.8 scores 0.4 and beats 0.6 with 0.6, which scores
            // 0.36. An equal score does not replace the earlier answer, so load order breaks ties.
            if (!found || score > best) {
                found = true;
                best = score;
                *info = candidate;
                // Overrides whatever the add-on wrote, because Translate finds the translator by
                // this id.
                info->translator = translator->id;
            }
        }
        // Puts the source back, so a Translate that follows starts at the data just identified.
        source->Seek(start, Y_SEEK_SET);
        if (found)
            return Y_OK;
    }
    return Y_NO_TRANSLATOR;
}

status_t YTranslatorRoster::Translate(YPositionIO* source, const translator_info* info, YMessage* ioExtension,
    YPositionIO* destination, uint32 wantType, uint32 hintType, const char* hintMIME)
{
    if (source == nullptr || destination == nullptr)
        return Y_BAD_VALUE;
    translator_info identified;
    // When info is given, the hints go unused and the source is not moved, so the caller must have
    // it at the start of the data. The id in info must come from this roster.
    if (info == nullptr) {
        status_t status = Identify(source, ioExtension, &identified, hintType, hintMIME, wantType);
        if (status != Y_OK)
            return status;
        info = &identified;
    }
    const Translator* translator = Find(info->translator);
    if (translator == nullptr)
        return Y_NO_TRANSLATOR;
    return translator->translate(source, info, ioExtension, wantType, destination);
}

status_t YTranslatorRoster::GetAllTranslators(translator_id** ids, int32* count) const
{
    if (ids == nullptr || count == nullptr)
        return Y_BAD_VALUE;
    *count = static_cast<int32>(fTranslators.size());
    *ids = new translator_id[fTranslators.size() + 1];
    // Ids come in load order. The array has one element more than the count, and it is left unset.
    for (size_t i = 0; i < fTranslators.size(); i++)
        (*ids)[i] = fTranslators[i]->id;
    return Y_OK;
}

status_t YTranslatorRoster::GetTranslatorInfo(translator_id id, const char** name, const char** info,
    int32* version) const
{
    const Translator* translator = Find(id);
    if (translator == nullptr)
        return Y_NO_TRANSLATOR;
    // Null outputs are skipped, so a caller can ask for just one of the three.
    if (name != nullptr)
        *name = translator->name;
    if (info != nullptr)
        *info = translator->info;
    if (version != nullptr)
        *version = translator->version;
    return Y_OK;
}

status_t YTranslatorRoster::GetInputFormats(translator_id id, const translation_format** formats,
    int32* count) const
{
    const Translator* translator = Find(id);
    if (translator == nullptr)
        return Y_NO_TRANSLATOR;
    // The caller gets the roster's own array and must not delete it, unlike the list from
    // GetAllTranslators. With a count of 0 the pointer must not be read.
    if (formats == nullptr || count == nullptr)
        return Y_BAD_VALUE;
    *formats = translator->inputs.data();
    *count = static_cast<int32>(translator->inputs.size());
    return Y_OK;
}

// Identify and Translate do not consult this table; they pass wantType on to the add-on, which
// decides what it can write.
status_t YTranslatorRoster::GetOutputFormats(translator_id id, const translation_format** formats,
    int32* count) const
{
    const Translator* translator = Find(id);
    if (translator == nullptr)
        return Y_NO_TRANSLATOR;
    if (formats == nullptr || count == nullptr)
        return Y_BAD_VALUE;
    *formats = translator->outputs.data();
    *count = static_cast<int32>(translator->outputs.size());
    return Y_OK;
}

status_t YTranslatorRoster::MakeConfigurationView(translator_id id, YMessage* ioExtension, YView** view,
    YRect* extent)
{
    const Translator* translator = Find(id);
    if (translator == nullptr)
        return Y_NO_TRANSLATOR;
    // Tells a known translator without a view apart from an unknown id.
    if (translator->makeConfig == nullptr)
        return Y_UNSUPPORTED;
    return translator->makeConfig(ioExtension, view, extent);
}

status_t YTranslatorRoster::GetConfigurationMessage(translator_id id, YMessage* ioExtension)
{
    const Translator* translator = Find(id);
    if (translator == nullptr)
        return Y_NO_TRANSLATOR;
    // Checked separately from makeConfig, since an add-on may export either one without the other.
    if (translator->configMessage == nullptr)
        return Y_UNSUPPORTED;
    return translator->configMessage(ioExtension);
}
