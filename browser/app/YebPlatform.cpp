#include "YebPlatform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <climits>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include <Bitmap.h>
#include <Directory.h>
#include <FsInfo.h>
#include <NodeInfo.h>
#include <Resources.h>
#include <YUTF8.h>
#include <ground/FindDirectory.h>
#include <ground/SaveFile.h>

#include "Bookmarks.h"
#include "Cookies.h"
#include "FileSystemHTML.h"
#include "Protocol.h"
#include <YMessage.h>
#include "YebDrawPort.h"
#include "base/Debug.h"
#include "form/InputGlyph.h"
#include "form/FormControls.h"
#include "parser/HTMLNames.h"
#include "parser/Parser.h"
#include "form/InputImage.h"
#include "mime/MimeType.h"
#include "ground/SystemRoot.h"
#include "object/ObjectGlyph.h"
#include "resource/UResourceCache.h"
#include "url/URLParser.h"

YebPlatform* gYebPlatform = nullptr;

namespace {

std::string Join(const std::string& folder, const char* name)
{
    return folder + "/" + name;
}

} // namespace

// ---- helpers

void FileRefToURL(const char* path, CString& url)
{
    static const char kHex[] = "0123456789ABCDEF";
    // A file of the machine by the machine's own path (file:///boot/home/...),
    // as the location field shows it and bookmarks keep it; any other file
    // (one of the root's that no system path reaches, or the host's) by its
    // own.
    std::string shown = unmap_system_path(path);
    if (!is_system_path(shown))
        shown = path;
    std::string out = "file://";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(shown.c_str()); *p; p++) {
        // '#', '?' and ';' too: unescaped, they would end the path at a
        // fragment, a query or parameters, and the file would not open.
        if (*p < 0x21 || *p > 0x7E || *p == '%' || *p == '#' || *p == '?' || *p == ';') {
            out += '%';
            out += kHex[*p >> 4];
            out += kHex[*p & 15];
        } else {
            out += char(*p);
        }
    }
    DebugTrace("FileRefToURL: '%s'", out.c_str());
    url = out.c_str();
}

void UnescapeURL(const char* text, std::string& out)
{
    out.clear();
    auto hex = [](char c) { return isdigit(uint8_t(c)) ? c - '0' : (tolower(uint8_t(c)) - 'a' + 10); };
    for (const char* p = text; p && *p; p++) {
        if (*p == '%' && isxdigit(uint8_t(p[1])) && isxdigit(uint8_t(p[2]))) {
            out += char(hex(p[1]) * 16 + hex(p[2]));
            p += 2;
        } else {
            out += *p;
        }
    }
}

void GuessMimeType(const char* name, const void* data, int32_t length, CString& type)
{
    type = MatchMime(name, data, length)->GetMimeType();
}

bool CopyFile(const char* from, const char* to)
{
    YFile source(from, Y_READ_ONLY);
    if (source.InitCheck() != Y_OK)
        return false;
    YNodeInfo sourceInfo(&source);
    char type[Y_MIME_TYPE_LENGTH] = "";
    if (sourceInfo.InitCheck() != Y_OK || sourceInfo.GetType(type) != Y_OK)
        type[0] = '\0';
    // Written whole or not at all, a piece at a time: a copy that cannot be
    // made (a full disk, a read-only volume, a folder of that name) leaves a
    // file it was to replace as it was.
    auto write = [&source](int fd) -> status_t {
        std::vector<char> buffer(65536);
        for (;;) {
            ssize_t n = source.Read(buffer.data(), buffer.size());
            if (n < 0)
                return status_t(n);
            if (n == 0)
                return Y_OK;
            status_t status = write_whole(fd, std::string_view(buffer.data(), size_t(n)));
            if (status != Y_OK)
                return status;
        }
    };
    return save_file_written(to, write, 0644, type_new_file(type)) == Y_OK;
}

