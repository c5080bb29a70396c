// A program for the clock control's tests: Midi's own application and
// player windows for the files named after the log, with a filter on each
// window that writes to the log what of the link reaches it, so that the
// test can read the answer a window gets when its clock control was dragged
// onto another window's.
//
//   midi_clock_host LOG FILE...
//
// The log's lines:
//   window TITLE ADDRESS      a player window and its address in this team
//   TITLE dropped FROM        a link drop reached the window ("from-window")
//   TITLE answered TO         the link's answer reached it ("to-window", as
//                             a window title, or the address when no window
//                             of this team has it)
//   TITLE mark N              a 'mark' the test sent through the application
//   TITLE closing N           the window takes no messages: it is quitting
//   TITLE gone N              the application has no such window any more
// A 'mark' message to the application with "title" and "n" is posted to that
// window, which logs it when it comes to it in its queue; a 'clos' with
// "title" asks that window to quit, as its close box would while the
// pointer is busy with a drag.

#include "TMidiPlayerWindow.h"

#include "Entry.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace {

FILE* gLog = nullptr;
std::mutex gLogLock;

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> locked(gLogLock);
    fprintf(gLog, "%s\n", line.c_str());
    fflush(gLog);
}

std::string Named(const void* pointer)
{
    for (int32 i = 0; YWindow* window = yeb_app->WindowAt(i); i++)
        if (window == pointer)
            return window->Title();
    char text[32];
    snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

class LinkLog : public YMessageFilter {
public:
    LinkLog() : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE) {}
    filter_result Filter(YMessage* message, YHandler**) override
    {
        const std::string title = static_cast<YWindow*>(Looper())->Title();
        void* pointer = nullptr;
        if (message->what == kMidiLink && message->FindPointer("from-window", &pointer) == Y_OK)
            Log(title + " dropped " + Named(pointer));
        if (message->what == kMidiLink && message->FindPointer("to-window", &pointer) == Y_OK)
            Log(title + " answered " + Named(pointer));
        if (message->what == 'mark')
            Log(title + " mark " + std::to_string(message->GetInt32("n", 0)));
        return Y_DISPATCH_MESSAGE;
    }
};

class ClockLinkHost : public TMidiApplication {
public:
    void ArgvReceived(int32 argc, char** argv) override
    {
        for (int32 i = 2; i < argc; i++) {
            entry_ref ref;
            if (get_ref_for_path(argv[i], &ref) != Y_OK)
                continue;
            YMessage refs(Y_REFS_RECEIVED);
            refs.AddRef("refs", &ref);
            RefsReceived(&refs);
        }
    }
    void RefsReceived(YMessage* message) override
    {
        TMidiApplication::RefsReceived(message);
        for (int32 i = 0; YWindow* window = WindowAt(i); i++) {
            if (dynamic_cast<TMidiPlayerWindow*>(window) == nullptr || fWatched.count(window) != 0)
                continue;
            fWatched.insert(window);
            if (window->Lock()) {
                window->AddCommonFilter(new LinkLog);
                window->Unlock();
            }
            char address[32];
            snprintf(address, sizeof(address), "%p", static_cast<void*>(window));
            Log(std::string("window ") + window->Title() + " " + address);
        }
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what != 'mark' && message->what != 'clos') {
            TMidiApplication::MessageReceived(message);
            return;
        }
        const char* title = nullptr;
        if (message->FindString("title", &title) != Y_OK)
            return;
        bool found = false;
        for (int32 i = 0; YWindow* window = WindowAt(i); i++)
            if (fWatched.count(window) != 0 && std::string(window->Title()) == title) {
                found = true;
                YMessage mark('mark');
                mark.AddInt32("n", message->GetInt32("n", 0));
                if (message->what == 'clos')
                    window->PostMessage(Y_QUIT_REQUESTED);
                else if (window->PostMessage(&mark) != Y_OK)
                    Log(std::string(title) + " closing " + std::to_string(message->GetInt32("n", 0)));
            }
        if (!found)
            Log(std::string(title) + " gone " + std::to_string(message->GetInt32("n", 0)));
    }

private:
    std::set<YWindow*> fWatched;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (gLog = fopen(argv[1], "a")) == nullptr)
        return 2;
    auto* app = new ClockLinkHost;
    app->Run();
    delete app;
    fclose(gLog);
    return 0;
}
