/*
 * Implements the C entry points through which the driver is called. run_entry loads the printer's
 * model add-on, builds a Driver on it, runs one piece of work and takes everything down again;
 * add_printer does the same without a model. Failures travel as C++ exceptions up to these
 * functions, where report_exception shows an alert and the caller gets null. The driver has to go
 * before its model, and the model before the image holding its code.
 */
#include "Entries.h"

#include "DialogBase.h"
#include "Driver.h"
#include "Generator.h"

#include "PrintDriver.h"

#include "Alert.h"
#include "File.h"
#include "Node.h"
#include "YMessage.h"
#include "YRoster.h"

#include <ground/FindDirectory.h>
#include <ground/Image.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace inkara {

void (*sAlertHook)(const std::string& text) = nullptr;

namespace {

// Returns the index of the button pressed. With a hook set there is no window and the answer is 0,
// as if the first button had been chosen.
int32 show_alert(const std::string& text, const char* b0, const char* b1 = nullptr, const char* b2 = nullptr)
{
    if (sAlertHook != nullptr) {
        sAlertHook(text);
        return 0;
    }
    YAlert* alert = new YAlert(text.c_str(), text.c_str(), b0, b1, b2, Y_WIDTH_AS_USUAL, Y_STOP_ALERT);
    return alert->Go();
}

}   // namespace

// The folder is not created here. It has to exist, because load_printer_model resolves it with
// realpath and gives up if that fails.
std::string model_folder()
{
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false);
    return folder + "/Epson";
}

// Accepts 3.1 and later 3.x models; 3.0 and 4.0 are refused. The third number does not matter.
bool check_model_version(MDefinePrinter* model)
{
    int32 major = 0, middle = 0, minor = 0;
    model->GetVersion(&major, &middle, &minor);
    return major == 3 && middle >= 1;
}

LoadedModel load_printer_model(YNode* printer)
{
    LoadedModel loaded;
    const char* missing = "Spoolard:\nget_image_symbol(instantiate_MDefinePrinter) failed !";
    char path[257] = {};
    ssize_t got = printer != nullptr ? printer->ReadAttr("_addon_path", 'CSTR', 0, path, 256) : -1;
    if (got <= 0)
        throw DriverError(missing);
    path[got] = '\0';
    // Code is loaded only from the model folder: the path must resolve
    // inside it.
    char resolved[PATH_MAX], folder[PATH_MAX];
    // Both paths are resolved, so links on either side do not upset the comparison. The test for a
    // slash matters too: without it, a folder /m/x would also admit /m/xy/model.
    if (realpath(path, resolved) == nullptr || realpath(model_folder().c_str(), folder) == nullptr
        || strncmp(resolved, folder, strlen(folder)) != 0 || resolved[strlen(folder)] != '/')
        throw DriverError(missing);
    // Loads the resolved path, the one that was just compared, not the attribute's text.
    loaded.image = load_add_on(resolved);
    void* function = nullptr;
    if (loaded.image < 0
        || get_image_symbol(loaded.image, "instantiate_MDefinePrinter", Y_SYMBOL_TYPE_TEXT, &function) != Y_OK) {
        // Failures have to unload here: the throw keeps run_entry's own LoadedModel from being
        // assigned, so it could not release this image.
        unload_printer_model(&loaded);
        throw DriverError(missing);
    }
    loaded.model = reinterpret_cast<instantiate_printer_entry>(function)();
    if (loaded.model == nullptr) {
        unload_printer_model(&loaded);
        throw DriverError(missing);
    }
    if (!check_model_version(loaded.model)) {
        unload_printer_model(&loaded);
        throw BadPrinter();
    }
    return loaded;
}

void unload_printer_model(LoadedModel* loaded)
{
    // The model's destructor is code in the image, so the delete must come before the unload.
    // Resetting both fields makes a second call harmless.
    delete loaded->model;
    loaded->model = nullptr;
    if (loaded->image >= 0)
        unload_add_on(loaded->image);
    loaded->image = -1;
}

void report_exception(std::exception_ptr error)
{
    // Rethrows to sort the error by type. The bad_alloc handler must stand before the one for
    // std::exception, its base class.
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        show_alert("Spoolard:\nCan't allocate enough memory.\nPlease quit unused applications and try again.",
            "Cancel");
    } catch (const BadPrinter&) {
        int32 choice = show_alert("Spoolard:\nThe selected printer is not compatible with this release of the EPSON "
                                  "driver.\nYou must add a new printer or select another one, then try again.",
            "Add Printer\xE2\x80\xA6", "Select\xE2\x80\xA6", "Cancel");
        // Buttons 0 and 1 each launch an application; any other answer just closes the alert.
        if (choice == 0)
            yeb_roster->Launch("application/x-vnd.Yeb-ADPR");
        else if (choice == 1)
            yeb_roster->Launch("application/x-vnd.Yeb-SLPR");
    } catch (const std::exception& e) {
        show_alert(e.what(), "Cancel");
    } catch (...) {
        fprintf(stderr, "Unknown exception\n");
    }
}

}   // namespace inkara

using namespace inkara;

namespace {

// The callers are C functions, so exceptions from loading, construction or the work itself are
// caught here and become a null result.
template<typename Work>
YMessage* run_entry(YNode* printer, Work work)
{
    // The driver's windows come from its resources; without them it does nothing.
    ResourceHolder resources;
    if (resources.InitCheck() != 0)
        return nullptr;
    LoadedModel loaded;
    Driver* driver = nullptr;
    YMessage* result = nullptr;
    try {
        loaded = load_printer_model(printer);
        driver = new Driver(loaded.model);
        result = work(driver);
    } catch (...) {
        report_exception(std::current_exception());
        delete result;
        result = nullptr;
    }
    // Quit needs the looper locked and deletes the driver itself, so there is no delete. It comes
    // before the unload because the driver still holds the model pointer.
    if (driver != nullptr && driver->Lock())
        driver->Quit();
    unload_printer_model(&loaded);
    return result;
}

}   // namespace

extern "C" YMessage* take_job(YFile* spoolFile, YNode* printer, YMessage* job)
{
    // Capturing by reference is fine, as run_entry calls the work before it returns.
    return run_entry(printer, [&](Driver* driver) { return driver->TakeJob(spoolFile, printer, job); });
}

extern "C" YMessage* config_page(YNode* printer, YMessage* settings)
{
    return run_entry(printer, [&](Driver* driver) { return driver->ConfigPage(printer, settings); });
}

extern "C" YMessage* config_job(YNode* printer, YMessage* settings)
{
    return run_entry(printer, [&](Driver* driver) { return driver->ConfigJob(printer, settings); });
}

// No printer model yet: the dialog lists the models to choose from.
extern "C" char* add_printer(const char* driverName)
{
    ResourceHolder resources;
    if (resources.InitCheck() != 0)
        return nullptr;
    Driver* driver = nullptr;
    char* name = nullptr;
    try {
        driver = new Driver(nullptr);
        name = driver->AddPrinter(driverName);
    } catch (...) {
        report_exception(std::current_exception());
        // The name comes from malloc, hence free and not delete.
        free(name);
        name = nullptr;
    }
    if (driver != nullptr && driver->Lock())
        driver->Quit();
    return name;
}
