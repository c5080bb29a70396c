/*
 * Records views as pictures and writes them page by page to a spool file, which is built in the
 * temporary folder and moved to the spool folder at the end. BeginJob opens the file, DrawView
 * queues records, SpoolPage writes the queue as one page, and CommitJob fills in the page count
 * and moves the file. The calls must come in that order; DrawView and SpoolPage do nothing unless
 * CanContinue holds. A failure while spooling goes through Fail, which drops the queue and the
 * temporary file.
 */
#include "PrintJob.h"

#include "File.h"
#include "FsAttr.h"
#include "Node.h"
#include "Picture.h"
#include "View.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "YUTF8.h"

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const uint32 kSpoolMagic = 'YSPL';
const int32 kSpoolVersion = 1;
// The magic is at offset 0, the page count at 4, the version at 8 and the two halves of the time
// at 12 and 16; the remaining bytes stay zero. The flattened settings follow directly.
const size_t kHeaderSize = 28;

// Stores the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void put32(uint8* at, uint32 value)
{
    for (int i = 0; i < 4; i++)
        at[i] = uint8(value >> (8 * i));
}

void put_float(std::string* out, float value)
{
    uint32 bits;
    memcpy(&bits, &value, 4);
    uint8 bytes[4];
    put32(bytes, bits);
    out->append(reinterpret_cast<char*>(bytes), 4);
}

void put_int32(std::string* out, int32 value)
{
    uint8 bytes[4];
    put32(bytes, uint32(value));
    out->append(reinterpret_cast<char*>(bytes), 4);
}

// Appends only once the whole message has been flattened, so `out` is unchanged when this returns
// false.
bool flatten_into(const YMessage& message, std::string* out)
{
    ssize_t size = message.FlattenedSize();
    if (size <= 0)
        return false;
    std::string bytes(size_t(size), '\0');
    if (message.Flatten(bytes.data(), size) != Y_OK)
        return false;
    out->append(bytes);
    return true;
}

// A spool file name from the job's name: no folder separators, not hidden.
std::string file_name_for(const std::string& job)
{
    // Gives two names made at the same moment in one process different endings.
    static std::atomic<int32> counter {0};
    std::string name;
    for (char c : job)
        name += (c == '/' || c == '\0') ? '-' : c;
    if (name.empty() || name[0] == '.')
        name = "job" + name;
    // Cut before the suffix is added, so that a long job name cannot cost the part that makes the
    // file name unique.
    name.resize(utf8_cut_length(name.data(), name.size(), 100));
    char suffix[64];
    snprintf(suffix, sizeof(suffix), "@%lld-%d-%d", (long long)system_time(), int(getpid()), int(counter++));
    return name + suffix;
}

}   // namespace

// One drawn view waiting for SpoolPage: `where` is its place on the page, `area` the drawn part in
// the view's own coordinates. fRecords owns the records, and SpoolPage or Close deletes them.
struct YPrintJob::Record {
    YPoint where;
    YRect area;
    std::string archive;   // the picture's flattened archive
};

YPrintJob::YPrintJob(const char* jobName)
    : fName(jobName != nullptr ? jobName : ""),
      fSettings(new YMessage(0))
{
    // PaperRect and PrintableRect repeat these rectangles as their starting values, so change them
    // together.
    fSettings->AddRect("paper_rect", YRect(0, 0, 612, 792));
    fSettings->AddRect("printable_rect", YRect(36, 36, 576, 756));
}

YPrintJob::~YPrintJob()
{
    CancelJob();
    delete fSettings;
}

// Sends a copy of the settings to the print server and waits for the reply, which then replaces
// them as a whole. After a failed send or a 'stop' reply the settings are as before.
status_t YPrintJob::Configure(uint32 what)
{
    YMessenger server(Y_PRINT_SERVER_SIGNATURE);
    if (!server.IsValid())
        return Y_BAD_HANDLER;
    YMessage request(*fSettings);
    request.what = what;
    YMessage reply;
    status_t status = server.SendMessage(&request, &reply);
    if (status != Y_OK)
        return status;
    if (reply.what == 'stop')
        return Y_CANCELED;
    // The printer node handle the server added means nothing after the call.
    reply.RemoveName("printer");
    *fSettings = reply;
    return Y_OK;
}

status_t YPrintJob::ConfigPage()
{
    return Configure('pgst');
}

status_t YPrintJob::ConfigJob()
{
    return Configure('ppst');
}

// The caller owns the returned copy; changes to it reach the job only through SetSettings.
YMessage* YPrintJob::Settings() const
{
    return new YMessage(*fSettings);
}

void YPrintJob::SetSettings(YMessage* settings)
{
    if (settings != nullptr)
        *fSettings = *settings;
}

void YPrintJob::SetPrinter(const char* printerName)
{
    fPrinter = printerName != nullptr ? printerName : "";
}

YRect YPrintJob::PaperRect() const
{
    YRect rect(0, 0, 612, 792);
    fSettings->FindRect("paper_rect", &rect);
    return rect;
}

