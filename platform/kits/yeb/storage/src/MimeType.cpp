// YMimeType and its database entries.

#include "MimeType.h"

#include "Directory.h"
#include "Entry.h"
#include "Node.h"
#include "MimeRegistrar.h"
#include "StoragePrivate.h"

#include <YMessage.h>
#include <ground/FindDirectory.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage;

namespace {

// Checks MIME type names and keeps each type as an entry in a database folder, with its properties
// stored as attributes of that entry. A supertype is a folder and a full type is a file inside it,
// both named in lower case, while an attribute keeps the spelling used at installation. Getters
// and setters go through a few helpers that read, write or remove one attribute, and writing
// installs a missing type first. Changes of extensions and supported types are passed to the
// registrar once they are stored.
bool valid_part(const std::string& s)
{
    // "." and ".." would name folders outside the type's place in the database.
    if (s.empty() || s == "." || s == "..")
        return false;
    static const char kSpecials[] = "()<>@,;:\\\"/[]?=";
    // Going through unsigned char makes bytes above 0x7f compare as large numbers and not as
    // negative ones.
    for (unsigned char c : s) {
        // This refuses control characters, space, DEL and everything outside ASCII. The range test
        // comes first, so a zero byte never reaches strchr, which would match it with the
        // terminator.
        if (c <= 0x20 || c >= 0x7f || strchr(kSpecials, c) != nullptr)
            return false;
    }
    return true;
}

// Works on its own copy. The cast to unsigned char is needed because tolower is undefined for
// negative values other than EOF.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s;
}

// Anything but the mini size gives the large icon's attribute, so GetIcon and SetIcon check the
// size before they call this.
const char* icon_attr(icon_size which)
{
    return which == Y_MINI_ICON ? META_MINI_ICON_ATTR : META_LARGE_ICON_ATTR;
}

// The names in a folder of the database but "." and ".."; none when it
// cannot be read.
std::vector<std::string> folder_names(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return names;
    while (struct dirent* de = readdir(d)) {
        // The name is copied at once, because the next readdir call may overwrite the entry.
        std::string name = de->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(d);
    return names;
}

// Folder listings come in no fixed order, so names are sorted to give a stable result. They are
// appended to whatever the field already holds, which lets GetInstalledTypes call this once per
// supertype.
void add_sorted(YMessage* message, const char* field, std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        message->AddString(field, n.c_str());
}

} // namespace

YMimeType::YMimeType() : fStatus(Y_NO_INIT) {}

YMimeType::YMimeType(const char* type) : fStatus(Y_NO_INIT)
{
    // A constructor cannot return the outcome; a bad type shows afterwards as an invalid object.
    SetTo(type);
}

YMimeType::~YMimeType() = default;

// Accepts a supertype alone or a supertype and subtype joined by one slash. "text" and
// "text/plain" pass; "text/" fails on its empty second part and "a/b/c" on its second slash.
bool YMimeType::IsValid(const char* type)
{
    if (type == nullptr)
        return false;
    // The scan stops at the limit, so an unterminated string is not read beyond it. Reaching the
    // limit means no room is left for the terminator, so the longest valid type has
    // Y_MIME_TYPE_LENGTH - 1 characters.
    size_t n = strnlen(type, Y_MIME_TYPE_LENGTH);
    if (n == 0 || n >= Y_MIME_TYPE_LENGTH)
        return false;
    std::string s(type, n);
    size_t slash = s.find('/');
    if (slash == std::string::npos)
        return valid_part(s);
    if (s.find('/', slash + 1) != std::string::npos)
        return false;
    return valid_part(s.substr(0, slash)) && valid_part(s.substr(slash + 1));
}

status_t YMimeType::SetTo(const char* type)
{
    // The earlier type is given up before the new one is checked, so a failed SetTo leaves the
    // object empty and not on its old type.
    Unset();
    if (!IsValid(type))
        return fStatus = Y_BAD_VALUE;
    fType = type;
    return fStatus = Y_OK;
}

void YMimeType::Unset()
{
    fStatus = Y_NO_INIT;
    fType.clear();
}

