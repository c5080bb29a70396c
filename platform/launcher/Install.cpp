// Installing the build's programs into the system root; see Install.h.

#include "Install.h"

#include "AttrGroup.h"
#include "Entry.h"
#include "Mime.h"
#include "MimeType.h"
#include "MimeUpdateList.h"
#include "Node.h"
#include "StorageDefs.h"
#include "ground/FindDirectory.h"
#include "ground/SystemRoot.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32 kBackgroundApp = 4;
// The time and size of an installed file when the registrar typed it.
constexpr const char* kTypedStampAttr = "VERDAN:INSTALL_TYPED";

// The folders whose links the launcher manages: the application and
// preference folders, the system's folder (servers, bin, add-ons) and the
// task bar's menu.
const char* const kManagedFolders[] = {"/boot/apps", "/boot/preferences", "/boot/verdan", "/boot/home/config/menu"};

// The system's development folders, which a new project's access paths
// name: made (empty where the build puts nothing there) so that a first
// project finds each of them. The compiler brings its own C and C++ headers.
const char* const kDevelopFolders[] = {"/boot/develop/headers/cpp", "/boot/develop/headers/posix",
    "/boot/develop/lib", "/boot/verdan/system/lib"};

std::string ParentOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool MakeFolders(const std::string& path)
{
    for (size_t pos = 1; pos != std::string::npos;) {
        pos = path.find('/', pos + 1);
        std::string partial = path.substr(0, pos);
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadLink(const std::string& path)
{
    char buffer[PATH_MAX];
    ssize_t length = readlink(path.c_str(), buffer, sizeof(buffer) - 1);
    return length < 0 ? std::string() : std::string(buffer, (size_t)length);
}

// Where a link points, as an absolute, lexically normal host path.
std::string LinkTarget(const std::string& link)
{
    std::string target = ReadLink(link);
    if (target.empty())
        return target;
    if (target[0] != '/')
        target = ParentOf(link) + "/" + target;
    return normalize_path(target);
}

// Whether the path lies in a build tree (a folder above it holds the
// build's CMakeCache.txt or install manifest). The answers per folder are
// kept for one install.
class BuildTrees {
public:
    bool Contains(const std::string& path)
    {
        for (std::string folder = ParentOf(path);; folder = ParentOf(folder)) {
            auto known = fFolders.find(folder);
            bool isTree;
            if (known != fFolders.end()) {
                isTree = known->second;
            } else {
                isTree = access((folder + "/CMakeCache.txt").c_str(), F_OK) == 0
                    || access((folder + "/install-manifest.txt").c_str(), F_OK) == 0;
                fFolders[folder] = isTree;
            }
            if (isTree)
                return true;
            if (folder == "/")
                return false;
        }
    }

private:
    std::map<std::string, bool> fFolders;
};

bool SameContent(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    char ba[65536], bb[65536];
    while (fa && fb) {
        fa.read(ba, sizeof(ba));
        fb.read(bb, sizeof(bb));
        if (fa.gcount() != fb.gcount() || memcmp(ba, bb, (size_t)fa.gcount()) != 0)
            return false;
    }
    return fa.eof() && fb.eof();
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) == nullptr ? std::string() : std::string(resolved);
}

// The links to keep: host path of the link -> what it points to.
using Wanted = std::map<std::string, std::string>;

// Removes the links of the managed folders that an earlier build made and
// that are not wanted now: links into a build tree, and the menu's links
// whose installed program is gone. Folders reached through links are not
// walked.
void RemoveStaleLinks(const std::string& folder, const Wanted& wanted, BuildTrees& trees, bool menu)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            RemoveStaleLinks(path, wanted, trees, menu);
            continue;
        }
        if (!S_ISLNK(st.st_mode))
            continue;
        std::string target = LinkTarget(path);
        auto kept = wanted.find(path);
        if (kept != wanted.end() && kept->second == target)
            continue;
        bool ours = trees.Contains(target);
        if (!ours && menu) {
            // A menu link to an installed program that is gone.
            struct stat targetStat;
            const std::string& root = system_root();
            ours = stat(path.c_str(), &targetStat) != 0 && target.compare(0, root.size() + 1, root + "/") == 0;
        }
        if (ours)
            unlink(path.c_str());
    }
}

