#pragma once
// VSettingsStore: the IDE's settings file, one attribute per stored record
// (named after the record, typed with its type code), in the folder
// "Quenwick" of the user settings folder. Every operation holds the store's
// one lock for its whole duration. The store never converts bytes.

#include "ground/Types.h"

class VSettingsStore {
public:
    static status_t Open(const char* name);
    static status_t Close();
    static bool HasData(const char* name, uint32 type, int32* size = nullptr);
    static status_t ReadData(const char* name, uint32 type, void* buffer, int32* size);
    // One all-or-nothing write: the attribute holds the old value or exactly
    // the new one, never a mix or a shortened old one.
    static status_t WriteData(const char* name, uint32 type, const void* data, int32 size);
    static status_t RemoveData(const char* name, uint32 type);
};
