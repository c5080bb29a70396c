// Tonerly, the laser printer driver: its entry points. Printing itself is
// PclJob; page setup, job setup and naming a new printer are its dialogs.

#include "PclJob.h"
#include "PrintDriver.h"
#include "TonerlyDialogs.h"

#include "Alert.h"
#include "File.h"
#include "Node.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::string PrinterName(YNode* printer)
{
    return printer != nullptr ? printing::read_string_attr(*printer, "Printer Name", 128) : std::string();
}

// The printer node: 4 bytes of data, then its three attributes. False when
// the node was not written.
bool MakePrinterNode(const char* name, const char* driverName)
{
    std::string folder = printing::printer_folder();
    YFile file((folder + "/" + name).c_str(), Y_READ_WRITE | Y_CREATE_FILE);
    if (file.InitCheck() != Y_OK)
        return false;
    uint32 data = 0;
    if (file.Write(&data, 4) != 4)
        return false;
    return printing::write_string_attr(&file, "Driver Name", driverName) == Y_OK
        && printing::write_string_attr(&file, "Comments", "Parallel HP Printer") == Y_OK
        && printing::write_string_attr(&file, "Printer Name", name) == Y_OK;
}

}   // namespace

extern "C" YMessage* take_job(YFile* spoolFile, YNode*, YMessage*)
{
    tonerly::PortOutput port;
    bool printerFailed = false;
    uint32 result;
    {
        tonerly::PclJob job(&port);
        result = job.Print(spoolFile, &printerFailed);
    }
    if (printerFailed) {
        YAlert* alert = new YAlert("Error", "Printer not responding.", "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL,
            Y_INFO_ALERT);
        alert->Go();
    }
    return new YMessage(result);
}

extern "C" YMessage* config_page(YNode* printer, YMessage* settings)
{
    auto* copy = new YMessage(*settings);
    auto* window = new tonerly::YSetup(copy, PrinterName(printer).c_str());
    if (window->Go() != 0) {
        delete copy;
        return nullptr;
    }
    copy->what = 'okok';
    if (!copy->HasData("paper_rect", Y_RECT_TYPE))
        copy->AddRect("paper_rect", YRect(0, 0, 612, 792));
    if (!copy->HasData("printable_rect", Y_RECT_TYPE))
        copy->AddRect("printable_rect", YRect(36, 36, 576, 756));
    return copy;
}

extern "C" YMessage* config_job(YNode* printer, YMessage* settings)
{
    auto* copy = new YMessage(*settings);
    auto* window = new tonerly::YPrint(copy, PrinterName(printer).c_str());
    if (window->Go() != 0) {
        delete copy;
        return nullptr;
    }
    copy->what = 'okok';
    return copy;
}

extern "C" char* add_printer(const char* driverName)
{
    char* result = static_cast<char*>(malloc(128));
    if (result == nullptr)
        return nullptr;
    sem_id semaphore = create_sem(0, "print_setup");
    auto* dialog = new tonerly::TStatusWindow(YRect(150, 100, 350, 220), semaphore, driverName);
    acquire_sem(semaphore);
    strncpy(result, dialog->PrinterName(), 127);
    result[127] = '\0';
    if (dialog->Lock())
        dialog->Quit();
    delete_sem(semaphore);
    // A name that is no plain file name ("/" in it, a leading ".") makes no
    // printer; a name is returned only for a printer node written.
    if (result[0] == '\0' || !printing::is_plain_name(result) || !MakePrinterNode(result, driverName)) {
        if (result[0] != '\0' && !printing::is_plain_name(result))
            (new YAlert("", "Spoolard:\nA printer name cannot hold \"/\" or start with \".\".", "OK"))->Go();
        free(result);
        return nullptr;
    }
    return result;
}
