// Porterly's status window.

#include "PTWindow.h"

#include "Alert.h"
#include "BackView.h"
#include "Entry.h"
#include "FilePanel.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Node.h"
#include "NodeInfo.h"
#include "PTCommands.h"
#include "PTLog.h"
#include "PTStartup.h"
#include "Path.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextView.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"
#include "sockit/NetSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace porterly;

namespace {

// Builds the status window and ties its menus, console and panels to the web server and the log.
// The constructor makes the menus, labels and console first, then the log and the server, and last
// applies the web folder and the saved frame. After that MessageReceived is the hub: menu commands
// and panel replies arrive there, change the server or the log, and end in UpdateMarks. Hit counts
// come from the server's listener through PTGetHits, which sends news instead of touching views.
// QuitRequested saves the settings and detaches the console before the window goes.
constexpr float kMinWidth = 318;
constexpr float kMinHeight = 53;
constexpr float kMaxSize = 1200;
constexpr float kMenuBarHeight = 20;
const rgb_color kBackground = {225, 225, 225, 255};
const YRect kHitFrame(159, 5, 314, 18);
const YRect kStatusFrame(5, 5, 120, 18);
const YRect kFolderFrame(5, 19, 290, 32);
constexpr float kLabelSize = 10;
const char* kSection = "porterly";

const char* kLocateText = "Porterly was unable to locate the Web directory.  Would you like to have a default "
                          "directory created  for you, select one, or quit?";
const char* kCreatedText = "A default Web directory has been created for you at \xe2\x80\x9c/boot/home/"
                           "public_html.\xe2\x80\x9d  Make sure an HTML document named \xe2\x80\x9cindex.html\xe2"
                           "\x80\x9d is in that directory.";
const char* kNoFolderText = "You must select a Web directory before starting the server.";

enum class Slot { None, RunServer, LogToConsole, LogToFile };
enum class Target { Window, Application };

struct MenuRow {
    const char* label;   // none: a separator
    char shortcut;
    uint32 message;
    Target target;
    Slot slot;
};

const MenuRow kFileMenu[] = {
    {"Save Console as\xe2\x80\xa6", 'S', kSaveConsole, Target::Window, Slot::None},
    {"Save Console Selection as\xe2\x80\xa6", 0, kSaveConsoleSelection, Target::Window, Slot::None},
    {nullptr, 0, 0, Target::Window, Slot::None},
    {"About Porterly\xe2\x80\xa6", 0, Y_ABOUT_REQUESTED, Target::Application, Slot::None},
    {nullptr, 0, 0, Target::Window, Slot::None},
    {"Quit", 'Q', Y_QUIT_REQUESTED, Target::Window, Slot::None},
};

const MenuRow kSettingsMenu[] = {
    {"Run Server", 0, kRunServer, Target::Window, Slot::RunServer},
    {"Clear Hit Counter", 0, kClearHitCounter, Target::Window, Slot::None},
    {"Select Web Directory\xe2\x80\xa6", 0, kSelectWebDirectory, Target::Window, Slot::None},
    {nullptr, 0, 0, Target::Window, Slot::None},
    {"Log to Console", 0, kLogToConsole, Target::Window, Slot::LogToConsole},
    {"Clear Console Log", 0, kClearConsoleLog, Target::Window, Slot::None},
    {nullptr, 0, 0, Target::Window, Slot::None},
    {"Log to File", 0, kLogToFile, Target::Window, Slot::LogToFile},
    {"Set Log File\xe2\x80\xa6", 0, kSetLogFile, Target::Window, Slot::None},
    {"Clear Log File", 0, kClearLogFile, Target::Window, Slot::None},
};

void show_alert(const char* text)
{
    (new YAlert("Porterly", text, "OK"))->Go(nullptr);
}

// The path of a panel's folder and a name in it: the system's own path
// when the folder is the system's, else the host's.
std::string path_in(const entry_ref& folder, const char* name)
{
    YPath path(&folder);
    if (path.InitCheck() != Y_OK)
        return "";
    std::string text = unmap_system_path(path.Path());
    if (!is_system_path(text))
        text = path.Path();
    // A null name asks for the folder itself. The slash is added only when missing, so "/" and
    // "log" give "/log", and "/boot/home" and "log" give "/boot/home/log".
    if (name != nullptr) {
        if (text.empty() || text.back() != '/')
            text += '/';
        text += name;
    }
    return text;
}

// The part before the last slash: "/boot/home/log" gives "/boot/home", "/log" gives "/" rather
// than an empty text, and a bare "log" gives an empty one.
std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}   // namespace

