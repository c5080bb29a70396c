/*
 * Spreads entries over linked buckets chosen by hashing the key that each entry reports through
 * GetKey. Adding and removing mark a flat index as stale, and EntryAt rebuilds it on the next use.
 * An entry's key must not change while it is in the table, since Remove and Detach find the bucket
 * from it again.
 */
#include "base/HashTable.h"

#include <cstdlib>
#include <cstring>

#include "base/Debug.h"

const void* HashEntry::GetKey(int32_t* length) const
{
    *length = 0;
    return nullptr;
}

uint32_t HashKey(const void* bytes, int32_t length)
{
    auto* p = static_cast<const int8_t*>(bytes);
    uint32_t h = 0;
    // For "ab" this gives 98, then 98 * 2 + 97 = 293. Overflow wraps, as the sum is unsigned.
    for (int32_t i = length - 1; i >= 0; i--)
        h = h * 2 + uint32_t(int32_t(p[i]));
    return h;
}

static int32_t BucketOf(const void* key, int32_t length)
{
    return int32_t(HashKey(key, length) % HashTable::kBuckets);
}

HashTable::~HashTable()
{
    // The entries themselves are deleted by the destructors of the bucket lists.
    free(fIndex);
}

HashEntry* HashTable::Find(const void* key, int32_t length)
{
    LB_ASSERT(key, "HASHTAB");
    LB_ASSERT(length, "HASHTAB");
    if (!key || length < 0)
        return nullptr;
    for (CLinkable* node = fBuckets[BucketOf(key, length)].First(); node; node = node->Next()) {
        auto* entry = static_cast<HashEntry*>(node);
        int32_t entryLength = 0;
        const void* entryKey = entry->GetKey(&entryLength);
        // Comparing lengths first keeps memcmp within both keys, and a length of 0 matches without
        // reading a possibly null key.
        if (entryLength == length && (length == 0 || memcmp(entryKey, key, size_t(length)) == 0))
            return entry;
    }
    return nullptr;
}

void HashTable::Add(HashEntry* entry)
{
    if (!entry)
        return;
    int32_t length = 0;
    const void* key = entry->GetKey(&length);
    // Duplicates are not looked for; Find returns the one added first, because new entries go to
    // the bucket's end.
    fBuckets[BucketOf(key, length)].Add(entry);
    fIndexValid = false;
    fCount++;
}

void HashTable::Remove(HashEntry* entry)
{
    if (!entry)
        return;
    int32_t length = 0;
    const void* key = entry->GetKey(&length);
    CLinkedList& bucket = fBuckets[BucketOf(key, length)];
    // Compares addresses, not keys, so an entry that is not in the table is left undeleted.
    for (CLinkable* node = bucket.First(); node; node = node->Next()) {
        if (node == entry) {
            bucket.Delete(entry);
            fIndexValid = false;
            fCount--;
            return;
        }
    }
    LB_ASSERT(false, "HASHTAB");
}

void HashTable::Detach(HashEntry* entry)
{
    if (!entry)
        return;
    int32_t length = 0;
    const void* key = entry->GetKey(&length);
    CLinkedList& bucket = fBuckets[BucketOf(key, length)];
    for (CLinkable* node = bucket.First(); node; node = node->Next()) {
        if (node == entry) {
            bucket.Remove(entry);
            fIndexValid = false;
            fCount--;
            return;
        }
    }
}

HashEntry* HashTable::EntryAt(int32_t n)
{
    if (n < 0 || n >= fCount)
        return nullptr;
    if (!fIndexValid)
        BuildIndex();
    if (!fIndexValid)
        return nullptr;
    return fIndex[n];
}

void HashTable::BuildIndex()
{
    // At least one slot is requested, because malloc(0) may return null and would look like a
    // failure.
    auto** index = static_cast<HashEntry**>(malloc(sizeof(HashEntry*) * size_t(fCount > 0 ? fCount : 1)));
    LBAssert(index != nullptr, "mIndex", "HASHTAB", __LINE__);
    if (!index)
        return;
    int32_t n = 0;
    for (auto& bucket : fBuckets)
        for (CLinkable* node = bucket.First(); node && n < fCount; node = node->Next())
            index[n++] = static_cast<HashEntry*>(node);
    free(fIndex);
    fIndex = index;
    fIndexValid = true;
}
