// A second team for the application kit's tests.
//   yeb_test_peer serve <team> <port>
//       an application that tells the messenger at (team, port) its own
//       messenger in a 'HELO', then answers:
//         'PING' (int32 "value")  -> 'PONG' with "value" + 1 and "team"
//         'FWRD' (messenger "to") -> forwards the message unchanged to "to"
//         'ECHO'                  -> 'ECHO' with the same fields
//         'NORP'                  -> nothing: the automatic answer goes back
//         'HANG'                  -> kept unanswered until the team dies
//         'DTCH'                  -> detaches it and answers 'LATE' from
//                                    another thread 50 ms later
//         'RFSE'                  -> refuses every quit request from then on
//       and quits on '_QRQ'; a request marked as the system's stop
//       ("_shutdown_") is told to the tester in a 'QRQD' ("refused").
//   yeb_test_peer argv <team> <port> [args...]
//       an application that sends what ArgvReceived got ('ARGV' with
//       "argv" strings and "cwd") to (team, port), then quits.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/Kernel.h"

namespace {

class PeerApp : public YApplication {
public:
    PeerApp(bool argvMode, const YMessenger& report)
        : YApplication("application/x-vnd.verdan-test-peer"), fArgvMode(argvMode), fReport(report)
    {
    }

    // A peer whose tester has gone (its port with it) ends by itself.
    void Pulse() override
    {
        if (!fReport.IsValid())
            Quit();
    }

    void ReadyToRun() override
    {
        SetPulseRate(100000);
        if (fArgvMode) {
            // No arguments came: say so, and end.
            if (!fGotArgv) {
                YMessage message('ARGV');
                fReport.SendMessage(&message);
            }
            Quit();
            return;
        }
        YMessage hello('HELO');
        hello.AddMessenger("messenger", yeb_app_messenger);
        hello.AddInt32("team", current_team());
        fReport.SendMessage(&hello);
    }

    void ArgvReceived(int32 argc, char** argv) override
    {
        if (!fArgvMode)
            return;
        fGotArgv = true;
        YMessage message('ARGV');
        for (int32 i = 0; i < argc; i++)
            message.AddString("argv", argv[i]);
        const char* cwd;
        if (CurrentMessage() != nullptr && CurrentMessage()->FindString("cwd", &cwd) == Y_OK)
            message.AddString("cwd", cwd);
        fReport.SendMessage(&message);
    }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
            case 'PING': {
                YMessage pong('PONG');
                pong.AddInt32("value", message->GetInt32("value", 0) + 1);
                pong.AddInt32("team", current_team());
                pong.AddBool("remote", message->IsSourceRemote());
                message->SendReply(&pong);
                break;
            }
            case 'FWRD': {
                YMessenger to;
                if (message->FindMessenger("to", &to) == Y_OK)
                    to.SendMessage(message);
                break;
            }
            case 'ECHO': {
                // Answers with the same fields (large ones travel in pieces).
                YMessage echo(*message);
                echo.what = 'ECHO';
                message->SendReply(&echo);
                break;
            }
            case 'NORP':
                break;
            case 'RFSE':
                fRefuse = true;
                message->SendReply('RFSE');
                break;
            case 'HANG':
                // Kept and never answered: the sender waits until this team dies.
                fKept.push_back(DetachCurrentMessage());
                break;
            case 'DTCH': {
                YMessage* detached = DetachCurrentMessage();
                std::thread([detached] {
                    snooze(50000);
                    YMessage late('LATE');
                    detached->SendReply(&late);
                    delete detached;
                }).detach();
                break;
            }
            default:
                YApplication::MessageReceived(message);
                break;
        }
    }

    bool QuitRequested() override
    {
        bool stop = false;
        if (CurrentMessage() != nullptr && CurrentMessage()->FindBool("_shutdown_", &stop) == Y_OK && stop) {
            YMessage asked('QRQD');
            asked.AddBool("refused", fRefuse);
            fReport.SendMessage(&asked);
        }
        return !fRefuse && YApplication::QuitRequested();
    }

private:
    bool fRefuse = false;
    bool fArgvMode;
    bool fGotArgv = false;
    YMessenger fReport;
    std::vector<YMessage*> fKept;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: yeb_test_peer serve|argv <team> <port> [args...]\n");
        return 2;
    }
    bool argvMode = std::strcmp(argv[1], "argv") == 0;
    YMessenger report((team_id)std::atoi(argv[2]), (port_id)std::atoi(argv[3]));
    PeerApp app(argvMode, report);
    if (app.InitCheck() != Y_OK)
        return 1;
    app.Run();
    return 0;
}
