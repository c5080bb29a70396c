// Inkara started as a program: a plain file given to it is copied,
// unchanged, to the second parallel port; then, unless a printer was
// opened, the about window shows. The program ends with its last window.

#include "DialogBase.h"

#include "YApplication.h"
#include "YMessage.h"

#include "Entry.h"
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
            // The printer dialog comes with the driver's windows.
            fDone = true;
            fprintf(stderr, "Inkara: editing printers needs the printer dialog\n");
            PostMessage(Y_QUIT_REQUESTED);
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

private:
    bool fDone = false;     // a printer was opened or the about window shown
    bool fCopied = false;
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
