#pragma once
// Writes a package file: signature, header, catalog, the archive of a folder
// tree and the file data records, every block coded with the installer's
// zlib codec.

#include <string>
#include <vector>

#include "ground/Types.h"

namespace pkgmaker {

struct GroupSpec {
    std::string name;
    std::string description;
    std::string help;
};

// A patch item in the top folder: rebuilds the file called name from oldFile
// (the file already installed) into the contents of newFile.
struct PatchSpec {
    std::string name;
    std::string oldFile;
    std::string newFile;
};

// A script item in the top folder, run there during the install.
struct ScriptSpec {
    std::string name;
    std::string file;
};

// An entry of a destination list: a folder path (with a folder code for the
// first list), or, in the second list, an existing file to find by size and
// application signature.
struct DestSpec {
    bool find = false;
    std::string path;   // a find entry's display name
    int32 code = -1000;
    int64 size = 0;
    std::string signature;
};

// Fields of one item that differ from the defaults; the item is named by its
// path below the tree ("." for the top folder, a patch's or script's name).
struct ItemSpec {
    std::string path;
    int32 groups = 1;
    int32 destination = -3;   // -3: the default (-1 top folder, -2 others)
    int32 secondList = 0;
    int32 platform = -1;
    int32 replace = -1;       // -1: the package's option
};

struct PackageSpec {
    std::string name;
    std::string version;
    std::string developer;
    std::string description;
    std::string installMessage;
    std::string licence;          // text; empty: none
    std::string help;             // text; empty: none
    std::string iconFile;         // bytes of the icon's bitmap stream
    int32 releaseDate = 0;
    int32 replace = 0;            // option of every file
    int32 folderReplace = 6;      // option of every folder (merge)
    bool createTopFolder = true;
    bool chooseFolder = true;
    int32 flags = 0;              // catalog flag word
    bool hasSoftType = false;
    int32 softType = 0;
    std::string pid;
    std::string vid;
    std::vector<PatchSpec> patches;
    std::vector<ScriptSpec> scripts;
    std::vector<GroupSpec> groups;   // empty: one group named after the package
    std::vector<DestSpec> folderDestinations;   // catalog tag 3
    std::vector<DestSpec> destinations;         // catalog tag 4
    std::vector<ItemSpec> items;
    // Download-information trailer lines ("key: value"); empty: none.
    std::vector<std::string> trailer;
};

// Packs the tree at folder into out. Answers an error text or "".
std::string WritePackage(const PackageSpec& packageSpec, const std::string& folder,
    const std::string& out);

// Reads a manifest (see main.cpp's usage); answers an error text or "".
std::string ReadManifest(const std::string& path, PackageSpec* packageSpec, std::string* folder);

}   // namespace pkgmaker
