// Life's full-screen window with its simulation, for the tests: the
// configuration window's place is taken by two nodes, and a key closes its
// screen link as closing that window would. Each connection change is logged
// with the generation and a checksum of the frame buffer; a second checksum
// 300 ms after a disconnection shows whether anything still drew.
//
//   life_screen_host LOGFILE THREADS SCENARIO

#include "LifeScreen.h"

#include "AppDefs.h"
#include "YApplication.h"
#include "YMessage.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

FILE* gLog;
RNode gLink;   // the configuration window's screen link

uint64 checksum(const graphics_card_info* info)
{
    const uint8* fb = static_cast<const uint8*>(info->frame_buffer);
    uint64 sum = 1469598103934665603ull;
    for (size_t i = 0; i < size_t(info->bytes_per_row) * size_t(info->height); i++)
        sum = (sum ^ fb[i]) * 1099511628211ull;
    return sum;
}

class HostScreen : public T::W {
public:
    using T::W::W;

    ~HostScreen() override { yeb_app->PostMessage(Y_QUIT_REQUESTED); }

    void ScreenAttachment(bool connected) override
    {
        T::W::ScreenAttachment(connected);
        uint32 generation = Simulation() != nullptr ? Simulation()->Generation() : 0;
        if (connected) {
            fprintf(gLog, "attached gen=%u\n", generation);
        } else {
            uint64 sum = checksum(CardInfo());
            fprintf(gLog, "detached gen=%u sum=%llx\n", generation, (unsigned long long)sum);
            graphics_card_info* info = CardInfo();
            std::thread([info] {
                snooze(300000);
                fprintf(gLog, "after sum=%llx\n", (unsigned long long)checksum(info));
                fflush(gLog);
            }).detach();
        }
        fflush(gLog);
    }

    void DispatchMessage(YMessage* message, YHandler* handler) override
    {
        if (message->what == Y_KEY_DOWN) {
            gLink.Close();
            return;
        }
        T::W::DispatchMessage(message, handler);
    }
};

class ConfigurationStandIn : public YHandler {
public:
    ConfigurationStandIn() : YHandler("configuration") {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what == 'acti') {
            fprintf(gLog, "acti\n");
            fflush(gLog);
        }
    }
};

class HostApp : public YApplication {
public:
    HostApp(uint32 threads, const char* scenario)
        : YApplication("application/x-vnd.test-life-screen", nullptr),
          fThreads(threads),
          fScenario(scenario)
    {
    }

    void ReadyToRun() override
    {
        ConfigurationStandIn* standIn = new ConfigurationStandIn;
        Lock();
        AddHandler(standIn);
        Unlock();
        fConfiguration.Bind(standIn, this, "configuration");
        RNode a, b;
        a.Connect(fConfiguration);
        b.Connect(gLink);
        gLink.Connect(b);
        status_t status;
        HostScreen* screen = new HostScreen(a, b, fThreads, fScenario, &status);
        screen->CreateSimulation();
        fprintf(gLog, "created %s\n", status == Y_OK ? "ok" : "failed");
        fflush(gLog);
    }

private:
    uint32 fThreads;
    const char* fScenario;
    // The configuration window's own node, bound to the stand-in. It lives
    // as long as the application, as the window would: a node closes with
    // the handle that bound it, and the screen's 'acti' may come after
    // ReadyToRun has returned.
    RNode fConfiguration;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    gLog = fopen(argv[1], "w");
    HostApp app(uint32(atoi(argv[2])), argv[3]);
    app.Run();
    fprintf(gLog, "quit\n");
    fclose(gLog);
    return 0;
}
