/*
 * Runs the print server: it answers client messages, shows the printer dialogs and hands spooled
 * jobs to driver add-ons. Requests that need a dialog or a driver are detached and served on their
 * own threads, so the message loop stays free; the pulse scans the spool folder and starts at most
 * one waiting job on another thread. Progress lives in attributes on disk, a job's "_spool/Status"
 * and a printer's "state", which the pulse sets and the job thread settles. The current printer's
 * name is shared between threads under fNameLock.
 */
#include "Server.h"

#include "SelectWindows.h"

#include "PrintDriver.h"

#include "Alert.h"
#include "File.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "YMessage.h"

#include <ground/FindDirectory.h>
#include <ground/Image.h>
#include <ground/Kernel.h>
#include <ground/SaveFile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

YServer* gServer = nullptr;

namespace {

// In microseconds: the spool folder is scanned every three seconds.
const bigtime_t kPulseRate = 3000000;
const char* kLoadError = "Error loading Add-on.";

// The int32 "printer" and "file" fields carry a number that names the
// call's object, not its address: the driver gets the objects themselves as
// arguments.
std::atomic<int32> gNextHandle {1};

// The entries of a folder in a stable order (by name).
std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Alerts do not hold up the thread that shows them: the server's work goes
// on while the alert waits for its button.
void show_alert(const char* text, const char* button)
{
    YAlert* alert = new YAlert("", text, button, nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
    alert->Go(nullptr);
}

void set_int32(YMessage* message, const char* name, int32 value)
{
    // Replaces a field the client already sent, so that a lookup does not find the client's number
    // first.
    if (message->ReplaceInt32(name, value) != Y_OK)
        message->AddInt32(name, value);
}

// Loads a driver by its name (a plain name only, so that no attribute can
// load code from elsewhere) and finds one entry point.
image_id load_driver(const std::string& name, const char* entry, void** function)
{
    if (!printing::is_plain_name(name))
        return Y_BAD_VALUE;
    image_id image = load_add_on((printing::driver_folder() + "/" + name).c_str());
    if (image < 0)
        return image;
    // Without the entry point the image is unloaded here, so a caller owes an unload only for a
    // result of 0 or more.
    if (get_image_symbol(image, entry, Y_SYMBOL_TYPE_TEXT, function) != Y_OK) {
        unload_add_on(image);
        return Y_MISSING_SYMBOL;
    }
    return image;
}

}   // namespace

// One detached request on its way to a thread. Once the thread runs, it frees both this and the
// request; if it cannot start, StartAsync does.
struct YServer::AsyncRequest {
    uint32 what;
    YMessage* request;
    YServer* server;
};

// Lent to the config thread: CallConfig owns it, waits for the thread, then takes the result,
// which stays null when the driver could not be loaded.
struct YServer::DriverCall {
    std::string driver;
    YNode* printer;
    YMessage* settings;
    const char* entry;
    YMessage* result;
};

struct YServer::Job {
    YFile* file;
    YNode* printer;
    std::string path;   // the spool file's entry, removed when the job is done
};

YServer::YServer()
    : YApplication(SPOOLARD_SIGNATURE)
{
    SetPulseRate(kPulseRate);
    find_directory(Y_COMMON_SPOOL_DIRECTORY, &fSpoolPath, true);
    std::string settings;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &settings, true);
    fPrinterDataPath = settings + "/printer_data";
    fPrintersPath = printing::printer_folder();
    gServer = this;
    // The paths must be set before these calls, which use them. Printers are freed and interrupted
    // jobs marked before this server has started a job of its own, so no job of its own is
    // disturbed.
    MakeFolders();
    ReadCurrentPrinter();
    ResetPrinters();
    RecoverJobs();
}

YServer::~YServer()
{
    gServer = nullptr;
}

void YServer::MakeFolders()
{
    mkdir(fPrintersPath.c_str(), 0755);
    mkdir(fSpoolPath.c_str(), 0755);
}

