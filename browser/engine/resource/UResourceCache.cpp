/*
 * Maps URLs to shared resource entries, keeps an index of those with a disk file, and fetches what
 * is not cached. GetUResource asks Find first, then picks a platform reader by scheme and adds
 * network results to the table. While a new load of a known URL runs, a usable disk-cached entry
 * is kept aside as its previous copy, later to be taken over, dropped or restored. WriteLog saves
 * the index and ReadLog rebuilds entries without data, which Find loads on first use. The table is
 * changed under one lock, which must be recursive because these calls nest.
 */
#include "resource/UResourceCache.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/Debug.h"
#include "base/HashTable.h"
#include "platform/Platform.h"
#include "resource/UResource.h"
#include "store/Store.h"
#include "url/URLParser.h"

namespace {

class ImpTable : public HashTable {
public:
    ~ImpTable() override = default;
};

ImpTable& Table()
{
    static ImpTable* table = new ImpTable; // lives as long as the program
    return *table;
}

// The number in the last "LB-" file name given out by CacheOnDisk. ReadLog raises it past the
// names in the index, so that new files do not overwrite those.
int32_t gCacheCounter = 0;

UResourceImp* FindLocked(const char* url)
{
    // The caller holds the cache lock, and url must not be null. No reference is added to the
    // entry found.
    return static_cast<UResourceImp*>(Table().Find(url, int32_t(strlen(url))));
}

void RemoveLocked(UResourceImp* imp)
{
    // Only takes the entry out and never frees it; the flag makes a second call harmless.
    if (imp->IsInTable()) {
        Table().Detach(imp);
        imp->SetInTable(false);
    }
}

// Every entry, oldest load first.
std::vector<UResourceImp*> EntriesByLoadTime()
{
    // The list holds bare pointers without references, so the caller keeps the cache lock for as
    // long as it uses them. Entries with equal load times stay in table order.
    std::vector<UResourceImp*> entries;
    for (int32_t i = 0; HashEntry* e = Table().EntryAt(i); i++)
        entries.push_back(static_cast<UResourceImp*>(e));
    std::stable_sort(entries.begin(), entries.end(),
        [](UResourceImp* a, UResourceImp* b) { return a->GetLoadTime() < b->GetLoadTime(); });
    return entries;
}

} // namespace