void PTGetHits::SetHits(int32 count)
{
    char text[32];
    snprintf(text, sizeof text, "Hits: %d", (int)count);
    // Stored before fPending is looked at: when news is already on its way, the window reads fHits
    // after clearing the flag and so picks up this count too.
    fHits = count;
    // The window may be busy (or waiting for the server's listener, which
    // calls this): never wait for it. A count not sent now goes with the
    // next news.
    if (fPending.exchange(true))
        return;
    YMessage news(porterly::kHitsChanged);
    // The timeout of 0 makes a full queue fail at once. The flag is then taken back, or later
    // calls would take the news for sent and stay silent.
    if (YMessenger(fWindow).SendMessage(&news, static_cast<YHandler*>(nullptr), 0) != Y_OK)
        fPending = false;
}

int32 PTGetHits::TakeHits()
{
    // Cleared before the count is read. The other way round, a count stored in between would find
    // the flag still set, send nothing and be missed here.
    fPending = false;
    return fHits;
}

PTWindow::PTWindow(YRect frame, const char* title, const char* folder)
    : YWindow(frame, title, Y_TITLED_WINDOW, 0), fHits(this)
{
    Lock();
    SetSizeLimits(kMinWidth, kMaxSize, kMinHeight, kMaxSize);

    YRect bounds = Bounds();
    // The console is made further down, so the view gets the address of fConsole and looks through
    // it when it is resized.
    fBackView = new BackView(YRect(0, kMenuBarHeight, bounds.right, bounds.bottom), &fConsole);
    fBackView->SetViewColor(kBackground);
    fMenuBar = new YMenuBar(YRect(0, 0, bounds.right, kMenuBarHeight), "menubar");
    auto add_menu = [&](const char* name, const auto& rows) {
        auto* menu = new YMenu(name);
        for (const MenuRow& row : rows) {
            if (row.label == nullptr) {
                menu->AddSeparatorItem();
                continue;
            }
            auto* item = new YMenuItem(row.label, new YMessage(row.message), row.shortcut);
            if (row.target == Target::Application)
                item->SetTarget(yeb_app);
            menu->AddItem(item);
            // UpdateMarks uses these three pointers without a null check, so the menu tables must
            // keep a row for each slot.
            switch (row.slot) {
                case Slot::None:
                    break;
                case Slot::RunServer:
                    fRunServerItem = item;
                    break;
                case Slot::LogToConsole:
                    fLogToConsoleItem = item;
                    break;
                case Slot::LogToFile:
                    fLogToFileItem = item;
                    break;
            }
        }
        fMenuBar->AddItem(menu);
    };
    add_menu("File", kFileMenu);
    add_menu("Settings", kSettingsMenu);
    AddChild(fBackView);
    AddChild(fMenuBar);

    auto label = [&](YRect where, const char* name, const char* text, uint32 resizing) {
        auto* view = new YStringView(where, name, text, resizing);
        view->SetFont(yeb_plain_font);
        view->SetFontSize(kLabelSize);
        view->SetViewColor(kBackground);
        view->SetLowColor(kBackground);
        fBackView->AddChild(view);
        return view;
    };
    fHitLabel = label(kHitFrame, "hits", "Hits: 0", Y_FOLLOW_RIGHT | Y_FOLLOW_TOP);
    fHitLabel->SetAlignment(Y_ALIGN_RIGHT);
    fStatusLabel = label(kStatusFrame, "status", "Status: Stopped", Y_FOLLOW_LEFT | Y_FOLLOW_TOP);
    fFolderLabel = label(kFolderFrame, "folder", "/", Y_FOLLOW_LEFT | Y_FOLLOW_TOP);

    // In the back view's coordinates. A window 318 wide and 320 high gives 5, 36, 299, 295: 19 are
    // left at the right, with room for the scroll bar, and 5 below, as the view is 20 shorter than
    // the window. BackView::FrameResized takes off the same margins.
    YRect consoleFrame(5, 36, bounds.Width() - 19, bounds.Height() - 25);
    YRect textArea = consoleFrame.OffsetToCopy(0, 0);
    textArea.InsetBy(1, 1);
    fConsole = new YTextView(consoleFrame, "log", textArea, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    fConsole->MakeEditable(false);
    fConsoleScroll = new YScrollView("console", fConsole, Y_FOLLOW_ALL_SIDES, 0, false, true, Y_FANCY_BORDER);
    fBackView->AddChild(fConsoleScroll);

    // The log (which reads its settings) and the server live as long as the
    // program: connections still being answered at quit may write to them.
    gPTLog = new PTLog;
    gPTLog->SetConsole(this, fConsole);
    fServer = new PTServer;
    if (fServer->Start(kBacklog))
        fStatusLabel->SetText("Status: Running");

    // A folder given by the caller is taken as it is. Otherwise the setting or the default is
    // used, and the user is asked only when nothing is found at that path.
    std::string chosen;
    bool haveFolder = true;
    if (folder != nullptr) {
        chosen = folder;
    } else {
        char buffer[1024];
        chosen = find_net_setting(nullptr, kSection, "startdir", buffer, sizeof buffer) ? buffer : kDefaultFolder;
        struct stat info;
        if (stat(map_system_path(chosen).c_str(), &info) != 0)
            haveFolder = LocateFolder(&chosen);
    }
    // The server may already be running here; without a folder SetFolder stops it again.
    SetFolder(haveFolder ? chosen.c_str() : nullptr);
    fServer->SetHitListener(&fHits);

    char saved[512];
    WindowSetting setting;
    // Holding the Option key at the start leaves the window at its built-in place and size;
    // QuitRequested checks the same key before it saves them.
    if (!(modifiers() & Y_OPTION_KEY) && find_net_setting(nullptr, kSection, "window", saved, sizeof saved)
        && parse_window_setting(saved, &setting)) {
        fZoomed = setting.zoomed;
        fSavedWidth = setting.savedWidth;
        fSavedHeight = setting.savedHeight;
        MoveTo(setting.left, setting.top);
        ResizeTo(setting.right - setting.left, setting.bottom - setting.top);
    }
    UpdateMarks();
    Unlock();
    Show();
}

PTWindow::~PTWindow()
{
    if (gPTLog != nullptr)
        gPTLog->SetConsole(nullptr, nullptr);
}

// True means that *folder holds a folder to use. With false the constructor goes on with no folder
// and a stopped server, whether the user quits, selects or the folder could not be made.
bool PTWindow::LocateFolder(std::string* folder)
{
    int32 choice = (new YAlert("Porterly", kLocateText, "Default", "Quit", "Select"))->Go();
    switch (choice) {
        case 0: {
            // A folder that cannot be made (a file or a broken link in its
            // place) is told, not used.
            // The links on its way lead where the system means them, never
            // out of the root from a volume; one in its place is not made.
            std::string host;
            struct stat info;
            status_t resolved = map_path_in_root(kDefaultFolder, LeafLink::Kept, &host);
            // The alert below takes its reason from errno, so a failed mapping, which comes back
            // as a status, is given one here.
            if (resolved != Y_OK)
                errno = ENOENT;
            // A failing mkdir is accepted when a folder already stands there, which happens when
            // the startdir setting names a missing folder while the default exists.
            if (resolved != Y_OK
                || (mkdir(host.c_str(), 0777) != 0 && !(stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))) {
                std::string text = std::string("Porterly could not create \xe2\x80\x9c") + kDefaultFolder
                    + "\xe2\x80\x9d: " + strerror(errno);
                (new YAlert("Porterly", text.c_str(), "OK"))->Go();
                return false;
            }
            (new YAlert("Porterly", kCreatedText, "OK"))->Go();
            *folder = kDefaultFolder;
            return true;
        }
        case 2:
            // Posted rather than called, as this runs inside the constructor; the panel opens when
            // the window handles its messages.
            PostMessage(kSelectWebDirectory);
            return false;
        // Quit is button 1. The request is posted to the application, and the constructor still
        // runs to its end.
        default:
            yeb_app->PostMessage(Y_QUIT_REQUESTED);
            return false;
    }
}

void PTWindow::SetFolder(const char* folder)
{
    char text[1200];
    snprintf(text, sizeof text, "Directory: %s", folder != nullptr ? folder : "(none)");
    // Without a folder the server is stopped before its folder is taken away. Setting a folder
    // later does not start it again; that takes the Run Server command.
    if (folder == nullptr)
        StopServer();
    fFolderLabel->SetText(text);
    fServer->SetWebFolder(folder);
}

void PTWindow::StartServer()
{
    if (fServer->Start(kBacklog)) {
        fStatusLabel->SetText("Status: Running");
        return;
    }
    show_alert("Can't start server.");
}

void PTWindow::StopServer()
{
    fServer->Stop();
    fStatusLabel->SetText("Status: Stopped");
}

void PTWindow::ShowHits(int32 count)
{
    char text[32];
    snprintf(text, sizeof text, "Hits: %d", (int)count);
    fHitLabel->SetText(text);
    fShownHits = count;
}

// Reads the state from the server and the log instead of flipping the marks, so a command that
// failed or was put off leaves them right.
void PTWindow::UpdateMarks()
{
    fRunServerItem->SetMarked(fServer->IsRunning());
    fLogToConsoleItem->SetMarked(gPTLog->ToConsole());
    fLogToFileItem->SetMarked(gPTLog->ToFile());
}

// The two kinds of news return at once; the commands break out and reach UpdateMarks, as they may
// have changed what the marks show.
void PTWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case PTLog::kConsoleText:
            gPTLog->ShowPending();
            // A count whose news could not be sent shows once the console
            // (which filled the queue) has caught up.
            if (fHits.Hits() != fShownHits)
                ShowHits(fHits.Hits());
            return;
        case kHitsChanged:
            ShowHits(fHits.TakeHits());
            return;
        case kRunServer: {
            std::string folder;
            if (!fServer->WebFolder(&folder)) {
                StopServer();
                show_alert(kNoFolderText);
            } else if (fServer->IsRunning()) {
                StopServer();
            } else {
                StartServer();
            }
            break;
        }
        case kClearHitCounter:
            fServer->ClearHits();
            break;
        case kSelectWebDirectory:
            ShowFolderPanel();
            break;
        // The folder panel is given no reply message of its own, so its choice arrives under this
        // code. An empty path, for a folder that cannot be resolved, leaves the present one in
        // use.
        case Y_REFS_RECEIVED: {
            entry_ref ref;
            if (message->FindRef("refs", &ref) == Y_OK) {
                std::string folder = path_in(ref, nullptr);
                if (!folder.empty())
                    SetFolder(folder.c_str());
            }
            break;
        }
        case kLogToConsole:
            gPTLog->SetToConsole(!gPTLog->ToConsole());
            break;
        case kClearConsoleLog:
            gPTLog->ClearConsole();
            break;
        case kLogToFile:
            // Logging to a file needs a file first. With none set, the panel opens and logging is
            // switched on by its answer in Y_SAVE_REQUESTED; cancelling leaves it off.
            if (!gPTLog->ToFile() && gPTLog->LogFile() == nullptr)
                PostMessage(kSetLogFile);
            else
                gPTLog->SetToFile(!gPTLog->ToFile());
            break;
        case kSetLogFile:
            ShowLogFilePanel();
            break;
        // The answer of the log file panel; the console panels carry reply codes of their own. The
        // path is set before logging is switched on.
        case Y_SAVE_REQUESTED: {
            entry_ref folder;
            const char* name = nullptr;
            if (message->FindRef("directory", &folder) == Y_OK && message->FindString("name", &name) == Y_OK) {
                std::string path = path_in(folder, name);
                gPTLog->SetLogFile(path.c_str());
                gPTLog->SetToFile(true);
            }
            break;
        }
        case kClearLogFile:
            gPTLog->ClearFile();
            break;
        case kSaveConsole:
            ShowConsolePanel(false);
            break;
        case kSaveConsoleSelection:
            ShowConsolePanel(true);
            break;
        case kConsoleSaveChosen:
            SaveConsole(message, false);
            break;
        case kSelectionSaveChosen:
            SaveConsole(message, true);
            break;
        default:
            YWindow::MessageReceived(message);
            break;
    }
    UpdateMarks();
}

