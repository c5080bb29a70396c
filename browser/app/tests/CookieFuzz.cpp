// The cookies file reader and the Set-Cookie parser on any bytes.

#include <algorithm>
#include <cstdint>
#include <string>

#include "Cookies.h"
#include "platform/Platform.h"
#include "store/Store.h"
#include "url/URLParser.h"

namespace {

// Constructing the object installs it as gPlatform, so the one static instance below is in place
// before the fuzzer's first call. Its ReadCacheData answers with the fuzz bytes whatever file name
// is asked for.
class FilePlatform : public Platform {
public:
    FilePlatform() { gPlatform = this; }
    Store* ReadCacheData(const char*) override
    {
        auto* store = new BucketStore;
        store->Write(fData.data(), int32_t(fData.size()));
        return store;
    }
    void WriteCacheData(const char*, const char*, Store*) override {}
    std::string fData;
};

FilePlatform sPlatform;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sPlatform.fData.assign(reinterpret_cast<const char*>(data), size);
    ReadCookies();
    std::string header(reinterpret_cast<const char*>(data), size);
    // Cuts at the first NUL, which is where c_str() would end for a reader anyway: "a=1", NUL, "b"
    // leaves "a=1".
    header.erase(std::find(header.begin(), header.end(), '\0'), header.end());
    URLParser url;
    url.SetURL("http://www.example.org/a/b");
    SetCookie(url, header.c_str());
    std::string request;
    AddCookieHeaders(url, request);
    WriteCookies();
    // Cookies outlive the call, so without this one input's cookies would change the next input's
    // run.
    ForgetAllCookies();
    return 0;
}
