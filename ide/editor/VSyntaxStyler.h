#pragma once
// VSyntaxStyler colours the source text of an editing view by token kind
// (plain, comments, strings, keywords, preprocessor directives) with a small
// scanner per language (C and C++, or Java). It writes style runs into the
// engine in batches, each run tagged with its kind, and after an edit rescans
// chunks of lines that double in size until a chunk changes nothing.
// It lives inside its view and runs on the view's thread.

#include "STStyle.h"

#include <ground/Types.h>

class STEngine;

// Token kinds, stored as each run's tag.
enum : int32 {
    TOKEN_START = 0,
    TOKEN_PLAIN = 1,
    TOKEN_BLOCK_COMMENT = 2,
    TOKEN_LINE_COMMENT = 3,
    TOKEN_STRING = 4,
    TOKEN_KEYWORD = 5,
    TOKEN_DIRECTIVE = 8,
    TOKEN_INCLUDE_NAME = 9,
};

// The file kind of Java text.
constexpr int32 kJavaFileKind = 10;

// The default styles: text, comments, strings, keywords (fixed font with
// bitmap spacing; black, red, grey, blue). Run once at start-up.
void InitSyntaxStyleFonts();

class VSyntaxStyler {
public:
    VSyntaxStyler(int32 fileKind, STEngine* view);
    ~VSyntaxStyler();
    VSyntaxStyler(const VSyntaxStyler&) = delete;
    VSyntaxStyler& operator=(const VSyntaxStyler&) = delete;

    bool SetLanguage(int32 fileKind);
    int32 Language() const { return fLanguage; }
    void SetStyle(int32 index, const STStyle& style);
    const STStyle& Style(int32 index) const { return fStyles[index]; }

    void StyleAll();
    void StyleEdit(int32 offset, int32 length, bool inserted);
    void Restyle(int32 from, int32 minimumEnd, int32 state, bool keepState);

    // The end of the last changed run of the last restyle (for tests).
    int32 RedrawEnd() const { return fRedrawEnd; }
    // The bytes the last restyle scanned (for tests).
    int32 ScannedLength() const { return fScanned; }

private:
    static constexpr int32 kBatchSize = 50;

    int32 Scan(int32 from, int32 to, int32 state, bool* changed);
    bool SetTokenRun(int32 start, int32 end, int32 kind);
    void FlushBatch();
    void ResetBatch();
    int32 MatchDirective(int32 wordStart, int32 wordLength, bool* include);
    int32 ReadWord(int32 position, int32 limit) const;
    int32 SkipBlanks(int32 position, int32 limit) const;
    // Scanning reads byte after byte: inside the span the last read found,
    // without a call.
    uint8 Byte(int32 offset) const
    {
        if (offset >= fSpanStart && offset < fSpanStart + fSpanLength)
            return uint8(fSpan[offset - fSpanStart]);
        return ByteOutsideSpan(offset);
    }
    uint8 ByteOutsideSpan(int32 offset) const;
    // The text may have moved since the last call: read it afresh.
    void ForgetSpan() const { fSpanLength = 0; }
    bool SameWord(int32 position, int32 length, const char* word) const;
    const STStyle* StyleOfKind(int32 kind) const;

    STEngine* fView;
    int32 fScanned = 0;
    STRunArray* fBatch;
    int32 fBatchCount = 0;
    int32 fBatchBase = 0;
    int32 fBatchEnd = -1;
    int32 fRedrawEnd = 0;
    STStyle fStyles[5];
    int32 fLanguage;
    // A window of the text for byte reads.
    mutable const char* fSpan = nullptr;
    mutable int32 fSpanStart = 0;
    mutable int32 fSpanLength = 0;
};