namespace {

std::mutex sAppLock;
std::string sAppFile;                    // gAppRef: the browser's application file
std::unique_ptr<YResources> sAppResources; // its resources, read once

// A copy of a resource's bytes, or null.
void* CopyResource(YResources& resources, const char* name, int32_t* size)
{
    size_t length = 0;
    const void* data = resources.LoadResource('data', name, &length);
    if (!data || length == 0 || length >= size_t(INT32_MAX))
        return nullptr;
    void* copy = malloc(length);
    if (!copy)
        return nullptr;
    memcpy(copy, data, length);
    *size = int32_t(length);
    return copy;
}

std::string AppFileLocked()
{
    if (sAppFile.empty()) {
        char path[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (n > 0) {
            path[n] = 0;
            sAppFile = path;
        }
    }
    return sAppFile;
}

} // namespace

void SetApplicationFile(const char* path)
{
    std::lock_guard<std::mutex> lock(sAppLock);
    sAppFile = path ? path : "";
    sAppResources.reset();
}

std::string ApplicationFile()
{
    std::lock_guard<std::mutex> lock(sAppLock);
    return AppFileLocked();
}

void* GetNamedResource(const char* name, int32_t* size)
{
    DebugTrace("GetNamedResource: %s", name);
    *size = 0;
    // A name, never a path: "lumbra:" URLs come from pages.
    if (!name || !*name || strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        DebugTrace("Failed to read '%s'", name ? name : "");
        return nullptr;
    }
    std::string app;
    {
        std::lock_guard<std::mutex> lock(sAppLock);
        app = AppFileLocked();
        if (!sAppResources && !app.empty()) {
            sAppResources = std::make_unique<YResources>();
            YFile file(app.c_str(), Y_READ_ONLY);
            if (file.InitCheck() == Y_OK)
                sAppResources->SetTo(&file);
        }
        if (sAppResources && sAppResources->InitCheck() == Y_OK) {
            if (void* data = CopyResource(*sAppResources, name, size)) {
                DebugTrace("Got '%s' from app", name);
                return data;
            }
        }
    }
    std::string folder = app.substr(0, app.rfind('/') == std::string::npos ? 0 : app.rfind('/'));
    std::string rsrcPath = folder + "/Lumbra.rsrc";
    YFile rsrcFile(rsrcPath.c_str(), Y_READ_ONLY);
    if (rsrcFile.InitCheck() == Y_OK) {
        YResources resources(&rsrcFile);
        if (resources.InitCheck() == Y_OK) {
            if (void* data = CopyResource(resources, name, size)) {
                DebugTrace("Got '%s' from .rsrc", name);
                return data;
            }
        }
    } else {
        DebugTrace("FindEntry for Lumbra.rsrc failed");
    }
    std::string resFolder = folder + "/Lumbra.res";
    struct stat info;
    if (stat(resFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::string path = resFolder + "/" + name;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size < INT32_MAX) {
            if (FILE* f = fopen(path.c_str(), "rb")) {
                void* data = malloc(size_t(info.st_size));
                size_t n = data ? fread(data, 1, size_t(info.st_size), f) : 0;
                fclose(f);
                if (data && n == size_t(info.st_size)) {
                    *size = int32_t(n);
                    DebugTrace("Got '%s' from resFolder", name);
                    return data;
                }
                free(data);
            }
        }
    } else {
        DebugTrace("FindEntry for resFolder failed");
    }
    DebugTrace("Failed to read '%s'", name);
    return nullptr;
}

YBitmap* LoadRawBitmapResource(const char* name, int32_t width, int32_t height)
{
    int32_t size = 0;
    void* data = name ? GetNamedResource(name, &size) : nullptr;
    LBAssert(data && name, "data && name", "YEBPLATFORM", __LINE__);
    if (!data)
        return nullptr;
    DebugTrace("'%s' is %d bytes", name, size);
    auto* bitmap = new YBitmap(YRect(0, 0, float(width), float(height)), Y_CMAP8);
    if (!bitmap->Bits()) {
        delete bitmap;
        free(data);
        return nullptr;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    auto* bits = static_cast<uint8_t*>(bitmap->Bits());
    for (int32_t y = 0; y < height && int64_t(y + 1) * width <= size; y++)
        memcpy(bits + int64_t(y) * bitmap->BytesPerRow(), bytes + int64_t(y) * width, size_t(width));
    free(data);
    return bitmap;
}

void ButtonRect(int32_t index, int32_t state, YRect* rect)
{
    if (index >= 0 && index <= 3) {
        *rect = YRect(0, 0, 45, 15);
        rect->OffsetBy(float(index * 45), float(state * 15));
    } else if (index >= 4 && index <= 8) {
        *rect = YRect(0, 0, 16, 15);
        rect->OffsetBy(float((index - 4) * 16), state == 0 ? 115 : 100);
        if (index == 5)
            rect->bottom -= 2;
    } else if (index == 9) {
        *rect = YRect(0, 90, 128, 98);
    } else {
        LBAssert(false, "false", "YEBPLATFORM", __LINE__);
        *rect = YRect(0, 0, 0, 0);
    }
    rect->right -= 1;
    rect->bottom -= 1;
}

// ---- YFileStore

YFileStore::YFileStore(const char* path) : fPath(path), fFile(path, Y_READ_WRITE) {}

YFileStore::~YFileStore() = default;

int32_t YFileStore::Open(bool)
{
    return 0;
}

int32_t YFileStore::Close()
{
    return 0;
}

int32_t YFileStore::GetLength()
{
    off_t size = 0;
    if (fFile.GetSize(&size) != Y_OK)
        return 0;
    return int32_t(std::min<off_t>(size, INT32_MAX));
}

int32_t YFileStore::GetPos()
{
    return int32_t(fFile.Seek(0, SEEK_CUR));
}

int32_t YFileStore::SetPos(int32_t position)
{
    return int32_t(fFile.Seek(position, SEEK_SET));
}

int32_t YFileStore::Read(void* destination, int32_t count)
{
    return int32_t(fFile.Read(destination, size_t(std::max(count, 0))));
}

int32_t YFileStore::Write(const void* data, int32_t count)
{
    // All of it, or the error: a short write (the disk filling up) is
    // retried, and one that takes nothing is the error it ends with.
    const uint8_t* at = static_cast<const uint8_t*>(data);
    int32_t left = std::max(count, 0);
    while (left > 0) {
        ssize_t n = fFile.Write(at, size_t(left));
        if (n <= 0)
            return n < 0 ? int32_t(n) : Y_ERROR;
        at += n;
        left -= int32_t(n);
    }
    return count;
}

int32_t YFileStore::Delete()
{
    fFile.Unset();
    return unlink(fPath.c_str()) == 0 ? 0 : -1;
}

CString& YFileStore::GetURL(CString& url)
{
    FileRefToURL(fPath.c_str(), url);
    return url;
}

void YFileStore::SetType(const char* type)
{
    // A file's type is the MIME type alone, without a reply's parameters
    // such as ";charset=utf-8".
    std::string bare = type ? std::string(type, strcspn(type, "; \t")) : "";
    YNodeInfo info(&fFile);
    if (info.InitCheck() == Y_OK && !bare.empty())
        info.SetType(bare.c_str());
}

void YFileStore::SetPreferredApp(const char* signature)
{
    YNodeInfo info(&fFile);
    if (info.InitCheck() == Y_OK && signature)
        info.SetPreferredApp(signature);
}

std::string YFileStore::GetType()
{
    YNodeInfo info(&fFile);
    char type[Y_MIME_TYPE_LENGTH] = "";
    if (info.InitCheck() != Y_OK || info.GetType(type) != Y_OK)
        return "";
    return type;
}

// ---- YebUResourceImp

YebUResourceImp::YebUResourceImp(const char* url, const char* downloadPath)
    : fLock(url ? url : "resource"), fDownloadPath(downloadPath ? downloadPath : "")
{
    SetURL(url);
}

YebUResourceImp::~YebUResourceImp() = default;

void YebUResourceImp::Lock()
{
    fLock.Lock();
}

void YebUResourceImp::Unlock()
{
    fLock.Unlock();
}

int32_t YebUResourceImp::CreateStore()
{
    if (fDownloadPath.empty())
        return UResourceImp::CreateStore();
    int fd = open(fDownloadPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0)
        return -1;
    close(fd);
    auto* store = new YFileStore(fDownloadPath.c_str());
    if (!store->IsValid()) {
        delete store;
        return -1;
    }
    if (GetContentType())
        store->SetType(GetContentType());
    SetStore(store);
    return 0;
}

// ---- YebPlatform

YebPlatform::YebPlatform() : fMemoryLock("mMemoryLock"), fObjectLock("mObjectLock"), fResLock("mResLock")
{
    if (!gPlatform)
        gPlatform = this;
    gYebPlatform = this;
    char settings[Y_PATH_NAME_LENGTH];
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, settings, sizeof(settings), true) == Y_OK) {
        std::string lumbra = Join(settings, "Lumbra");
        mkdir(lumbra.c_str(), 0700);
        fCacheFolder = Join(lumbra, "NetCache");
        mkdir(fCacheFolder.c_str(), 0700);
    }
    UResourceCache::ReadLog();
    ReadCookies();
    fButtonBits = LoadRawBitmapResource("ButtonBits.raw", 256, 160);
    ReadBookmarks();
}