void PTWindow::ShowFolderPanel()
{
    if (!fFolderPanel) {
        YMessenger target(this);
        fFolderPanel = std::make_unique<YFilePanel>(Y_OPEN_PANEL, &target, nullptr, Y_DIRECTORY_NODE, false);
        if (fFolderPanel->Window()->Lock()) {
            fFolderPanel->Window()->SetTitle("Select Directory");
            fFolderPanel->Window()->Unlock();
        }
        fFolderPanel->SetButtonLabel(Y_DEFAULT_BUTTON, "Select");
    }
    std::string folder;
    // Set at each call, as the web folder may have changed since the panel was made.
    if (fServer->WebFolder(&folder))
        fFolderPanel->SetPanelDirectory(folder.c_str());
    fFolderPanel->Show();
}

void PTWindow::ShowLogFilePanel()
{
    if (!fLogFilePanel) {
        YMessenger target(this);
        fLogFilePanel = std::make_unique<YFilePanel>(Y_SAVE_PANEL, &target);
        if (fLogFilePanel->Window()->Lock()) {
            fLogFilePanel->Window()->SetTitle("Create Porterly Log");
            fLogFilePanel->Window()->Unlock();
        }
        fLogFilePanel->SetButtonLabel(Y_DEFAULT_BUTTON, "Create");
    }
    if (gPTLog->LogFile() != nullptr)
        fLogFilePanel->SetPanelDirectory(folder_of(gPTLog->LogFile()).c_str());
    fLogFilePanel->Show();
}

