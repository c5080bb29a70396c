#pragma once
// The browser's one implementation of the engine's Platform on the platform
// kit: the three recursive locks, the disk cache folder "Lumbra/NetCache" in
// the user settings, the built-in "lumbra:" resources, local files and
// folders for "file:" URLs, and the start of network fetches. Construction
// loads the disk cache index; destruction saves it. Also YFileStore (a Store
// on a platform file) and YebUResourceImp (an entry with a real lock and an
// optional download file).

#include <cstdint>
#include <string>

#include <File.h>
#include <YLocker.h>

#include "platform/Platform.h"
#include "resource/UResource.h"
#include "store/Store.h"

// The browser's application signature.
constexpr const char kBrowserSignature[] = "application/x-vnd.Yeb-LMBR";

class YFileStore : public Store {
public:
    // The file must exist; it is opened for reading and writing.
    explicit YFileStore(const char* path);
    ~YFileStore() override;

    int32_t Open(bool forReading) override;
    int32_t Close() override;
    int32_t GetLength() override;
    int32_t GetPos() override;
    int32_t SetPos(int32_t position) override;
    int32_t Read(void* destination, int32_t count) override;
    int32_t Write(const void* data, int32_t count) override;
    StoreStatus GetStatus() override { return fStatus; }
    void SetStatus(StoreStatus status) override { fStatus = status; }
    int32_t Delete() override;
    CString& GetURL(CString& url) override;

    // The file's MIME type (empty when it has none), and the application
    // that opens it, through the storage kit's node information.
    void SetType(const char* type);
    std::string GetType();
    void SetPreferredApp(const char* signature);
    bool IsValid() const { return fFile.InitCheck() == Y_OK; }

private:
    StoreStatus fStatus = kStoreIdle;
    std::string fPath;
    YFile fFile;
};

class YBitmap;
class YRect;

class YebUResourceImp : public UResourceImp {
public:
    YebUResourceImp(const char* url, const char* downloadPath);
    ~YebUResourceImp() override;

    void Lock() override;
    void Unlock() override;
    int32_t CreateStore() override;

private:
    YLocker fLock;
    std::string fDownloadPath;
};

class YebPlatform : public Platform {
public:
    YebPlatform();
    ~YebPlatform() override;

    void MemoryLock(bool lock) override;
    void ObjectLock(bool lock) override;
    void ResLock(bool lock) override;
    DrawPort* NewDrawPort() override;
    Region* NewRegion() override;
    Pixels* NewPixels(int16_t depth) override;
    InputGlyph* CreateInput(int16_t kind, bool reshowMode) override;
    Glyph* NewJavaGlyph() override;
    bool DebugDraw() override;
    int32_t GetTime() override;
    UResource* ReadFromNet(URLParser& url, const CString* formData, void* view, const char* downloadPath) override;
    UResource* ReadFromDisk(URLParser& url, void* view, const char* downloadPath) override;
    UResource* ReadFromResource(URLParser& url, void* view, const char* downloadPath) override;
    Store* ReadCacheData(const char* name) override;
    void WriteCacheData(const char* name, const char* mimeType, Store* store) override;
    void DeleteCacheData(const char* name) override;
    bool CopyCacheData(const char* name, const char* path) override;

    const std::string& CacheFolder() const { return fCacheFolder; }
    // The toolbar button strip, with the rectangle of one button in it.
    YBitmap* GetButtonBitmap(int32_t index, int32_t state, YRect* rect);
    // Images dither to the screen palette when set (an 8-bit screen).
    void SetDitherImages(bool dither) { fDither = dither; }

private:
    UResource* ReadFile(const char* url, const std::string& path, const char* downloadPath);
    UResource* ReadFolder(const char* url, const std::string& path, const char* downloadPath);
    bool ValidName(const char* name) const;

    YLocker fMemoryLock;
    YLocker fObjectLock;
    YLocker fResLock;
    std::string fCacheFolder;
    bool fDither = false;
    YBitmap* fButtonBits = nullptr;
};

extern YebPlatform* gYebPlatform;

// "file://" and the path, bytes below 0x21, above 0x7E and "%" escaped.
void FileRefToURL(const char* path, CString& url);
void UnescapeURL(const char* text, std::string& out);
void GuessMimeType(const char* name, const void* data, int32_t length, CString& type);
// The built-in resource of that name (a heap block) or null: from the
// application file's resources, else the resource file "Lumbra.rsrc" in its
// folder, else a file of that name in the folder "Lumbra.res" there.
void* GetNamedResource(const char* name, int32_t* size);
// The application file the built-in resources come from (the running
// program unless set otherwise, as an embedding application does).
void SetApplicationFile(const char* path);
std::string ApplicationFile();
// A bitmap (0, 0, width, height) in the 8-bit palette from a resource of
// width x height palette indices, row after row; null without one.
YBitmap* LoadRawBitmapResource(const char* name, int32_t width, int32_t height);
// Where button `index` in `state` lies in the button strip.
void ButtonRect(int32_t index, int32_t state, YRect* rect);
// Copies the file `from` (and its type) to `to`, whole or not at all;
// whether it did.
bool CopyFile(const char* from, const char* to);
