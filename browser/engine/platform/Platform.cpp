/*
 * Supplies the behaviour a platform gets for each call it does not override. The object factories
 * and GetTime assert and then return null or 0, while the locks, the fetches and the cache data
 * calls do nothing or report no result. Callers must therefore be ready for null.
 */
#include "platform/Platform.h"

#include <cstdio>

#include "base/Debug.h"

Platform* gPlatform = nullptr;

Platform::~Platform() = default;

void Platform::MemoryLock(bool) {}
void Platform::ObjectLock(bool) {}
void Platform::ResLock(bool) {}

DrawPort* Platform::NewDrawPort()
{
    LB_ASSERT(false, "PLATFORM");
    return nullptr;
}

Region* Platform::NewRegion()
{
    LB_ASSERT(false, "PLATFORM");
    return nullptr;
}

Pixels* Platform::NewPixels(int16_t)
{
    LB_ASSERT(false, "PLATFORM");
    return nullptr;
}

InputGlyph* Platform::CreateInput(int16_t, bool)
{
    LB_ASSERT(false, "PLATFORM");
    return nullptr;
}

Glyph* Platform::NewJavaGlyph()
{
    LB_ASSERT(false, "PLATFORM");
    return nullptr;
}

bool Platform::DebugDraw()
{
    return false;
}

int32_t Platform::GetTime()
{
    LB_ASSERT(false, "PLATFORM");
    return 0;
}

UResource* Platform::ReadFromNet(URLParser&, const CString*, void*, const char*)
{
    return nullptr;
}

UResource* Platform::ReadFromDisk(URLParser&, void*, const char*)
{
    return nullptr;
}

UResource* Platform::ReadFromResource(URLParser&, void*, const char*)
{
    return nullptr;
}

void Platform::NewCacheName(CString& name)
{
    char buffer[32];
    // "LB-" and the at most 11 characters of a 32-bit number fit well within the 32 bytes. GetTime
    // is virtual, so an override's clock feeds the name.
    snprintf(buffer, sizeof(buffer), "LB-%d", GetTime());
    name = buffer;
}

Store* Platform::ReadCacheData(const char* name)
{
    DebugTrace("Platform::ReadCacheData: Tried to read from '%s'", name ? name : "");
    return nullptr;
}

void Platform::WriteCacheData(const char* name, const char* mimeType, Store*)
{
    DebugTrace("Platform::WriteCacheData: Tried to Write to '%s' (%s)", name ? name : "", mimeType ? mimeType : "");
}

void Platform::DeleteCacheData(const char*) {}
bool Platform::CopyCacheData(const char*, const char*)
{
    // GetUResource takes false as a failed save and gives up the cached resource it had found, so
    // having nothing to copy must count as success.
    return true;
}