namespace UResourceCache {

void Lock()
{
    if (gPlatform)
        gPlatform->ResLock(true);
}

void Unlock()
{
    if (gPlatform)
        gPlatform->ResLock(false);
}

int32_t Counter()
{
    return gCacheCounter;
}

UResourceImp* Lookup(const char* url)
{
    LBAssert(url != nullptr, "url", "URESCACHE", __LINE__);
    if (!url)
        return nullptr;
    // The result carries no reference, so it lasts only as long as its holders or its place in the
    // table keep it.
    Lock();
    UResourceImp* imp = FindLocked(url);
    Unlock();
    return imp;
}

bool IsCached(const char* url)
{
    return Lookup(url) != nullptr;
}

UResource* Find(const char* url, bool acceptStale)
{
    Lock();
    UResourceImp* imp = FindLocked(url);
    if (!imp) {
        DebugTrace("No cache entry for %s", url);
        Unlock();
        return nullptr;
    }
    // A stale entry (a failed or replaced load) is never handed out again.
    if (imp->IsStale()) {
        Unlock();
        return nullptr;
    }
    // Freshness is a separate matter from IsStale: an entry past its expiry or restored after a
    // failed load is still usable, but only for a caller that accepts it.
    if (!acceptStale && !imp->IsFresh()) {
        DebugTrace("Cache for %s was stale", url);
        Unlock();
        return nullptr;
    }
    // Entries rebuilt by ReadLog have a file name but no store, so their bytes are read back the
    // first time they are asked for.
    if (imp->GetCacheName() && !imp->GetStore()) {
        Store* store = gPlatform ? gPlatform->ReadCacheData(imp->GetCacheName()) : nullptr;
        if (!store) {
            DebugTrace("'%s' was missing from cache", url);
            // Marking comes first, because RefCount(0) would keep an unheld entry that still looks
            // like a valid disk-cached one.
            imp->MarkStale();
            imp->RefCount(0);
            Unlock();
            return nullptr;
        }
        imp->SetStore(store);
    }
    // The handle takes its reference before the lock is released, so the entry cannot be deleted
    // in between.
    UResource* resource = new UResource(imp);
    Unlock();
    return resource;
}

// Takes another entry of the URL out of the table: a usable disk-cached copy
// is kept aside as the new entry's previous copy; anything else goes.
void TakeOldLocked(UResourceImp* imp)
{
    if (!imp->GetURL())
        return;
    UResourceImp* old = FindLocked(imp->GetURL());
    // Finding imp itself means it is already in the table, and there is nothing to replace.
    if (!old || old == imp)
        return;
    RemoveLocked(old);
    // Only one copy can be kept aside. If imp already has one, the entry found now is discarded
    // even when it is usable.
    if (!imp->GetPrevious() && !old->IsStale() && old->GetCacheName()) {
        DebugTrace("Revalidating cached '%s'", old->GetURL());
        // Out of the table, the old entry lives by its references alone; this one keeps it and its
        // cache file until the load is resolved.
        old->RefCount(1);
        imp->SetPrevious(old);
        return;
    }
    DebugTrace("Deleting stale cache resource.");
    old->MarkStale();
    // Freed at once when nobody holds it; else with its last holder.
    old->RefCount(0);
}

// Lets go of the copy kept aside (under the cache lock).
void ReleasePreviousLocked(UResourceImp* imp)
{
    // The link is cleared before the reference goes, since RefCount may delete the copy and
    // ~UResourceImp would otherwise give the same reference back again.
    UResourceImp* previous = imp->GetPrevious();
    imp->SetPrevious(nullptr);
    if (previous)
        previous->RefCount(-1);
}

void Add(UResource* resource)
{
    LBAssert(resource != nullptr, "resource", "URESCACHE", __LINE__);
    if (!resource || !resource->GetImp() || !resource->GetImp()->GetURL())
        return;
    UResourceImp* imp = resource->GetImp();
    Lock();
    // The old entry leaves before the new one enters, which keeps the table at one entry per URL.
    // An entry that is already in the table is only marked fresh.
    TakeOldLocked(imp);
    imp->SetFresh(true);
    if (!imp->IsInTable()) {
        Table().Add(imp);
        imp->SetInTable(true);
    }
    Unlock();
}

int32_t PreviousLastModified(UResourceImp* imp)
{
    Lock();
    // The answer is 0 both without a previous copy and when that copy has no modification time.
    int32_t time = imp->GetPrevious() ? imp->GetPrevious()->GetLastModified() : 0;
    Unlock();
    return time;
}

void TakePrevious(UResourceImp* imp)
{
    // Sets the old copy aside without putting imp into the table, so that PreviousLastModified can
    // be asked before Add.
    Lock();
    TakeOldLocked(imp);
    Unlock();
}

bool KeepPrevious(UResourceImp* imp)
{
    // Resolves a previous copy that is still current: imp takes over its bytes, file name, type,
    // length and modification time, but keeps its own load and expiry times. False means the file
    // could not be read back; the copy is then given up and imp needs a body of its own.
    Lock();
    UResourceImp* previous = imp->GetPrevious();
    Store* store = previous && previous->GetCacheName() && gPlatform
        ? gPlatform->ReadCacheData(previous->GetCacheName())
        : nullptr;
    if (!store) {
        if (previous) {
            DebugTrace("'%s' was missing from cache", previous->GetURL());
            // Once stale, the copy is not spared for its cache name, so the release below deletes
            // it if no one else holds it.
            previous->MarkStale();
        }
        ReleasePreviousLocked(imp);
        Unlock();
        return false;
    }
    DebugTrace("Cached '%s' is current", previous->GetURL());
    imp->SetStore(store);
    imp->SetCacheName(previous->GetCacheName());
    imp->SetContentType(previous->GetContentType());
    imp->SetContentLength(previous->GetContentLength());
    imp->SetLastModified(previous->GetLastModified());
    imp->SetCacheable(false); // its file is already written
    // The file now belongs to the new entry; the old one goes without it.
    previous->SetCacheName(nullptr);
    previous->MarkStale();
    ReleasePreviousLocked(imp);
    Unlock();
    return true;
}

void DropPrevious(UResourceImp* imp)
{
    Lock();
    // New data has arrived, so the old copy is marked stale before its reference goes; with the
    // last holder, both the entry and its cache file disappear.
    if (UResourceImp* previous = imp->GetPrevious())
        previous->MarkStale();
    ReleasePreviousLocked(imp);
    Unlock();
}

void RestorePrevious(UResourceImp* imp)
{
    Lock();
    UResourceImp* previous = imp->GetPrevious();
    if (previous && previous->GetURL()) {
        // The failed entry may occupy the slot of its own previous copy. Left there, it would be
        // found below and the good copy would be marked stale instead of restored. An entry
        // renamed to another URL stays where it is.
        if (imp->IsInTable() && imp->GetURL() && strcmp(imp->GetURL(), previous->GetURL()) == 0)
            RemoveLocked(imp);
        if (!FindLocked(previous->GetURL())) {
            // The copy returns as not fresh, so Find gives it only to callers that accept a stale
            // one and others fetch again.
            previous->SetFresh(false);
            Table().Add(previous);
            // The flag has to be set before the release below: RefCount keeps an unheld entry only
            // if it is in the table, has a cache name and is not stale.
            previous->SetInTable(true);
        } else {
            previous->MarkStale();
        }
    }
    ReleasePreviousLocked(imp);
    Unlock();
}

void Withdraw(UResourceImp* imp)
{
    Lock();
    // The previous copy takes its place back first; RemoveLocked then covers an imp that is still
    // in the table, such as one without a previous copy. The entry itself is not freed and stays
    // with its holders, and a later Flush writes no file for it.
    RestorePrevious(imp);
    RemoveLocked(imp);
    imp->SetCacheable(false);
    imp->SetFresh(false);
    Unlock();
}

void Rename(UResourceImp* imp, const char* url)
{
    Lock();
    bool inTable = imp->IsInTable();
    // The URL is the key, so the entry must leave the table before the URL changes, or the table
    // could no longer find it under the key it was added with.
    RemoveLocked(imp);
    imp->SetURL(url);
    if (inTable) {
        // The lookup uses imp's URL rather than the argument because SetURL has cut the fragment.
        // With imp already detached, a match is a different entry, and it gives way to imp.
        if (UResourceImp* other = FindLocked(imp->GetURL())) {
            RemoveLocked(other);
            other->MarkStale();
            other->RefCount(0);
        }
        Table().Add(imp);
        imp->SetInTable(true);
    }
    Unlock();
}

void Expire(const char* url)
{
    Lock();
    if (UResourceImp* imp = FindLocked(url)) {
        imp->MarkStale();
        // An unheld entry is deleted at once. One still held stays in the table until its last
        // holder leaves, but Find refuses it.
        imp->RefCount(0);
    }
    Unlock();
}

void CacheOnDisk(UResourceImp* imp)
{
    if (!imp) {
        DebugTrace("UResourceCache::CacheOnDisk: Invalid UResourceImp!");
        return;
    }
    // A page fetched with a password in its URL is kept in memory only: the
    // index on disk would hold the password in the clear.
    URLParser url;
    url.SetURL(imp->GetURL());
    // Without a cache name RefCount does not keep the entry, so it goes when its last holder does.
    if (url.Password() && *url.Password())
        return;
    char name[32];
    Lock();
    // With the counter at 41 the file becomes "LB-42". The name is built under the lock, so two
    // loads that end together cannot get the same number.
    gCacheCounter++;
    snprintf(name, sizeof(name), "LB-%d", gCacheCounter);
    Unlock();
    imp->SetCacheName(name);
    LBAssert(imp->GetURL() != nullptr, "imp->GetURL()", "URESCACHE", __LINE__);
    DebugTrace("Caching '%s' as '%s'", imp->GetURL() ? imp->GetURL() : "", name);
    if (gPlatform)
        gPlatform->WriteCacheData(name, imp->GetContentType(), imp->GetStore());
}

void Delete(UResourceImp* imp)
{
    LBAssert(imp != nullptr, "imp", "URESCACHE", __LINE__);
    if (!imp)
        return;
    Lock();
    // The name is taken before the delete, because ~UResourceImp frees the string it comes from.
    CString name(imp->GetCacheName());
    RemoveLocked(imp);
    // Deleting an entry can release its previous copy and so enter Delete again, which is one
    // reason the lock has to be recursive.
    delete imp;
    if (name.Length() && gPlatform)
        gPlatform->DeleteCacheData(name.mStr);
    Unlock();
}

void Clear()
{
    Lock();
    // Each turn removes the entry at index 0, so the loop runs until the table is empty. Unheld
    // entries are deleted directly rather than through Delete, which leaves their cache files in
    // place.
    while (HashEntry* e = Table().EntryAt(0)) {
        auto* imp = static_cast<UResourceImp*>(e);
        RemoveLocked(imp);
        // An entry still held (a fetch that is ending) goes with its holder.
        if (imp->References() <= 0)
            delete imp;
        else
            imp->MarkStale();
    }
    gCacheCounter = 0;
    Unlock();
}

void ReadLog()
{
    if (!gPlatform)
        return;
    Store* store = gPlatform->ReadCacheData("CacheLog");
    if (!store)
        return;
    Lock();
    gCacheCounter = 0;
    int32_t length = store->GetLength();
    const char* data = static_cast<const char*>(store->GetData(0, length));
    static constexpr int32_t kLineSize = 8192;
    std::vector<char> line(kLineSize);
    // The sizes match the widths in the sscanf format below, each with one byte more for the NUL:
    // 255 and 256, 8191 and 8192.
    std::vector<char> url(kLineSize), name(256), type(256);
    int32_t at = 0;
    while (data && at < length) {
        int32_t used = ReadLine(data + at, length - at, line.data(), kLineSize);
        if (used == 0)
            break;
        at += used;
        long loadTime, lastModified, expires, contentLength;
        // A line must yield all seven fields. The "--Cache Log--" marker fails at the first number
        // and is skipped like any malformed line.
        if (sscanf(line.data(), "%ld %ld %ld %255s %8191s %255s %ld", &loadTime, &lastModified, &expires, name.data(),
                url.data(), type.data(), &contentLength)
            != 7)
            continue;
        if (FindLocked(url.data()))
            continue; // one entry per URL
        auto* imp = new UResourceImp;
        imp->SetURL(url.data());
        imp->SetDate(0);
        imp->SetLoadTime(int32_t(loadTime));
        imp->SetLastModified(int32_t(lastModified));
        imp->SetExpires(int32_t(expires));
        // A name without a store marks the data as being on disk only. The entry starts with no
        // references and is kept by its place in the table.
        imp->SetCacheName(name.data());
        imp->SetContentType(strcmp(type.data(), "-") == 0 ? nullptr : type.data());
        imp->SetContentLength(int32_t(contentLength));
        // An expiry of 0 means none was given, and such an entry counts as fresh.
        imp->SetFresh(expires == 0 || time(nullptr) < expires);
        Table().Add(imp);
        imp->SetInTable(true);
        long number = 0;
        // After "LB-7" and "LB-12" the counter is 12 and the next file is "LB-13". INT32_MAX
        // itself is refused, so that the next increment cannot overflow.
        if (sscanf(name.data(), "LB-%ld", &number) == 1 && number > gCacheCounter && number < INT32_MAX)
            gCacheCounter = int32_t(number);
    }
    // The bytes belong to the store, so they are given back before it is deleted.
    if (data)
        store->ReleaseData(data, length);
    Unlock();
    delete store;
}

void WriteLog()
{
    if (!gPlatform)
        return;
    // The store is a local lent to WriteCacheData at the end, so an implementation must not keep
    // the pointer after that call.
    BucketStore store;
    const char marker[] = "--Cache Log--\n";
    store.Write(marker, int32_t(strlen(marker)));
    Lock();
    for (UResourceImp* imp : EntriesByLoadTime()) {
        // Entries without a cache name exist in memory only and would have no file to read back.
        if (!imp->GetCacheName() || imp->IsStale() || !imp->GetURL())
            continue;
        // A type is one token in the index; an entry without one writes "-".
        const char* type = imp->GetContentType() && *imp->GetContentType() ? imp->GetContentType() : "-";
        // ReadLog splits fields at white space, so a blank inside a URL or type would shift every
        // field after it; such an entry is left out of the index.
        if (strpbrk(imp->GetURL(), " \t\r\n") || strpbrk(type, " \t\r\n"))
            continue;
        if (strpbrk(imp->GetCacheName(), " \t\r\n"))
            continue;
        std::string line = std::to_string(imp->GetLoadTime()) + " " + std::to_string(imp->GetLastModified()) + " "
            + std::to_string(imp->GetExpires()) + " " + imp->GetCacheName() + " " + imp->GetURL() + " " + type + " "
            + std::to_string(imp->GetContentLength()) + "\n";
        store.Write(line.data(), int32_t(line.size()));
    }
    Unlock();
    // ReadLine does not return a line whose end is the last byte. The closing marker takes that
    // place, so the last real entry is still read.
    store.Write(marker, int32_t(strlen(marker)));
    gPlatform->WriteCacheData("CacheLog", "text/plain", &store);
}

} // namespace UResourceCache

