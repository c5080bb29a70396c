#pragma once
// The package catalog ('PkgA'): name, version, texts, groups, destinations
// and identifiers; and SPackData, the package's reader with the zlib codec.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "installer/Groups.h"
#include "installer/PackData.h"
#include "installer/PackageFile.h"

namespace installer {

class SPackData : public PackData {
public:
    SPackData(PackageFile* package);
    ~SPackData() override;

    status_t ReportProgress(int64 bytes);
    static status_t ProgressHook(int64 consumed, int64 produced, void* hookData);
    status_t ExtractFile(YPositionIO* input, YFile* target);
    // Contents into data; attributes onto the node that node() answers,
    // asked for only when the record carries attributes.
    status_t ExtractFile(YPositionIO* input, YPositionIO* data,
        const std::function<YNode*()>& node);

private:
    PackageFile* fPackage;
    ZlCodec fZlib;
};

class PackageCatalog {
public:
    PackageCatalog();

    GroupSet groups;
    DestList folderDestinations;   // tag 3
    DestList destinations;         // tag 4
    bool createTopFolder = true;
    bool chooseFolder = true;
    bool hasIcon = false;
    std::string icon;             // decoded bitmap stream bytes
    std::string licence;          // empty: no licence
    bool hasLicenceStyle = false;
    std::string licenceStyle;     // flattened text runs, kept as bytes
    bool hasInstallMessage = false;
    std::string installMessage;
    bool hasHelp = false;
    std::string help;
    bool scriptFailure = false;
    bool updateService = false;
    bool hasName = false;
    std::string name;
    std::string version;
    std::string developer;
    std::string description;
    int32 releaseDate = 0;
    // Identification fields ("softtype" as text, "pid", "vid", trailer keys).
    bool hasSoftType = false;
    int32 softType = 0;
    std::map<std::string, std::string> identification;
};

// Catalog tags.
enum : uint32 {
    kCatGroups = 1, kCatRows = 2, kCatFolderDests = 3, kCatDests = 4,
    kCatInstallMessage = 5, kCatTopFolder = 6, kCatLicence = 7, kCatIcon = 8,
    kCatHelp = 10, kCatChooseFolder = 12, kCatName = 13, kCatVersion = 14,
    kCatDeveloper = 15, kCatReleaseDate = 16, kCatDescription = 17,
    kCatFlags = 19, kCatLicenceStyle = 21, kCatSoftType = 22, kCatPid = 23,
    kCatVid = 24,
};

enum : int32 {
    kUpdateServiceFlag = 4,
    kScriptFailureFlag = 8,
};

}   // namespace installer
