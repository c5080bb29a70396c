#pragma once
// The shared event log: records of a 4-byte length (host order) and a
// flattened message, appended one per event by several programs.

#include <memory>
#include <string>

#include "YMessage.h"

namespace installer {

enum LogKind : int32 {
    kLogTransceiverLaunched = 0,
    kLogTransceiverExited = 1,
    kLogSearchBegan = 2,
    kLogSearchFinished = 3,
    kLogPellamLaunched = 4,
    kLogPellamExited = 5,
    kLogInstalled = 6,
    kLogUninstalled = 7,
    kLogRegistered = 8,
    kLogDownloaded = 9,
    kLogResumed = 10,
    kLogUpdateFound = 11,
    kLogTransceiverMessage = 12,
    kLogUpdateSearched = 13,
};

class LogFile {
public:
    LogFile();
    void SetDirectory(const std::string& folder);
    const std::string& Path() const { return fPath; }

    // Adds "timestamp" to the entry and appends it in one write, so records
    // from several processes never interleave. 0 or -1.
    int32 AddEntry(YMessage* entry);
    // The next record, or null at the end, at a truncated record or on a
    // failure; a length past the end of the file is not allocated.
    std::unique_ptr<YMessage> NextEntry();

    // The headline of a kind with "%s" filled; empty for unknown kinds.
    static std::string EntryText(int32 kind, const char* packageName);
    // The bit of the "logging/flags" setting that shows a kind (0: none).
    static int32 KindBit(int32 kind);

private:
    std::string fPath;
    int64 fReadOffset = 0;
};

}   // namespace installer
