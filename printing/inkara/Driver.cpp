/*
 * Prints spool files band by band and opens the driver's setup dialogs. TakeJob loads the
 * printer's attributes, then the job's settings, converts the printer rectangle to dots and
 * indexes the pages; Print creates the output stream, generator, band bitmap and raster, and
 * PrintPage and RenderPage replay a page's pictures for each band. These steps share the Driver's
 * fields instead of passing values, so their order matters. The job runs on the thread that called
 * TakeJob, while the looper's own thread merely records a cancel in fCancel, which KeepGoing picks
 * up.
 */
#include "Driver.h"

#include "AddPrinter.h"
#include "PageSetup.h"

#include "Generator.h"
#include "JobDialog.h"
#include "Monitor.h"
#include "Preview.h"
#include "Raster.h"

#include "PrintDriver.h"
#include "SpoolReader.h"

#include "Bitmap.h"
#include "File.h"
#include "Node.h"
#include "Region.h"
#include "View.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace inkara {

// One picture of a page as RenderPage needs it. The picture pointer is borrowed from a
// SpoolRecord, so the vector of SpoolRecords must outlive these.
struct PageRecord {
    YPoint where;
    YRect area;
    YPicture* picture;
};

YDataIO* (*Driver::sOutputFactory)(uint32 type, char* name) = nullptr;
int32 (*Driver::sPreviewHook)(Driver* driver) = nullptr;
bigtime_t Driver::sWatchdogPeriod = 60000000;
void (*Driver::sWatchdogFire)() = nullptr;

namespace {

// The budget's cap: more than this never makes a band faster.
const uint64 kMaxBudget = uint64(1) << 30;

// The local value is read only after Y_OK, so it needs no initial value; a missing field gives the
// fallback. The two helpers below work alike.
float find_float(const YMessage* message, const char* name, float otherwise)
{
    float value;
    return message->FindFloat(name, &value) == Y_OK ? value : otherwise;
}

int32 find_int32(const YMessage* message, const char* name, int32 otherwise)
{
    int32 value;
    return message->FindInt32(name, &value) == Y_OK ? value : otherwise;
}

YRect find_rect(const YMessage* message, const char* name, YRect otherwise)
{
    YRect value;
    return message->FindRect(name, &value) == Y_OK ? value : otherwise;
}

class RenderView : public YView {
public:
    RenderView(YRect frame) : YView(frame, "RenderView", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}
};

}   // namespace

namespace {

std::atomic<Driver*> gCurrent {nullptr};

}   // namespace

Driver::Driver(MDefinePrinter* model)
    : YLooper("EPSON_printer_driver", 5, 100),
      fModel(model)
{
    gCurrent = this;
    Run();
}

Driver* Driver::Current()
{
    return gCurrent;
}

YDataIO* Driver::OpenOutput()
{
    return sOutputFactory != nullptr ? sOutputFactory(fOutputType, fOutputName)
                                     : new MPrinterIO(fOutputType, fOutputName);
}

Driver::~Driver()
{
    Driver* self = this;
    // Clears the pointer only if it still names this driver; one constructed later stays current.
    gCurrent.compare_exchange_strong(self, nullptr);
    // The monitor goes with the job; it may use the driver until it is gone.
    if (fMonitor.IsValid() && fMonitor.SendMessage(Y_QUIT_REQUESTED) == Y_OK && fMonitorThread >= 0) {
        // Sending the message does not wait for the monitor to close. Joining its thread does, and
        // must come before the band, raster and generator are deleted.
        status_t ignored;
        wait_for_thread(fMonitorThread, &ignored);
    }
    delete fBand;
    delete fRaster;
    delete fGenerator;
}

void Driver::MessageReceived(YMessage* message)
{
    if (message->what == 'CNCL') {
        fCancel = 'CNCL';
        return;
    }
    YLooper::MessageReceived(message);
}

void Driver::Tell(uint32 what, int32 total, int32 current)
{
    // Without a monitor this does nothing. Print creates the monitor, so nothing is told before
    // that.
    if (!fMonitor.IsValid())
        return;
    YMessage message(what);
    message.AddInt32("total", total);
    message.AddInt32("current", current);
    fMonitor.SendMessage(&message);
}

