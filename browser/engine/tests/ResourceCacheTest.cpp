// The resource cache and its disk index, on a platform that keeps its cache
// files in memory and records which fetch entry point was asked.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "store/Store.h"
#include "url/URLParser.h"

namespace {

// A stand-alone platform for one test. It puts itself into gPlatform while it lives, and the tests
// declare it first so that their resource handles are destroyed before it.
class CachePlatform : public Platform {
public:
    CachePlatform() : fSaved(gPlatform) { gPlatform = this; }
    ~CachePlatform() override
    {
        // The cache is emptied while gPlatform still points here, so platform calls made during
        // the clearing reach this object and its map, not the platform restored afterwards.
        UResourceCache::Clear();
        gPlatform = fSaved;
    }

    Store* ReadCacheData(const char* name) override
    {
        // The lookup uses find because the index operator would create an empty file under the
        // missing name and upset the tests that count files.
        auto it = files.find(name);
        if (it == files.end())
            return nullptr;
        // The caller gets a new store holding a copy of the bytes, already marked complete, so
        // later changes to the map do not reach it.
        auto* store = new BucketStore;
        store->Write(it->second.data(), int32_t(it->second.size()));
        store->SetStatus(kStoreComplete);
        return store;
    }
    void WriteCacheData(const char* name, const char*, Store* store) override
    {
        // The bytes are copied into the map before the pointer is released, and the release gets
        // the same length as the request.
        int32_t n = store->GetLength();
        const void* data = store->GetData(0, n);
        files[name] = std::string(static_cast<const char*>(data), size_t(n));
        store->ReleaseData(data, n);
    }
    void DeleteCacheData(const char* name) override { files.erase(name); }
    // No data arrives here. The request is recorded and an empty, cacheable resource is returned,
    // which a test fills through Finish when it wants the fetch to end.
    UResource* ReadFromNet(URLParser& url, const CString*, void*, const char*) override
    {
        CString text;
        url.WriteURL(text, true);
        calls += "net " + std::string(text.mStr) + ";";
        auto* imp = new UResourceImp;
        imp->SetURL(text.mStr);
        imp->SetCacheable(true);
        return new UResource(imp);
    }
    // The null result means nothing could be opened. The tests that come here look at the recorded
    // call alone.
    UResource* ReadFromDisk(URLParser& url, void*, const char*) override
    {
        calls += std::string("disk ") + (url.Path() ? url.Path() : "") + ";";
        return nullptr;
    }

    std::map<std::string, std::string> files;
    // The fetches in order, each ended by a semicolon, so one comparison checks their kind, their
    // number and their sequence.
    std::string calls;

private:
    Platform* fSaved;
};

// Completes a fetch: data, status 6, written to the disk cache.
void Finish(UResource* resource, const std::string& body)
{
    resource->GetImp()->Write(body.data(), int32_t(body.size()));
    resource->GetImp()->Flush(kStoreComplete);
}

} // namespace

TEST(ResourceCacheTest, EmptyCacheNamesTheFirstFileLB1)
{
    CachePlatform platform;
    // There is no index file yet, so the counter stays at 0 and the first file gets number 1.
    UResourceCache::ReadLog();
    EXPECT_EQ(0, UResourceCache::Counter());
    std::unique_ptr<UResource> page(GetUResource(CString("http://host/a.html"), nullptr, false, nullptr));
    ASSERT_NE(nullptr, page);
    Finish(page.get(), "<p>a");
    EXPECT_STREQ("LB-1", page->GetImp()->GetCacheName());
    EXPECT_EQ("<p>a", platform.files["LB-1"]);
    // A second request is answered from the cache: no fetch.
    std::unique_ptr<UResource> again(GetUResource(CString("http://host/a.html"), nullptr, false, nullptr));
    // The two handles are separate objects that share one implementation, which is how the second
    // request gets its data without a fetch.
    EXPECT_EQ(page->GetImp(), again->GetImp());
    EXPECT_EQ("net http://host/a.html;", platform.calls);
}