// Puts the link in place unless the root has a file of its own there.
void PlaceLink(const std::string& path, const std::string& target, BuildTrees& trees, bool relative)
{
    std::string text = target;
    if (relative)   // inside the root: relative, so that the root can move
        text = std::filesystem::path(target).lexically_relative(ParentOf(path)).string();
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            if (ReadLink(path) == text)
                return;
            std::string old = LinkTarget(path);
            struct stat oldStat;
            if (!trees.Contains(old) && stat(path.c_str(), &oldStat) == 0 && old != RealPath(target))
                return;   // a link of the root's own to something else
        } else if (!S_ISREG(st.st_mode) || !SameContent(path, target)) {
            return;
        }
        unlink(path.c_str());
    }
    if (!MakeFolders(ParentOf(path)) || symlink(text.c_str(), path.c_str()) != 0)
        fprintf(stderr, "verdan: cannot install %s: %s\n", unmap_system_path(path).c_str(), strerror(errno));
}

// Copies a signed library into place (when the copy there differs) and
// gives it its signature and type.
void PlaceLibrary(const InstallEntry& entry)
{
    std::string source = RealPath(entry.source);
    std::string path = entry.HostPath();
    if (source.empty())
        return;
    struct stat st;
    bool present = lstat(path.c_str(), &st) == 0;
    if (present && S_ISLNK(st.st_mode)) {
        unlink(path.c_str());   // left by an older launcher that linked it
        present = false;
    } else if (present && !S_ISREG(st.st_mode)) {
        return;   // the root's own
    }
    if (!present || !SameContent(path, source)) {
        std::string fresh = path + ".new";
        std::error_code error;
        if (!MakeFolders(ParentOf(path))
            || !std::filesystem::copy_file(source, fresh, std::filesystem::copy_options::overwrite_existing, error)
            || chmod(fresh.c_str(), 0644) != 0 || rename(fresh.c_str(), path.c_str()) != 0) {
            fprintf(stderr, "verdan: cannot install %s: %s\n", unmap_system_path(path).c_str(),
                error ? error.message().c_str() : strerror(errno));
            unlink(fresh.c_str());
            return;
        }
    }
    YNode node(path.c_str());
    if (node.InitCheck() != Y_OK)
        return;
    auto write = [&](const char* attr, const std::string& value) {
        char old[Y_MIME_TYPE_LENGTH] = "";
        ssize_t length = node.ReadAttr(attr, Y_MIME_STRING_TYPE, 0, old, sizeof(old) - 1);
        if (length <= 0 || std::string(old, strnlen(old, size_t(length))) != value)
            node.WriteAttr(attr, Y_MIME_STRING_TYPE, 0, value.c_str(), value.size() + 1);
    };
    write(Y_MIME_TYPE_ATTR, kLibraryMimeType);
    write(Y_APP_SIGNATURE_ATTR, entry.signature);
}

bool SafeName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.size() < 256;
}

}   // namespace

std::string InstallEntry::HostPath() const
{
    return map_system_path(SystemPath());
}

bool InstallEntry::IsUserProgram() const
{
    if (kind == "app" || kind == "preference")
        return (flags & kBackgroundApp) == 0;
    return kind == "program" && folder != "/boot/verdan/system" && folder.compare(0, 20, "/boot/verdan/system/") != 0;
}

bool InstallEntry::InMenu() const
{
    if (!menuName.empty())
        return true;
    return (kind == "app" || kind == "preference") && !signature.empty() && (flags & kBackgroundApp) == 0;
}

