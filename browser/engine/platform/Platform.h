#pragma once
// The engine's one door to the machine. The engine never calls the platform
// kit itself: drawing objects, form controls, the clock, fetching and the disk
// cache all go through the single Platform object reached by gPlatform, which
// the application's implementation creates first and deletes last. The base
// implements nothing, so the engine links and runs without a platform.
//
// Threads: the cache operations and GetTime must be safe from any thread in
// an implementation; the three locks are recursive.

#include <cstdint>

#include "base/CString.h"
#include "base/LBObject.h"

class DrawPort;
class Region;
class Pixels;
class InputGlyph;
class Glyph;
class UResource;
class Store;
class URLParser;

class Platform : public LBObject {
public:
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    virtual ~Platform();

    virtual void MemoryLock(bool lock);
    virtual void ObjectLock(bool lock);
    // Guards the resource cache and its counter.
    virtual void ResLock(bool lock);

    virtual DrawPort* NewDrawPort();
    virtual Region* NewRegion();
    virtual Pixels* NewPixels(int16_t depth);
    virtual InputGlyph* CreateInput(int16_t kind, bool reshowMode);
    virtual Glyph* NewJavaGlyph();
    virtual bool DebugDraw();
    // Milliseconds since the machine started; wraps, so callers take differences.
    virtual int32_t GetTime();

    virtual UResource* ReadFromNet(URLParser& url, const CString* formData, void* view, const char* downloadPath);
    virtual UResource* ReadFromDisk(URLParser& url, void* view, const char* downloadPath);
    virtual UResource* ReadFromResource(URLParser& url, void* view, const char* downloadPath);

    virtual void NewCacheName(CString& name);
    virtual Store* ReadCacheData(const char* name);
    virtual void WriteCacheData(const char* name, const char* mimeType, Store* store);
    virtual void DeleteCacheData(const char* name);
    // Copies a cache file to `path`; whether it did (a platform with no
    // cache files has nothing to copy).
    virtual bool CopyCacheData(const char* name, const char* path);
};

// The one platform object; null until the implementation's constructor sets it.
extern Platform* gPlatform;
