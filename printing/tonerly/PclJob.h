#pragma once
// The laser driver's job: reads a spool file, draws each page's pictures
// into an 8-bit band bitmap of 2400 by 1000 dots at four dots per page unit,
// three bands a page, turns each row into black and white dots with a 4 by 4
// threshold matrix and sends the rows to the first parallel port as PCL
// raster graphics at 300 dpi, compressed with mode 2.

#include <ground/Status.h>
#include <ground/Types.h>

#include <functional>
#include <string>

class YBitmap;
class YMessage;
class YPositionIO;
class YView;
class SpoolReader;

namespace tonerly {

// Where the job's bytes go; the default writes to the parallel port.
class PclOutput {
public:
    virtual ~PclOutput() = default;
    // Opens the device for one page.
    virtual status_t Open() = 0;
    // Writes everything or fails (negative).
    virtual status_t Write(const void* data, size_t size) = 0;
    virtual void Close() = 0;
};

class PortOutput : public PclOutput {
public:
    explicit PortOutput(const char* device = "/dev/parallel/parallel1") : fDevice(device) {}
    status_t Open() override;
    status_t Write(const void* data, size_t size) override;
    void Close() override;

private:
    std::string fDevice;
    int fFD = -1;
};

// Dithers one 2400-pixel row of palette indexes into 300 bytes.
void dither_row(const uint8* pixels, int32 row, uint8* out);

class PclJob {
public:
    explicit PclJob(PclOutput* output);
    ~PclJob();
    PclJob(const PclJob&) = delete;
    PclJob& operator=(const PclJob&) = delete;

    // Prints every page; 'okok' when all were sent, 'baad' otherwise.
    // `printerFailed` tells whether the printer was at fault (the caller
    // then shows the alert).
    uint32 Print(YPositionIO* spoolFile, bool* printerFailed = nullptr);

    // Sends one band of the bitmap (public for the benchmark).
    status_t SendBand();
    YBitmap* Band() const { return fBand; }

private:
    status_t PrintPage(SpoolReader* reader, bool* damaged);
    status_t Put(const char* format, long value = 0);

    YView* fView = nullptr;
    YBitmap* fBand = nullptr;
    YMessage* fSettings = nullptr;
    PclOutput* fOutput;
};

}   // namespace tonerly
