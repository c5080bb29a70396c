#pragma once
// The resource cache: one UResourceImp per URL fetched from the network, in
// memory while held and, for completed loads, on disk as "LB-n" files with
// the index "CacheLog", read when the platform object is made and written
// when it goes. Every table access runs under the platform's recursive
// resource lock; an entry's own lock is always taken before it.
//
// Also the entry points that hand out resources.

#include <cstdint>

#include "base/CString.h"

class UResource;
class UResourceImp;

namespace UResourceCache {

UResource* Find(const char* url, bool acceptStale);
void Add(UResource* resource);
void Expire(const char* url);
void CacheOnDisk(UResourceImp* imp);
// Takes the entry out of the table (when it is there), deletes it and its file.
void Delete(UResourceImp* imp);
bool IsCached(const char* url);
// Gives the entry a new URL (a redirect), keeping the table keyed right.
void Rename(UResourceImp* imp, const char* url);
UResourceImp* Lookup(const char* url);

// Revalidation. A new fetch of a URL whose disk-cached copy is no longer
// fresh takes that copy out of the table and keeps it aside (TakePrevious,
// also done by Add); the fetch then asks the server whether it changed.
// The last-modified time of the copy kept aside, 0 when there is none.
int32_t PreviousLastModified(UResourceImp* imp);
void TakePrevious(UResourceImp* imp);
// The copy is current (a 304, or the same Last-Modified): the new entry
// takes over its data and its cache file; false when the file is gone.
bool KeepPrevious(UResourceImp* imp);
// The fetch brought new data: the copy goes (with its file, once unheld).
void DropPrevious(UResourceImp* imp);
// The fetch failed: the copy goes back into the table in its place.
void RestorePrevious(UResourceImp* imp);
// The entry is shown but not kept (a server's page about an error): it
// leaves the table, the copy kept aside goes back in its place, and the
// entry goes with its last holder.
void Withdraw(UResourceImp* imp);
void ReadLog();
void WriteLog();
// Drops every entry of the table (the platform object's end, tests).
void Clear();
int32_t Counter();

void Lock();
void Unlock();

} // namespace UResourceCache

// Bytes consumed by one line of `bytes` (its end, CR, LF, CR LF or LF CR,
// included), or 0 when no complete line is there. The line is cut to fit
// `capacity` bytes with its NUL.
int32_t ReadLine(const char* bytes, int32_t count, char* line, int32_t capacity);

UResource* GetUResource(const CString& url, void* view, bool acceptStale, const char* downloadPath);
UResource* GetUResourceFromForm(const CString& url, const CString& formData, void* view);
