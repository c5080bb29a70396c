#pragma once
// MPrinter: the ESC/P raster command generator. It writes the job start
// and end sequences (with remote-mode blocks for the models that know
// them), the job's graphics set-up, raster rows packed with PackRow, form
// feeds and the maintenance sequences to an output stream, which it owns.
// Each generator keeps its own command table, so a maintenance action and
// a job in the same process never share parameter bytes.

#include "PrinterModel.h"

#include <ground/Types.h>

#include <array>
#include <stdexcept>
#include <vector>

class YDataIO;

namespace inkara {

// The driver's general exception kind: a text for the alert.
class DriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Packs a row (PackBits, built from the row's end); returns the bytes.
std::vector<uint8> pack_row(const uint8* row, size_t size);
// The same into `out` (2 × size + 2 bytes at least), from its start; the
// packed length.
size_t pack_row(const uint8* row, size_t size, uint8* out);

class MPrinter {
public:
    enum Command {
        kJobStart, kJobEnd, kGraphicsMode, kUnit, kPageFormat, kPrintDirection, kMicroweave, kDotSize,
        kRelativeVertical, kColor, kHorizontalPosition, kRasterHeader, kFormFeed, kCarriageReturn, kLineFeed,
        kEnterRemote, kLeaveRemote, kRemoteST, kRemoteSN, kRemoteNC, kRemoteCH, kRemoteVI, kRemoteDC, kRemoteDA,
        kRemoteDT, kRemoteSV, kCommandCount
    };

    // A job's generator; `model` and `job` stay the caller's.
    MPrinter(JobRecord* job, MDefinePrinter* model, YDataIO* stream);
    // A generator for a maintenance action.
    MPrinter(MDefinePrinter* model, YDataIO* stream);
    virtual ~MPrinter();
    MPrinter(const MPrinter&) = delete;
    MPrinter& operator=(const MPrinter&) = delete;

    int32 SendCommand(Command command);
    int32 StartJob();
    int32 EndJob();
    int32 InitJob();
    int32 InitPrinting();
    int32 FeedLines(uint16 lines);
    int32 SelectColor(uint8 code);
    int32 SetHorizontalPosition(uint16 dots);
    int32 SendRasterRow(const uint8* data, uint16 dots);
    int32 FormFeed();
    int32 PrintNozzleCheck();
    int32 CleanHeads(uint8 selector);
    int32 PrintAlignmentSheet();
    int32 PrintAlignmentRows(int32 rows);
    int32 SetAlignment(uint8 row, uint8 value);
    int32 SaveAlignment();

    YDataIO* Stream() const { return fStream; }

private:
    void InitTable();
    int32 Send(const void* data, size_t size);
    int32 Set(Command command, size_t at, uint8 value);
    bool RemoteModel() const;
    int32 Headline(char letter);

    YDataIO* fStream;
    std::vector<uint8> fBuffer;
    JobRecord* fJob;
    MDefinePrinter* fModel;
    std::array<std::vector<uint8>, kCommandCount> fTable;
};

}   // namespace inkara