// Print hands this to the raster as its callback. Progress goes out at rows 0, 64, 128 and so on,
// so that the monitor is not sent a message for every row.
bool Driver::KeepGoing()
{
    if (fCurrentRow % 64 == 0)
        Tell('REMA', int32(fTotalRows), int32(fCurrentRow));
    fCurrentRow++;
    // Reads and clears the request in one step, so a cancel arriving at the same moment is not
    // lost and one request is seen once. fCancelled keeps the outcome, from which TakeJob tells a
    // cancel from an error.
    if (fCancel.exchange(0) != int32('CNCL'))
        return true;
    fCancelled = true;
    return false;
}

// Counts memory in pages of 4096 bytes. The per-page share is cut to whole bytes first: 10 per
// cent gives 409, and with 65536 pages 26,804,224 bytes. A setting of 0 gives 0, which BandHeight
// turns into its minimum.
uint64 Driver::MemoryBudget(uint32 memoryUsage, uint64 maxPages)
{
    // In 64 bits: many pages times the per-cent share overflows 32.
    uint64 budget = uint64(memoryUsage) * 4096 / 100 * maxPages;
    return std::min(budget, kMaxBudget);
}

// A pixel takes 4 bytes: with a budget of 26,804,224 and a width of 2700, a row is 10,800 bytes
// and 2481 rows fit. The minimum of 2 is applied last and so wins over a height of 1. It must
// stay, because bands share a row: Print divides by the height minus one, and a band of one row
// would never advance.
uint32 Driver::BandHeight(uint64 budget, uint32 width, uint32 height)
{
    uint64 rows = width > 0 ? budget / (4 * uint64(width)) : 2;
    rows = std::min<uint64>(rows, height);
    return uint32(std::max<uint64>(rows, 2));
}

// Bit 2 of pageOrder reverses the pages and bit 1 collates the copies. For pages 0 to 1 and two
// copies, written as page and copy, order 0 gives 0/0 0/1 1/0 1/1, order 1 gives 0/0 1/0 0/1 1/1,
// and order 3 gives 1/0 0/0 1/1 0/1. An end before begin gives an empty list. The end must be a
// real page index, not INT32_MAX, which the loop could never pass.
std::vector<std::pair<int32, int32>> Driver::PageSequence(int32 begin, int32 end, int32 copies, int32 pageOrder)
{
    std::vector<std::pair<int32, int32>> sequence;
    std::vector<int32> pages;
    for (int32 p = begin; p <= end; p++)
        pages.push_back(p);
    if (pageOrder & 2)
        std::reverse(pages.begin(), pages.end());
    if (pageOrder & 1) {
        for (int32 n = 0; n < copies; n++)
            for (int32 p : pages)
                sequence.push_back({p, n});
    } else {
        for (int32 p : pages)
            for (int32 n = 0; n < copies; n++)
                sequence.push_back({p, n});
    }
    return sequence;
}

// An attribute that is missing or has the wrong size leaves its field as it was, so the defaults
// in the class or the values of an earlier call stay in force.
void Driver::ReadPrinterAttributes(YNode* printer)
{
    if (printer == nullptr)
        return;
    char text[256];
    // One byte less than the buffer is read, which leaves room for the terminator written at
    // text[got].
    ssize_t got = printer->ReadAttr("Printer Name", 'CSTR', 0, text, sizeof(text) - 1);
    if (got > 0) {
        text[got] = '\0';
        snprintf(fPrinterName, sizeof(fPrinterName), "%s", text);
    }
    got = printer->ReadAttr("Output", 'CSTR', 0, text, sizeof(text) - 1);
    if (got > 0) {
        text[got] = '\0';
        snprintf(fOutputName, sizeof(fOutputName), "%s", text);
    }
    float factor;
    if (printer->ReadAttr("_unit_fact", 'FLOT', 0, &factor, 4) == 4 && factor > 0)
        fUnitFactor = factor;
    char unit[16] = {};
    got = printer->ReadAttr("_unit_name", 'CSTR', 0, unit, sizeof(unit) - 1);
    if (got > 0)
        snprintf(fUnitName, sizeof(fUnitName), "%s", unit);
    uint32 value;
    if (printer->ReadAttr("_printer_output", 'ULNG', 0, &value, 4) == 4)
        fOutputType = value;
    if (printer->ReadAttr("_memory_usage", 'ULNG', 0, &value, 4) == 4)
        fMemoryUsage = std::min<uint32>(value, 100);
    if (printer->ReadAttr("_cpu_usage", 'ULNG', 0, &value, 4) == 4)
        fCpuUsage = value;
}

