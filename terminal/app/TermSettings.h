#pragma once
// The Terminal program's settings record and its window numbers.
//
// Settings record (file format, 192 bytes, little-endian): magic 0xF1F2F3F4,
// version 1, the window position (left, top as float32; (0, 0) leaves the
// window where it is), then the view's 176-byte preference block.
//
// Window numbers: a table of 40 team ids carried as the only message of the
// port "TerminalNames" (capacity 1), shared by every running terminal: a
// reader empties the port, so the others wait until it is written back.

#include "YTermView.h"
#include "ground/Types.h"

#include <string>

namespace term {

#define kTermRecordSize 192
#define kTermRecordMagic 0xF1F2F3F4u
#define kTermRecordVersion 1
#define kTermNameSlots 40

struct SettingsRecord {
    float left = 0;
    float top = 0;
    uint8 block[kTermPrefBlockSize] = {};
};

enum class RecordStatus {
    kGood,
    kCannotOpen,       // "Can't open %s."
    kNotPreference,    // "%s is not a Terminal preference file."
    kOutOfDate,        // "Terminal preference file %s is out-of-date."
};

// The record's bytes.
void EncodeRecord(const SettingsRecord& record, uint8* bytes);
// Checks and decodes a record read from a file (`size` bytes read): short
// or of another magic is not a preference file; another version is out of
// date; a block whose font name is not terminated, or with more than 255
// columns or 2000 rows (or none), is not a preference file either.
RecordStatus DecodeRecord(const uint8* bytes, size_t size, SettingsRecord* record);
// Reads a settings file (a system or host path).
RecordStatus ReadRecordFile(const char* path, SettingsRecord* record);
// Writes one (mode 0666) with the type "application/x-vnd.Yeb-pref"; false
// when the file cannot be created.
bool WriteRecordFile(const char* path, const SettingsRecord& record);
// The formatted alert text of a failed read.
std::string RecordError(RecordStatus status, const char* path);

// Takes a window number for this team (1 to 40), 0 when none is free or
// the port calls fail. Terminals starting at the same moment take turns; a
// terminal that died holding the table makes the next one wait at most
// `timeout`, after which the table is rebuilt from the terminals alive.
int32 TakeWindowNumber(bigtime_t timeout = 3000000);

// Default settings file path (a host path), "Terminal" in the user
// settings folder; empty when the folder is unknown.
std::string DefaultSettingsPath(bool create);

}   // namespace term
