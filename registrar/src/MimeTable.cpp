/*
 * Keeps two string tables, one from MIME types to the signatures of supporting applications, one
 * from file extensions to types, each in a YMessage whose field names are the keys. Lookups ignore
 * case through fNames, which maps a lower-case key to the spelling stored in the message, so index
 * and message must change together. AddValue and RemoveValue see to that and set fDirty, which
 * makes Save write the file that the constructor reads. Methods call each other with the table's
 * lock held, so it has to nest.
 */
#include "MimeTable.h"

#include "File.h"
#include "MimeType.h"
#include "YAutolock.h"
#include "YMallocIO.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/SaveFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cctype>
#include <strings.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace registrar {

namespace {

MimeTable* sTable = nullptr;

std::string lower(const char* text)
{
    std::string result(text);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF, which bytes above 127 would be where char is signed.
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

}   // namespace

MimeTable* mime_table()
{
    return sTable;
}

void set_mime_table(MimeTable* table)
{
    // Only the pointer is stored: a table set before is not deleted, and mime_table() gives null
    // until the first call.
    sTable = table;
}

std::string MimeTable::StandardPath(bool create)
{
    std::string settings;
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &settings, create) != Y_OK)
        return std::string();
    std::string folder = settings + META_MIME_ROOT;
    if (create)
        mkdir(folder.c_str(), 0700);
    // No slash is inserted here, so META_MIME_ROOT has to end in one for the file to land inside
    // the folder.
    return folder + "__mime_table";
}

MimeTable::MimeTable(const std::string& path)
    : YLocker("mime_table_lock"), fPath(path.empty() ? StandardPath(false) : path)
{
    fMessages[0].what = 'HUNT';
    fMessages[1].what = 'FISH';
    YFile file(fPath.c_str(), Y_READ_ONLY);
    if (file.InitCheck() == Y_OK) {
        // The second message follows the first in the file with nothing between them, in the order
        // Save writes them. It can be read only from where the first one ended, so a bad first
        // message leaves both tables empty.
        YMessage first, second;
        if (first.Unflatten(&file) == Y_OK) {
            fMessages[0] = first;
            if (second.Unflatten(&file) == Y_OK)
                fMessages[1] = second;
        }
    }
    // Set again because a loaded message replaces the whole object, its what included.
    fMessages[0].what = 'HUNT';
    fMessages[1].what = 'FISH';
    Reindex(0);
    Reindex(1);
    fDirty = false;
}

MimeTable::~MimeTable()
{
    Save();
}

void MimeTable::Reindex(int32 which)
{
    fNames[which].clear();
    const char* name;
    type_code type;
    // emplace keeps an existing key, so of two fields that differ only in case the first one is
    // indexed.
    int32 count;
    for (int32 i = 0; fMessages[which].GetInfo(Y_ANY_TYPE, i, &name, &type, &count) == Y_OK; i++)
        fNames[which].emplace(lower(name), name);
}

YMessage* MimeTable::Message(int32 which)
{
    // The caller gets the live message and must hold the lock for as long as it uses the pointer.
    // A change made through it does not by itself reach fNames or fDirty.
    if (!IsLocked())
        debugger("must lock mime_table first\n");
    if (which < 0 || which > 1)
        return nullptr;
    return &fMessages[which];
}

const char* MimeTable::FieldName(int32 which, const char* field) const
{
    // The result points into the index entry and dies with it.
    auto found = fNames[which].find(lower(field));
    return found == fNames[which].end() ? nullptr : found->second.c_str();
}

bool MimeTable::AddValue(int32 which, const char* field, const char* value)
{
    YAutolock lock(this);
    if (field == nullptr || value == nullptr || field[0] == '\0')
        return false;
    YMessage& message = fMessages[which];
    const char* name = FieldName(which, field);
    // A known key keeps its first spelling: after "HTM", adding to "htm" extends the field "HTM".
    // A value already there in any case returns false and leaves the table unmarked.
    if (name != nullptr) {
        const char* existing;
        for (int32 i = 0; message.FindString(name, i, &existing) == Y_OK; i++)
            if (strcasecmp(existing, value) == 0)
                return false;
    } else {
        fNames[which].emplace(lower(field), field);
        name = FieldName(which, field);
    }
    if (message.AddString(name, value) != Y_OK)
        return false;
    fDirty = true;
    return true;
}

