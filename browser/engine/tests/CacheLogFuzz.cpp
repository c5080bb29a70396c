// The disk cache index reader on any bytes.

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "store/Store.h"

namespace {

// Serves the fuzzer's bytes as the cache index, which is then read, written back, searched and
// cleared on each run. The constructor installs the object as gPlatform, so the static instance
// must exist before the first run.
class LogPlatform : public Platform {
public:
    LogPlatform() { gPlatform = this; }
    Store* ReadCacheData(const char* name) override
    {
        if (std::string(name) != "CacheLog")
            return nullptr;
        auto* store = new BucketStore;
        store->Write(fLog.data(), int32_t(fLog.size()));
        return store;
    }
    void WriteCacheData(const char*, const char*, Store*) override {}
    std::string fLog;
};

LogPlatform sPlatform;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sPlatform.fLog.assign(reinterpret_cast<const char*>(data), size);
    UResourceCache::ReadLog();
    UResourceCache::WriteLog();
    for (int32_t i = 0; i < 4; i++)
        delete UResourceCache::Find("http://h/a", true);
    // The cache outlives this call; entries left in it would make the next input's result depend
    // on this one.
    UResourceCache::Clear();
    return 0;
}
