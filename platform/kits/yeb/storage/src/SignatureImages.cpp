// The loader instantiate_object uses for archives of another program's
// classes: the library that carries the program's signature in the
// system's or the user's add-on or application folders (and one level of
// folders below them). Only regular files inside those folders count; a
// link that leads out of them is not followed.

#include "ArchiveLoader.h"
#include "StorageDefs.h"
#include "StoragePrivate.h"
#include "MimeType.h"
#include "Node.h"

#include <ground/FindDirectory.h>
#include <ground/Image.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

bool Inside(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

image_id TryFile(const std::string& path, const std::string& folder, const char* signature)
{
    char real[PATH_MAX];
    struct stat st;
    if (realpath(path.c_str(), real) == nullptr || !Inside(real, folder) || stat(real, &st) != 0
        || !S_ISREG(st.st_mode))
        return -1;
    YNode node(real);
    char found[Y_MIME_TYPE_LENGTH + 1];
    if (node.InitCheck() != Y_OK || storage::read_mime_string_attr(&node, Y_APP_SIGNATURE_ATTR, found) != Y_OK
        || strcasecmp(found, signature) != 0)
        return -1;
    // The program itself carries the signature too, but cannot be loaded:
    // its library can.
    return load_add_on(real);
}

image_id LoadForSignature(const char* signature)
{
    const directory_which folders[] = {Y_USER_ADDONS_DIRECTORY, Y_COMMON_ADDONS_DIRECTORY,
        Y_SYSTEM_ADDONS_DIRECTORY, Y_APPS_DIRECTORY, Y_SYSTEM_APPS_DIRECTORY};
    for (directory_which which : folders) {
        char buffer[Y_PATH_NAME_LENGTH];
        char real[PATH_MAX];
        if (find_directory(which, buffer, sizeof(buffer), false) != Y_OK || realpath(buffer, real) == nullptr)
            continue;
        std::string folder = real;
        std::vector<std::string> pending = {folder};
        for (size_t depth = 0; depth < 2 && !pending.empty(); depth++) {
            std::vector<std::string> next;
            for (const std::string& dir : pending) {
                DIR* handle = opendir(dir.c_str());
                if (handle == nullptr)
                    continue;
                while (dirent* entry = readdir(handle)) {
                    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                        continue;
                    std::string path = dir + "/" + entry->d_name;
                    struct stat st;
                    if (lstat(path.c_str(), &st) != 0)
                        continue;
                    if (S_ISDIR(st.st_mode)) {
                        next.push_back(path);
                        continue;
                    }
                    image_id image = TryFile(path, folder, signature);
                    if (image >= 0) {
                        closedir(handle);
                        return image;
                    }
                }
                closedir(handle);
            }
            pending = std::move(next);
        }
    }
    return Y_NAME_NOT_FOUND;
}

const bool sRegistered = [] {
    yeb::support::set_signature_loader(&LoadForSignature);
    return true;
}();

}   // namespace
