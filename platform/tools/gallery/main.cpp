// gallery: one window with every control of the interface kit.
//
//   gallery [--log FILE] [--state NAME] [--alert KIND] [--title TITLE]
//
// Every message a control sends is written to FILE (or the standard
// output), one line each ("NAME WHAT value=V ..."); --state shows one of the
// states the tests photograph; --alert also opens an alert of that kind
// ("info", "idea", "warning", "stop") and logs the button pressed.

#include "Gallery.h"

#include "Alert.h"
#include "Screen.h"
#include "Invoker.h"
#include "View.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/SystemRoot.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Sets the alert's answer apart from the controls' messages, which are known by their name field
// instead.
enum : uint32 { kAlertAnswered = 'ALRT' };

FILE* sLog = stdout;
// A window runs in a thread of its own, so ReadyToRun and MessageReceived may log at the same
// time; the lock keeps them from mixing.
std::mutex sLogLock;

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> guard(sLogLock);
    fprintf(sLog, "%s\n", line.c_str());
    // Flushed at each line, so a reader of the log need not wait for the buffer to fill.
    fflush(sLog);
}

class GalleryWindow : public YWindow {
public:
    GalleryWindow(const char* title, const std::string& state)
        : YWindow(gallery::Frame().OffsetToCopy(40, 40), title, Y_TITLED_WINDOW,
              Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_QUIT_ON_WINDOW_CLOSE)
    {
        YView* view = gallery::Build();
        AddChild(view);
        // The view is attached first, then targeted, then given its state, since targets and focus
        // depend on the window. An unknown state is only logged, and the window still opens with
        // the gallery as built.
        gallery::SetTarget(view, this);
        if (!state.empty() && gallery::ApplyState(view, state) != Y_OK)
            Log("unknown state " + state);
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what == kAlertAnswered) {
            int32 which = -1;
            message->FindInt32("which", &which);
            Log("alert which=" + std::to_string(which));
            return;
        }
        if (message->HasData("gallery:name")) {
            Log(gallery::Describe(message));
            return;
        }
        // Anything else goes to the base class, or the window's ordinary messages would be lost.
        YWindow::MessageReceived(message);
    }

    bool QuitRequested() override
    {
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
        return true;
    }
};

class GalleryApp : public YApplication {
public:
    GalleryApp(std::string title, std::string state, std::string alert)
        : YApplication("application/x-vnd.verdan-gallery"),
          fTitle(std::move(title)),
          fState(std::move(state)),
          fAlert(std::move(alert))
    {
    }

    void ReadyToRun() override
    {
        auto* window = new GalleryWindow(fTitle.c_str(), fState);
        window->Show();
        if (fAlert.empty())
            return;
        YAlert* alert = gallery::MakeAlert(fAlert);
        if (alert == nullptr) {
            Log("unknown alert " + fAlert);
            return;
        }
        // Escape presses button 0, so the log then says "alert which=0".
        alert->SetShortcut(0, Y_ESCAPE);
        // Given an invoker, Go returns at once and the answer comes later as a message to the
        // window, so the application's thread is not held up.
        alert->Go(new YInvoker(new YMessage(kAlertAnswered), window));
        Log("alert shown");
    }

private:
    std::string fTitle;
    std::string fState;
    std::string fAlert;
};

}   // namespace

int main(int argc, char** argv)
{
    // The usage on standard output when asked for, else on standard error.
    const bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
    // Returns the exit status, so a caller can end with `return usage()`: 0 when help was asked
    // for, 2 for a bad command line.
    auto usage = [help] {
        fprintf(help ? stdout : stderr, "usage: gallery [--log FILE] [--state NAME] [--alert KIND] [--title TITLE]\n");
        return help ? 0 : 2;
    };
    if (help)
        return usage();
    std::string title = "Gallery";
    std::string state;
    std::string alert;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // False for the last argument, so an option without its value falls through to the usage.
        bool hasValue = i + 1 < argc;
        if (arg == "--log" && hasValue) {
            std::string log;
            // `++i` steps over the value so that the loop does not read it as an option; argv[i]
            // in the message below is then the path as typed.
            bool found = map_path_in_root(argv[++i], LeafLink::Followed, &log) == Y_OK;
            FILE* file = found ? fopen(log.c_str(), "a") : nullptr;
            if (file == nullptr) {
                fprintf(stderr, "gallery: cannot write the log %s\n", argv[i]);
                return 1;
            }
            // Set before the application exists, so no window thread can be logging yet.
            sLog = file;
        } else if (arg == "--state" && hasValue) {
            state = argv[++i];
        } else if (arg == "--alert" && hasValue) {
            alert = argv[++i];
        } else if (arg == "--title" && hasValue) {
            title = argv[++i];
        } else {
            return usage();
        }
    }
    // Checked after the arguments, so that --help works without a display server, and before the
    // YApplication, which needs one.
    if (!YScreen().IsValid()) {
        fprintf(stderr, "gallery: no display server is running; run it in the system (verdan gallery)\n");
        return 1;
    }
    GalleryApp app(title, state, alert);
    app.Run();
    return 0;
}
