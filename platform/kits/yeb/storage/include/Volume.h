#pragma once
// YVolume: a mounted volume by device id: its name, root folder, capacity,
// free space and what it supports (attributes, MIME types, queries).

#include "StorageDefs.h"

class YDirectory;

class YVolume {
public:
    YVolume();
    explicit YVolume(dev_t device);
    YVolume(const YVolume& other) = default;
    YVolume& operator=(const YVolume& other) = default;
    ~YVolume();

    status_t InitCheck() const { return fStatus; }
    status_t SetTo(dev_t device);
    void Unset();

    dev_t Device() const { return fDevice; }
    status_t GetRootDirectory(YDirectory* dir) const;
    off_t Capacity() const;
    off_t FreeBytes() const;
    status_t GetName(char* name) const;   // Y_FILE_NAME_LENGTH bytes

    bool IsRemovable() const;
    bool IsReadOnly() const;
    bool IsPersistent() const;
    bool IsShared() const;
    bool KnowsMime() const;
    bool KnowsAttr() const;
    bool KnowsQuery() const;

    bool operator==(const YVolume& other) const { return fDevice == other.fDevice; }
    bool operator!=(const YVolume& other) const { return fDevice != other.fDevice; }

private:
    uint32 flags() const;

    status_t fStatus;
    dev_t fDevice;
};
