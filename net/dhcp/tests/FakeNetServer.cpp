// A net server for Leasewell's tests, without sockets or cards: it has the
// net server's signature and answers 0x5000 with the interfaces named on
// its command line, keeping the messenger that came with the request.
//
//   fake_net_server LOG [--stubborn] [HWTEXT=NAME ...]
//
// Without interfaces the answer is 'NONE'. A message 'ren4' from the test
// ("interface", "hwaddr") goes on to the kept messenger as 0x5004, as the
// net server tells a renamed or new interface; a restarted server has no
// messenger kept and finds Leasewell by its signature. Every start and quit is a
// line of LOG ("start PID TIME", "quit TIME"); --stubborn refuses to quit.

#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class FakeNetServer : public YApplication {
public:
    FakeNetServer(const char* log, bool stubborn, std::vector<std::pair<std::string, std::string>> interfaces)
        : YApplication("application/x-vnd.Yeb-NETS"), fLog(log), fStubborn(stubborn),
          fInterfaces(std::move(interfaces))
    {
    }

    void ReadyToRun() override { Note(("start " + std::to_string(getpid())).c_str()); }

    bool QuitRequested() override
    {
        if (fStubborn)
            return false;
        Note("quit");
        return true;
    }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
        case 0x5000: {
            message->FindMessenger("msgr", &fDhcp);
            YMessage reply(0x5001);
            for (const auto& [hardware, name] : fInterfaces)
                reply.AddString(hardware.c_str(), name.c_str());
            if (fInterfaces.empty())
                reply.what = 'NONE';
            message->SendReply(&reply);
            break;
        }
        case 'ren4': {
            YMessage told(*message);
            told.what = 0x5004;
            if (!fDhcp.IsValid())
                fDhcp = YMessenger("application/x-vnd.Pinefall-dhcpc");
            if (fDhcp.IsValid())
                fDhcp.SendMessage(&told);
            break;
        }
        default:
            YApplication::MessageReceived(message);
        }
    }

private:
    void Note(const char* text)
    {
        if (FILE* f = fopen(fLog.c_str(), "a")) {
            fprintf(f, "%s %.2f\n", text, system_time() / 1e6);
            fclose(f);
        }
    }

    std::string fLog;
    bool fStubborn;
    std::vector<std::pair<std::string, std::string>> fInterfaces;
    YMessenger fDhcp;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: fake_net_server LOG [--stubborn] [HWTEXT=NAME ...]\n");
        return 2;
    }
    bool stubborn = false;
    std::vector<std::pair<std::string, std::string>> interfaces;
    for (int i = 2; i < argc; i++) {
        const char* equals = strchr(argv[i], '=');
        if (strcmp(argv[i], "--stubborn") == 0)
            stubborn = true;
        else if (equals)
            interfaces.emplace_back(std::string(argv[i], (size_t)(equals - argv[i])), equals + 1);
    }
    FakeNetServer app(argv[1], stubborn, std::move(interfaces));
    if (app.InitCheck() != Y_OK)
        return 1;
    app.Run();
    return 0;
}