void YServer::ReadCurrentPrinter()
{
    std::lock_guard<std::mutex> locked(fNameLock);
    fPrinterName.clear();
    int fd = open(fPrinterDataPath.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    // One byte more than is read, so the name ends in a NUL even when the file fills all 256.
    char buffer[257] = {};
    ssize_t got = read(fd, buffer, 256);
    close(fd);
    if (got > 0)
        fPrinterName = buffer;   // up to the NUL
}

// The caller holds fNameLock.
void YServer::WriteCurrentPrinter(const std::string& name)
{
    // At most 255 bytes, so the fixed 256-byte record on disk keeps at least one NUL.
    fPrinterName = name.substr(0, 255);
    char buffer[256] = {};
    memcpy(buffer, fPrinterName.data(), fPrinterName.size());
    // Whole or not at all: a server ended while it writes (the machine
    // stopped) leaves the printer chosen before, not an empty file.
    (void)save_file_whole(fPrinterDataPath, std::string_view(buffer, sizeof(buffer)), 0644);
}

std::string YServer::CurrentPrinter()
{
    std::lock_guard<std::mutex> locked(fNameLock);
    return fPrinterName;
}

void YServer::ResetPrinters()
{
    // A printer left "busy" by a server that ended mid-job would otherwise hold its waiting jobs
    // back, since no thread remains to free it.
    for (const std::string& name : folder_entries(fPrintersPath)) {
        YFile node((fPrintersPath + "/" + name).c_str(), Y_READ_WRITE);
        if (node.InitCheck() == Y_OK)
            printing::write_string_attr(&node, "state", "free");
    }
}

// A job that was printing when the server last ended (its driver's watchdog
// ends the whole server) is kept, marked "failed", instead of being lost.
void YServer::RecoverJobs()
{
    for (const std::string& name : folder_entries(fSpoolPath)) {
        YFile file((fSpoolPath + "/" + name).c_str(), Y_READ_WRITE);
        if (file.InitCheck() != Y_OK)
            continue;
        // Pulse turns "waiting" into "xaiting" when it takes a job. Only that prefix matches here:
        // "waiting" jobs stay queued and "failed" ones stay as they are.
        if (printing::read_string_attr(file, "_spool/Status", 32).compare(0, 5, "xaiti") == 0)
            printing::write_string_attr(&file, "_spool/Status", "failed");
    }
}

bool YServer::QuitRequested()
{
    YMessage* current = CurrentMessage();
    // Only a quit sent by another program is considered; one from this program, such as a
    // dialog's, is refused, and so is a call outside any message.
    if (current == nullptr || !current->IsSourceRemote())
        return false;
    return YApplication::QuitRequested();
}

void YServer::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'plst':
        DriverList(message);
        break;
    case 'pgst':
    case 'ppst':
    case 'psel':
    case 'psap':
        // Detached because the dialog outlasts this call: the thread needs the request later for
        // its reply, and then deletes it.
        StartAsync(message->what, DetachCurrentMessage());
        break;
    case 'pgcp': {
        YMessage reply('okok');
        reply.AddString("printer_name", CurrentPrinter());
        message->SendReply(&reply);
        break;
    }
    default:
        // Every other request ('pcnt', 'pdnt', 'pstj', ...) is dropped
        // unanswered.
        break;
    }
}

void YServer::DriverList(YMessage* request)
{
    YMessage reply('okok');
    int32 count = 0;
    const std::string folder = printing::driver_folder();
    for (const std::string& name : folder_entries(folder)) {
        YNode node((folder + "/" + name).c_str());
        YNodeInfo info(&node);
        char type[Y_MIME_TYPE_LENGTH] = {};
        if (node.InitCheck() != Y_OK || info.GetType(type) != Y_OK || strcmp(type, Y_APP_MIME_TYPE) != 0)
            continue;
        reply.AddString("Driver Name", name);
        count++;
    }
    reply.AddInt32("DriverCount", count);
    request->SendReply(&reply);
}

void YServer::StartAsync(uint32 what, YMessage* request)
{
    if (request == nullptr)
        return;
    AsyncRequest* async = new AsyncRequest {what, request, this};
    thread_id thread = spawn_thread(AsyncThread, "async", 10, async);
    if (thread < 0 || resume_thread(thread) != Y_OK) {
        request->SendReply('stop');
        delete request;
        delete async;
    }
}

status_t YServer::AsyncThread(void* data)
{
    AsyncRequest* async = static_cast<AsyncRequest*>(data);
    switch (async->what) {
    case 'pgst':
        async->server->PageDialog(async->request, true);
        break;
    case 'ppst':
        async->server->PageDialog(async->request, false);
        break;
    case 'psel':
        async->server->SelectPrinter(async->request);
        break;
    case 'psap':
        async->server->AddPrinter(async->request);
        break;
    }
    delete async->request;
    delete async;
    return Y_OK;
}

// Gives a node the caller must delete, or null for an unfit name, a missing entry or anything but
// a regular file.
YNode* YServer::OpenPrinter(const std::string& name)
{
    if (!printing::is_plain_name(name))
        return nullptr;
    // A file, so that a driver can read the printer's default settings
    // (its data) as well as its attributes.
    YNode* node = new YFile((fPrintersPath + "/" + name).c_str(), Y_READ_ONLY);
    struct stat st;
    if (node->InitCheck() != Y_OK || node->GetStat(&st) != Y_OK || !S_ISREG(st.st_mode)) {
        delete node;
        return nullptr;
    }
    return node;
}

bool YServer::PrinterIsFree(YNode* node)
{
    // A printer with no "state" attribute reads as empty and so counts as free.
    return printing::read_string_attr(*node, "state", 128) != "busy";
}

