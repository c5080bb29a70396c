#pragma once
// The engine's free string helpers.

const char* SkipChars(const char* text, const char* set);
// The position after `prefix` when `text` begins with it, else null.
const char* MatchPrefix(const char* text, const char* prefix, bool caseSensitive);
void UpperCaseString(char* text);
void LowerCaseString(char* text);
// Frees `oldText` and returns a heap copy of `newText` (null for null).
char* ReplaceString(char* oldText, const char* newText);
bool IsAlnumChar(int c);