TEST(ResourceCacheTest, IndexSurvivesAndCountsOn)
{
    CachePlatform platform;
    // An entry starts with the number that decides its order, and its third number is the expiry
    // time, with 0 on the entries that do not expire. The file, address, type and length follow.
    // The entries are deliberately out of order, and one line is no entry at all and must be
    // passed over.
    platform.files["CacheLog"] = "--Cache Log--\n"
                                 "20 0 0 LB-57 http://h/b.html text/html 10\n"
                                 "10 0 0 LB-3 http://h/a.html text/html 4\n"
                                 "30 0 1 LB-9 http://h/old.html text/html 4\n"
                                 "not an entry\n"
                                 "--Cache Log--\n";
    platform.files["LB-3"] = "aaaa";
    UResourceCache::ReadLog();
    // The counter takes the highest file number, 57, although that entry comes first. Taking the
    // last or the number of entries would hand out a name already in use.
    EXPECT_EQ(57, UResourceCache::Counter());
    EXPECT_TRUE(UResourceCache::IsCached("http://h/a.html"));
    std::unique_ptr<UResource> a(UResourceCache::Find("http://h/a.html", false));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(4, a->GetImp()->GetLength());
    // Expired (1 s after 1970): only when stale copies are accepted.
    EXPECT_EQ(nullptr, UResourceCache::Find("http://h/old.html", false));
    // LB-9 is missing from disk: the entry goes.
    EXPECT_EQ(nullptr, UResourceCache::Find("http://h/old.html", true));
    EXPECT_FALSE(UResourceCache::IsCached("http://h/old.html"));

    std::unique_ptr<UResource> c(GetUResource(CString("http://h/c.html"), nullptr, false, nullptr));
    Finish(c.get(), "cc");
    // New names continue from the index: 57 + 1.
    EXPECT_STREQ("LB-58", c->GetImp()->GetCacheName());
    UResourceCache::WriteLog();
    std::string log = platform.files["CacheLog"];
    EXPECT_EQ(0u, log.find("--Cache Log--\n"));
    EXPECT_NE(std::string::npos, log.find("10 0 0 LB-3 http://h/a.html text/html 4\n"));
    EXPECT_LT(log.find("LB-3"), log.find("LB-57")); // oldest first
    EXPECT_NE(std::string::npos, log.find("LB-58 http://h/c.html - 0\n")); // no type: "-"
}

TEST(ResourceCacheTest, EmptyRunWritesTheMarkersOnly)
{
    CachePlatform platform;
    UResourceCache::WriteLog();
    EXPECT_EQ("--Cache Log--\n--Cache Log--\n", platform.files["CacheLog"]);
}

TEST(ResourceCacheTest, ExpireDeletesAnUnheldEntryAndItsFile)
{
    CachePlatform platform;
    {
        std::unique_ptr<UResource> page(GetUResource(CString("http://h/x"), nullptr, false, nullptr));
        Finish(page.get(), "xx");
    }
    ASSERT_EQ(1u, platform.files.count("LB-1"));
    UResourceCache::Expire("http://h/x");
    EXPECT_FALSE(UResourceCache::IsCached("http://h/x"));
    EXPECT_EQ(0u, platform.files.count("LB-1"));
    // The expired address has to be fetched again, which shows as a second net call.
    std::unique_ptr<UResource> again(GetUResource(CString("http://h/x"), nullptr, false, nullptr));
    EXPECT_EQ("net http://h/x;net http://h/x;", platform.calls);
}