// Adds what is absent and never replaces a value. Fields are looked up by name and type, so one
// stored under another type counts as absent. TakeJob runs this before ReadSettings, and ConfigJob
// runs it on the dialog's result.
void Driver::FillDefaults(YMessage* settings)
{
    auto rect = [settings](const char* name, YRect value) {
        if (!settings->HasData(name, Y_RECT_TYPE))
            settings->AddRect(name, value);
    };
    auto number = [settings](const char* name, int32 value) {
        if (!settings->HasData(name, Y_INT32_TYPE))
            settings->AddInt32(name, value);
    };
    auto real = [settings](const char* name, float value) {
        if (!settings->HasData(name, Y_FLOAT_TYPE))
            settings->AddFloat(name, value);
    };
    // At the default 72 dpi this is a sheet of 8.5 by 11 inches with margins of half an inch, 36
    // units, on all four sides.
    rect("paper_rect", YRect(0, 0, 612, 792));
    rect("printable_rect", YRect(36, 36, 576, 756));
    // Read back after the default went in, so that a job with its own printable rectangle gets the
    // same one as its printer rectangle.
    YRect printable = find_rect(settings, "printable_rect", YRect(36, 36, 576, 756));
    rect("printer_rect", printable);
    number("quality", 0);
    ResolutionEntry* resolution = nullptr;
    int32 quality = find_int32(settings, "quality", 0);
    float x = 360, y = 360;
    // The resolution follows the quality, which therefore has to be filled in first. Without a
    // model, or when the model has no entry for that quality, 360 by 360 stays.
    if (fModel != nullptr && fModel->Resolution(&resolution, quality) == 0 && resolution != nullptr) {
        x = float(resolution->x);
        y = float(resolution->y);
    }
    real("page_settings_dpi", 72);
    real("printer_settings_dpi", 72);
    real("printer_x_dpi", x);
    real("printer_y_dpi", y);
    real("scale", 100);
    for (const char* name : {"orientation", "paper_type", "microweave", "unidirectionnal", "begin", "preview"})
        number(name, 0);
    number("color", 0);   // colour, as the dialogs say when they are not asked
    number("copies", 1);
    // Stands for "to the last page"; TakeJob replaces it once it knows the page count.
    number("end", INT32_MAX);
    number("page_order", 1);
}

void Driver::ReadSettings(YMessage* settings)
{
    fPaperRect = find_rect(settings, "paper_rect", fPaperRect);
    fPrintableRect = find_rect(settings, "printable_rect", fPrintableRect);
    fPrinterRect = find_rect(settings, "printer_rect", fPrinterRect);
    fScale = find_float(settings, "scale", 100);
    fOrientation = find_int32(settings, "orientation", 0);
    // Copies below 1 become 1 and a negative first page becomes 0. The end is taken as it is here,
    // since the page count is not known yet.
    fCopies = std::max(1, find_int32(settings, "copies", 1));
    fBegin = std::max(0, find_int32(settings, "begin", 0));
    fEnd = find_int32(settings, "end", INT32_MAX);
    fPageOrder = find_int32(settings, "page_order", 0);
    fPreview = find_int32(settings, "preview", 0);
    fJob.quality = find_int32(settings, "quality", 0);
    fJob.speed = find_int32(settings, "unidirectionnal", 0);
    fJob.paperType = find_int32(settings, "paper_type", 0);
    fJob.microweave = find_int32(settings, "microweave", 0);
    fJob.color = find_int32(settings, "color", 0);
    fPageDpi = find_float(settings, "page_settings_dpi", 72);
    fPrinterDpi = find_float(settings, "printer_settings_dpi", 72);
    fPrinterXDpi = find_float(settings, "printer_x_dpi", 360);
    fPrinterYDpi = find_float(settings, "printer_y_dpi", 360);
}

