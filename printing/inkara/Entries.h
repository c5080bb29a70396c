#pragma once
// The inkjet driver's entry points and the printer-model loading they
// share with the stand-alone program. Everything an entry call sets up (the
// printer model and its image) is kept per call.

#include "PrinterModel.h"

#include <ground/Types.h>

#include <stdexcept>
#include <string>

class YNode;

namespace inkara {

// A printer model of a version this driver does not support.
class BadPrinter : public std::runtime_error {
public:
    BadPrinter() : std::runtime_error("Bad printer") {}
};

struct LoadedModel {
    image_id image = -1;
    MDefinePrinter* model = nullptr;
};

// The folder printer-model add-ons are loaded from (common settings +
// "Epson"); a model outside it is not loaded.
std::string model_folder();
// Loads the model the node's "_addon_path" names; throws DriverError or
// BadPrinter.
LoadedModel load_printer_model(YNode* printer);
void unload_printer_model(LoadedModel* loaded);
// Version 3.1 and later 3.x.
bool check_model_version(MDefinePrinter* model);

// Shows the alert for an exception caught in an entry call (the hook lets
// tests see the texts instead).
void report_exception(std::exception_ptr error);
extern void (*sAlertHook)(const std::string& text);

}   // namespace inkara
