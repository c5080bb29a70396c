// Inkara started as a program: a printer node given to it opens in the
// add-printer dialog for editing, with its printer model loaded for the
// page setup; any other file is copied, unchanged, to the second parallel
// port; then, unless a printer was opened, the about window shows. The
// program ends with its last window.

#include "AddPrinter.h"
#include "DialogBase.h"
#include "Driver.h"
#include "Entries.h"

#include "YApplication.h"
#include "YMessage.h"

#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"

#include <ground/FileCalls.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class MApplication : public YApplication {
public:
    MApplication() : YApplication("application/x-qv-epson") {}

    void ArgvReceived(int32 argc, char** argv) override
    {
        YMessage refs(Y_REFS_RECEIVED);
        for (int32 i = 1; i < argc; i++) {
            YEntry entry(argv[i]);
            entry_ref ref;
            if (entry.Exists() && entry.GetRef(&ref) == Y_OK)
                refs.AddRef("refs", &ref);
        }
        RefsReceived(&refs);
    }

    void RefsReceived(YMessage* message) override
    {
        if (fDone)
            return;
        entry_ref ref;
        if (message->FindRef("refs", &ref) != Y_OK)
            return;
        YPath path(&ref);
        YNode node(&ref);
        YNodeInfo info(&node);
        char type[256] = {};
        info.GetType(type);
        if (strcmp(type, "application/x-printer") == 0) {
            fDone = true;
            EditPrinter(ref);
            return;
        }
        if (fCopied)
            return;   // one file a run
        fCopied = true;
        std::ifstream in(path.Path(), std::ios::binary);
        if (!in)
            return;
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string data = bytes.str();
        printf("Sending file to printer\n");
        fflush(stdout);
        int fd = sys_open("/dev/parallel/parallel2", O_RDWR);
        if (fd < 0)
            return;
        sys_write(fd, data.data(), data.size());
        sys_close(fd);
    }

    void ReadyToRun() override { PostMessage(Y_ABOUT_REQUESTED); }

    void AboutRequested() override
    {
        if (fDone)
            return;
        fDone = true;
        new inkara::WAbout("About Inkara Printer driver");
    }

    ~MApplication() override
    {
        if (fDriver != nullptr && fDriver->Lock())
            fDriver->Quit();
        inkara::unload_printer_model(&fModel);
    }

private:
    // The page setup opened from the dialog works with the printer's model
    // through a driver of this process.
    void EditPrinter(const entry_ref& ref)
    {
        YFile node(&ref, Y_READ_WRITE);
        if (node.InitCheck() != Y_OK) {
            fprintf(stderr, "Inkara: cannot open the printer %s\n", ref.name);
            PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        try {
            fModel = inkara::load_printer_model(&node);
            fDriver = new inkara::Driver(fModel.model);
            fDriver->UsePrinter(&node);
        } catch (...) {
            // Told; the settings can still be edited without the model.
            inkara::report_exception(std::current_exception());
        }
        auto* dialog = new inkara::WAddPrinter(Y_NORMAL_WINDOW_FEEL);
        dialog->Setup(ref.name, &node);
    }

    bool fDone = false;     // a printer was opened or the about window shown
    bool fCopied = false;
    inkara::LoadedModel fModel;
    inkara::Driver* fDriver = nullptr;
};

}   // namespace

int main()
{
    MApplication* application = new MApplication;
    // Closing the last window ends the program.
    auto* resources = new inkara::ResourceHolder(nullptr, application);
    if (resources->InitCheck() != 0) {
        delete resources;
        delete application;
        return 1;
    }
    application->Run();
    delete resources;
    delete application;
    return 0;
}
