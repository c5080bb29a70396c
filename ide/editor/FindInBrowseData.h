#pragma once
// The reader of a source file's browse data (the definitions its compiler
// tool wrote): finds the definition of a name. Bounded by the data's size:
// damaged data gives no match, never an over-read.

#include <ground/Types.h>

#include <cstddef>

// ownFile: the data is of the file being edited, so file-local definitions
// count. On a match, *offset is the definition's offset in the source text
// and *definition tells a definition from a declaration.
bool FindInBrowseData(const void* data, size_t size, const char* name, bool ownFile, int32* offset,
    bool* definition);