const char* menu_folder_of(const InstallEntry& entry)
{
    return entry.kind == "preference" ? "Preferences" : "Applications";
}

std::vector<InstallEntry> read_install_manifest(const std::string& path)
{
    std::vector<InstallEntry> entries;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        InstallEntry entry;
        char* end = nullptr;
        bool good = fields.size() == 6 || fields.size() == 7;
        if (good) {
            entry.kind = fields[0];
            entry.folder = normalize_path(fields[1]);
            entry.name = fields[2];
            entry.source = fields[3];
            entry.signature = fields[4] == "-" ? std::string() : fields[4];
            errno = 0;
            unsigned long flags = strtoul(fields[5].c_str(), &end, 10);
            entry.flags = (uint32)flags;
            good = (entry.kind == "app" || entry.kind == "preference" || entry.kind == "server"
                       || entry.kind == "program" || entry.kind == "add-on" || entry.kind == "file")
                && entry.folder.compare(0, 6, "/boot/") == 0 && SafeName(entry.name) && !entry.source.empty()
                && entry.source[0] == '/' && !fields[5].empty() && *end == '\0' && errno == 0 && flags <= UINT32_MAX
                && (entry.signature.empty() || YMimeType::IsValid(entry.signature.c_str()));
            if (good && fields.size() == 7 && fields[6] != "-") {
                entry.menuName = fields[6];
                good = entry.kind == "program" && SafeName(entry.menuName);
            }
        }
        if (!good) {
            fprintf(stderr, "verdan: %s:%d: not an install line\n", path.c_str(), number);
            continue;
        }
        entries.push_back(entry);
    }
    return entries;
}

void install_entries(const std::vector<InstallEntry>& entries, bool libraries)
{
    std::string menu;
    if (find_directory(Y_USER_TASK_BAR_DIRECTORY, &menu, true) != Y_OK)
        menu.clear();
    Wanted wanted;
    // Each menu link's target: the first entry of its name, unless a
    // program is listed in that entry's place.
    std::map<std::string, std::pair<std::string, bool>> menuLinks;
    for (const InstallEntry& entry : entries) {
        std::string source = RealPath(entry.source);
        if (source.empty())
            continue;   // not built
        if (entry.IsSignedLibrary())
            continue;   // copied below
        wanted[entry.HostPath()] = source;
        if (entry.InMenu() && !menu.empty()) {
            std::string link = menu + "/" + menu_folder_of(entry) + "/" + entry.MenuName();
            auto [place, added] = menuLinks.try_emplace(link, entry.HostPath(), !entry.menuName.empty());
            if (!added && !place->second.second && !entry.menuName.empty())
                place->second = {entry.HostPath(), true};
        }
    }
    for (const auto& [link, target] : menuLinks)
        wanted[link] = target.first;
    for (const char* folder : kDevelopFolders)
        MakeFolders(map_system_path(folder));
    BuildTrees trees;
    for (const char* folder : kManagedFolders) {
        std::string host = map_system_path(folder);
        RemoveStaleLinks(host, wanted, trees, host == menu);
    }
    for (const InstallEntry& entry : entries) {
        auto found = wanted.find(entry.HostPath());
        if (found != wanted.end())
            PlaceLink(found->first, found->second, trees, false);
    }
    for (const auto& [link, target] : menuLinks)
        PlaceLink(link, target.first, trees, true);
    if (libraries)
        place_libraries(entries);
}

void place_libraries(const std::vector<InstallEntry>& entries)
{
    for (const InstallEntry& entry : entries)
        if (entry.IsSignedLibrary())
            PlaceLibrary(entry);
}

