// The test printer driver. config_page and config_job return the settings
// with "test:config" ("page" or "job") and the default paper, or nothing
// when the settings carry the bool "test:cancel"; when the printer node has
// the attribute "test:range" ("F-L"), config_job sets "first_page" F and
// "last_page" L, as a job dialog's page range does. take_job reads the
// spool file and appends one line to "/var/log/print_test_driver":
//     job PRINTER pages=N records=R1,R2,... result=okok|baad tops=T1,T2,...
// where T is the top of each page's first record's area ("-" for a page
// without records).
// When the printer node has the attribute "test:hold" (a system path), the
// job first waits until that file exists. add_printer makes the printer
// "<driver> printer".

#include "PrintDriver.h"
#include "SpoolReader.h"

#include "File.h"
#include "Node.h"
#include "YMessage.h"

#include <ground/FileCalls.h>
#include <ground/Kernel.h>
#include <ground/SystemRoot.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void log_line(const std::string& line)
{
    std::string folder = map_system_path("/boot/var/log");
    mkdir(folder.c_str(), 0755);
    FILE* log = fopen((folder + "/print_test_driver").c_str(), "a");
    if (log == nullptr)
        return;
    fprintf(log, "%s\n", line.c_str());
    fclose(log);
}

YMessage* configure(YMessage* settings, const char* which)
{
    bool cancel = false;
    if (settings->FindBool("test:cancel", &cancel) == Y_OK && cancel)
        return nullptr;
    YMessage* result = new YMessage(*settings);
    result->what = 'okok';
    result->AddString("test:config", which);
    if (!result->HasData("paper_rect"))
        result->AddRect("paper_rect", YRect(0, 0, 612, 792));
    if (!result->HasData("printable_rect"))
        result->AddRect("printable_rect", YRect(36, 36, 576, 756));
    int32 handle = 0;
    if (settings->FindInt32("printer", &handle) == Y_OK)
        result->AddInt32("test:printer_handle", handle);
    return result;
}

}   // namespace

extern "C" YMessage* config_page(YNode*, YMessage* settings)
{
    return configure(settings, "page");
}

extern "C" YMessage* config_job(YNode* printer, YMessage* settings)
{
    YMessage* result = configure(settings, "job");
    int first = 0, last = 0;
    if (result != nullptr && printer != nullptr
        && sscanf(printing::read_string_attr(*printer, "test:range", 32).c_str(), "%d-%d", &first, &last) == 2) {
        result->RemoveName("first_page");
        result->RemoveName("last_page");
        result->AddInt32("first_page", first);
        result->AddInt32("last_page", last);
    }
    return result;
}

extern "C" char* add_printer(const char* driverName)
{
    std::string name = std::string(driverName) + " printer";
    std::string path = printing::printer_folder() + "/" + name;
    YFile node(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
    if (node.InitCheck() != Y_OK)
        return nullptr;
    printing::write_string_attr(&node, "Driver Name", driverName);
    printing::write_string_attr(&node, "Printer Name", name);
    printing::write_string_attr(&node, "Comments", "Test printer");
    return strdup(name.c_str());
}

extern "C" YMessage* take_job(YFile* spoolFile, YNode* printer, YMessage* job)
{
    std::string hold = printing::read_string_attr(*printer, "test:hold", 1024);
    if (!hold.empty()) {
        struct stat st;
        const bigtime_t deadline = system_time() + 60000000;
        while (stat(map_system_path(hold).c_str(), &st) != 0 && system_time() < deadline)
            snooze(20000);
    }
    std::string line = "job " + printing::read_string_attr(*printer, "Printer Name", 128);
    SpoolReader reader(spoolFile);
    YMessage settings;
    bool good = reader.ReadHeader(&settings) == Y_OK;
    std::string tops;
    if (good) {
        line += " pages=" + std::to_string(reader.PageCount()) + " records=";
        for (int32 page = 0; good && page < reader.PageCount(); page++) {
            std::vector<SpoolRecord> records;
            good = reader.ReadPage(&records) == Y_OK;
            line += (page > 0 ? "," : "") + std::to_string(records.size());
            tops += (page > 0 ? "," : "") + (records.empty() ? "-" : std::to_string(int(records[0].area.top)));
        }
    }
    int32 handle = 0;
    if (job->what != '_RRC' || job->FindInt32("file", &handle) != Y_OK || job->FindInt32("printer", &handle) != Y_OK)
        good = false;
    line += good ? " result=okok" : " result=baad";
    line += " tops=" + tops;
    log_line(line);
    return new YMessage(good ? 'okok' : 'baad');
}
