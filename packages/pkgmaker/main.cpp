// pkgmaker: packs a folder tree into a package file.
//
//   pkgmaker [--name N] [--version V] [--developer D] [--replace OPTION] FOLDER OUT
//   pkgmaker --manifest FILE OUT
//
// The tree goes in as one group into the install folder: its files take the
// replacement option (default 0, ask), its folders option 6 (merge).
//
// A manifest holds "key: value" lines ('#' starts a comment line):
//   folder          the tree to pack (relative to the manifest's folder)
//   name, version, developer, description, message (shown above the choices)
//   licence, help, icon   files whose bytes become the licence text, help
//                   text and icon
//   replace, folder-replace   options of files and folders
//   release-date    seconds since 1970
//   top-folder, choose-folder   0 or 1 (default 1)
//   flags           catalog flag word (4 update service, 8 script failures fail)
//   softtype, pid, vid   identification fields
//   group           NAME|DESCRIPTION|HELP, once per group (default: one group)
//   trailer         "key: value", a line of the download-information trailer
//   patch           NAME|OLD|NEW: a patch item in the top folder that turns
//                   the installed file NAME (a copy of OLD) into NEW
//   script          NAME|FILE: a shell script run in the top folder
//   folder-dest     PATH|CODE: an entry of the first destination list (a
//                   folder code of 0 or more, or -1000 to use the path)
//   dest            PATH: a folder entry of the second destination list
//   find            NAME|SIZE|SIGNATURE: an entry of the second list found
//                   by the size (and application signature) of a file
//   item            PATH key=value...: fields of one item (PATH below the
//                   tree, "." the top folder, or a patch's or script's name):
//                   groups (mask), dest (index; -1 install folder, -2 the
//                   parent), second (1: dest counts in the second list),
//                   platform (mask), replace (option)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PackageWriter.h"
#include "ground/SystemRoot.h"

static // The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int Usage(FILE* out = stderr)
{
    fprintf(out,
        "usage: pkgmaker [--name N] [--version V] [--developer D] [--replace OPTION] FOLDER OUT\n"
        "       pkgmaker --manifest FILE OUT\n");
    return out == stdout ? 0 : 2;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    pkgmaker::PackageSpec packageSpec;
    std::string manifest;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; i++) {
        std::string option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (option == "--name") {
            packageSpec.name = value;
        } else if (option == "--version") {
            packageSpec.version = value;
        } else if (option == "--developer") {
            packageSpec.developer = value;
        } else if (option == "--replace") {
            char* end;
            long n = strtol(value, &end, 10);
            if (*end != '\0' || n < 0 || n > 7) {
                fprintf(stderr, "pkgmaker: --replace takes 0 to 7\n");
                return 2;
            }
            packageSpec.replace = (int32)n;
        } else if (option == "--manifest") {
            manifest = value;
        } else {
            return Usage();
        }
    }
    std::string folder, out;
    if (!manifest.empty()) {
        if (argc - i != 1)
            return Usage();
        // Paths may be the system's own ("/boot/home/...") or the host's.
        out = map_system_path(std::string(argv[i]));
        std::string error = pkgmaker::ReadManifest(map_system_path(manifest), &packageSpec, &folder);
        if (!error.empty()) {
            fprintf(stderr, "pkgmaker: %s\n", error.c_str());
            return 1;
        }
    } else {
        if (argc - i != 2)
            return Usage();
        folder = map_system_path(std::string(argv[i]));
        out = map_system_path(std::string(argv[i + 1]));
        if (packageSpec.name.empty()) {
            std::string top = folder;
            while (top.size() > 1 && top.back() == '/')
                top.pop_back();
            packageSpec.name = top.substr(top.rfind('/') + 1);
        }
    }
    std::string error = pkgmaker::WritePackage(packageSpec, folder, out);
    if (!error.empty()) {
        fprintf(stderr, "pkgmaker: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
