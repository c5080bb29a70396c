#pragma once
// Installing the build's programs into the system root.
//
// CMake writes the build's install manifest (build/install-manifest.txt, see
// verdan_install in cmake/Verdan.cmake): one line per program or add-on with
// its kind, folder in the root, file name, built file, signature, app
// flags and, for a program listed in the menu in an application's place,
// that entry's name. At boot the launcher links each built file into its folder (a
// symbolic link, so a rebuild is seen at once), removes the links an older
// build left that the manifest no longer names, and fills the task bar's
// menu folder (/boot/home/config/menu, find_directory code 3007) with links
// to the applications ("Applications") and preference programs
// ("Preferences"). Once the registrar runs, it types what was installed, so
// each signature is in the MIME database with its app hint, supported types
// and preferred-app entries.
//
// A library that exports a program's classes (an add-on with the program's
// signature, such as a replicant's) is copied instead of linked: the loader
// of such classes follows no link out of its folders. The copy carries the
// program's signature as an attribute and the type kLibraryMimeType, not an
// application's, and is not executable, so the signature still launches
// the program.

#include "ground/Types.h"

#include <string>
#include <vector>

inline constexpr const char* kLibraryMimeType = "application/x-vnd.Yeb-library";

struct InstallEntry {
    std::string kind;        // app, preference, server, program, add-on or file
    std::string folder;      // system path of the folder ("/boot/apps/Quenwick")
    std::string name;        // file name in that folder
    std::string source;      // the built file
    std::string signature;   // empty when none
    uint32 flags = 0;        // app flags (launch kind, background, argv only)
    // The task bar's menu entry a program is listed as, in place of the
    // application of that name (one that must be started with its peers,
    // such as calah's engine); empty for the usual entries.
    std::string menuName;

    // The system path of the installed link and its host path in the root.
    std::string SystemPath() const { return folder + "/" + name; }
    std::string HostPath() const;
    bool IsProgram() const { return kind != "add-on" && kind != "file"; }
    // An add-on that exports the classes of the program of its signature.
    bool IsSignedLibrary() const { return kind == "add-on" && !signature.empty(); }
    // Whether a user runs it by name: an application or preference program
    // that is not a background one, or a tool outside the system's folder
    // (whose programs the machine starts).
    bool IsUserProgram() const;
    // Whether the task bar's menu lists it, and under which name.
    bool InMenu() const;
    std::string MenuName() const { return menuName.empty() ? name : menuName; }
};

// The entries of a manifest file; an empty list when the file is missing.
// Lines that are not well formed are left out with a message on stderr.
std::vector<InstallEntry> read_install_manifest(const std::string& path);

// Links the entries into the root, removes stale links of earlier builds
// and makes the task bar's menu links; and, with `libraries`, places the
// signed libraries. A file of the root's own at an entry's place is left
// alone (one identical to the built file is replaced by the link).
void install_entries(const std::vector<InstallEntry>& entries, bool libraries = true);

// Copies the signed libraries into place (where the copy there differs)
// with their signature and type.
void place_libraries(const std::vector<InstallEntry>& entries);

// Has the registrar type the installed entries whose file is not typed yet
// (a new or rebuilt file) and enter the signatures whose app hint is not the
// installed link. Needs the registrar.
void type_installed_entries(const std::vector<InstallEntry>& entries);

// The host path of the installed program of that file name; empty when none.
std::string find_installed_program(const std::vector<InstallEntry>& entries, const std::string& name);

// The task bar's menu folder's sub-folder for an entry ("Applications" or
// "Preferences").
const char* menu_folder_of(const InstallEntry& entry);
