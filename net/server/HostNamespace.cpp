/*
 * Compares the server's network namespace with init's by file identity, and falls back on
 * `entered` and the named namespaces when init's cannot be read.
 */
#include "HostNamespace.h"

#include <dirent.h>
#include <sys/stat.h>

namespace netserver {

namespace {

bool same_node(const struct stat& a, const struct stat& b)
{
    // Inode numbers are unique only within one device, so both must match.
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Whether a namespace file in `folder` is the namespace `mine`.
bool named_in(const std::string& folder, const struct stat& mine)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat named;
        if (stat((folder + "/" + entry->d_name).c_str(), &named) == 0 && same_node(named, mine)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}   // namespace

bool in_host_namespace(bool entered, const NamespacePaths& paths)
{
    struct stat mine, host;
    // If even its own namespace cannot be read, the answer is the host's, which keeps the
    // interfaces down.
    if (stat(paths.mine.c_str(), &mine) != 0)
        return true;
    // Once init's namespace can be read it decides alone, whatever `entered` says.
    if (stat(paths.init.c_str(), &host) == 0)
        return same_node(mine, host);
    if (entered)
        return false;
    for (const std::string& folder : paths.named) {
        if (named_in(folder, mine))
            return false;
    }
    return true;
}

}   // namespace netserver
