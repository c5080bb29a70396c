#pragma once
// Sorted tables of names with a flag byte, for the syntax styler: C and C++
// keywords, preprocessor directives, pragma names and Java keywords. Entries
// are ordered by CompareText, so look-ups are case-sensitive.

#include <ground/Types.h>

struct KeywordEntry {
    uint8 flags;
    uint8 length;
    char name[26];
};
static_assert(sizeof(KeywordEntry) == 28, "keyword entries are 28 bytes");

// Flags of directive and pragma entries.
enum : uint8 {
    KEYWORD_TAKES_ON_OFF = 1,   // pragma takes on, off or reset
    KEYWORD_TAKES_LIST = 2,     // ... and list
    KEYWORD_INCLUDE = 4,        // the include directive
    KEYWORD_PRAGMA = 8,         // the pragma directive
};

class KeywordTable {
public:
    explicit KeywordTable(int32 capacity);
    ~KeywordTable();
    KeywordTable(const KeywordTable&) = delete;
    KeywordTable& operator=(const KeywordTable&) = delete;

    // Adds every maximal run of letters, digits and "_" in the text.
    void AddWords(const char* text, uint8 flags);
    void Add(const char* word, uint8 flags);
    bool Find(const char* word, uint8* flags = nullptr, int32* length = nullptr) const;

    int32 CountItems() const { return fCount; }
    int32 Capacity() const { return fCapacity; }
    const KeywordEntry& ItemAt(int32 index) const { return fEntries[index]; }

private:
    int32 fCount = 0;
    int32 fCapacity;
    KeywordEntry* fEntries;
};

// Builds the four tables once (later calls do nothing).
void InitKeywordTables();
const KeywordTable& CKeywords();
const KeywordTable& DirectiveKeywords();
const KeywordTable& PragmaKeywords();
const KeywordTable& JavaKeywords();