void YServer::PageDialog(YMessage* request, bool page)
{
    YNode* printer = nullptr;
    // Ends with an opened printer or with no name at all. If the chosen printer's file is gone,
    // the alert appears, the name is cleared and the next turn opens the selection window; Cancel
    // there leaves the name empty, and the client gets 'stop'.
    for (;;) {
        if (CurrentPrinter().empty())
            SelectPrinter(nullptr);
        std::string name = CurrentPrinter();
        if (name.empty()) {
            request->SendReply('stop');
            return;
        }
        printer = OpenPrinter(name);
        if (printer != nullptr)
            break;
        show_alert(page ? "Trouble with selected printer. Please select new printer" : "Incorrect printer selected",
            "Ok");
        {
            // Only the name in memory is cleared, not the one on disk. The braces release the
            // mutex before CurrentPrinter locks it again on the next turn; std::mutex is not
            // recursive.
            std::lock_guard<std::mutex> locked(fNameLock);
            fPrinterName.clear();
        }
    }
    YMessage* result = CallConfig(printer, request, page ? "config_page" : "config_job");
    delete printer;
    if (result == nullptr) {
        request->SendReply('stop');
        return;
    }
    request->SendReply(result);
    delete result;
}

// Shows the selection window and blocks the calling thread until a button is pressed. PageDialog
// passes null, since it wants the new current printer and no reply.
void YServer::SelectPrinter(YMessage* request)
{
    sem_id semaphore = create_sem(0, "prnt_select");
    auto* window = new TSelectWindow(YRect(82, 45, 307, 247), "Select Printer", 0, semaphore);
    for (const std::string& name : folder_entries(fPrintersPath))
        window->AddRow(name.c_str());
    window->Show();
    // The window still exists after this: its button and row are read first, and Quit destroys it
    // last.
    acquire_sem(semaphore);
    // Select makes the chosen row the current printer; Cancel keeps the
    // current one, whatever row is selected.
    if (window->LastButton() == kSelectDefault) {
        std::string chosen = window->SelectedName();
        if (!chosen.empty()) {
            std::lock_guard<std::mutex> locked(fNameLock);
            WriteCurrentPrinter(chosen);
        }
    }
    delete_sem(semaphore);
    if (window->Lock())
        window->Quit();
    if (request != nullptr) {
        YMessage reply('okok');
        reply.AddString("printer_name", CurrentPrinter());
        request->SendReply(&reply);
    }
}

// Fills the window with drivers and waits; the adding itself happens in RunAddPrinter on the
// window's thread while this one sleeps. The reply is 'okok' after Cancel too.
void YServer::AddPrinter(YMessage* request)
{
    sem_id semaphore = create_sem(0, "prnt_select");
    auto* window = new TCreateWindow(YRect(82, 45, 407, 247), "Add New Printer", 0, semaphore);
    const std::string folder = printing::driver_folder();
    for (const std::string& name : folder_entries(folder)) {
        YNode node((folder + "/" + name).c_str());
        YNodeInfo info(&node);
        char type[Y_MIME_TYPE_LENGTH] = {};
        if (node.InitCheck() == Y_OK && info.GetType(type) == Y_OK && strcmp(type, Y_APP_MIME_TYPE) == 0)
            window->AddRow(name.c_str());
    }
    window->Show();
    acquire_sem(semaphore);
    delete_sem(semaphore);
    if (window->Lock())
        window->Quit();
    request->SendReply('okok');
}

