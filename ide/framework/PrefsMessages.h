#pragma once
// Preference records as fields of a message: stored big-endian under their
// record names with the type kPrefsType. Readers fall back to the factory
// values when a record is missing or of another size.

#include "PrefsRecords.h"

#include "YMessage.h"

#include <cstring>
#include <vector>

template <typename Record>
void ReadPrefsRecord(const YMessage& message, const char* name, Record* record,
    void (*factory)(Record*), int32 currentVersion = kCurrentPrefsVersion)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message.FindData(name, kPrefsType, &data, &size) != Y_OK || size != ssize_t(sizeof(Record))) {
        factory(record);
        return;
    }
    std::memcpy(record, data, sizeof(Record));
    record->SwapBigToHost();
    record->version = currentVersion;
}

template <typename Record>
void WritePrefsRecord(YMessage* message, const char* name, const Record& record)
{
    Record stored = record;
    stored.SwapHostToBig();
    message->RemoveName(name);
    message->AddData(name, kPrefsType, &stored, sizeof stored, true);
}

// "Target" with its rows from "TargetBlock": a stored version below 5 gives
// the factory rows, versions 5 and 6 are upgraded; the row count must match
// the rows present.
void ReadTargetRecord(const YMessage& message, TargetPrefs* prefs, std::vector<TargetRec>* rows);
void WriteTargetRecord(YMessage* message, const TargetPrefs& prefs, const std::vector<TargetRec>& rows);
// The same over raw stored bytes (project files keep them in blocks).
void ReadTargetBytes(const void* record, size_t recordSize, const void* block, size_t blockSize,
    TargetPrefs* prefs, std::vector<TargetRec>* rows);
void FactoryTargetRows(TargetPrefs* prefs, std::vector<TargetRec>* rows);
