#pragma once
// Where the file cache reads files from (the project view implements it).

#include "ground/Types.h"

class VFileGetter {
public:
    virtual ~VFileGetter() = default;
    // The size on disk of the file an include of that name resolves to; below
    // 1 when the cache cannot hold it (-1: the project does not know it).
    virtual int64 GetFileSize(const char* name, bool systemInclude) = 0;
    // The file's current text and a NUL within *capacity bytes (an open
    // editor's text when there is one); 0 on success.
    virtual status_t GetFileText(char* buffer, int64* capacity, const char* name, bool systemInclude) = 0;
};