void PTWindow::ShowConsolePanel(bool selection)
{
    // A reference, so that the panel made below lands in the member. The two panels differ in
    // their reply code, by which MessageReceived knows what to save.
    std::unique_ptr<YFilePanel>& panel = selection ? fSelectionPanel : fConsolePanel;
    if (!panel) {
        YMessenger target(this);
        YMessage reply(selection ? kSelectionSaveChosen : kConsoleSaveChosen);
        panel = std::make_unique<YFilePanel>(Y_SAVE_PANEL, &target, nullptr, 0, false, &reply);
        if (panel->Window()->Lock()) {
            panel->Window()->SetTitle(selection ? "Save Log Console Selection" : "Save Log Console");
            panel->Window()->Unlock();
        }
    }
    panel->Show();
}

void PTWindow::SaveConsole(YMessage* reply, bool selection)
{
    entry_ref folder;
    const char* name = nullptr;
    if (reply->FindRef("directory", &folder) != Y_OK || reply->FindString("name", &name) != Y_OK)
        return;
    int32 start = 0;
    int32 end = fConsole->TextLength();
    // Replaces the whole range by the selected one: offsets 2 and 5 give 3 bytes. With nothing
    // selected both are equal and the text is empty.
    if (selection)
        fConsole->GetSelection(&start, &end);
    const std::string_view text(fConsole->Text() + start, size_t(end - start));
    // Written whole or not at all (a full disk, a read-only folder, a folder
    // of that name): a file it replaces stays as it was, and the failure is
    // told. Links never lead out of the root.
    std::string host;
    status_t status = map_path_in_root(path_in(folder, name), LeafLink::Followed, &host);
    if (status == Y_OK)
        status = save_file_whole(host, text, 0644, type_new_file("text/plain"));
    if (status != Y_OK)
        show_alert((std::string("The console could not be saved as \xe2\x80\x9c") + name + "\xe2\x80\x9d: "
            + status_string(status) + ".").c_str());
}

