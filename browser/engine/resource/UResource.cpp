/*
 * Keeps the state of one URL in a shared, counted entry and gives holders a handle that forwards
 * to it. Each UResource adds one reference; when the count falls to zero the entry either stays in
 * the cache table or is deleted through UResourceCache. A load writes its bytes into the store and
 * ends with Flush, which settles the status, the disk copy and the fate of an older copy kept
 * aside. Data is read between GetData and ReleaseData, with the entry's lock held in between.
 */
#include "resource/UResource.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Debug.h"
#include "base/Utils.h"
#include "resource/UResourceCache.h"

UResourceImp::UResourceImp() = default;

UResourceImp::~UResourceImp()
{
    // The reference taken when the copy was kept aside is given back here if no Flush or cache
    // call has resolved it.
    if (fPrevious)
        fPrevious->RefCount(-1);
    free(fURL);
    free(fContentType);
    free(fCacheName);
    delete fStore;
}

const void* UResourceImp::GetKey(int32_t* length) const
{
    // The URL is the table key, without its NUL, which matches the strlen the cache passes when it
    // looks a URL up.
    LBAssert(fURL != nullptr, "mURL", "RESOURCE", __LINE__);
    *length = fURL ? int32_t(strlen(fURL)) : 0;
    return fURL;
}

void UResourceImp::Lock() {}
void UResourceImp::Unlock() {}

int32_t UResourceImp::CreateStore()
{
    delete fStore;
    auto* store = new (std::nothrow) BucketStore;
    // An announced length is taken once instead of regrowing as the body
    // comes; a length beyond what a body may have is not trusted.
    if (store && fContentLength > 0 && fContentLength <= kMaxReserve)
        store->Reserve(fContentLength);
    fStore = store;
    return fStore ? 0 : -1;
}

int32_t UResourceImp::RefCount(int32_t delta)
{
    // A delta of 0 changes no count but still runs the test below, which is how the cache disposes
    // of an entry that may have no holders. The entry may be deleted before this returns, so a
    // caller without a reference of its own must not touch it afterwards.
    Lock();
    fReferences += delta;
    int32_t count = fReferences;
    Unlock();
    if (count > 0)
        return count;
    // A valid disk-cached entry of the table stays (its data can be read
    // back from disk). Every other unheld entry goes, with its cache file:
    // one that is not in the table (a form result) would never be found again.
    if (!fStale && fCacheName && fInTable)
        return 0;
    UResourceCache::Delete(this);
    return 0;
}

StoreStatus UResourceImp::GetStatus()
{
    // Staleness outranks the rest: even a fully loaded entry reads as failed once it is marked
    // stale. After that the entry's own failure states win over the store's status.
    if (fStale)
        return kStoreFailed;
    if (fStatus == kStoreUnusable || fStatus == kStoreFailed || !fStore)
        return fStatus;
    return fStore->GetStatus();
}

int32_t UResourceImp::GetLength()
{
    return fStore ? fStore->GetLength() : 0;
}

const void* UResourceImp::GetData(int32_t position, int32_t count)
{
    Lock();
    const void* data = fStore ? fStore->GetData(position, count) : nullptr;
    // The lock is released here only on failure, so callers pair ReleaseData with non-null results
    // and with nothing else.
    if (!data)
        Unlock();
    return data; // the lock stays held until ReleaseData
}

int32_t UResourceImp::ReleaseData(const void* pointer, int32_t count)
{
    int32_t result = fStore ? fStore->ReleaseData(pointer, count) : 0;
    Unlock();
    return result;
}

int32_t UResourceImp::Write(const void* data, int32_t count)
{
    Lock();
    // The store is made with the first bytes, so a content length set before then is reserved in
    // one go.
    if (!fStore)
        CreateStore();
    int32_t result = fStore ? fStore->Write(data, count) : 0;
    Unlock();
    return result;
}

void UResourceImp::Flush(StoreStatus finalStatus)
{
    // The steps depend on their order. Staleness is decided first, as it governs both the disk
    // write and the fate of the previous copy; the disk write must come before fCacheable is
    // cleared. A load that ended without a store counts as failed even with kStoreComplete.
    Lock();
    if (fStore)
        fStore->SetStatus(finalStatus);
    if (!fStore || finalStatus != kStoreComplete)
        fStale = true;
    else if (fCacheable && !fStale)
        UResourceCache::CacheOnDisk(this);
    if (fStore && fContentLength > 0 && fStore->GetLength() > fContentLength)
        DebugTrace("UResourceImp::Flush: Length greater than expected .. %d,%d", fStore->GetLength(), fContentLength);
    fCacheable = false;
    fStatus = finalStatus;
    // A copy kept aside for revalidation: new data replaces it, a failed
    // load leaves it in place.
    if (fPrevious) {
        // fStale is tested rather than finalStatus, so an entry marked stale during its load also
        // brings the previous copy back.
        if (fStale)
            UResourceCache::RestorePrevious(this);
        else
            UResourceCache::DropPrevious(this);
    }
    Unlock();
}