YBitmap* YebPlatform::GetButtonBitmap(int32_t index, int32_t state, YRect* rect)
{
    ButtonRect(index, state, rect);
    return fButtonBits;
}

YebPlatform::~YebPlatform()
{
    // Fetches still ending use the cache and this object: wait for them
    // (each stops at its next receive once nobody holds its entry).
    for (int i = 0; i < 6000 && Protocol::LiveCount() > 0; i++)
        usleep(10000);
    FreeBookmarks();
    WriteCookies();
    ForgetAllCookies();
    UResourceCache::WriteLog();
    UResourceCache::Clear();
    delete fButtonBits;
    fButtonBits = nullptr;
    if (gPlatform == this)
        gPlatform = nullptr;
    if (gYebPlatform == this)
        gYebPlatform = nullptr;
}

void YebPlatform::MemoryLock(bool lock)
{
    lock ? (void)fMemoryLock.Lock() : fMemoryLock.Unlock();
}

void YebPlatform::ObjectLock(bool lock)
{
    lock ? (void)fObjectLock.Lock() : fObjectLock.Unlock();
}

void YebPlatform::ResLock(bool lock)
{
    lock ? (void)fResLock.Lock() : fResLock.Unlock();
}

DrawPort* YebPlatform::NewDrawPort()
{
    return new YebDrawPort;
}

