// Serial: the serial port configuration. With -l it applies the saved
// configuration ("/etc/serialconf") at system start, without a window;
// -a keeps it from asking and sends its messages to standard error.

#include "SerialConfig.h"

#include "Alert.h"
#include "AppDefs.h"
#include "YApplication.h"
#include "YMessenger.h"
#include "ground/Kernel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace serial;

namespace {

constexpr int32 kPCPlatform = 2;

// Runs an alert and closes it by itself after `timeout` when asked to, so
// that a start of the system never waits on it. The button pressed, or -1
// when it closed by itself.
int32 RunAlert(YAlert* alert, bigtime_t timeout)
{
    if (timeout <= 0)
        return alert->Go();
    YMessenger messenger(alert);
    std::thread closer([messenger, timeout] {
        bigtime_t end = system_time() + timeout;
        while (system_time() < end && messenger.IsValid())
            snooze(50000);
        if (messenger.IsValid())
            messenger.SendMessage(Y_QUIT_REQUESTED);
    });
    int32 pressed = alert->Go();
    closer.join();
    return pressed;
}

class SerialApp : public YApplication {
public:
    SerialApp() : YApplication("application/x-vnd.Yeb-Serial") {}

    void ArgvReceived(int32 argc, char** argv) override
    {
        bool usage = false;
        for (int32 i = 1; i < argc; i++) {
            const char* arg = argv[i];
            if (arg[0] != '-' || arg[1] == '\0') {
                usage = true;
                continue;
            }
            for (const char* c = arg + 1; *c != '\0'; c++) {
                if (*c == 'l')
                    fLoad = true;
                else if (*c == 'a')
                    fAuto = true;
                else
                    usage = true;
            }
        }
        fUsage = usage;
    }

    void ReadyToRun() override
    {
        if (fUsage) {
            PrintUsage();
            return;
        }
        Reporter reporter;
        reporter.error = [this](const std::string& text) { ReportError(text); };
        reporter.warning = [this](const std::string& text) { Warn(text); };
        reporter.query = [](const std::string& text) {
            auto* alert = new YAlert("Serial Query", text.c_str(), "Cancel", "Proceed", nullptr, Y_WIDTH_AS_USUAL,
                Y_WARNING_ALERT);
            return alert->Go() == 1;
        };
        if (fLoad) {
            bool go = fAuto;
            if (!go) {
                auto* question = new YAlert("", "Initializing Serial Devices...", "Cancel", nullptr, nullptr,
                    Y_WIDTH_AS_USUAL, Y_WARNING_ALERT);
                go = RunAlert(question, 2000000) < 0;
            }
            if (go)
                fResult = configure_at_boot(reporter);
            PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        // The configuration window is not part of this program yet.
        fAuto = false;
        ReportError("The serial configuration window is not available; use Serial -l to apply /etc/serialconf.");
        fResult = false;
        PostMessage(Y_QUIT_REQUESTED);
    }

    void MessageReceived(YMessage*) override {}

    bool Result() const { return fResult; }

private:
    void PrintUsage()
    {
        const char* text = "usage: Serial [ -l ] [ -a ]";
        if (fAuto) {
            fprintf(stderr, "%s\n", text);
        } else {
            RunAlert(new YAlert("", text, "Exit", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT),
                fLoad ? 15000000 : 0);
        }
        PostMessage(Y_QUIT_REQUESTED);
    }

    void ReportError(const std::string& text)
    {
        if (fAuto) {
            fprintf(stderr, "Serial: %s\n", text.c_str());
            return;
        }
        RunAlert(new YAlert("", text.c_str(), fLoad ? "Exit" : "Sorry", nullptr, nullptr, Y_WIDTH_AS_USUAL,
                     Y_STOP_ALERT),
            fLoad ? 15000000 : 0);
    }

    void Warn(const std::string& text)
    {
        if (fAuto) {
            fprintf(stderr, "Serial (warning): %s\n", text.c_str());
            return;
        }
        RunAlert(new YAlert("", text.c_str(), "Continue", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT),
            fLoad ? 15000000 : 0);
    }

    bool fLoad = false;
    bool fAuto = false;
    bool fUsage = false;
    bool fResult = true;
};

}   // namespace

int main()
{
    system_info info;
    if (get_system_info(&info) == Y_OK && info.platform_type != kPCPlatform)
        return 0;   // only the PC platform has these ports
    SerialApp app;
    app.Run();
    return app.Result() ? 0 : 1;
}