void UResourceImp::SetURL(const char* url)
{
    fURL = ReplaceString(fURL, url);
    // The fragment points into the fURL buffer, so it is never freed by itself and must be reset
    // whenever that buffer is replaced. "a#b#c" becomes URL "a#b" and fragment "c". Since the URL
    // is also the table key, an entry in the table has to be taken out before this call, as
    // UResourceCache::Rename does.
    fFragment = nullptr;
    if (fURL) {
        if (char* hash = strrchr(fURL, '#')) {
            *hash = 0;
            fFragment = hash + 1;
        }
    }
}

void UResourceImp::SetContentType(const char* type)
{
    fContentType = ReplaceString(fContentType, type);
}

void UResourceImp::SetCacheName(const char* name)
{
    fCacheName = ReplaceString(fCacheName, name);
}

void UResourceImp::SetStore(Store* store)
{
    // The entry owns its store, and without this test setting the same one again would delete it.
    if (store == fStore)
        return;
    delete fStore;
    fStore = store;
}

UResource::UResource(UResourceImp* imp) : fImp(imp)
{
    if (fImp)
        fImp->RefCount(1);
}

UResource::~UResource()
{
    if (fImp)
        fImp->RefCount(-1);
}

// The void methods pass an empty argument, which leaves a plain return.
#define CHECK_IMP(result)                                              \
    LBAssert(fImp != nullptr, "mImp", "RESOURCE", __LINE__);           \
    if (!fImp)                                                         \
        return result

const char* UResource::GetURL() const
{
    CHECK_IMP(nullptr);
    return fImp->GetURL();
}

const char* UResource::GetFragment() const
{
    CHECK_IMP(nullptr);
    return fImp->GetFragment();
}

const char* UResource::GetContentType() const
{
    CHECK_IMP(nullptr);
    return fImp->GetContentType();
}

int32_t UResource::GetContentLength() const
{
    CHECK_IMP(0);
    return fImp->GetContentLength();
}

StoreStatus UResource::GetStatus() const
{
    CHECK_IMP(kStoreFailed);
    return fImp->GetStatus();
}

void UResource::SetStatus(StoreStatus status)
{
    CHECK_IMP();
    fImp->SetStatus(status);
}

StoreStatus UResource::GetProgress(int32_t* received, int32_t* expected) const
{
    *received = 0;
    *expected = 0;
    CHECK_IMP(kStoreFailed);
    *received = fImp->GetLength();
    *expected = fImp->GetContentLength();
    return fImp->GetStatus();
}

const void* UResource::GetData(int32_t position, int32_t count)
{
    CHECK_IMP(nullptr);
    return fImp->GetData(position, count);
}

int32_t UResource::ReleaseData(const void* pointer, int32_t count)
{
    CHECK_IMP(0);
    return fImp->ReleaseData(pointer, count);
}

void UResource::Lock()
{
    CHECK_IMP();
    fImp->Lock();
}

void UResource::Unlock()
{
    CHECK_IMP();
    fImp->Unlock();
}

void UResource::SetImp(UResourceImp* imp)
{
    // Dropping the old reference first could delete the very entry that is being set, so the same
    // entry is left alone.
    if (imp == fImp)
        return;
    if (fImp)
        fImp->RefCount(-1);
    fImp = imp;
    if (fImp)
        fImp->RefCount(1);
}

UResource* NewUResourceFromData(const void* bytes, int32_t length, const char* url, const char* mimeType)
{
    auto* imp = new (std::nothrow) UResourceImp;
    if (!imp)
        return nullptr;
    auto* store = new (std::nothrow) BucketStore;
    if (!store) {
        delete imp;
        return nullptr;
    }
    store->Write(bytes, length);
    imp->SetStore(store);
    imp->SetURL(url);
    imp->SetContentType(mimeType);
    imp->SetContentLength(length);
    // Flush has to follow SetStore, because without a store it would mark the entry stale.
    // fCacheable is still false, so nothing is written to disk.
    imp->Flush(kStoreComplete);
    // The count goes from 0 to 1 here. The entry is not in the table, so it is deleted when the
    // last holder leaves.
    return new (std::nothrow) UResource(imp);
}