Region* YebPlatform::NewRegion()
{
    return new YebRegion;
}

Pixels* YebPlatform::NewPixels(int16_t)
{
    return new YebPixels(fDither);
}

// Each field type gets its kit control; a hidden field (and any other type)
// the plain glyph, which submits and draws nothing.
InputGlyph* YebPlatform::CreateInput(int16_t kind, bool reshowMode)
{
    switch (kind) {
    case AV_IMAGE:
        return new YebInputImage(reshowMode);
    case AV_TEXT:
        return new YebInputText(false);
    case AV_PASSWORD:
        return new YebInputText(true);
    case AV_CHECKBOX:
    case AV_RADIO:
    case AV_RESET:
    case AV_SUBMIT:
        return new YebControl;
    case kInputSelect:
        return new YebSelect;
    case AV_HIDDEN:
        return new InputGlyph;
    default:
        DebugTrace("CreateInput: Failed to create input: %d", kind);
        return new InputGlyph;
    }
}

Glyph* YebPlatform::NewJavaGlyph()
{
    return new JavaGlyph;
}

bool YebPlatform::DebugDraw()
{
    return false;
}

int32_t YebPlatform::GetTime()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t micro = int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return int32_t(uint32_t(micro / 1000));
}

UResource* YebPlatform::ReadFromNet(URLParser& url, const CString* formData, void*, const char* downloadPath)
{
    CString text;
    url.WriteURL(text, true);
    int32_t scheme = url.Scheme();
    if (scheme == kFTPScheme || scheme == kFileScheme) {
        auto* imp = new YebUResourceImp(text.mStr, downloadPath);
        auto* resource = new UResource(imp);
        imp->SetCacheable(false);
        auto* looper = new FTP(imp);
        looper->Run();
        YMessage get('nget');
        get.AddString("url", text.mStr ? text.mStr : "");
        if (downloadPath)
            get.AddBool("download", true);
        looper->PostMessage(&get);
        return resource;
    }
    if (scheme != kHTTPScheme) {
        DebugTrace("Unknown scheme in ReadFromNet");
        return nullptr;
    }
    auto* imp = new YebUResourceImp(text.mStr, downloadPath);
    auto* resource = new UResource(imp);
    imp->SetCacheable(formData == nullptr);
    auto* looper = new HTTP(resource);
    looper->Run();
    YMessage get('nget');
    get.AddString("url", text.mStr ? text.mStr : "");
    if (formData)
        get.AddString("formData", formData->mStr ? formData->mStr : "");
    if (downloadPath)
        get.AddBool("download", true);
    looper->PostMessage(&get);
    return resource;
}