TEST(ResourceCacheTest, ANewFetchLeavesTheOldHandleValid)
{
    CachePlatform platform;
    std::unique_ptr<UResource> old(GetUResource(CString("http://h/y"), nullptr, false, nullptr));
    Finish(old.get(), "old");
    // Marking the entry as no longer fresh makes the next request fetch anew, although the old
    // handle is still held.
    old->GetImp()->SetFresh(false);
    std::unique_ptr<UResource> fresh(GetUResource(CString("http://h/y"), nullptr, false, nullptr));
    ASSERT_NE(old->GetImp(), fresh->GetImp());
    EXPECT_EQ(3, old->GetImp()->GetLength());
    Finish(fresh.get(), "new!");
    // While both handles live the old and the new data have a file each, LB-1 and LB-2, so neither
    // overwrites the other.
    EXPECT_EQ(2u, platform.files.size());
    old.reset(); // the stale entry goes with its file
    EXPECT_EQ(0u, platform.files.count("LB-1"));
    EXPECT_EQ(1u, platform.files.count("LB-2"));
}

TEST(ResourceCacheTest, FormResultsDoNotStayOnDisk)
{
    CachePlatform platform;
    {
        std::unique_ptr<UResource> result(
            GetUResourceFromForm(CString("http://h/cgi?q=1"), CString("q=1"), nullptr));
        ASSERT_NE(nullptr, result);
        Finish(result.get(), "answer");
        // The answer does get a file while its handle is held, but the index does not list it.
        EXPECT_EQ(1u, platform.files.size());
        EXPECT_FALSE(UResourceCache::IsCached("http://h/cgi?q=1"));
    }
    // Never in the index, so never found again: freed with its file.
    EXPECT_EQ(0u, platform.files.size());
}

TEST(ResourceCacheTest, FileURLsGoToDiskOrNet)
{
    CachePlatform platform;
    // The disk call returns null here, and deleting null does nothing.
    delete GetUResource(CString("file:///tmp/a"), nullptr, false, nullptr);
    // The name localhost counts as this machine and goes to the disk, while another host name goes
    // to the net.
    delete GetUResource(CString("file://localhost/tmp/b"), nullptr, false, nullptr);
    delete GetUResource(CString("file://other/tmp/c"), nullptr, false, nullptr);
    EXPECT_EQ("disk /tmp/a;disk /tmp/b;net file://other/tmp/c;", platform.calls);
    EXPECT_FALSE(UResourceCache::IsCached("file://other/tmp/c"));
}

TEST(ResourceCacheTest, ReadLineNeedsSomethingAfterTheLastLine)
{
    char line[8];
    // The result is the number of bytes consumed with the line end included: two letters and CR LF
    // make 4. Zero means there is no complete line yet.
    EXPECT_EQ(4, ReadLine("ab\r\ncd", 6, line, sizeof(line)));
    EXPECT_STREQ("ab", line);
    EXPECT_EQ(0, ReadLine("cd\n", 3, line, sizeof(line)));
    // LF CR is also taken as one line end, again 4 bytes. This is why a byte has to follow: a line
    // end that closes the data could still be half of a pair.
    EXPECT_EQ(4, ReadLine("ef\n\rx", 5, line, sizeof(line)));
    EXPECT_EQ(0, ReadLine("no end", 6, line, sizeof(line)));
    // A line longer than the buffer is cut, and consumed whole.
    EXPECT_EQ(13, ReadLine("0123456789ab\nz", 14, line, sizeof(line)));
    // Eight bytes hold seven characters and the NUL, while the 13 consumed are the twelve
    // characters and their LF.
    EXPECT_STREQ("0123456", line);
}

TEST(ResourceCacheTest, OverlongIndexLinesAreSkipped)
{
    CachePlatform platform;
    // The address alone is far longer than an ordinary index line. After dropping it the reader
    // must go on at the start of the next line, or the good entry behind it would be lost.
    std::string huge(20000, 'u');
    platform.files["CacheLog"] = "--Cache Log--\n1 0 0 LB-1 http://h/" + huge + " text/html 1\n"
        "2 0 0 LB-2 http://h/ok text/html 1\n--Cache Log--\n";
    UResourceCache::ReadLog();
    EXPECT_TRUE(UResourceCache::IsCached("http://h/ok"));
    EXPECT_EQ(2, UResourceCache::Counter());
}
