#include "Bookmarks.h"

#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <File.h>
#include <Menu.h>
#include <MenuItem.h>
#include <NodeInfo.h>
#include <AppDefs.h>
#include <Entry.h>
#include <YMessage.h>
#include <YMessenger.h>
#include <YUTF8.h>
#include <ground/FindDirectory.h>
#include <ground/TypeCodes.h>

#include "base/Debug.h"

namespace {

// One record: the URL and the title, each cut to fit 1 KB with its NUL.
struct Bookmark {
    std::string url;
    std::string title;
};

constexpr size_t kFieldSize = 1024;

std::mutex& Lock()
{
    static std::mutex* lock = new std::mutex; // "bookmark_lock"
    return *lock;
}

std::vector<Bookmark>& List()
{
    static std::vector<Bookmark>* list = new std::vector<Bookmark>;
    return *list;
}

std::string sFolder;

std::string Cut(std::string text)
{
    text.resize(utf8_cut_length(text.data(), text.size(), kFieldSize - 1));
    return text;
}

const std::string& Folder()
{
    if (sFolder.empty()) {
        char settings[Y_PATH_NAME_LENGTH];
        if (find_directory(Y_USER_SETTINGS_DIRECTORY, settings, sizeof(settings), true) == Y_OK) {
            std::string lumbra = std::string(settings) + "/Lumbra";
            mkdir(lumbra.c_str(), 0700);
            sFolder = lumbra + "/Bookmarks";
            mkdir(sFolder.c_str(), 0700);
        }
    }
    return sFolder;
}

} // namespace

const char* BookmarksFolder()
{
    return Folder().c_str();
}

void ReadBookmarks()
{
    sFolder.clear();
    const std::string& folder = Folder();
    DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<Bookmark> found;
    while (dirent* e = readdir(dir)) {
        std::string path = folder + "/" + e->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        YFile file(path.c_str(), Y_READ_ONLY);
        if (file.InitCheck() != Y_OK)
            continue;
        const char* attribute = "META:url";
        attr_info attr;
        if (file.GetAttrInfo(attribute, &attr) != Y_OK) {
            attribute = "url";
            if (file.GetAttrInfo(attribute, &attr) != Y_OK)
                continue;
        }
        if (attr.size < 1)
            continue;
        std::vector<char> url(size_t(std::min<off_t>(attr.size, kFieldSize - 1)) + 1, 0);
        ssize_t n = file.ReadAttr(attribute, Y_STRING_TYPE, 0, url.data(), url.size() - 1);
        if (n < 1)
            continue;
        url[size_t(n)] = 0;
        found.push_back(Bookmark{Cut(url.data()), Cut(e->d_name)});
    }
    closedir(dir);
    std::lock_guard<std::mutex> lock(Lock());
    List() = found;
}

void FreeBookmarks()
{
    // The records live until the program ends.
}

bool IsBookmarked(const char* url)
{
    std::lock_guard<std::mutex> lock(Lock());
    for (const Bookmark& b : List()) {
        if (url && b.url == url)
            return true;
    }
    return false;
}

bool AddBookmark(const char* url, const char* title)
{
    if (!url)
        return false;
    std::string name;
    if (title && *title) {
        name = title;
    } else {
        const char* slash = strrchr(url, '/');
        name = slash ? slash + 1 : url;
    }
    // The name of a file: a longer title is cut, between characters, to
    // what a file's name can hold, or no bookmark could be made of it.
    name.resize(utf8_cut_length(name.data(), name.size(), Y_FILE_NAME_LENGTH - 1));
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    DebugTrace("Bookmarks::Add: '%s' as '%s'\n", url, name.c_str());
    if (IsBookmarked(url) || name.empty() || name == "." || name == ".." || Folder().empty())
        return false;
    std::string path = Folder() + "/" + name;
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return false;
    YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_FAIL_IF_EXISTS);
    if (file.InitCheck() != Y_OK)
        return false;
    std::string stored = Cut(url);
    file.WriteAttr("META:url", Y_STRING_TYPE, 0, stored.c_str(), stored.size() + 1);
    YNodeInfo node(&file);
    node.SetType("application/x-vnd.Yeb-bookmark");
    node.SetPreferredApp("application/x-vnd.Yeb-LMBR");
    std::lock_guard<std::mutex> lock(Lock());
    List().push_back(Bookmark{stored, Cut(title && *title ? title : url)});
    return true;
}

int32_t CountBookmarks()
{
    std::lock_guard<std::mutex> lock(Lock());
    return int32_t(List().size());
}

bool GetBookmark(int32_t index, CString& url, CString& title)
{
    std::lock_guard<std::mutex> lock(Lock());
    if (index < 0 || size_t(index) >= List().size())
        return false;
    url = List()[size_t(index)].url.c_str();
    title = List()[size_t(index)].title.c_str();
    return true;
}

void AddBookmarksToMenu(YMenu* menu)
{
    std::lock_guard<std::mutex> lock(Lock());
    if (!menu || List().empty())
        return;
    menu->AddSeparatorItem();
    for (const Bookmark& b : List()) {
        YMessage* message = new YMessage('opbk');
        message->AddString("url", b.url.c_str());
        menu->AddItem(new YMenuItem(b.title.c_str(), message));
    }
}

status_t ShowFolderInFileManager(const char* folder)
{
    entry_ref ref;
    status_t status = get_ref_for_path(folder, &ref);
    if (status != Y_OK) {
        DebugTrace("ShowFolderInFileManager: no folder %s (0x%x)", folder, unsigned(status));
        return status;
    }
    YMessenger fileManager("application/x-vnd.Yeb-NAVR");
    if (!fileManager.IsValid()) {
        DebugTrace("ShowFolderInFileManager: the file manager is not running");
        return Y_BAD_VALUE;
    }
    YMessage show(Y_REFS_RECEIVED);
    show.AddRef("refs", &ref);
    return fileManager.SendMessage(&show, static_cast<YHandler*>(nullptr), Y_INFINITE_TIMEOUT);
}

status_t ShowBookmarks()
{
    return ShowFolderInFileManager(BookmarksFolder());
}