namespace {

// The system's own text files are UTF-8, and a local file says nothing of
// its charset: a text file whose start (at most 64 KB) holds characters
// beyond ASCII, all well-formed UTF-8, is typed as UTF-8 text. Others (a
// page saved from a server in ISO 8859-1) stay in the view's encoding.
constexpr int32_t kCharsetWindow = 64 * 1024;

void DeclareUTF8Text(CString& type, const void* data, int32_t count, bool whole)
{
    if (!type.mStr || strncmp(type.mStr, "text/", 5) != 0 || strchr(type.mStr, ';') || !data || count <= 0)
        return;
    const auto* bytes = static_cast<const char*>(data);
    if (!whole)
        count -= utf8_incomplete_tail(bytes, count);   // the window may end inside a character
    bool beyondASCII = false;
    for (int32_t i = 0; i < count && !beyondASCII; i++)
        beyondASCII = uint8_t(bytes[i]) >= 0x80;
    if (beyondASCII && IsWellFormedUTF8(bytes, count))
        type = (std::string(type.mStr) + ";charset=utf-8").c_str();
}

} // namespace

UResource* YebPlatform::ReadFile(const char* url, const std::string& path, const char* downloadPath)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || info.st_size < 1 || info.st_size > INT32_MAX)
        return nullptr;
    // A save that cannot be made is no resource: the caller tells it.
    if (downloadPath && !CopyFile(path.c_str(), downloadPath))
        return nullptr;
    auto* file = new YFileStore(path.c_str());
    if (!file->IsValid()) {
        delete file;
        // A file we may read but not write is read through a plain copy.
        FILE* f = fopen(path.c_str(), "rb");
        if (!f)
            return nullptr;
        std::vector<char> data(size_t(info.st_size));
        size_t n = fread(data.data(), 1, data.size(), f);
        fclose(f);
        CString type;
        std::string lower = path;
        for (char& c : lower)
            c = char(tolower(uint8_t(c)));
        GuessMimeType(lower.c_str(), data.data(), int32_t(std::min<size_t>(n, 256)), type);
        int32_t window = int32_t(std::min<size_t>(n, kCharsetWindow));
        DeclareUTF8Text(type, data.data(), window, size_t(window) == n);
        return NewUResourceFromData(data.data(), int32_t(n), url, type.mStr);
    }
    auto* store = new BufferedStore(file);
    store->Open(true);
    auto* imp = new UResourceImp;
    imp->SetURL(url);
    imp->SetStore(store);
    int32_t head = std::min(store->GetLength(), 256);
    const void* data = store->GetData(0, head);
    std::string lower = path;
    for (char& c : lower)
        c = char(tolower(uint8_t(c)));
    CString type;
    GuessMimeType(lower.c_str(), data, data ? head : 0, type);
    if (data)
        store->ReleaseData(data, head);
    int32_t window = std::min(store->GetLength(), kCharsetWindow);
    if (const void* start = store->GetData(0, window)) {
        DeclareUTF8Text(type, start, window, window == store->GetLength());
        store->ReleaseData(start, window);
    }
    imp->SetContentType(type.mStr ? type.mStr : "application/octet-stream");
    imp->SetContentLength(int32_t(info.st_size));
    imp->SetStatus(kStoreComplete);
    store->SetStatus(kStoreComplete);
    return new UResource(imp);
}

UResource* YebPlatform::ReadFolder(const char* url, const std::string& path, const char* downloadPath)
{
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return nullptr;
    UResourceImp* imp = downloadPath ? new YebUResourceImp(url, downloadPath) : new UResourceImp;
    imp->SetURL(url);
    UResource* resource = new UResource(imp);
    FileSystemHTML html(imp);
    html.Begin();
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        // A volume's own attribute store is no entry of it.
        if (is_volume_store_path((path + e->d_name).c_str()))
            continue;
        names.push_back(e->d_name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        // An entry that is a link is listed as what it leads to inside the
        // root; one that leads nowhere there is listed as an empty file.
        struct stat info;
        std::string full;
        bool found = resolve_in_root(path + name, LeafLink::Followed, &full) == Y_OK
            && stat(full.c_str(), &info) == 0;
        bool folder = found && S_ISDIR(info.st_mode);
        int32_t size = !found || folder ? 0 : int32_t(std::min<off_t>(info.st_size, INT32_MAX));
        html.AddEntry(folder ? 'd' : '-', size, 0, name.c_str());
    }
    html.End();
    imp->Flush(kStoreComplete);
    return resource;
}

