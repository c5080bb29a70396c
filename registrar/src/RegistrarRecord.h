#pragma once
// The registrar record: 40 bytes kept in the file __reg_data of the MIME
// database folder, little-endian, with the few values that outlive a run
// of the registrar. The same bytes live in memory while it runs; the
// workers and the shutdown sequence read and write single fields of it
// without a lock.

#include "ground/Types.h"

#include <string>

struct RegistrarRecord {
    int32 version;           // 4
    int32 lastSave;          // seconds since 1970
    int32 startTime;         // set at load
    int32 lastCycle;         // end of the last full cycle of idle-time tasks; 0 = never
    int32 modifiedBound;     // bound of the last completed "mime_set" query pass
    int32 passStart;         // start of the pass in progress; 0 at load
    uint8 visible;
    uint8 padding[3];
    float windowLeft;        // the shutdown window's position
    float windowTop;
    int32 versionRead;       // in memory: the version found at load (0: none); written as 4
};
static_assert(sizeof(RegistrarRecord) == 40, "the registrar record is 40 bytes");

namespace registrar {

constexpr int32 kRecordVersion = 4;
constexpr int32 kDefaultModifiedBound = 864952100;
constexpr float kDefaultWindowLeft = 180;
constexpr float kDefaultWindowTop = 50;

// The record made from the bytes of a record file (`size` is what the file
// held, -1 when it did not open) at the time `now`.
RegistrarRecord decode_record(const void* bytes, ssize_t size, int32 now);
// The 40 bytes written at a save at time `now`.
void encode_record(const RegistrarRecord& record, int32 now, void* bytes);

// The record file's host path; with create, its folder is made.
std::string record_path(bool create);
// Loads the record from its file; saves it back (a failure is silent).
RegistrarRecord load_record(int32 now);
void save_record(RegistrarRecord& record, int32 now);

// The running registrar's record; null once the shutdown sequence saved it.
RegistrarRecord* record();
void set_record(RegistrarRecord* record);

}   // namespace registrar
