#include "ShowApp.h"

#include "ShowWindow.h"

#include "Alert.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "Screen.h"
#include "StorageDefs.h"
#include "TranslatorRoster.h"
#include "YMessage.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int32 kViewerVersion = 170;

// The start's empty window, when nothing else opened.
constexpr uint32 kOpenEmptyWindow = 'Empt';

void Tell(const char* title, const std::string& text)
{
    (new YAlert(title, text.c_str(), "OK"))->Go(nullptr);
}

}   // namespace

ShowApp::ShowApp() : YApplication(kPicviewSignature)
{
    measure_menu_bar_height();
    SetPulseRate(500000);
    const char* problem = nullptr;
    if (YTranslatorRoster::Default() == nullptr) {
        problem = "Translation Kit is not installed!";
    } else {
        int32 current = 0, minimum = 0;
        translation_kit_version(&current, &minimum, kViewerVersion);
        if (current < 161)
            problem = "Translation Kit is too old!";
        else if (minimum > kViewerVersion)
            problem = "Translation Kit is too new!?";
    }
    if (problem != nullptr) {
        (new YAlert("", problem, "Quit"))->Go();
        PostMessage(Y_QUIT_REQUESTED);
    }
}

void ShowApp::ReadyToRun()
{
    // The files main posted wait in the queue still (ReadyToRun comes
    // before them): the window count is looked at behind them.
    fStarted = true;
    PostMessage(kOpenEmptyWindow);
}

// Only the command lines of later starts, which find this program running
// and hand it theirs (main turned this start's own into refs); their paths
// are taken from the folder each was typed in.
void ShowApp::ArgvReceived(int32 argc, char** argv)
{
    if (!fStarted)
        return;
    YMessage refs(Y_REFS_RECEIVED);
    for (int32 i = 1; i < argc; i++) {
        YEntry entry(ArgumentPath(argv[i]).c_str());
        entry_ref ref;
        if (entry.Exists() && entry.GetRef(&ref) == Y_OK)
            refs.AddRef("refs", &ref);
        else
            printf("Picview: there is no '%s'\n", argv[i]);
    }
    fflush(stdout);
    if (refs.HasData("refs"))
        RefsReceived(&refs);
}

void ShowApp::OpenEmptyWindow()
{
    if (fWindowCount >= 1)
        return;
    auto* window = new ShowWindow(YRect(40, 30, 200, 100), "Picview", Y_TITLED_WINDOW);
    window->Show();
    fWindowCount++;
}

void ShowApp::RefsReceived(YMessage* message)
{
    if (!fPlaced) {
        YRect screen = YScreen().Frame();
        fPlacement.Set(screen.left + 48, screen.top + 26, screen.right - 4, screen.bottom - 26);
        fPlaced = true;
    }
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        YEntry entry(&ref, false);
        char name[Y_FILE_NAME_LENGTH] = "";
        struct stat st;
        YFile file(&ref, Y_READ_ONLY);
        if (entry.GetName(name) != Y_OK || entry.GetStat(&st) != Y_OK || S_ISDIR(st.st_mode)
            || file.InitCheck() != Y_OK) {
            Tell("", std::string("Error finding file '") + (name[0] != '\0' ? name : ref.name) + "'!");
            continue;
        }
        char hint[257] = "";
        ssize_t length = file.ReadAttr(Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, hint, 256);
        hint[length > 0 ? length : 0] = '\0';
        YView* content = nullptr;
        YRect bounds;
        std::string format;
        if (load_content(&file, hint, &content, &bounds, &format) != Y_OK || content == nullptr) {
            Tell("Missing Handler", std::string("No Translator found for '") + name + "'!");
            continue;
        }
        YRect frame = fPlacement;
        if (bounds.Width() + 14 < frame.Width())
            frame.right = frame.left + bounds.Width() + 14;
        if (bounds.Height() + 14 + menu_bar_height() < frame.Height())
            frame.bottom = frame.top + bounds.Height() + 14 + menu_bar_height();
        auto* window = new ShowWindow(frame, name, Y_DOCUMENT_WINDOW, content, format.c_str());
        window->Show();
        fPlacement.OffsetBy(5, 15);
        fWindowCount++;
    }
}

void ShowApp::AboutRequested()
{
    if (fAbout == nullptr) {
        fAbout = new ShowAboutWindow;
        fWindowCount++;
    }
    fAbout->Show();
}

void ShowApp::MessageReceived(YMessage* message)
{
    if (message->what == kOpenEmptyWindow) {
        OpenEmptyWindow();
        return;
    }
    if (message->what == kWindowGone) {
        // The about window says so as it goes (it is not to be locked
        // then: it may be gone already); the next About makes a new one.
        if (message->GetBool("about", false))
            fAbout = nullptr;
        if (--fWindowCount < 1)
            PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    YApplication::MessageReceived(message);
}