UResource* YebPlatform::ReadFromDisk(URLParser& url, void*, const char* downloadPath)
{
    std::string path;
    UnescapeURL(url.Path() && *url.Path() ? url.Path() : "/", path);
    if (path.empty() || path[0] != '/')
        path = "/" + path;
    CString full;
    url.WriteURL(full, true);
    struct stat info;
    UResource* resource = nullptr;
    // A file URL may name one of the system's own paths (file:///boot/home/...);
    // its links lead only inside the root.
    std::string host;
    // A volume's own attribute store is as a file that is not there.
    if (map_path_in_root(path, LeafLink::Followed, &host) == Y_OK && !is_volume_store_path(host.c_str())
        && stat(host.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            if (path.back() != '/')
                path += '/';
            if (host.back() != '/')
                host += '/';
            std::string folderURL = "file:" + path;
            resource = ReadFolder(folderURL.c_str(), host, downloadPath);
        } else {
            resource = ReadFile(full.mStr ? full.mStr : path.c_str(), host, downloadPath);
        }
    }
    if (!resource)
        DebugTrace("ReadFromDisk: Can't read '%s' from disk", path.c_str());
    return resource;
}

UResource* YebPlatform::ReadFromResource(URLParser& url, void*, const char* downloadPath)
{
    CString text;
    url.WriteURL(text, false);
    const char* name = text.mStr ? text.mStr : "";
    if (strncmp(name, "lumbra:", 7) == 0)
        name += 7;
    int32_t size = 0;
    void* data = GetNamedResource(name, &size);
    if (!data) {
        DebugTrace("GetNamedResource for %s failed", name);
        return nullptr;
    }
    if (downloadPath && save_file_whole(downloadPath, std::string_view(static_cast<const char*>(data), size_t(size)))
            != Y_OK) {
        free(data);
        return nullptr;   // a save that cannot be made: the caller tells it
    }
    CString type;
    GuessMimeType(text.mStr, data, size, type);
    // The page keeps its whole URL ("lumbra:Startup.html"): back, reload and
    // bookmarks fetch it by that.
    CString full;
    url.WriteURL(full, true);
    UResource* resource = NewUResourceFromData(data, size, full.mStr ? full.mStr : text.mStr, type.mStr);
    free(data);
    return resource;
}

bool YebPlatform::ValidName(const char* name) const
{
    // Cache names are ours ("LB-n", "CacheLog"); never a path.
    return name && *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0
        && !fCacheFolder.empty();
}

Store* YebPlatform::ReadCacheData(const char* name)
{
    if (!ValidName(name))
        return nullptr;
    std::string path = Join(fCacheFolder, name);
    if (access(path.c_str(), R_OK) != 0) {
        DebugWarning("ReadCacheData: Can't find '%s'", name);
        return nullptr;
    }
    auto* store = new BufferedStore(new YFileStore(path.c_str()));
    store->Open(true);
    store->SetStatus(kStoreComplete);
    return store;
}

void YebPlatform::WriteCacheData(const char* name, const char* mimeType, Store* store)
{
    LBAssert(LBObject::Valid(store), "LBObject::Valid(store)", "YEBPLATFORM", __LINE__);
    LBAssert(name != nullptr, "name", "YEBPLATFORM", __LINE__);
    if (!store || !ValidName(name))
        return;
    std::string path = Join(fCacheFolder, name);
    int32_t count = store->GetLength();
    const void* data = count > 0 ? store->GetData(0, count) : nullptr;
    if (!data) {
        unlink(path.c_str());
        return;
    }
    // The new file is written whole beside the old one, given its type (the
    // file manager shows a cache file with it and opens it here), and only
    // then takes the old one's place: a browser that ends part way (killed,
    // the machine stopped) leaves the last whole file, never a cut one (the
    // cookies, the cache's index).
    const status_t status = save_file_whole(path, std::string_view(static_cast<const char*>(data), size_t(count)),
        0600, [&](const std::string& temporary) {
            YFileStore file(temporary.c_str());
            if (file.IsValid()) {
                file.SetType(mimeType);
                file.SetPreferredApp(kBrowserSignature);
            }
            return Y_OK;
        });
    if (status != Y_OK) {
        // Nothing of it is written: the old file goes, as a new one would
        // have replaced it.
        unlink(path.c_str());
        DebugTrace("WriteCacheData: Failed to write %d bytes of data at 0x%x to '%s' (0x%x)", count, 0, name, status);
    }
    store->ReleaseData(data, count);
}

void YebPlatform::DeleteCacheData(const char* name)
{
    if (ValidName(name))
        unlink(Join(fCacheFolder, name).c_str());
}

bool YebPlatform::CopyCacheData(const char* name, const char* path)
{
    return ValidName(name) && path && CopyFile(Join(fCacheFolder, name).c_str(), path);
}