int32_t ReadLine(const char* bytes, int32_t count, char* line, int32_t capacity)
{
    // Copies one line without its end and returns the bytes to advance, or 0 when no further line
    // can be taken. For "ab\r\ncd" it copies "ab" and returns 4; for "ab\n" alone it returns 0.
    int32_t i = 0;
    while (i < count && bytes[i] != '\r' && bytes[i] != '\n')
        i++;
    // A line end that is the very last byte does not count.
    if (i >= count - 1)
        return 0;
    // A line too long for the buffer is cut, but the return value still covers all of it, so the
    // next call starts at the next line. The capacity must be at least 1 for the NUL.
    int32_t n = std::min(i, capacity - 1);
    memcpy(line, bytes, size_t(n));
    line[n] = 0;
    int32_t used = i + 1;
    // Only a mixed pair counts as one line end; "\n\n" is a line end followed by an empty line.
    if (used < count && ((bytes[i] == '\r' && bytes[used] == '\n') || (bytes[i] == '\n' && bytes[used] == '\r')))
        used++;
    return used;
}

UResource* GetUResource(const CString& url, void* view, bool acceptStale, const char* downloadPath)
{
    if (!url.mStr)
        return nullptr;
    if (UResource* cached = UResourceCache::Find(url.mStr, acceptStale)) {
        // A save that cannot be made is no resource: the caller tells it.
        if (downloadPath && gPlatform && cached->GetImp()->GetCacheName()
            && !gPlatform->CopyCacheData(cached->GetImp()->GetCacheName(), downloadPath)) {
            // Deleting the handle gives back its reference, while a valid disk-cached entry stays
            // in the table.
            delete cached;
            return nullptr;
        }
        return cached;
    }
    if (!gPlatform)
        return nullptr;
    URLParser parser;
    parser.SetURL(url.mStr);
    UResource* resource = nullptr;
    bool network = false;
    switch (parser.Scheme()) {
    case kLumbraScheme:
        resource = gPlatform->ReadFromResource(parser, view, downloadPath);
        break;
    case kFileScheme: {
        const char* host = parser.HostName();
        // A file URL naming another host goes to the network reader; an empty host or "localhost"
        // means the local disk.
        if (host && *host && strcmp(host, "localhost") != 0)
            resource = gPlatform->ReadFromNet(parser, nullptr, view, downloadPath);
        else
            resource = gPlatform->ReadFromDisk(parser, view, downloadPath);
        break;
    }
    case kFTPScheme:
    case kHTTPScheme:
        resource = gPlatform->ReadFromNet(parser, nullptr, view, downloadPath);
        // Only FTP and HTTP results enter the table. A file from another host is also read by
        // ReadFromNet but is not added here.
        network = true;
        break;
    default:
        break;
    }
    if (!resource) {
        DebugTrace("GetUResource: Can't get '%s'", url.mStr);
        return nullptr;
    }
    if (network)
        UResourceCache::Add(resource);
    return resource;
}

UResource* GetUResourceFromForm(const CString& url, const CString& formData, void* view)
{
    LBAssert(url.mStr && strstr(url.mStr, "http://"), "strstr(url,\"http://\")", "URESOURCE", __LINE__);
    if (!url.mStr || !gPlatform)
        return nullptr;
    URLParser parser;
    parser.SetURL(url.mStr);
    // The cache is neither asked nor filled, since the answer depends on the form data while the
    // table knows only the URL. A result outside the table is deleted with its last holder.
    UResource* resource = gPlatform->ReadFromNet(parser, &formData, view, nullptr);
    if (!resource)
        DebugTrace("GetUResourceFromForm: Can't get '%s'", url.mStr);
    return resource;
}
