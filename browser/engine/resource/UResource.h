#pragma once
// Resources: the bytes of one URL with their type, expected length and load
// state. UResourceImp is the shared per-URL state, UResource the counted
// handle a holder keeps. This holds the parts that readers of a resource
// rely on (data, status, length, reference counting); the resource cache and
// the fetch entry points build on them.
//
// Threads: a fetch thread writes into the entry while window threads read
// it; Lock/Unlock serialise them (recursive in the platform's subclass).

#include <cstdint>

#include "base/HashTable.h"
#include "store/Store.h"

class UResourceImp : public HashEntry {
public:
    UResourceImp();
    ~UResourceImp() override;

    const void* GetKey(int32_t* length) const override;
    virtual void Lock();
    virtual void Unlock();
    // Installs a new empty in-memory store; 0, or -1 when none could be made.
    virtual int32_t CreateStore();
    // The most an announced length reserves ahead (the largest body held).
    static constexpr int32_t kMaxReserve = 256 * 1024 * 1024;

    int32_t RefCount(int32_t delta);
    // The holders now, without the side effects of RefCount.
    int32_t References() const { return fReferences; }
    void MarkStale() { fStale = true; }
    bool IsStale() const { return fStale; }
    StoreStatus GetStatus();
    int32_t GetLength();
    const void* GetData(int32_t position, int32_t count);
    int32_t ReleaseData(const void* pointer, int32_t count);
    int32_t Write(const void* data, int32_t count);
    void Flush(StoreStatus finalStatus);

    // The URL is cut at its last "#"; what follows is the fragment.
    void SetURL(const char* url);
    const char* GetURL() const { return fURL; }
    const char* GetFragment() const { return fFragment; }
    void SetContentType(const char* type);
    const char* GetContentType() const { return fContentType; }
    void SetContentLength(int32_t length) { fContentLength = length; }
    int32_t GetContentLength() const { return fContentLength; }
    void SetStatus(StoreStatus status) { fStatus = status; }
    void SetStore(Store* store);
    Store* GetStore() const { return fStore; }

    // Disk cache bookkeeping.
    void SetCacheName(const char* name);
    const char* GetCacheName() const { return fCacheName; }
    void SetCacheable(bool cacheable) { fCacheable = cacheable; }
    bool IsCacheable() const { return fCacheable; }
    void SetDate(int32_t date) { fDate = date; }
    int32_t GetDate() const { return fDate; }
    void SetLastModified(int32_t time) { fLastModified = time; }
    int32_t GetLastModified() const { return fLastModified; }
    void SetExpires(int32_t time) { fExpires = time; }
    int32_t GetExpires() const { return fExpires; }
    void SetLoadTime(int32_t time) { fLoadTime = time; }
    int32_t GetLoadTime() const { return fLoadTime; }
    void SetFresh(bool fresh) { fFresh = fresh; }
    bool IsFresh() const { return fFresh; }
    // Whether the entry is in the resource cache's table (the cache sets it).
    void SetInTable(bool inTable) { fInTable = inTable; }
    bool IsInTable() const { return fInTable; }
    // The disk-cached copy of the same URL that this fetch asks the server
    // about (held with one reference); the cache sets and resolves it.
    void SetPrevious(UResourceImp* previous) { fPrevious = previous; }
    UResourceImp* GetPrevious() const { return fPrevious; }

private:
    int32_t fReferences = 0;
    StoreStatus fStatus = kStoreIdle;
    bool fStale = false;
    Store* fStore = nullptr;
    char* fURL = nullptr;
    char* fFragment = nullptr;
    char* fContentType = nullptr;
    int32_t fContentLength = 0;
    char* fCacheName = nullptr;
    bool fCacheable = false;
    int32_t fDate = 0;
    int32_t fLastModified = 0;
    int32_t fExpires = 0;
    int32_t fLoadTime = 0;
    bool fFresh = false;
    bool fInTable = false;
    UResourceImp* fPrevious = nullptr;
};

class UResource : public LBObject {
public:
    // Adds one reference to `imp`.
    explicit UResource(UResourceImp* imp);
    UResource(const UResource&) = delete;
    UResource& operator=(const UResource&) = delete;
    virtual ~UResource();

    const char* GetURL() const;
    const char* GetFragment() const;
    const char* GetContentType() const;
    int32_t GetContentLength() const;
    StoreStatus GetStatus() const;
    void SetStatus(StoreStatus status);
    StoreStatus GetProgress(int32_t* received, int32_t* expected) const;
    const void* GetData(int32_t position, int32_t count);
    int32_t ReleaseData(const void* pointer, int32_t count);
    void Lock();
    void Unlock();
    UResourceImp* GetImp() const { return fImp; }
    void SetImp(UResourceImp* imp);

private:
    UResourceImp* fImp;
};

// A finished resource holding a copy of the bytes; not put into any cache.
UResource* NewUResourceFromData(const void* bytes, int32_t length, const char* url, const char* mimeType);