// The pointer goes into the object's own string and does not outlast the next SetTo or Unset.
const char* YMimeType::Type() const
{
    return fStatus == Y_OK ? fType.c_str() : nullptr;
}

bool YMimeType::IsValid() const
{
    return fStatus == Y_OK;
}

bool YMimeType::IsSupertypeOnly() const
{
    return fStatus == Y_OK && fType.find('/') == std::string::npos;
}

status_t YMimeType::GetSupertype(YMimeType* super) const
{
    if (super == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    size_t slash = fType.find('/');
    if (slash == std::string::npos)
        return Y_BAD_VALUE;   // a supertype has none
    // substr makes a separate string before SetTo clears anything, so super may even be this same
    // object.
    return super->SetTo(fType.substr(0, slash).c_str());
}

bool YMimeType::Contains(const YMimeType* type) const
{
    if (type == nullptr || fStatus != Y_OK || type->fStatus != Y_OK)
        return false;
    if (*this == *type)
        return true;
    YMimeType super;
    // Only a supertype can contain another type: "text" contains "text/plain", but not the other
    // way round. The comparison ignores case.
    return IsSupertypeOnly() && type->GetSupertype(&super) == Y_OK && super == *this;
}

bool YMimeType::operator==(const YMimeType& other) const
{
    // An invalid type equals nothing, not even itself.
    if (fStatus != Y_OK || other.fStatus != Y_OK)
        return false;
    return strcasecmp(fType.c_str(), other.fType.c_str()) == 0;
}

bool YMimeType::operator==(const char* type) const
{
    return fStatus == Y_OK && type != nullptr && strcasecmp(fType.c_str(), type) == 0;
}

std::string YMimeType::DatabasePath()
{
    std::string settings;
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &settings, false) != Y_OK)
        return std::string();
    return normalize_path(settings + META_MIME_ROOT);
}

// Lower case makes "Text/Plain" and "text/plain" share one entry. An empty result means the type
// is invalid or the settings folder was not found.
std::string YMimeType::EntryPath() const
{
    if (fStatus != Y_OK)
        return std::string();
    std::string db = DatabasePath();
    return db.empty() ? db : join_path(db, lower(fType));
}

bool YMimeType::IsInstalled() const
{
    struct stat st;
    // lstat does not follow links, so an entry that is a link counts as installed whatever it
    // points to. An empty path simply fails here.
    return fStatus == Y_OK && lstat(EntryPath().c_str(), &st) == 0;
}

status_t YMimeType::Install()
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (IsInstalled())
        return Y_FILE_EXISTS;
    std::string path = EntryPath();
    if (path.empty())
        return Y_ENTRY_NOT_FOUND;
    // A full type's file needs the supertype's folder to exist first, so that folder is made here.
    status_t status = IsSupertypeOnly() ? Y_OK : create_directory(parent_of(path).c_str(), 0755);
    if (status != Y_OK)
        return status;
    // The entry is made under a passing name with its type, then takes its
    // place: no reader ever finds it without the type (a machine stopping in
    // between would leave a type listed in lower case). The passing name is
    // no valid type ('=' is not allowed), so listings pass over one left
    // behind.
    static std::atomic<uint32> sCounter {0};
    // The process id keeps names of different processes apart, and the atomic counter those of
    // threads and calls within one.
    std::string passing = join_path(parent_of(path),
        ".install=" + std::to_string(getpid()) + "-" + std::to_string(sCounter.fetch_add(1)));
    if (IsSupertypeOnly()) {
        status = create_directory(passing.c_str(), 0755);
    } else {
        // O_EXCL makes sure that the file is a new one and that a leftover with the same name is
        // not taken over.
        int fd = open(passing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            status = status_from_errno(errno);
        else
            close(fd);
    }
    if (status != Y_OK)
        return status;
    YEntry entry(passing.c_str());
    status = entry.InitCheck();
    if (status == Y_OK) {
        YNode node(passing.c_str());
        status = node.InitCheck();
        // The type is stored as given, case included, because the entry's name is only lower case.
        // The extra byte is the terminator.
        if (status == Y_OK)
            status = replace_attr(&node, META_TYPE_ATTR, Y_STRING_TYPE, fType.c_str(), fType.size() + 1);
    }
    if (status == Y_OK)
        status = entry.Rename(leaf_of(path).c_str(), false);
    // Whatever failed, the passing entry must not stay behind. If the entry object never became
    // valid, the path is removed directly, with rmdir for a supertype's folder and unlink for a
    // type's file.
    if (status != Y_OK) {
        if (entry.InitCheck() == Y_OK)
            entry.Remove();
        else if (IsSupertypeOnly())
            rmdir(passing.c_str());
        else
            unlink(passing.c_str());
    }
    return status;
}