bool MimeTable::RemoveValue(int32 which, const char* field, const char* value)
{
    YAutolock lock(this);
    if (field == nullptr || value == nullptr)
        return false;
    YMessage& message = fMessages[which];
    const char* name = FieldName(which, field);
    if (name == nullptr)
        return false;
    const char* existing;
    for (int32 i = 0; message.FindString(name, i, &existing) == Y_OK; i++) {
        if (strcasecmp(existing, value) != 0)
            continue;
        // A copy, because name points into the index entry that may be erased below. The entry
        // goes once the field has no values left, so the index never names a field that this
        // removal emptied.
        std::string kept = name;
        message.RemoveData(kept.c_str(), i);
        type_code type;
        int32 count = 0;
        if (message.GetInfo(kept.c_str(), &type, &count) != Y_OK || count == 0)
            fNames[which].erase(lower(kept.c_str()));
        fDirty = true;
        return true;
    }
    return false;
}

void MimeTable::RemoveValueEverywhere(int32 which, const char* value)
{
    YAutolock lock(this);
    // The names are gathered first because RemoveValue can drop a whole field, which would shift
    // the positions GetInfo counts by.
    std::vector<std::string> names;
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; fMessages[which].GetInfo(Y_STRING_TYPE, i, &name, &type, &count) == Y_OK; i++)
        names.push_back(name);
    for (const std::string& field : names)
        RemoveValue(which, field.c_str(), value);
}

status_t MimeTable::SetSupportedTypes(const char* signature, const YMessage* types, bool replace)
{
    if (signature == nullptr || !YMimeType::IsValid(signature))
        return Y_BAD_VALUE;
    YAutolock lock(this);
    if (replace)
        RemoveValueEverywhere(kSupportingApps, signature);
    // With replace and no types, the call has just removed the application from every type.
    if (types == nullptr)
        return Y_OK;
    const char* type;
    for (int32 i = 0; types->FindString(Y_SUPPORTED_MIME_ENTRY, i, &type) == Y_OK; i++)
        if (YMimeType::IsValid(type))
            AddValue(kSupportingApps, type, signature);
    // A second pass, so that the counts below already include this application for all its types.
    // A type that has a preferred application keeps it.
    for (int32 i = 0; types->FindString(Y_SUPPORTED_MIME_ENTRY, i, &type) == Y_OK; i++) {
        YMimeType mime(type);
        char preferred[Y_MIME_TYPE_LENGTH];
        if (mime.InitCheck() != Y_OK || mime.GetPreferredApp(preferred) == Y_OK)
            continue;
        YMessage answer;
        if (SupportingApps(type, &answer) != Y_OK)
            continue;
        int32 sub = answer.GetInt32("yeb:sub", 0);
        int32 super = answer.GetInt32("yeb:super", 0);
        // The application becomes preferred only where it stands alone. For "image/png" with one
        // supporter sub is 1; with two it is 2 and nothing is set. For the bare supertype "image"
        // the answer has no "yeb:sub", so sub falls back to 0 and super holds the count.
        if (sub == 1 || (sub == 0 && super == 1))
            mime.SetPreferredApp(signature);
    }
    return Y_OK;
}

status_t MimeTable::SetExtensions(const char* type, const YMessage* newExtensions, const YMessage* oldExtensions)
{
    if (type == nullptr || !YMimeType::IsValid(type))
        return Y_BAD_VALUE;
    YAutolock lock(this);
    const char* extension;
    // Old extensions go before new ones come, so one in both lists survives: from htm, html to
    // html, xhtml, the first loop removes htm and html and the second adds html and xhtml.
    // Reversed, html would be lost. Either list may be null.
    for (int32 i = 0; oldExtensions != nullptr
         && oldExtensions->FindString(Y_FILE_EXTENSIONS_ENTRY, i, &extension) == Y_OK; i++)
        RemoveValue(kExtensions, extension, type);
    for (int32 i = 0; newExtensions != nullptr
         && newExtensions->FindString(Y_FILE_EXTENSIONS_ENTRY, i, &extension) == Y_OK; i++)
        AddValue(kExtensions, extension, type);
    return Y_OK;
}