YRect YPrintJob::PrintableRect() const
{
    YRect rect(36, 36, 576, 756);
    fSettings->FindRect("printable_rect", &rect);
    return rect;
}

int32 YPrintJob::FirstPage() const
{
    int32 first = 1;
    fSettings->FindInt32("first_page", &first);
    return first;
}

int32 YPrintJob::LastPage() const
{
    int32 last = -1;
    fSettings->FindInt32("last_page", &last);
    // A negative number means no upper limit: the initial -1 becomes INT32_MAX.
    return last < 0 ? INT32_MAX : last;
}

namespace {

// The status of a write that moved fewer bytes than asked: its own error,
// or a full disk for a short one.
status_t write_failure(ssize_t written)
{
    return written < 0 ? status_t(written) : Y_DEVICE_FULL;
}

}   // namespace

// The first error is the one kept; later ones still close the job but do not replace it.
// Afterwards fFile is null and CanContinue is false until the next BeginJob.
void YPrintJob::Fail(status_t status)
{
    if (fStatus == Y_OK || fStatus == Y_NO_INIT)
        fStatus = status;
    Close();
}

// Can be called again at any time, since whatever it releases is also cleared. A path in fTempPath
// means that the file there still belongs to this job and is to be deleted.
void YPrintJob::Close()
{
    for (Record* record : fRecords)
        delete record;
    fRecords.clear();
    delete fFile;
    fFile = nullptr;
    if (!fTempPath.empty())
        unlink(fTempPath.c_str());
    fTempPath.clear();
}