status_t YMimeType::Delete()
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (!IsInstalled())
        return Y_ENTRY_NOT_FOUND;
    YEntry entry(EntryPath().c_str());
    return entry.Remove();
}

status_t YMimeType::write_attr(const char* attr, type_code type, const void* data, size_t size)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (!IsInstalled()) {
        status_t status = Install();
        // Y_FILE_EXISTS is no failure here: somebody else may have installed the type between the
        // check and Install, and the entry is there to write to.
        if (status != Y_OK && status != Y_FILE_EXISTS)
            return status;
    }
    YNode node(EntryPath().c_str());
    if (node.InitCheck() != Y_OK)
        return node.InitCheck();
    return replace_attr(&node, attr, type, data, size);
}

status_t YMimeType::remove_attr(const char* attr)
{
    // A type that is not installed is not created just to remove something from it. An invalid
    // object ends here too, as IsInstalled is false for it.
    if (!IsInstalled())
        return Y_ENTRY_NOT_FOUND;
    YNode node(EntryPath().c_str());
    return node.RemoveAttr(attr);
}

// The buffer must hold size bytes, and size must be at least 1 because one byte is set aside for
// the terminator.
status_t YMimeType::read_string(const char* attr, char* buffer, size_t size) const
{
    if (buffer == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    YNode node(EntryPath().c_str());
    if (node.InitCheck() != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    ssize_t n = node.ReadAttr(attr, Y_STRING_TYPE, 0, buffer, size - 1);
    if (n < 0)
        return (status_t)n;
    // Strings are stored with their terminator, so "abc" reads as 4 bytes and gets a second zero
    // at index 4. At most size - 1 bytes are read, which keeps this index inside the buffer.
    buffer[n] = '\0';
    return Y_OK;
}

status_t YMimeType::write_string(const char* attr, const char* value, size_t limit)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // A null value means remove. It is handled before the limit is looked at, so such callers may
    // pass any limit.
    if (value == nullptr)
        return remove_attr(attr);
    size_t n = strnlen(value, limit);
    // The limit includes the terminator: with 4096, up to 4095 characters are accepted and longer
    // values are refused, not cut.
    if (n >= limit)
        return Y_BAD_VALUE;
    return write_attr(attr, Y_STRING_TYPE, value, n + 1);
}

status_t YMimeType::read_message(const char* attr, YMessage* message) const
{
    if (message == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    YNode node(EntryPath().c_str());
    if (node.InitCheck() != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    attr_info info;
    status_t status = node.GetAttrInfo(attr, &info);
    if (status != Y_OK)
        return status;
    // The buffer takes its size from the attribute, since a flattened message has no fixed limit.
    // Only the n bytes really read are unflattened.
    std::string data((size_t)info.size, '\0');
    ssize_t n = node.ReadAttr(attr, Y_MESSAGE_TYPE, 0, data.data(), data.size());
    if (n < 0)
        return (status_t)n;
    return message->Unflatten(data.data(), (ssize_t)n);
}

status_t YMimeType::write_message(const char* attr, const YMessage* message)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (message == nullptr)
        return remove_attr(attr);
    // The size may be an error code, so it is tested before it is converted to size_t, where a
    // negative value would become a huge allocation.
    ssize_t size = message->FlattenedSize();
    if (size < 0)
        return (status_t)size;
    std::string data((size_t)size, '\0');
    status_t status = message->Flatten(data.data(), size);
    if (status != Y_OK)
        return status;
    return write_attr(attr, Y_MESSAGE_TYPE, data.data(), data.size());
}

// The caller's buffer must have room for Y_MIME_DESCRIPTION_LENGTH bytes; there is no size
// argument to say otherwise.
status_t YMimeType::GetShortDescription(char* d) const
{
    return read_string(META_SHORT_DESC_ATTR, d, Y_MIME_DESCRIPTION_LENGTH);
}

status_t YMimeType::SetShortDescription(const char* d)
{
    return write_string(META_SHORT_DESC_ATTR, d, Y_MIME_DESCRIPTION_LENGTH);
}

status_t YMimeType::GetLongDescription(char* d) const
{
    return read_string(META_LONG_DESC_ATTR, d, Y_MIME_DESCRIPTION_LENGTH);
}

status_t YMimeType::SetLongDescription(const char* d)
{
    return write_string(META_LONG_DESC_ATTR, d, Y_MIME_DESCRIPTION_LENGTH);
}

status_t YMimeType::GetPreferredApp(char* signature, app_verb verb) const
{
    if (verb != Y_OPEN)
        return Y_BAD_VALUE;
    return read_string(META_PREF_APP_ATTR, signature, Y_MIME_TYPE_LENGTH);
}

status_t YMimeType::SetPreferredApp(const char* signature, app_verb verb)
{
    // An application signature has the form of a MIME type and is checked as one. Null passes,
    // because it removes the preferred application.
    if (verb != Y_OPEN || (signature != nullptr && !IsValid(signature)))
        return Y_BAD_VALUE;
    return write_string(META_PREF_APP_ATTR, signature, Y_MIME_TYPE_LENGTH);
}

status_t YMimeType::GetFileExtensions(YMessage* extensions) const
{
    return read_message(META_EXTENSIONS_ATTR, extensions);
}

status_t YMimeType::SetFileExtensions(const YMessage* extensions)
{
    YMessage old;
    // The old extensions have to be read before the write replaces them, as the registrar is told
    // both. When there were none to read, it gets null.
    bool hadOld = read_message(META_EXTENSIONS_ATTR, &old) == Y_OK;
    status_t status = write_message(META_EXTENSIONS_ATTR, extensions);
    if (status == Y_OK)
        storage::mime_registrar::extensions_changed(Type(), hadOld ? &old : nullptr, extensions);
    return status;
}

status_t YMimeType::GetAttrInfo(YMessage* info) const
{
    return read_message(META_ATTR_INFO_ATTR, info);
}

status_t YMimeType::SetAttrInfo(const YMessage* info)
{
    return write_message(META_ATTR_INFO_ATTR, info);
}

status_t YMimeType::GetSupportedTypes(YMessage* types) const
{
    return read_message(META_SUPPORTED_TYPES_ATTR, types);
}

status_t YMimeType::SetSupportedTypes(const YMessage* types)
{
    status_t status = write_message(META_SUPPORTED_TYPES_ATTR, types);
    // Told only after a successful write, which also guarantees that Type() is not null.
    if (status == Y_OK)
        storage::mime_registrar::supported_types_changed(Type(), types);
    return status;
}

status_t YMimeType::GetSnifferRule(std::string* rule) const
{
    if (rule == nullptr)
        return Y_BAD_VALUE;
    char buf[4096];
    // The buffer matches the limit in SetSnifferRule, so any rule stored through it fits. The
    // caller's string changes only on success.
    status_t status = read_string(META_SNIFFER_RULE_ATTR, buf, sizeof(buf));
    if (status == Y_OK)
        *rule = buf;
    return status;
}

status_t YMimeType::SetSnifferRule(const char* rule)
{
    return write_string(META_SNIFFER_RULE_ATTR, rule, 4096);
}

status_t YMimeType::GetAppHint(entry_ref* ref) const
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    char path[Y_PATH_NAME_LENGTH * 4];
    status_t status = read_string(META_APP_HINT_ATTR, path, sizeof(path));
    if (status != Y_OK)
        return status;
    return get_ref_for_path(path, ref);
}

status_t YMimeType::SetAppHint(const entry_ref* ref)
{
    // Null removes the hint; the limit of 0 is not reached, since write_string deals with null
    // first.
    if (ref == nullptr)
        return write_string(META_APP_HINT_ATTR, nullptr, 0);
    YEntry entry(ref);
    if (entry.InitCheck() != Y_OK)
        return entry.InitCheck();
    std::string path = entry.HostPath();
    return write_string(META_APP_HINT_ATTR, path.c_str(), Y_PATH_NAME_LENGTH * 4);
}

status_t YMimeType::GetIcon(uint8* bits, icon_size which) const
{
    if (bits == nullptr || (which != Y_LARGE_ICON && which != Y_MINI_ICON))
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    YNode node(EntryPath().c_str());
    if (node.InitCheck() != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    // The caller must provide icon_bytes(which) bytes, as no size is passed in to check against.
    return read_exact_attr(&node, icon_attr(which), bits, storage::icon_bytes(which));
}

status_t YMimeType::SetIcon(const uint8* bits, icon_size which)
{
    if (which != Y_LARGE_ICON && which != Y_MINI_ICON)
        return Y_BAD_VALUE;
    if (bits == nullptr)
        return remove_attr(icon_attr(which));
    // The attribute's name and its type code both follow the icon size, so they have to be chosen
    // from the same value.
    return write_attr(icon_attr(which), which == Y_MINI_ICON ? Y_MINI_ICON_TYPE : Y_LARGE_ICON_TYPE,
        bits, storage::icon_bytes(which));
}

status_t YMimeType::GetInstalledSupertypes(YMessage* supertypes)
{
    if (supertypes == nullptr)
        return Y_BAD_VALUE;
    std::string db = DatabasePath();
    // A missing database is an empty one.
    std::vector<std::string> names;
    for (const std::string& name : folder_names(db)) {
        struct stat st;
        // stat follows links, so a link to a folder counts as a supertype; plain files are passed
        // over.
        if (stat(join_path(db, name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // This drops the passing names that Install uses, as "=" is not allowed in a type.
        if (IsValid(name.c_str()))
            names.push_back(name);
    }
    add_sorted(supertypes, "super_types", std::move(names));
    return Y_OK;
}

status_t YMimeType::GetInstalledTypes(const char* supertype, YMessage* types)
{
    if (types == nullptr || (supertype != nullptr && !IsValid(supertype)))
        return Y_BAD_VALUE;
    std::string db = DatabasePath();
    std::vector<std::string> supers;
    if (supertype != nullptr) {
        // The folders have lower-case names, so the caller's spelling must be lowered before it
        // can be used as a path.
        supers.push_back(lower(supertype));
    } else {
        YMessage all;
        GetInstalledSupertypes(&all);
        const char* s;
        for (int32 i = 0; all.FindString("super_types", i, &s) == Y_OK; i++)
            supers.push_back(s);
    }
    for (const std::string& super : supers) {
        std::string folder = join_path(db, super);
        // When everything is listed, each supertype comes in front of its own types, as in
        // "image", "image/png", "text", "text/plain". A caller who names a supertype gets only the
        // types inside it.
        if (supertype == nullptr)
            types->AddString("types", super.c_str());
        std::vector<std::string> names;
        for (const std::string& name : folder_names(folder)) {
            std::string full = super + "/" + name;
            // The type as it was installed, case and all.
            YNode node(join_path(folder, name).c_str());
            std::string stored;
            // The stored spelling is used only if it names this very entry. For "x-foo" in "text",
            // a stored "text/X-Foo" is reported, while "text/other" is ignored. A leftover
            // ".install=" entry also fails this comparison, keeps its file name and is then
            // dropped by IsValid.
            if (node.ReadAttrString(META_TYPE_ATTR, &stored) == Y_OK && strcasecmp(stored.c_str(), full.c_str()) == 0)
                full = stored;
            if (IsValid(full.c_str()))
                names.push_back(full);
        }
        add_sorted(types, "types", std::move(names));
    }
    return Y_OK;
}

status_t YMimeType::GetInstalledTypes(YMessage* types)
{
    return GetInstalledTypes(nullptr, types);
}
