#pragma once
// Driver: the inkjet driver's job looper. TakeJob reads a spool file, works
// out the job's geometry in printer dots, renders each page band by band
// into a 32-bit bitmap and hands the bands to the raster pipeline, which
// sends them through the ESC/P generator to the printer. The looper's own
// thread only takes the job monitor's cancel message ('CNCL').

#include "PrinterModel.h"
#include "PrinterIO.h"

#include "Rect.h"
#include "YLooper.h"
#include "YMessenger.h"

#include <ground/Types.h>

#include <atomic>
#include <string>
#include <vector>

class YBitmap;
class YFile;
class YMessage;
class YNode;
class YView;
class SpoolReader;
struct SpoolRecord;

namespace inkara {

class MPrinter;
class MRaster;

class Driver : public YLooper {
public:
    explicit Driver(MDefinePrinter* model);
    ~Driver() override;

    void MessageReceived(YMessage* message) override;

    // Prints the spool file; always a copy of the job message. Status()
    // tells whether every page went out.
    YMessage* TakeJob(YFile* spoolFile, YNode* printer, YMessage* job);
    // The page setup on the settings merged with the printer's defaults:
    // the new settings, or null when the user cancelled.
    YMessage* ConfigPage(YNode* printer, YMessage* settings);
    // Without the job dialog: the settings merged with the printer's
    // defaults, with the geometry fields a job needs filled in.
    YMessage* ConfigJob(YNode* printer, YMessage* settings);
    // The add-printer dialog: the new printer's name (malloc'd), or null.
    char* AddPrinter(const char* driverName);

    // Copies every field of the node's default settings (its data, a
    // flattened message) that the settings lack, except "UserConfigs".
    static void MergeUserConfigs(YNode* printer, YMessage* settings);
    bool KeepGoing();

    status_t Status() const { return fStatus; }

    // The driver of the running entry call (the maintenance windows print
    // through its printer's output), or null.
    static Driver* Current();
    MDefinePrinter* Model() const { return fModel; }
    // Takes the printer's output and settings attributes.
    void UsePrinter(YNode* printer) { ReadPrinterAttributes(printer); }
    uint32 OutputType() const { return fOutputType; }
    char* OutputName() { return fOutputName; }
    // A new stream to the printer's output (a test's when it set one).
    YDataIO* OpenOutput();

    // What the print preview shows of the job being taken.
    YRect PaperRect() const { return fPaperRect; }
    YRect PrintableRect() const { return fPrintableRect; }
    float Scale() const { return fScale; }
    float PageDpi() const { return fPageDpi; }
    float PrinterXDpi() const { return fPrinterXDpi; }
    int32 Begin() const { return fBegin; }
    int32 End() const { return fEnd; }
    float UnitFactor() const { return fUnitFactor; }
    const char* UnitName() const { return fUnitName; }
    // The records of a page index of the job (Y_BAD_DATA when unreadable).
    status_t ReadPageRecords(int32 index, std::vector<::SpoolRecord>* records);
    // Opens the print preview and waits: 1 when the user chose to print.
    int32 Preview();
    // Replaces the preview for tests (null: the window).
    static int32 (*sPreviewHook)(Driver* driver);
    // The band height the memory budget gives for rows of `width` dots
    // (at least 2, at most `height`).
    static uint32 BandHeight(uint64 budget, uint32 width, uint32 height);
    // The memory budget for a memory setting in per cent.
    static uint64 MemoryBudget(uint32 memoryUsage, uint64 maxPages);
    // The page indexes printed, in order, for a job's settings (with the
    // copy number of each).
    static std::vector<std::pair<int32, int32>> PageSequence(int32 begin, int32 end, int32 copies, int32 pageOrder);

    // Where a test's output goes instead of the printer's (the driver then
    // owns it); null for the printer's own.
    static YDataIO* (*sOutputFactory)(uint32 type, char* name);
    // The watchdog's period (60 s) and what it does when it fires.
    static bigtime_t sWatchdogPeriod;
    static void (*sWatchdogFire)();

private:
    void ReadPrinterAttributes(YNode* printer);
    void ReadSettings(YMessage* settings);
    void FillDefaults(YMessage* settings);
    status_t BuildPageIndex(SpoolReader* reader);
    int32 Print();
    int32 PrintPage(int32 index);
    int32 RenderPage(const std::vector<struct PageRecord>& records);
    void WriteNodeAttr(const char* name, const std::string& value);
    // A progress message to the job monitor.
    void Tell(uint32 what, int32 total, int32 current);

    MDefinePrinter* fModel;
    YMessenger fMonitor;
    thread_id fMonitorThread = -1;
    std::atomic<int32> fCancel {0};
    bool fCancelled = false;   // the job monitor's cancel ended the job
    uint32 fTotalRows = 0;
    uint32 fCurrentRow = 0;
    int32 fPageCount = 0;
    std::vector<off_t> fPageIndex;
    MPrinter* fGenerator = nullptr;
    YFile* fSpoolFile = nullptr;
    YNode* fPrinter = nullptr;
    YView* fView = nullptr;
    YBitmap* fBand = nullptr;
    uint64 fMemoryBudget = 0;
    MRaster* fRaster = nullptr;
    uint32 fPlaneBytes = 0;
    uint32 fBandCount = 0;
    YRect fPaperRect {0, 0, -1, -1};
    YRect fPrintableRect {0, 0, -1, -1};
    YRect fPrinterRect {0, 0, -1, -1};
    float fScale = 100;
    int32 fOrientation = 0;
    int32 fCopies = 1;
    int32 fBegin = 0;
    int32 fEnd = INT32_MAX;
    int32 fPageOrder = 0;
    int32 fPreview = 0;
    JobRecord fJob;
    float fPageDpi = 72;
    float fPrinterDpi = 72;
    float fPrinterXDpi = 360;
    float fPrinterYDpi = 360;
    uint32 fOutputType = kOutputParallel;
    char fOutputName[256] = "parallel1";
    char fPrinterName[256] = {};
    float fUnitFactor = 25.4f;
    char fUnitName[16] = "mm";
    uint32 fMemoryUsage = 10;
    uint32 fCpuUsage = 10;
    status_t fStatus = Y_OK;
};

}   // namespace inkara