// Does nothing unless the node is a file whose data reads and unflattens completely; the settings
// then stay as they were. At most 1 MiB is read.
void Driver::MergeUserConfigs(YNode* printer, YMessage* settings)
{
    YFile* file = dynamic_cast<YFile*>(printer);
    if (file == nullptr)
        return;
    YMessage defaults;
    off_t size = 0;
    if (file->GetSize(&size) != Y_OK || size <= 0)
        return;
    std::string bytes(size_t(std::min<off_t>(size, 1 << 20)), '\0');
    if (file->ReadAt(0, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        return;
    if (defaults.Unflatten(bytes.data(), ssize_t(bytes.size())) != Y_OK)
        return;
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; defaults.GetInfo(Y_ANY_TYPE, i, &name, &type, &count) == Y_OK; i++) {
        // Tested once per field, before its values are copied. A field the settings already have
        // is left whole, and one they lack arrives with all its values.
        if (strcmp(name, "UserConfigs") == 0 || settings->HasData(name, type))
            continue;
        for (int32 j = 0; j < count; j++) {
            const void* data;
            ssize_t length;
            if (defaults.FindData(name, type, j, &data, &length) == Y_OK)
                settings->AddData(name, type, data, length, false);
        }
    }
}

// The attributes must be read first, because the unit message is built from them. Merging works on
// a copy, so the caller's settings do not change.
YMessage* Driver::ConfigPage(YNode* printer, YMessage* settings)
{
    ReadPrinterAttributes(printer);
    YMessage merged(*settings);
    MergeUserConfigs(printer, &merged);
    YMessage unit;
    unit.AddFloat("unit", fUnitFactor);
    unit.AddString("unit_name", fUnitName);
    return (new WPageFormat(&merged, &unit, true))->Go();
}

YMessage* Driver::ConfigJob(YNode* printer, YMessage* settings)
{
    ReadPrinterAttributes(printer);
    YMessage merged(*settings);
    MergeUserConfigs(printer, &merged);
    YMessage* result = (new WPrint)->Go(fPrinterName, &merged);
    // What a job needs and the dialog does not set, as without it.
    if (result != nullptr)
        FillDefaults(result);
    return result;
}

char* Driver::AddPrinter(const char* driverName)
{
    return (new WAddPrinter(Y_MODAL_APP_WINDOW_FEEL))->Go(driverName);
}

// Records job state on the printer's node, as far as that is possible: when the name is not plain
// or the node does not open, the call returns silently and printing goes on. It needs the name
// ReadPrinterAttributes loaded.
void Driver::WriteNodeAttr(const char* name, const std::string& value)
{
    if (!printing::is_plain_name(fPrinterName))
        return;
    YFile node((printing::printer_folder() + "/" + fPrinterName).c_str(), Y_READ_WRITE);
    if (node.InitCheck() != Y_OK)
        return;
    attr_info info;
    // A longer old value is removed first, so that none of its tail can remain: "Printing" takes 9
    // bytes with its terminator, "free" only 5.
    if (node.GetAttrInfo(name, &info) == Y_OK && info.size > off_t(value.size() + 1))
        node.RemoveAttr(name);
    node.WriteAttr(name, 'CSTR', 0, value.c_str(), value.size() + 1);
}

// The reader must stand just behind the header. Every page but the last is skipped to find the
// next offset, so damage in the last page shows up only when ReadPageRecords reads it.
status_t Driver::BuildPageIndex(SpoolReader* reader)
{
    fPageIndex.clear();
    fPageIndex.push_back(reader->Position());
    for (int32 i = 1; i < fPageCount; i++) {
        if (reader->SkipPage() != Y_OK)
            return Y_BAD_DATA;
        fPageIndex.push_back(reader->Position());
    }
    return Y_OK;
}

YMessage* Driver::TakeJob(YFile* spoolFile, YNode* printer, YMessage* job)
{
    fSpoolFile = spoolFile;
    fPrinter = printer;
    fStatus = Y_OK;
    fCancelled = false;
    ReadPrinterAttributes(printer);
    system_info info;
    // The cast through uint32 keeps a large page count from being sign-extended. If the system
    // gives no answer, 65536 pages, or 256 MiB, are assumed.
    uint64 maxPages = get_system_info(&info) == Y_OK ? uint64(uint32(info.max_pages)) : 65536;
    fMemoryBudget = MemoryBudget(fMemoryUsage, maxPages);
    // The priority goes to the calling thread, since that is the one that renders. A setting of 0
    // leaves it alone, and 120 is the ceiling.
    if (fCpuUsage > 0)
        set_thread_priority(find_thread(nullptr), int32(std::min<uint32>(fCpuUsage, 120)));
    SpoolReader reader(spoolFile);
    YMessage settings;
    if (reader.ReadHeader(&settings) != Y_OK) {
        fStatus = Y_BAD_DATA;
        WriteNodeAttr("status", "free");
        YMessage* result = new YMessage(*job);
        result->AddInt32("error", fStatus);
        return result;
    }
    // The order matters: ReadSettings has fallbacks of its own, such as page order 0, which apply
    // only to fields FillDefaults did not add. It adds page order 1.
    FillDefaults(&settings);
    ReadSettings(&settings);
    fPageCount = reader.PageCount();
    // Brings the printer rectangle from settings units to dots. At 72 and 360 dpi the factor is 5,
    // so left 36 and right 576 become 180 and 2880, which makes 2700 cells. Print and RenderPage
    // rely on the rectangle being in dots already.
    const float sx = fPrinterXDpi / fPrinterDpi, sy = fPrinterYDpi / fPrinterDpi;
    fPrinterRect = YRect(fPrinterRect.left * sx, fPrinterRect.top * sy, fPrinterRect.right * sx,
        fPrinterRect.bottom * sy);
    fJob.cells = uint16(std::min<double>(65535, std::ceil(fPrinterRect.right - fPrinterRect.left)));
    fJob.top = uint16(std::clamp<float>(fPrinterRect.top, 0, 65535));
    fJob.pageLength = uint16(std::clamp<float>(fPrinterRect.bottom, 0, 65535));
    fJob.mirror = fOrientation != 0;
    // A range longer than the file ends at its last page: 0 to 9 in a file of 4 pages becomes 0 to
    // 3. A range of 3 to 5 in a file of 3 pages is kept, and ReadPageRecords then maps it to
    // entries 0 to 2. The 64-bit sum cannot overflow.
    if (fEnd == INT32_MAX || int64(fEnd) - fBegin + 1 > fPageCount)
        fEnd = fPageCount - 1;
    if (BuildPageIndex(&reader) != Y_OK) {
        fStatus = Y_BAD_DATA;
    } else if (fPageCount > 0 && fEnd >= fBegin) {
        // With a preview asked for, the job prints only when the user says so.
        if (fPreview == 1 && Preview() != 1) {
            fStatus = Y_CANCELED;
        } else if (Print() != 0 && fStatus == Y_OK) {
            // Reached only while fStatus is still Y_OK, so the Y_BAD_DATA that PrintPage sets for
            // an unreadable page is not overwritten.
            fStatus = fCancelled ? Y_CANCELED : Y_ERROR;
        }
    }
    WriteNodeAttr("status", "free");
    // The copy of the job; one that did not reach the printer says why, so
    // that the server keeps it.
    YMessage* result = new YMessage(*job);
    if (fStatus != Y_OK)
        result->AddInt32("error", fStatus);
    return result;
}

// Returns 0 when the whole job went out. Expects the printer rectangle in dots, a resolved fEnd
// and a finished page index, all of which TakeJob prepares.
int32 Driver::Print()
{
    const uint32 w = uint32(std::ceil(fPrinterRect.Width()));
    const uint32 h = uint32(std::ceil(fPrinterRect.Height()));
    if (w < 3 || h < 1)
        return -1;
    // With 3600 rows and bands of 2481, each band advances 2480 rows, so the rounded-up count is
    // 2.
    const uint32 b = BandHeight(fMemoryBudget, w, h);
    // Bands overlap by their edge row, so each adds b - 1 rows.
    fBandCount = (h + (b - 1) - 1) / (b - 1);
    const int32 pages = fEnd - fBegin + 1;
    fTotalRows = h * uint32(fCopies) * uint32(pages);
    fCurrentRow = 0;
    // Bytes for one row at one bit per dot, rounded up to a multiple of 4: 2700 dots need 338
    // bytes and get 340.
    fPlaneBytes = (((w + 7) / 8) + 3) & ~3u;
    const bool landscape = fOrientation != 0;
    YDataIO* stream = OpenOutput();
    delete fGenerator;
    fGenerator = new MPrinter(&fJob, fModel, stream);
    if (!fMonitor.IsValid()) {
        auto* monitor = new WMonitor;
        fMonitorThread = monitor->Thread();
        fMonitor = YMessenger(monitor);
    }
    YMessage init('INIT');
    init.AddMessenger("driver_port", YMessenger(this));
    fMonitor.SendMessage(&init);
    if (fGenerator->StartJob() != 0)
        return -1;
    WriteNodeAttr("Output", fOutputName);
    // In landscape the sides are swapped: the band is b pixels wide and w high. Rectangles include
    // their last pixel, hence the minus one.
    YRect bounds = landscape ? YRect(0, 0, float(b) - 1, float(w) - 1) : YRect(0, 0, float(w) - 1, float(b) - 1);
    delete fBand;
    fBand = new YBitmap(bounds, Y_RGB32, true);
    if (fBand->InitCheck() != Y_OK)
        throw std::bad_alloc();
    fView = new RenderView(bounds);
    fBand->AddChild(fView);
    // In landscape neighbouring dots of a printer row lie a bitmap row apart.
    delete fRaster;
    fRaster = new MRaster(fJob, fModel, int32(fPlaneBytes), landscape ? fBand->BytesPerRow() / 4 : 1,
        [this] { return KeepGoing(); });
    WriteNodeAttr("status", "Printing");
    int32 status = fGenerator->InitJob();
    if (status == 0)
        status = fGenerator->InitPrinting();
    // No page or copy has the number -1, so the first pass always counts as a change and reports
    // both.
    int32 lastCopy = -1, lastPage = -1, counter = 0;
    for (const auto& [page, copy] : PageSequence(fBegin, fEnd, fCopies, fPageOrder)) {
        if (status != 0)
            break;
        // Collated, the page counter restarts with each copy.
        if (fPageOrder & 1) {
            if (copy != lastCopy) {
                Tell('COPY', fCopies, copy + 1);
                counter = 0;
            }
            Tell('PAGE', fPageCount, ++counter);
        } else {
            // Uncollated, the copies of a page follow one another, so the page counter moves only
            // when the page changes.
            if (page != lastPage)
                Tell('PAGE', fPageCount, ++counter);
            Tell('COPY', fCopies, copy + 1);
        }
        lastPage = page;
        // The attribute counts down the copies still to do, this one included: 3, 2, 1 for three
        // copies.
        if (copy != lastCopy)
            WriteNodeAttr("Copy", std::to_string(fCopies - copy));
        lastCopy = copy;
        WriteNodeAttr("Page", std::to_string(page - fBegin + 1) + "/" + std::to_string(fPageCount));
        status = PrintPage(page);
    }
    if (status == 0)
        status = fGenerator->EndJob();
    WriteNodeAttr("Page", std::to_string(fPageCount) + "/" + std::to_string(fPageCount));
    WriteNodeAttr("Copy", std::to_string(fCopies));
    return status;
}

// TakeJob calls this after the page index is built, since the window gets its pages through
// ReadPageRecords, and before Print.
int32 Driver::Preview()
{
    if (sPreviewHook != nullptr)
        return sPreviewHook(this);
    return (new PRWindow(this))->Go();
}

status_t Driver::ReadPageRecords(int32 index, std::vector<SpoolRecord>* records)
{
    // When the file holds no more pages than the range, it is taken to contain just the selected
    // ones, so the index is counted from fBegin: page 4 of the range 3 to 5 is entry 1. In a
    // longer file the index is used unchanged.
    if (fPageCount <= fEnd - fBegin + 1)
        index -= fBegin;
    if (index < 0 || index >= fPageCount || size_t(index) >= fPageIndex.size() || fSpoolFile == nullptr)
        return Y_BAD_INDEX;
    SpoolReader reader(fSpoolFile);
    YMessage settings;
    if (reader.ReadHeader(&settings) != Y_OK || reader.Seek(fPageIndex[size_t(index)]) != Y_OK)
        return Y_BAD_INDEX;
    return reader.ReadPage(records) == Y_OK ? Y_OK : Y_BAD_DATA;
}

int32 Driver::PrintPage(int32 index)
{
    std::vector<SpoolRecord> records;
    status_t read = ReadPageRecords(index, &records);
    if (read == Y_BAD_DATA)
        fStatus = Y_BAD_DATA;
    if (read != Y_OK)
        return -1;
    if (records.empty())
        return -1;   // a page without pictures stops the job
    std::vector<PageRecord> page;
    // Copies pointers only; records keeps owning the pictures and must live until RenderPage
    // returns.
    for (SpoolRecord& record : records)
        page.push_back({record.where, record.area, record.picture.get()});
    // The lock covers all drawing into the band as well as the form feed. Add no return between
    // here and the Unlock.
    fBand->Lock();
    int32 status = RenderPage(page);
    if (status == 0)
        status = fGenerator->FormFeed();
    fBand->Unlock();
    return status;
}

int32 Driver::RenderPage(const std::vector<PageRecord>& records)
{
    MWatchDog watchdog(sWatchdogPeriod, sWatchdogFire);
    // Bitmap pixels per page unit: 360 dpi over 72 dpi at 100 per cent gives 5.
    const float scale = fPrinterXDpi / fPageDpi * fScale * 0.01f;
    const bool landscape = fOrientation != 0;
    fView->SetScale(scale);
    const YRect bounds = fView->Bounds();
    // The band's pixels, moved down (across in landscape) by one pixel less
    // than the band for each next band: bands share their edge row.
    float offset = 0;
    // One less than the band's size. With bands of 2481 rows and scale 5, the second band starts
    // 2480 pixels, or 496 page units, down the page.
    const float stepPixels = landscape ? bounds.right : bounds.bottom;
    fRaster->Reset();
    int32 status = 0;
    for (uint32 band = 0; band < fBandCount && status == 0; band++) {
        Tell('PROG', int32(fBandCount), int32(band));
        // The clip and origin of the previous band's last picture are still set. Both must be
        // reset before the white fill, or old pixels would remain outside that clip.
        fView->ConstrainClippingRegion(nullptr);
        fView->SetOrigin(0, 0);
        fView->SetHighColor(255, 255, 255, 255);
        fView->FillRect(YRect(0, 0, bounds.right / scale + 1, bounds.bottom / scale + 1));
        // The band in page units.
        YRect visible(0, 0, bounds.right / scale, bounds.bottom / scale);
        YPoint shift = landscape ? YPoint(offset / scale, 0) : YPoint(0, offset / scale);
        visible.OffsetBy(shift);
        // The negative origin brings the band's start to the bitmap's edge, so the pictures can be
        // drawn at their page positions.
        fView->SetOrigin(-shift.x, -shift.y);
        for (const PageRecord& record : records) {
            watchdog.Rearm();
            YRect area(record.where.x, record.where.y, record.where.x + record.area.Width(),
                record.where.y + record.area.Height());
            area = area & visible;
            // Widening by one unit comes before the test, so a picture that ends just short of the
            // band's edge is still drawn and no rounded edge is cut off.
            area.right += 1;
            area.bottom += 1;
            if (!area.IsValid())
                continue;
            YRegion clip(area);
            fView->ConstrainClippingRegion(&clip);
            fView->DrawPicture(record.picture, record.where);
        }
        // Drawing is asynchronous; the pixels may be read only after it has finished.
        fView->Sync();
        // Time spent in the raster and the output does not count against the watchdog, which is
        // rearmed for every picture.
        watchdog.Suspend();
        const uint32* pixels = static_cast<const uint32*>(fBand->Bits());
        const int32 rowPixels = fBand->BytesPerRow() / 4;
        if (landscape) {
            // Each printer row is a bitmap column.
            status = fRaster->PrintBand(fGenerator, pixels, 1, uint32(bounds.right), fPrinterRect);
        } else {
            // The count passed is the band's size minus one, the same distance offset moves, in
            // both orientations.
            status = fRaster->PrintBand(fGenerator, pixels, rowPixels, uint32(bounds.bottom), fPrinterRect);
        }
        offset += stepPixels;
        watchdog.Resume();
    }
    return status;
}

}   // namespace inkara
