#pragma once
// VPrefsContainer: named, typed preference records whose layout the IDE does
// not know (above all the builder and linker plug-ins' records), one field
// of an owned message per record. It exchanges records with messages, with a
// project's block file ("GPrf" of "GenB" blocks) and with a flat buffer (the
// settings record "GenericPrefs"); readers of stored forms are bounded by the
// bytes present. The data is never swapped: plug-in records stay in their
// plug-in's byte order.

#include "ground/Types.h"

#include <memory>

class VBlockFile;
class YMessage;

// Replaces or adds, item by item, every field of source in destination.
void CopyMessageData(const YMessage& source, YMessage* destination);
// Adds the first item of each field of that type.
void CopyDataOfType(const YMessage& source, YMessage* destination, uint32 type);

class VPrefsContainer {
public:
    // Lets the plug-ins complete or upgrade the records (set by the plug-in
    // keeper); answers whether any plug-in supplied records.
    typedef bool (*PlugInDefaultsHook)(YMessage* records);
    static void SetPlugInDefaultsHook(PlugInDefaultsHook hook);

    VPrefsContainer();
    ~VPrefsContainer();

    void SetData(const YMessage& message);
    void GetData(YMessage* message) const;
    void GetAllData(YMessage* message) const;
    void RemoveData(const char* name);
    void GetDataOfType(YMessage* message, uint32 type) const;

    status_t WriteBlocks(VBlockFile* file) const;
    status_t ReadBlocks(VBlockFile* file);

    // *buffer is malloc'd; the caller frees it.
    void Flatten(char** buffer, int32* size) const;
    // Replaces the contents with the buffer's records; stops at the end mark
    // or at the end of the size bytes, whichever comes first.
    status_t Unflatten(const char* buffer, int32 size);

    bool AddPlugInDefaults();

    const YMessage& Records() const { return *fRecords; }

private:
    std::unique_ptr<YMessage> fRecords;
};
