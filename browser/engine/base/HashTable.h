#pragma once
// Chained hash table of HashEntry objects over a fixed 997 buckets. The table
// owns its entries. Single-threaded: callers that share it lock around it.

#include <cstdint>

#include "base/CLinkable.h"

class HashEntry : public CLinkable {
public:
    // The key bytes and their count; the base has a null key of length 0.
    virtual const void* GetKey(int32_t* length) const;
};

class HashTable : public LBObject {
public:
    static constexpr int32_t kBuckets = 997;

    HashTable() = default;
    virtual ~HashTable();

    HashEntry* Find(const void* key, int32_t length);
    void Add(HashEntry* entry);
    // Takes the entry out of the table and deletes it.
    void Remove(HashEntry* entry);
    // Takes the entry out of the table; the caller keeps it.
    void Detach(HashEntry* entry);
    // Iteration in bucket order; null when out of range.
    HashEntry* EntryAt(int32_t n);
    int32_t Count() const { return fCount; }
    virtual void BuildIndex();

private:
    CLinkedList fBuckets[kBuckets];
    int32_t fCount = 0;
    bool fIndexValid = false;
    HashEntry** fIndex = nullptr;
};

// h = h * 2 + byte (signed), from the last byte to the first.
uint32_t HashKey(const void* bytes, int32_t length);