status_t MimeTable::SupportingApps(const char* type, YMessage* answer)
{
    if (type == nullptr || !YMimeType::IsValid(type))
        return Y_BAD_VALUE;
    YAutolock lock(this);
    auto add_all = [&](const char* field) {
        const char* name = FieldName(kSupportingApps, field);
        if (name == nullptr)
            return;
        const char* signature;
        for (int32 i = 0; fMessages[kSupportingApps].FindString(name, i, &signature) == Y_OK; i++) {
            if (!YMimeType::IsValid(signature))
                continue;
            bool present = false;
            const char* have;
            for (int32 k = 0; answer->FindString("applications", k, &have) == Y_OK; k++)
                if (strcasecmp(have, signature) == 0)
                    present = true;
            if (!present)
                answer->AddString("applications", signature);
        }
    };
    auto count = [&]() {
        type_code code;
        int32 n = 0;
        if (answer->GetInfo("applications", &code, &n) != Y_OK)
            n = 0;
        return n;
    };
    add_all(type);
    // Counts everything under "applications", so the answer should arrive without that field.
    int32 exact = count();
    YMimeType mime(type);
    if (!mime.IsSupertypeOnly()) {
        answer->AddInt32("yeb:sub", exact);
        YMimeType super;
        if (mime.GetSupertype(&super) == Y_OK)
            add_all(super.Type());
        // Only applications that the exact type did not bring are counted. With two for
        // "text/html" and two for "text", one of them shared, "yeb:sub" is 2, "yeb:super" is 1 and
        // the list holds three.
        answer->AddInt32("yeb:super", count() - exact);
    } else {
        answer->AddInt32("yeb:super", exact);
    }
    return Y_OK;
}

status_t MimeTable::TypesOfExtension(const char* extension, YMessage* answer)
{
    if (extension == nullptr)
        return -1;
    YAutolock lock(this);
    const char* name = FieldName(kExtensions, extension);
    if (name == nullptr)
        return -1;
    bool added = false;
    const char* type;
    for (int32 i = 0; fMessages[kExtensions].FindString(name, i, &type) == Y_OK; i++) {
        if (YMimeType::IsValid(type)) {
            answer->AddString("types", type);
            added = true;
        }
    }
    // An extension whose stored types are all invalid is reported like an unknown one.
    return added ? Y_OK : -1;
}

status_t MimeTable::Save()
{
    if (!fDirty)
        return Y_OK;
    // The standard folder is created only now, when there is something to write; loading asks for
    // the path without creating it. An empty path, left when the settings folder was not found,
    // gets a second try here too.
    if (fPath == StandardPath(false))
        fPath = StandardPath(true);
    // Both messages go whole into a new file that then takes the table's
    // name: a save cut short (a full disk, the registrar ended part-way)
    // leaves the old table, never a short file that loads as an empty one.
    if (fPath.empty())
        return Y_BAD_VALUE;
    YAutolock lock(this);
    YMallocIO flat;
    status_t status = fMessages[0].Flatten(&flat);
    if (status == Y_OK)
        status = fMessages[1].Flatten(&flat);
    if (status == Y_OK) {
        status = save_file_whole(fPath,
            std::string_view(static_cast<const char*>(flat.Buffer()), flat.BufferLength()));
    }
    if (status != Y_OK)
        return status;
    // Cleared only after the file is written, so a failed save is tried again by the next call or
    // the destructor.
    fDirty = false;
    return Y_OK;
}

void MimeTable::MakeEmpty()
{
    YAutolock lock(this);
    fMessages[0].MakeEmpty();
    fMessages[1].MakeEmpty();
    fMessages[0].what = 'HUNT';
    fMessages[1].what = 'FISH';
    fNames[0].clear();
    fNames[1].clear();
    // Emptying is a change as well: the next Save replaces the stored table with two empty
    // messages.
    fDirty = true;
}

}   // namespace registrar
