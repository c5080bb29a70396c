#pragma once
// YMimeType: a MIME type string ("text/plain", or a supertype alone such as
// "text") and its entry in the MIME database: one file per type below the
// META_MIME_ROOT folder of the common settings folder (a folder per
// supertype, a file per full type, names in lower case), its data kept in
// the attributes named META:... below. The registrar's work (supporting
// applications, sniffing) goes through the registrar, not this class.

#include "StorageDefs.h"

#include <string>

class YMessage;
struct entry_ref;

// Appended to the common settings folder (find_directory 2010).
#define META_MIME_ROOT "/verdan_mime/"

#define META_TYPE_ATTR "META:TYPE"
#define META_SHORT_DESC_ATTR "META:S:DESC"
#define META_LONG_DESC_ATTR "META:L:DESC"
#define META_PREF_APP_ATTR "META:PREF_APP"
#define META_EXTENSIONS_ATTR "META:EXTENS"
#define META_ATTR_INFO_ATTR "META:ATTR_INFO"
#define META_SNIFFER_RULE_ATTR "META:SNIFF_RULE"
#define META_APP_HINT_ATTR "META:PPATH"
#define META_SUPPORTED_TYPES_ATTR "META:FILE_TYPES"
#define META_LARGE_ICON_ATTR "META:L:STD_ICON"
#define META_MINI_ICON_ATTR "META:M:STD_ICON"

#define Y_FILE_EXTENSIONS_ENTRY "extensions"
#define Y_SUPPORTED_MIME_ENTRY "types"

#define Y_APP_MIME_TYPE "application/x-vnd.Yeb-application"
#define Y_PE_APP_MIME_TYPE "application/x-vnd.Yeb-pe-executable"
#define Y_PEF_APP_MIME_TYPE "application/x-vnd.Yeb-pef-executable"
#define Y_ELF_APP_MIME_TYPE "application/x-vnd.Yeb-elf-executable"
#define Y_RESOURCE_MIME_TYPE "application/x-vnd.Yeb-resource"
#define Y_DIRECTORY_MIME_TYPE "application/x-vnd.Yeb-directory"
#define Y_SYMLINK_MIME_TYPE "application/x-vnd.Yeb-symlink"
#define Y_FILE_MIME_TYPE "application/octet-stream"

enum app_verb { Y_OPEN = 0 };

// Icons are raw 8-bit bitmaps in the system palette: 32x32 and 16x16.
enum icon_size { Y_LARGE_ICON = 32, Y_MINI_ICON = 16 };
#define Y_LARGE_ICON_BYTES (32 * 32)
#define Y_MINI_ICON_BYTES (16 * 16)

#define Y_MIME_DESCRIPTION_LENGTH 256

class YMimeType {
public:
    YMimeType();
    explicit YMimeType(const char* type);
    ~YMimeType();

    status_t SetTo(const char* type);
    status_t SetType(const char* type) { return SetTo(type); }
    void Unset();
    status_t InitCheck() const { return fStatus; }

    const char* Type() const;
    bool IsValid() const;
    bool IsSupertypeOnly() const;
    status_t GetSupertype(YMimeType* super) const;
    bool Contains(const YMimeType* type) const;
    bool operator==(const YMimeType& other) const;
    bool operator==(const char* type) const;

    static bool IsValid(const char* type);

    // The database entry.
    status_t Install();
    status_t Delete();
    bool IsInstalled() const;

    status_t GetShortDescription(char* description) const;   // Y_MIME_DESCRIPTION_LENGTH
    status_t SetShortDescription(const char* description);
    status_t GetLongDescription(char* description) const;
    status_t SetLongDescription(const char* description);
    status_t GetPreferredApp(char* signature, app_verb verb = Y_OPEN) const;   // Y_MIME_TYPE_LENGTH
    status_t SetPreferredApp(const char* signature, app_verb verb = Y_OPEN);
    // "extensions" strings, without dots.
    status_t GetFileExtensions(YMessage* extensions) const;
    status_t SetFileExtensions(const YMessage* extensions);
    // The file manager's attribute descriptions ("attr:name", ...).
    status_t GetAttrInfo(YMessage* info) const;
    status_t SetAttrInfo(const YMessage* info);
    // For an application signature: the types it handles ("types").
    status_t GetSupportedTypes(YMessage* types) const;
    status_t SetSupportedTypes(const YMessage* types);
    status_t GetSnifferRule(std::string* rule) const;
    status_t SetSnifferRule(const char* rule);
    status_t GetAppHint(entry_ref* ref) const;
    status_t SetAppHint(const entry_ref* ref);
    // Raw icon bits (Y_LARGE_ICON_BYTES or Y_MINI_ICON_BYTES); nullptr removes.
    status_t GetIcon(uint8* bits, icon_size which) const;
    status_t SetIcon(const uint8* bits, icon_size which);

    // "super_types" strings, and "types" strings of all or of one supertype.
    static status_t GetInstalledSupertypes(YMessage* supertypes);
    static status_t GetInstalledTypes(YMessage* types);
    static status_t GetInstalledTypes(const char* supertype, YMessage* types);

    // Asked of the registrar: the type of a file from its first bytes and
    // its name, and the applications that support this type
    // ("applications" strings, "yeb:sub" and "yeb:super" counts).
    static status_t GuessMimeType(const char* path, YMimeType* type);
    static status_t GuessMimeType(const entry_ref* ref, YMimeType* type);
    status_t GetSupportingApps(YMessage* signatures) const;

    // Host path of the database folder, and of this type's entry.
    static std::string DatabasePath();
    std::string EntryPath() const;

private:
    status_t read_string(const char* attr, char* buffer, size_t size) const;
    status_t write_string(const char* attr, const char* value, size_t limit);
    status_t read_message(const char* attr, YMessage* message) const;
    status_t write_message(const char* attr, const YMessage* message);
    status_t write_attr(const char* attr, type_code type, const void* data, size_t size);
    // Removes an attribute of the installed type.
    status_t remove_attr(const char* attr);

    status_t fStatus;
    std::string fType;
};