void YPrintJob::BeginJob()
{
    // Clears away an unfinished job first; the Y_CANCELED this may set is replaced by Y_OK below.
    CancelJob();
    fCommitted.clear();
    fPages = 0;
    fStatus = Y_OK;
    // The server is asked only while no printer is set, and the name it gives stays for later
    // jobs.
    if (fPrinter.empty()) {
        YMessenger server(Y_PRINT_SERVER_SIGNATURE);
        YMessage reply;
        status_t status = server.IsValid() ? server.SendMessage('pgcp', &reply) : Y_BAD_HANDLER;
        const char* name = nullptr;
        if (status == Y_OK && reply.FindString("printer_name", &name) == Y_OK)
            fPrinter = name;
        if (status != Y_OK) {
            Fail(status);
            return;
        }
    }
    std::string temp;
    status_t status = find_directory(Y_COMMON_TEMP_DIRECTORY, &temp, true);
    if (status != Y_OK) {
        Fail(status);
        return;
    }
    // Set before the file is opened, so that Fail also removes what a failed opening may have
    // left.
    fTempPath = temp + "/" + file_name_for(fName);
    fFile = new YFile(fTempPath.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
    if (fFile->InitCheck() != Y_OK) {
        status = fFile->InitCheck();
        Fail(status);
        return;
    }
    std::string head(kHeaderSize, '\0');
    uint8* bytes = reinterpret_cast<uint8*>(head.data());
    put32(bytes, kSpoolMagic);
    // The page count stays zero until CommitJob writes the real one over it.
    put32(bytes + 4, 0);
    put32(bytes + 8, uint32(kSpoolVersion));
    uint64 now = uint64(real_time_clock_usecs());
    put32(bytes + 12, uint32(now));
    put32(bytes + 16, uint32(now >> 32));
    // Appending may move the string's storage, so `bytes` must not be used from here on.
    if (!flatten_into(*fSettings, &head)) {
        Fail(Y_ERROR);
        return;
    }
    const ssize_t written = fFile->Write(head.data(), head.size());
    if (written != ssize_t(head.size()))
        Fail(write_failure(written));
}

bool YPrintJob::CanContinue() const
{
    return fFile != nullptr && fStatus == Y_OK;
}

void YPrintJob::DrawView(YView* view, YRect rect, YPoint where)
{
    if (!CanContinue() || view == nullptr || !rect.IsValid())
        return;
    DrawViewTree(view, rect, where);
}

// The view, then each shown child over it (its own record, placed where the
// child stands within `rect`), and so on down: the page shows the view as
// the window does, its controls and inner views included.
void YPrintJob::DrawViewTree(YView* view, YRect rect, YPoint where)
{
    RecordView(view, rect, where);
    for (int32 i = 0; i < view->CountChildren() && CanContinue(); i++) {
        YView* child = view->ChildAt(i);
        if (child == nullptr || child->IsHidden(view))
            continue;
        const YRect frame = child->Frame();
        const YRect shown = rect & frame;
        if (!shown.IsValid())
            continue;
        // The shift from the parent's coordinates to the child's, scrolling included. With `rect`
        // at (0, 0), a child framed from (20, 30) and scrolled to (0, 50) has a shift of (-20,
        // 20): the visible corner (20, 30) becomes (0, 50) in the child, and its record is placed
        // at `where` + (20, 30).
        const YPoint inChild = child->Bounds().LeftTop() - frame.LeftTop();
        DrawViewTree(child, shown.OffsetByCopy(inChild.x, inChild.y), where + (shown.LeftTop() - rect.LeftTop()));
    }
}

void YPrintJob::RecordView(YView* view, YRect rect, YPoint where)
{
    YPicture picture;
    view->BeginPicture(&picture);
    view->PushState();
    // Moves the corner of `rect` to zero, so that the picture does not depend on which part of the
    // view is printed: with `rect.left` at 50, x = 50 is drawn at 0. The place on the page is kept
    // apart, in the record. PopState undoes the shift.
    view->SetOrigin(-rect.left, -rect.top);
    view->fPrinting = true;
    view->Draw(rect);
    view->fPrinting = false;
    view->PopState();
    view->EndPicture();
    YMessage archive;
    if (picture.Archive(&archive) != Y_OK) {
        Fail(Y_ERROR);
        return;
    }
    Record* record = new Record {where, rect, std::string()};
    if (!flatten_into(archive, &record->archive)) {
        delete record;
        Fail(Y_ERROR);
        return;
    }
    fRecords.push_back(record);
}

// A page is the number of records, then for each one six floats (place and area) and the flattened
// picture. It is gathered in memory and written with one call, and fPages rises only after a
// complete write. Without records the page is just a count of 0.
void YPrintJob::SpoolPage()
{
    if (!CanContinue())
        return;
    std::string page;
    put_int32(&page, int32(fRecords.size()));
    for (Record* record : fRecords) {
        put_float(&page, record->where.x);
        put_float(&page, record->where.y);
        put_float(&page, record->area.left);
        put_float(&page, record->area.top);
        put_float(&page, record->area.right);
        put_float(&page, record->area.bottom);
        page += record->archive;
        delete record;
    }
    fRecords.clear();
    const ssize_t written = fFile->Write(page.data(), page.size());
    if (written != ssize_t(page.size())) {
        Fail(write_failure(written));
        return;
    }
    fPages++;
}

void YPrintJob::CommitJob()
{
    if (!CanContinue()) {
        // No open file and yet no error means that no job is running, as on a second commit; an
        // earlier error is left as it is.
        if (fStatus == Y_OK)
            fStatus = Y_NO_INIT;
        Close();
        return;
    }
    // Pictures drawn since the last SpoolPage make one more page.
    if (!fRecords.empty())
        SpoolPage();
    uint8 count[4];
    put32(count, uint32(fPages));
    // Overwrites just the count in the header; the pages behind it stay as they are.
    const ssize_t written = fFile->WriteAt(4, count, 4);
    if (written != 4) {
        Fail(write_failure(written));
        return;
    }
    // The contents are synced and the attributes written while the file is still in the temporary
    // folder, so that a plain rename makes it appear in the spool folder complete.
    status_t status = fFile->Sync();
    if (status != Y_OK) {
        Fail(status);
        return;
    }
    std::string printer = fPrinter;
    // The sizes include the closing zero byte: "waiting" has 7 characters and is written as 8
    // bytes.
    ssize_t attr = fFile->WriteAttr("_spool/Printer", 'TEXT', 0, printer.c_str(), printer.size() + 1);
    if (attr >= 0)
        attr = fFile->WriteAttr("_spool/Status", 'TEXT', 0, "waiting", 8);
    if (attr < 0) {
        Fail(status_t(attr));
        return;
    }
    std::string spool;
    status = find_directory(Y_COMMON_SPOOL_DIRECTORY, &spool, true);
    if (status != Y_OK) {
        Fail(status);
        return;
    }
    std::string target = spool + "/" + fTempPath.substr(fTempPath.rfind('/') + 1);
    // The file is closed before it is moved; if the move fails, Fail still has the path to delete
    // it by.
    delete fFile;
    fFile = nullptr;
    if (rename(fTempPath.c_str(), target.c_str()) != 0) {
        if (errno != EXDEV) {
            Fail(status_from_errno(errno));
            return;
        }
        // The spool folder is another volume: the job is copied there with
        // its attributes, and becomes "waiting" only once it is whole.
        YNode temp(fTempPath.c_str());
        temp.RemoveAttr("_spool/Status");
        status = copy_file(fTempPath.c_str(), target.c_str());
        if (status == Y_OK) {
            YNode copied(target.c_str());
            const ssize_t marked = copied.WriteAttr("_spool/Status", 'TEXT', 0, "waiting", 8);
            if (marked < 0)
                status = status_t(marked);
        }
        if (status != Y_OK) {
            // Fail knows only the temporary file, so an incomplete copy has to be removed here.
            unlink(target.c_str());
            Fail(status);
            return;
        }
        unlink(fTempPath.c_str());
    }
    // Gives up the file: with the path still set, the next Close, at the latest in the destructor,
    // would try to unlink it.
    fTempPath.clear();
    fCommitted = target;
}

void YPrintJob::CancelJob()
{
    Close();
    // An error that ended the job earlier stays visible and is not turned into a cancellation.
    if (fStatus == Y_OK)
        fStatus = Y_CANCELED;
}