void type_installed_entries(const std::vector<InstallEntry>& entries)
{
    // What each entry needs, found first, so that the registrar types them
    // all in a few requests rather than one or two each.
    struct Typed {
        std::string target;   // the built file
        std::string stamp;    // its time and size now
    };
    std::vector<Typed> changed;
    std::vector<std::string> untyped, retyped;   // typed afresh, typed again (forced)
    std::vector<std::string> links;              // to enter with their signatures
    std::vector<const InstallEntry*> linked;
    for (const InstallEntry& entry : entries) {
        if (entry.kind == "file" || entry.IsSignedLibrary())
            continue;   // data: typed when a program asks; libraries: typed when placed
        std::string link = entry.HostPath();
        std::string target = LinkTarget(link);
        struct stat st;
        if (target.empty() || stat(target.c_str(), &st) != 0)
            continue;
        // A new or rebuilt file has no type yet (its attributes went with
        // the old file); one rewritten in place has another time or size
        // than when it was typed.
        char stamp[64];
        snprintf(stamp, sizeof(stamp), "%lld.%09ld %lld", (long long)st.st_mtim.tv_sec, (long)st.st_mtim.tv_nsec,
            (long long)st.st_size);
        YNode node(target.c_str());
        if (node.InitCheck() != Y_OK)
            continue;
        char type[Y_MIME_TYPE_LENGTH];
        char typed[64] = "";
        bool hasType = node.ReadAttr(Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, type, sizeof(type)) > 0;
        ssize_t length = node.ReadAttr(kTypedStampAttr, Y_STRING_TYPE, 0, typed, sizeof(typed) - 1);
        typed[length > 0 ? length : 0] = '\0';
        bool isChanged = !hasType || strcmp(typed, stamp) != 0;
        if (isChanged) {
            (hasType ? retyped : untyped).push_back(target);
            changed.push_back({target, stamp});
        }
        if (!entry.signature.empty()) {
            YMimeType mime(entry.signature.c_str());
            entry_ref hint, installed;
            bool entered = mime.IsInstalled() && mime.GetAppHint(&hint) == Y_OK
                && get_ref_for_path(link.c_str(), &installed) == Y_OK && hint == installed;
            if (isChanged || !entered) {
                links.push_back(link);
                linked.push_back(&entry);
            }
        }
    }
    // The folder type enters the database as typing a folder enters it
    // (with its description), before the file manager, which opens
    // folders, names it as a type it supports.
    if (!YMimeType(Y_DIRECTORY_MIME_TYPE).IsInstalled())
        untyped.insert(untyped.begin(), map_system_path("/boot"));
    // A file whose typing failed keeps its old stamp, so the next boot
    // tries again.
    std::set<std::string> failed;
    std::vector<status_t> results;
    for (bool force : {false, true}) {
        const std::vector<std::string>& files = force ? retyped : untyped;
        if (files.empty())
            continue;
        status_t status = update_mime_info_list(files, false, force, &results);
        for (size_t i = 0; i < files.size(); i++)
            if (status != Y_OK || results[i] != Y_OK)
                failed.insert(files[i]);
    }
    if (!links.empty()) {
        status_t status = update_mime_info_list(links, true, true, &results);
        for (size_t i = 0; i < links.size(); i++) {
            status_t each = status != Y_OK ? status : results[i];
            if (each != Y_OK)
                fprintf(stderr, "verdan: cannot enter %s: %s\n", linked[i]->signature.c_str(), status_string(each));
        }
    }
    // The stamps in one commit.
    YAttrGroup group;
    for (const Typed& file : changed) {
        if (failed.count(file.target) != 0)
            continue;
        YNode node(file.target.c_str());
        if (node.InitCheck() != Y_OK)
            continue;
        group.Begin(&node);
        node.WriteAttr(kTypedStampAttr, Y_STRING_TYPE, 0, file.stamp.c_str(), file.stamp.size() + 1);
    }
    group.Commit();
}

std::string find_installed_program(const std::vector<InstallEntry>& entries, const std::string& name)
{
    for (const InstallEntry& entry : entries) {
        if (!entry.IsProgram() || entry.name != name)
            continue;
        std::string path = entry.HostPath();
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}
