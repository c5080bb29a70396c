#pragma once
// VFunctionScanner lists what a programmer jumps to in a source text: the
// top-level function definitions and pragma mark lines of C and C++, the
// methods of Java classes and the code sections of a compiler dump. It is a
// set of lexical rules, not a parser: comments, literals, preprocessor lines
// and whole brace blocks are skipped, and a definition is recognised by its
// shape (a name, a parenthesised list, maybe some text, a braced body).
// A scanner belongs to its caller; entries keep offsets, not pointers.

#include <ground/Types.h>

struct FunctionEntry {
    char name[128];
    int32 start;       // first byte of the entry's text
    int32 end;         // just after it
    int32 nameStart;
    int32 nameEnd;
    int16 flags;
};

enum : int16 {
    FUNCTION_HOLDS_CARET = 0x100,
    FUNCTION_DUMP_CODE = 0x2,
};

// File kinds the scanner has rules for.
enum : int32 {
    kHeaderFileKind = 1,
    kCFileKind = 2,
    kCppFileKind = 3,
    kDumpFileKind = 5,
    kJavaScanKind = 10,
};

class VFunctionScanner {
public:
    VFunctionScanner();
    VFunctionScanner(const char* text, int32 caretOffset, int32 kind, bool keepQualifiers);
    ~VFunctionScanner();
    VFunctionScanner(const VFunctionScanner&) = delete;
    VFunctionScanner& operator=(const VFunctionScanner&) = delete;

    int32 Scan(const char* text, int32 caretOffset, int32 kind, bool keepQualifiers);
    void Sort();
    static void SetRelaxedParsing(bool relaxed);
    static bool RelaxedParsing();

    int32 CountEntries() const { return fCount; }
    const FunctionEntry& EntryAt(int32 index) const { return fEntries[index]; }

private:
    struct Cursor;

    void Grow();
    void AddEntry(const char* name, const char* start, const char* end, const char* nameStart,
        const char* nameEnd, int16 flags = 0, bool dumpSection = false);
    void ScanC();
    void ScanJava();
    void ScanDump();
    const char* NextCFunction(const char* from);

    const char* fText = nullptr;
    const char* fEnd = nullptr;
    int32 fCaret = 0;
    bool fKeepQualifiers = false;
    int32 fCount = -1;
    int32 fCapacity = 0;
    FunctionEntry* fEntries = nullptr;
};
