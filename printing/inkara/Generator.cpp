/*
 * Builds the printer's command stream: each command is a byte template in a per-object table,
 * parameters are patched in place, and the template is written to the stream. A job calls StartJob
 * first, because it works out the resolution bytes that later raster headers carry; InitJob and
 * InitPrinting send the set-up, rows and feeds follow, and EndJob closes. The maintenance methods
 * each send one complete sequence of their own, from job start to job end. Status is 0 or an
 * error, and a sequence stops at its first failing command.
 */
#include "Generator.h"

#include "PrinterIO.h"

#include "YDataIO.h"

#include <cstring>
#include <string>

namespace inkara {

// The buffer is allocated for the worst case and only shrunk to the packed length; an empty row
// gives an empty vector.
std::vector<uint8> pack_row(const uint8* row, size_t size)
{
    std::vector<uint8> out(2 * size + 2);
    out.resize(pack_row(row, size, out.data()));
    return out;
}

size_t pack_row(const uint8* row, size_t size, uint8* out)
{
    if (size == 0)
        return 0;
    // Built from the row's end towards its start, backwards from the end
    // of the buffer; then moved to the front.
    const size_t capacity = 2 * size + 2;
    // While the loop runs, out[at] is the first data byte of the open packet, whose count byte is
    // still missing. At most one of `literals` and `repeats` is above zero, and each holds the
    // packet's length minus one.
    size_t at = capacity;   // the first byte put so far
    auto put = [&](uint8 byte) { out[--at] = byte; };
    put(row[size - 1]);
    uint8 v = row[size - 1];
    int32 literals = 0, repeats = 0;
    for (size_t i = size - 1; i-- > 0;) {
        uint8 u = v;
        v = row[i];
        if (v == u) {
            if (literals > 0) {
                // u, written last, begins a run: close the literals behind it.
                out[at] = uint8(literals - 1);
                // The count has just overwritten u's own slot, so u leaves the literal packet and
                // is stored again as the run's single data byte. With three literals open
                // (literals == 2), the count written is 1, for the two that remain.
                put(v);
                literals = 0;
                repeats = 1;
            } else if (repeats == 127) {
                // The run has reached 128 bytes, the longest a count byte can express (256 - 127 =
                // 129), so it is closed and v opens a new packet.
                put(129);
                put(v);
                repeats = 0;
            } else {
                repeats++;
            }
        } else if (repeats > 0) {
            // A differing byte ends the run: its count goes in front of it, and v starts a packet
            // of one literal.
            put(uint8(256 - repeats));
            put(v);
            repeats = 0;
        } else if (literals == 127) {
            // 128 literals are the limit of one packet, so this one is closed before v is stored.
            put(127);
            put(v);
            literals = 0;
        } else {
            put(v);
            literals++;
        }
    }
    // The packet still open when the row's start is reached gets its count here; a single byte
    // left over gets 0.
    put(repeats > 0 ? uint8(256 - repeats) : uint8(literals));
    size_t length = capacity - at;
    // Source and destination can overlap, which memmove allows and memcpy does not.
    memmove(out, out + at, length);
    return length;
}

// The job must not be null here, since its cell count sizes the packing buffer. This is only a
// starting size: 100 cells give 13 bytes per row and a buffer of 32, and SendRasterRow enlarges it
// when a row needs more.
MPrinter::MPrinter(JobRecord* job, MDefinePrinter* model, YDataIO* stream)
    : fStream(stream),
      fJob(job),
      fModel(model)
{
    size_t bytes = (((size_t(job->cells) + 7) / 8 + 3) * 2) & ~size_t(3);
    fBuffer.resize(std::max<size_t>(bytes, 2 * ((size_t(job->cells) + 7) / 8) + 2));
    InitTable();
}

// Without a job, StartJob throws and InitJob and InitPrinting return -1; the maintenance methods
// need none.
MPrinter::MPrinter(MDefinePrinter* model, YDataIO* stream)
    : fStream(stream),
      fJob(nullptr),
      fModel(model)
{
    InitTable();
}

MPrinter::~MPrinter()
{
    delete fStream;
}

// The offsets passed to Set are positions in these templates, so a changed layout needs its Set
// calls changed too. The length fields inside them are fixed, low byte first: kPageFormat
// announces 4 parameter bytes, which are offsets 5 to 8, and kEnterRemote announces 8, a zero and
// the seven characters of the name.
void MPrinter::InitTable()
{
    fTable[kJobStart] = {0x1B, 0x53, 0x1B, 0x1B, 0x53, 0x1C, 0x1B, 0x40};
    fTable[kJobEnd] = {0x1B, 0x40, 0x1B, 0x53, 0x1B, 0x1B, 0x53, 0x4B};
    fTable[kGraphicsMode] = {0x1B, 0x28, 0x47, 0x01, 0x00, 0x01};
    fTable[kUnit] = {0x1B, 0x28, 0x55, 0x01, 0x00, 0x00};
    fTable[kPageFormat] = {0x1B, 0x28, 0x63, 0x04, 0x00, 0, 0, 0, 0};
    fTable[kPrintDirection] = {0x1B, 0x55, 0x00};
    fTable[kMicroweave] = {0x1B, 0x28, 0x69, 0x01, 0x00, 0x00};
    fTable[kDotSize] = {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x00};
    fTable[kRelativeVertical] = {0x1B, 0x28, 0x76, 0x02, 0x00, 0, 0};
    fTable[kColor] = {0x1B, 0x72, 0x00};
    fTable[kHorizontalPosition] = {0x1B, 0x24, 0, 0};
    fTable[kRasterHeader] = {0x1B, 0x2E, 0x01, 0, 0, 0x01, 0, 0};
    fTable[kFormFeed] = {0x0C};
    fTable[kCarriageReturn] = {0x0D};
    fTable[kLineFeed] = {0x0A};
    fTable[kEnterRemote] = {0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1'};
    fTable[kLeaveRemote] = {0x1B, 0x00, 0x00, 0x00};
    fTable[kRemoteST] = {0x53, 0x54, 0x02, 0x00, 0x00, 0x01};
    fTable[kRemoteSN] = {0x53, 0x4E, 0x03, 0x00, 0x00, 0x00, 0x00};
    fTable[kRemoteNC] = {0x4E, 0x43, 0x02, 0x00, 0x00, 0x00};
    fTable[kRemoteCH] = {0x43, 0x48, 0x02, 0x00, 0x00, 0x00};
    fTable[kRemoteVI] = {0x56, 0x49, 0x02, 0x00, 0x00, 0x00};
    fTable[kRemoteDC] = {0x44, 0x43, 0x02, 0x00, 0x00, 0x00};
    fTable[kRemoteDA] = {0x44, 0x41, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
    fTable[kRemoteDT] = {0x44, 0x54, 0x03, 0x00, 0x00, 0x00, 0x00};
    fTable[kRemoteSV] = {0x53, 0x56, 0x00, 0x00};
}

// A short write counts as a failure, and the stream's own error code is replaced by -1. Bytes
// already written are not taken back.
int32 MPrinter::Send(const void* data, size_t size)
{
    if (fStream == nullptr)
        return -1;
    return fStream->Write(data, size) == ssize_t(size) ? 0 : -1;
}

// Sends the template with whatever parameter bytes the last Set left in it.
int32 MPrinter::SendCommand(Command command)
{
    return Send(fTable[command].data(), fTable[command].size());
}

// The offset is not checked and must lie inside the template. The value stays for later sends
// until it is set again.
int32 MPrinter::Set(Command command, size_t at, uint8 value)
{
    fTable[command][at] = value;
    return 0;
}

bool MPrinter::RemoteModel() const
{
    if (fModel == nullptr)
        return false;
    int32 model = fModel->ModelNumber();
    return model == 400 || model == 600 || model == 800 || model == 1520 || model == 3000;
}

// A job-less generator throws, while a missing stream, model or usable resolution returns an error
// before any byte is sent.
int32 MPrinter::StartJob()
{
    if (fJob == nullptr)
        throw DriverError("Spoolard:\nAn unrecoverable error occured.\nThe print-job will be canceled.");
    if (fStream == nullptr)
        return -1;
    // The printer stream shows its own alert when it is not usable.
    if (auto* io = dynamic_cast<MPrinterIO*>(fStream); io != nullptr) {
        int32 check = io->InitCheck();
        if (check != 0)
            return check;
    }
    ResolutionEntry* resolution = nullptr;
    if (fModel == nullptr || fModel->Resolution(&resolution, fJob->quality) != 0 || resolution == nullptr
        || resolution->x <= 0 || resolution->y <= 0)
        return -1;
    Set(kRasterHeader, 2, 1);
    // 3600 divided by the resolution: 720 gives 5 and 360 gives 10. The check above rules out a
    // division by zero, and a resolution below 15 would not fit the byte. Both values stay in the
    // header for all rows of the job.
    Set(kRasterHeader, 3, uint8(3600u / uint32(resolution->x)));
    Set(kRasterHeader, 4, uint8(3600u / uint32(resolution->y)));
    int32 status = SendCommand(kJobStart);
    if (status == 0 && RemoteModel()) {
        Set(kRemoteSN, 6, 0);
        // The commands between entering and leaving remote mode are read as remote ones, so this
        // order must be kept.
        for (Command c : {kEnterRemote, kRemoteSN, kRemoteST, kLeaveRemote})
            if (status == 0)
                status = SendCommand(c);
    }
    return status;
}

int32 MPrinter::EndJob()
{
    int32 status = SendCommand(kJobEnd);
    if (status == 0 && RemoteModel()) {
        Set(kRemoteSN, 6, 0);
        for (Command c : {kEnterRemote, kRemoteSN, kLeaveRemote})
            if (status == 0)
                status = SendCommand(c);
    }
    return status;
}

int32 MPrinter::InitJob()
{
    if (fJob == nullptr) {
        fprintf(stderr, "MPrinter::InitJob> job is NULL.\n");
        return -1;
    }
    int32 status = SendCommand(kGraphicsMode);
    const uint8 units[] = {20, 10, 5};
    // The quality indexes `units`, so a value outside 0..2 sends no unit command; the page format
    // still follows.
    if (status == 0 && fJob->quality >= 0 && fJob->quality <= 2) {
        Set(kUnit, 5, units[fJob->quality]);
        status = SendCommand(kUnit);
    }
    if (status == 0) {
        // Sixteen-bit values go out low byte first: 300 is sent as 44, 1.
        Set(kPageFormat, 5, uint8(fJob->top));
        Set(kPageFormat, 6, uint8(fJob->top >> 8));
        Set(kPageFormat, 7, uint8(fJob->pageLength));
        Set(kPageFormat, 8, uint8(fJob->pageLength >> 8));
        status = SendCommand(kPageFormat);
    }
    return status;
}

// Looks up each setting in the model and sends its command. A failing lookup ends the set-up,
// while a lookup that succeeds without an entry merely skips that command. The model must not be
// null; StartJob already returns -1 in that case.
int32 MPrinter::InitPrinting()
{
    if (fJob == nullptr) {
        fprintf(stderr, "MPrinter::InitPrinting> job is NULL.\n");
        return -1;
    }
    ModeEntry* mode = nullptr;
    int32 status = fModel->SpeedMode(&mode, fJob->speed);
    if (status == 0 && mode != nullptr) {
        Set(kPrintDirection, 2, mode->parameter);
        status = SendCommand(kPrintDirection);
    }
    if (status == 0) {
        // Cleared so that a lookup which sets nothing cannot pass off the speed entry as a
        // microweave one.
        mode = nullptr;
        status = fModel->MicroweaveMode(&mode, fJob->microweave);
        if (status == 0 && mode != nullptr) {
            Set(kMicroweave, 5, mode->parameter);
            status = SendCommand(kMicroweave);
        }
    }
    if (status == 0) {
        PrintModeRecord* printMode = fModel->PrintMode(fJob->quality, fJob->paperType);
        if (printMode != nullptr) {
            DotSizeEntry* dot = nullptr;
            status = fModel->DotSize(&dot, printMode->fields[3]);
            if (status == 0 && dot != nullptr) {
                Set(kDotSize, 6, uint8(dot->value));
                status = SendCommand(kDotSize);
            }
        }
    }
    return status;
}

int32 MPrinter::FeedLines(uint16 lines)
{
    Set(kRelativeVertical, 5, uint8(lines));
    Set(kRelativeVertical, 6, uint8(lines >> 8));
    return SendCommand(kRelativeVertical);
}

int32 MPrinter::SelectColor(uint8 code)
{
    Set(kColor, 2, code);
    return SendCommand(kColor);
}

int32 MPrinter::SetHorizontalPosition(uint16 dots)
{
    Set(kHorizontalPosition, 2, uint8(dots));
    Set(kHorizontalPosition, 3, uint8(dots >> 8));
    return SendCommand(kHorizontalPosition);
}

// Needs StartJob's resolution bytes in the header. The header counts dots but the data is taken in
// whole bytes, so `dots` should be a multiple of 8, and `data` must hold dots / 8 bytes: 800 dots
// read 100.
int32 MPrinter::SendRasterRow(const uint8* data, uint16 dots)
{
    Set(kRasterHeader, 6, uint8(dots));
    Set(kRasterHeader, 7, uint8(dots >> 8));
    int32 status = SendCommand(kRasterHeader);
    if (status != 0)
        return status;
    size_t bytes = dots / 8;
    if (fBuffer.size() < 2 * bytes + 2)
        fBuffer.resize(2 * bytes + 2);
    size_t length = pack_row(data, bytes, fBuffer.data());
    return Send(fBuffer.data(), length);
}

int32 MPrinter::FormFeed()
{
    return SendCommand(kFormFeed);
}

int32 MPrinter::Headline(char letter)
{
    std::string line(36, ' ');
    line += std::string("** ") + letter + " **";
    line += "\n\r\n";
    return Send(line.data(), line.size());
}

// The first remote block is left before the carriage returns and line feeds, which are ordinary
// commands, and a second one is opened for the rest.
int32 MPrinter::PrintNozzleCheck()
{
    int32 status = 0;
    for (Command c : {kJobStart, kEnterRemote, kRemoteNC, kLeaveRemote, kCarriageReturn, kLineFeed, kCarriageReturn,
             kLineFeed, kEnterRemote, kRemoteVI, kLeaveRemote, kFormFeed, kJobEnd})
        if (status == 0)
            status = SendCommand(c);
    return status;
}

int32 MPrinter::CleanHeads(uint8 selector)
{
    Set(kRemoteCH, 5, selector);
    int32 status = 0;
    for (Command c : {kJobStart, kEnterRemote, kRemoteCH, kLeaveRemote, kJobEnd})
        if (status == 0)
            status = SendCommand(c);
    return status;
}

int32 MPrinter::PrintAlignmentSheet()
{
    int32 status = SendCommand(kJobStart);
    if (status == 0)
        status = Headline('A');
    if (status == 0)
        status = SendCommand(kEnterRemote);
    for (uint8 i = 0; i < 4 && status == 0; i++) {
        Set(kRemoteDC, 5, i);
        status = SendCommand(kRemoteDC);
    }
    for (Command c : {kLeaveRemote, kFormFeed, kJobEnd})
        if (status == 0)
            status = SendCommand(c);
    return status;
}

// Bits 0 to 3 of `rows` choose the rows: 5 sends rows 0 and 2. Higher bits are ignored, and 0
// yields a page with the headline alone.
int32 MPrinter::PrintAlignmentRows(int32 rows)
{
    int32 status = SendCommand(kJobStart);
    if (status == 0)
        status = Headline('B');
    if (status == 0)
        status = SendCommand(kEnterRemote);
    for (uint8 i = 0; i < 4 && status == 0; i++) {
        if ((rows & (1 << i)) == 0)
            continue;
        Set(kRemoteDT, 5, i);
        status = SendCommand(kRemoteDT);
    }
    for (Command c : {kLeaveRemote, kFormFeed, kJobEnd})
        if (status == 0)
            status = SendCommand(c);
    return status;
}

// Sent as a job of its own; the byte between row and value keeps the template's zero.
int32 MPrinter::SetAlignment(uint8 row, uint8 value)
{
    Set(kRemoteDA, 5, row);
    Set(kRemoteDA, 7, value);
    int32 status = 0;
    for (Command c : {kJobStart, kEnterRemote, kRemoteDA, kLeaveRemote, kJobEnd})
        if (status == 0)
            status = SendCommand(c);
    return status;
}

int32 MPrinter::SaveAlignment()
{
    int32 status = 0;
    for (Command c : {kJobStart, kEnterRemote, kRemoteSV, kLeaveRemote, kJobEnd})
        if (status == 0)
            status = SendCommand(c);
    return status;
}

}   // namespace inkara
