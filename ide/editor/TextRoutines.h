#pragma once
// Small byte-wise text routines shared by the editor, the syntax styler, the
// function scanner and the search engine: comparisons, whole-word tests, line
// scans on plain NUL-terminated text and sub-word (camel case, underscore)
// boundaries. They work on plain memory, never on the engine's gap buffer.

#include <ground/Types.h>

// Byte-wise unsigned comparison up to the first difference or the end of a.
int CompareText(const char* a, const char* b);
// The same through the C library's upper-case map.
int CompareTextNoCase(const char* a, const char* b);
// At most n bytes through the lower-case map, stopping after a NUL: -1, 0 or 1.
int CompareTextNoCaseN(const char* a, const char* b, int32 n);
// Through the 128-entry folding table (controls to 0, a-z to A-Z); bytes
// 0x80-0xFF compare as themselves, above every folded ASCII byte.
int CompareTextFolded(const char* a, const char* b);

// Bytes of the UTF-8 character at `bytes`, of which `left` are there: the
// length its lead byte gives when that many bytes are there and the ones
// after the lead are continuation bytes; 1 for any other byte (a byte of a
// text in another encoding, a cut sequence), as the renderer draws it: one
// replacement character a byte.
int32 Utf8SequenceLength(const uint8* bytes, int32 left);

// Letter, digit or "_".
bool IsIdentifierChar(uint8 c);
// Letter, digit, "_", "#", "$" or "~".
bool IsSubWordChar(uint8 c);

// The text begins with the word and the byte after it is no identifier byte.
bool MatchWord(const char* word, const char* text);

const char* FindLineEnd(const char* text, int32 length);
const char* FindLineStart(const char* position, const char* textStart);
const char* FindNextLineStart(const char* position, const char* end);
const char* FindPreviousLineStart(const char* position, const char* textStart);

const char* FindPreviousSubWordStart(const char* position, const char* textStart);
const char* FindNextSubWordEnd(const char* position, const char* end);

// Line ends of a text read from a file: 0 line feeds (or none before the
// first NUL), 1 carriage returns, 2 CR LF pairs. Decided by the first line end.
int32 GetLineEndKind(const char* text);
// To line feeds in place. Kind 1: every CR becomes LF. Kind 2: every CR LF
// and every lone CR becomes LF, the length shrinks and a NUL ends the text.
void ConvertLineEnds(char* text, int64* length, int32 kind);