// Gives -1 when the driver cannot be loaded, 0 when it returns no name or the user declines, and 1
// when the new printer became the default.
int32 YServer::RunAddPrinter(const char* driverName)
{
    void* function = nullptr;
    image_id image = load_driver(driverName != nullptr ? driverName : "", "add_printer", &function);
    if (image < 0) {
        show_alert(kLoadError, "Cancel");
        return -1;
    }
    char* name = reinterpret_cast<add_printer_entry>(function)(driverName);
    // The name is read after the driver is unloaded and released with free(), so a driver must
    // return malloc memory, not a string of its own image.
    unload_add_on(image);
    if (name == nullptr)
        return 0;
    char question[512];
    snprintf(question, sizeof(question), "Would you like make %s the default printer?", name);
    YAlert* alert = new YAlert("", question, "No", "Yes", nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
    int32 result = 0;
    // This alert does wait, unlike show_alert: Go() gives the button's index, 0 for No and 1 for
    // Yes.
    if (alert->Go() == 1) {
        std::lock_guard<std::mutex> locked(fNameLock);
        WriteCurrentPrinter(name);
        result = 1;
    }
    free(name);
    return result;
}

YMessage* YServer::CallConfig(YNode* printer, YMessage* request, const char* entry)
{
    YMessage* copy = new YMessage(*request);
    set_int32(copy, "printer", gNextHandle++);
    DriverCall* call = new DriverCall {printing::read_string_attr(*printer, "Driver Name", 128), printer, copy,
        entry, nullptr};
    thread_id thread = spawn_thread(ConfigThread, "add_on_thread", 10, call);
    if (thread < 0) {
        delete copy;
        delete call;
        return nullptr;
    }
    status_t exitValue;
    // The call record and the printer node must outlive the thread, which uses both; neither is
    // freed before the join.
    wait_for_thread(thread, &exitValue);
    YMessage* result = call->result;
    delete call->settings;
    delete call;
    return result;
}

status_t YServer::ConfigThread(void* data)
{
    DriverCall* call = static_cast<DriverCall*>(data);
    void* function = nullptr;
    image_id image = load_driver(call->driver, call->entry, &function);
    if (image < 0) {
        show_alert(kLoadError, "Cancel");
        return Y_OK;
    }
    call->result = reinterpret_cast<config_entry>(function)(call->printer, call->settings);
    unload_add_on(image);
    return Y_OK;
}

void YServer::Pulse()
{
    for (const std::string& name : folder_entries(fSpoolPath)) {
        const std::string path = fSpoolPath + "/" + name;
        YFile* file = new YFile(path.c_str(), Y_READ_WRITE);
        struct stat st;
        if (file->InitCheck() != Y_OK || file->GetStat(&st) != Y_OK || !S_ISREG(st.st_mode)) {
            delete file;
            continue;
        }
        std::string printerName = printing::read_string_attr(*file, "_spool/Printer", 128);
        std::string status = printing::read_string_attr(*file, "_spool/Status", 32);
        // Compares the first five characters, "waiti": "xaiting", "failed" and a missing status
        // all differ and are passed over.
        if (status.compare(0, 5, "waiting", 5) != 0) {
            delete file;
            continue;
        }
        YNode* printer = OpenPrinter(printerName);
        if (printer == nullptr) {
            printing::write_string_attr(file, "_spool/Status", "failed");
            delete file;
            continue;
        }
        // The job keeps "waiting", and a later job for another printer can still start in this
        // pulse.
        if (!PrinterIsFree(printer)) {
            delete printer;
            delete file;
            continue;
        }
        // Both marks are written before the thread starts: the next pulse must not take the job
        // again, and a quick thread could otherwise have its "free" or "failed" overwritten.
        printing::write_string_attr(printer, "state", "busy");
        printing::write_string_attr(file, "_spool/Status", "xaiting");
        if (!StartJob(file, printer, path)) {
            // Nothing ran: the job waits for the next pulse.
            printing::write_string_attr(file, "_spool/Status", "waiting");
            printing::write_string_attr(printer, "state", "free");
            delete printer;
            delete file;
        }
        return;   // one job per pulse
    }
}

// On true the thread owns the file and the printer; on false they are still the caller's.
bool YServer::StartJob(YFile* file, YNode* printer, const std::string& path)
{
    Job* job = new Job {file, printer, path};
    thread_id thread = spawn_thread(TakeJobThread, "add_on_thread", 10, job);
    if (thread < 0 || resume_thread(thread) != Y_OK) {
        delete job;
        return false;
    }
    return true;
}

status_t YServer::TakeJobThread(void* data)
{
    Job* job = static_cast<Job*>(data);
    YMessage message('_RRC');
    message.AddInt32("file", gNextHandle++);
    message.AddInt32("printer", gNextHandle++);
    void* function = nullptr;
    image_id image = load_driver(printing::read_string_attr(*job->printer, "Driver Name", 128), "take_job", &function);
    if (image >= 0) {
        YMessage* result = reinterpret_cast<take_job_entry>(function)(job->file, job->printer, &message);
        // A job the driver could not print ('baad', or an error other than
        // a cancel) is kept as failed; a printed or cancelled one goes.
        int32 error = Y_OK;
        // A null result or 'baad' counts as failed. Without an "error" field the job counts as
        // printed, as it does for Y_OK or Y_CANCELED; another error keeps the file.
        const bool printed = result != nullptr && result->what != 'baad'
            && (result->FindInt32("error", &error) != Y_OK || error == Y_OK || error == Y_CANCELED);
        delete result;
        unload_add_on(image);
        if (printed)
            unlink(job->path.c_str());
        else
            printing::write_string_attr(job->file, "_spool/Status", "failed");
    } else {
        // Kept, not lost: the file stays in the spool folder as "failed".
        printing::write_string_attr(job->file, "_spool/Status", "failed");
    }
    // Freed only after the file is removed or marked, so the printer is not offered while this job
    // is unsettled.
    printing::write_string_attr(job->printer, "state", "free");
    delete job->file;
    delete job->printer;
    delete job;
    if (image < 0)
        show_alert(kLoadError, "Cancel");
    return Y_OK;
}
