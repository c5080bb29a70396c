#pragma once
// YAppFileInfo: the application data of an executable, kept in its
// attributes (and read from its resources by UpdateFromRsrc): signature,
// launch flags, supported types and version information.

#include "NodeInfo.h"

class YFile;
class YMessage;

// Launch flags of an application.
enum : uint32 {
    Y_SINGLE_LAUNCH = 0x0,
    Y_MULTIPLE_LAUNCH = 0x1,
    Y_EXCLUSIVE_LAUNCH = 0x2,
    Y_LAUNCH_MASK = 0x3,
    Y_BACKGROUND_APP = 0x4,
    Y_ARGV_ONLY = 0x8,
};

enum version_kind { Y_APP_VERSION_KIND = 0, Y_SYSTEM_VERSION_KIND = 1 };

struct version_info {
    uint32 major;
    uint32 middle;
    uint32 minor;
    uint32 variety;
    uint32 internal;
    char short_info[64];
    char long_info[256];
};

// Resources and attributes of the application data.
enum : type_code {
    Y_APP_FLAGS_TYPE = 'APPF',
    Y_VERSION_INFO_TYPE = 'APPV',
};
#define Y_APP_SIGNATURE_RSRC_ID 1
#define Y_APP_FLAGS_RSRC_ID 1
#define Y_APP_VERSION_RSRC_ID 1
#define Y_SUPPORTED_TYPES_RSRC_ID 1

class YAppFileInfo : public YNodeInfo {
public:
    YAppFileInfo();
    explicit YAppFileInfo(YFile* file);
    ~YAppFileInfo() override;

    status_t SetTo(YFile* file);

    status_t GetSignature(char* signature) const;   // Y_MIME_TYPE_LENGTH bytes
    status_t SetSignature(const char* signature);
    status_t GetAppFlags(uint32* flags) const;
    status_t SetAppFlags(uint32 flags);
    status_t GetSupportedTypes(YMessage* types) const;
    status_t SetSupportedTypes(const YMessage* types);
    bool IsSupportedType(const char* type) const;
    // The icon the application shows for a document type, kept in the
    // attribute "VERDAN:L:" or "VERDAN:M:" followed by the type's name.
    // Any name that fits an attribute name is taken (an icon editor writes
    // "Untitled-1"); "STD_ICON", the application's own icon, is refused.
    status_t GetIconForType(const char* type, uint8* bits, icon_size which = Y_LARGE_ICON) const;
    status_t SetIconForType(const char* type, const uint8* bits, icon_size which = Y_LARGE_ICON);
    // From the attribute; a file without it (a program never installed)
    // tells the version its resources carry.
    status_t GetVersionInfo(version_info* info, version_kind kind) const;
    status_t SetVersionInfo(const version_info* info, version_kind kind);

    // Copies the application data found in the file's resources into its
    // attributes.
    status_t UpdateFromRsrc();
    // Writes the application's entry in the MIME database (its signature):
    // the application hint (path), supported types, icons, description.
    // Without force an existing entry keeps its data.
    status_t UpdateMetaMime(const char* path, bool force) const;

private:
    YFile* fFile;   // not owned
};
