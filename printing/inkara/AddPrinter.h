#pragma once
// WAddPrinter: makes a printer of the inkjet driver, or edits one. In add
// mode (the driver's add_printer) the user picks a printer model, names the
// printer and chooses its output, memory and processor share and unit; Add
// writes the printer's node in the printers folder, registers the printer
// file type and shows the folder in the file manager. In edit mode (a
// printer node opened by the stand-alone program) only the settings show;
// Add rewrites the node's attributes and its default job settings, which
// the page setup opened from here edits.
//
// Add refuses, with an alert and the dialog left open, a name that is not
// a plain file name, a name another printer has, and an output port that
// is no longer there.

#include "DialogBase.h"

#include "YMessage.h"

#include <ground/Kernel.h>

#include <memory>
#include <string>

class YFile;
class YListView;

namespace inkara {

class WAddPrinter : public XIEWindow {
public:
    // Feel 1 (modal to the application) from add_printer, 0 stand-alone.
    explicit WAddPrinter(window_feel feel);
    ~WAddPrinter() override;

    // Add mode: runs the dialog and waits; the new printer's name (malloc'd,
    // the caller frees it) when one was made, otherwise null. Quits the
    // window.
    char* Go(const char* driverName);
    // Prepares and shows the window; with a node, in edit mode on a copy of
    // it (the title is then the node's name).
    void Setup(const char* title, const YFile* node);

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    void ReadNode();
    void MakeSliders();
    void FillModels();
    void FillOutputs();
    // 0 when the node was written; otherwise the user was told why.
    int32 WriteNode();
    int32 WriteNewPrinter(const std::string& settingsFolder);
    void WriteEditedPrinter();
    bool OutputPresent() const;
    void InstallPrinterType(YFile* node);
    void Tell(const std::string& text);

    int32 fStatus = -1;
    std::string fPrinterName;
    char fOutputName[256] = {};
    int32 fOutputType = -1;
    uint32 fMemoryUsage = 15;
    uint32 fCpuUsage = 5;
    float fUnit = 2.54f;
    std::string fUnitName = "cm";
    std::unique_ptr<YFile> fNode;
    YListView* fModels = nullptr;
    sem_id fDone;
    YMessage fSettings;
};

// The processor share stored for a CPU slider value: 4, 5 or 10.
uint32 cpu_usage_for_slider(int32 value);
// The slider value that shows a stored processor share: 0, 50 or 100.
int32 slider_for_cpu_usage(uint32 usage);

}   // namespace inkara