bool PTWindow::QuitRequested()
{
    fFolderPanel.reset();
    fLogFilePanel.reset();
    // Quitting the application may ask the window again. The first call has saved the settings and
    // posted the quit, so later ones just agree.
    if (fQuitCount != 0)
        return true;
    save_server_settings(*fServer);
    if (!(modifiers() & Y_OPTION_KEY)) {
        YRect frame = Frame();
        WindowSetting setting;
        setting.zoomed = fZoomed;
        setting.savedWidth = fSavedWidth;
        setting.savedHeight = fSavedHeight;
        setting.left = frame.left;
        setting.right = frame.right;
        setting.top = frame.top;
        setting.bottom = frame.bottom;
        set_net_setting(nullptr, kSection, "window", format_window_setting(setting).c_str());
    }
    // Must come before SetToConsole(false) below, or the settings would record console logging as
    // off whatever the user chose.
    gPTLog->SaveSettings();
    if (fServer->IsRunning())
        StopServer();
    // Connections still being answered write nowhere once the window goes.
    gPTLog->SetToConsole(false);
    gPTLog->SetConsole(nullptr, nullptr);
    fQuitCount++;
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

// fZoomed stands for the large state. From there, at 500 by 400, a zoom keeps that size and
// shrinks to 318 by 53; the next one restores 500 by 400. The arguments are ignored, so the window
// is not moved.
void PTWindow::Zoom(YPoint, float, float)
{
    if (fZoomed) {
        YRect bounds = Bounds();
        fSavedWidth = bounds.Width();
        fSavedHeight = bounds.Height();
        fZoomed = false;
        // The menu bar's 20 and the labels, which end at 32 in the back view, just fit into 53, so
        // the console is what disappears.
        ResizeTo(kMinWidth, kMinHeight);
        return;
    }
    fZoomed = true;
    ResizeTo(fSavedWidth, fSavedHeight);
}
