// Inkara started as a program: a plain file given to it is copied,
// unchanged, to the second parallel port.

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
        fDone = true;
        if (strcmp(type, "application/x-printer") == 0) {
            // The printer dialog comes with the driver's windows.
            fprintf(stderr, "Inkara: editing printers needs the printer dialog\n");
            return;
        }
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

    void ReadyToRun() override
    {
        // The about window comes with the driver's windows: nothing is left
        // to show, so the program ends.
        fDone = true;
        Quit();
    }

private:
    bool fDone = false;
};

}   // namespace

int main()
{
    MApplication* application = new MApplication;
    application->Run();
    delete application;
    return 0;
}
