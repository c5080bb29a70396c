#pragma once
// YSymLink: a symbolic link node; reads its contents and resolves them.

#include "Node.h"

class YPath;

class YSymLink : public YNode {
public:
    YSymLink();
    explicit YSymLink(const entry_ref* ref);
    explicit YSymLink(const YEntry* entry);
    explicit YSymLink(const char* path);
    YSymLink(const YDirectory* dir, const char* path);
    ~YSymLink() override;

    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const YEntry* entry);
    status_t SetTo(const char* path);
    status_t SetTo(const YDirectory* dir, const char* path);

    // Copies the link's contents (NUL-terminated, truncated to size).
    ssize_t ReadLink(char* buffer, size_t size);
    // The link's target as an absolute path, relative contents taken from
    // the link's folder (dirPath).
    ssize_t MakeLinkedPath(const char* dirPath, YPath* path);
    ssize_t MakeLinkedPath(const YDirectory* dir, YPath* path);
    bool IsAbsolute();
};
