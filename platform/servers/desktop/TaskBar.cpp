// The task bar stand-in (TASK_BAR_MIME_SIG): a window along the right edge
// of the screen with the task-bar menu (built from the user's task-bar menu
// folder: files and links launch, folders become submenus; then Restart and
// Shut Down, which ask the registrar for its shutdown sequence), a shelf for
// replicants sent as 'ARCV' archives (the sender gets the answer), and the
// running applications but the background ones, kept up to date by the
// registrar's notices ('BRAS' added, 'BRAQ' removed, 'BRAW' activated). A
// team that ends without telling the registrar leaves the list at once: a
// thread waits for the end of each listed team. A click on an application
// brings it to the front.

#include "Directory.h"
#include "Entry.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "RegistrarDefs.h"
#include "Screen.h"
#include "Shelf.h"
#include "View.h"
#include "Window.h"
#include "YApplication.h"
#include "YList.h"
#include "YMessage.h"
#include "YRoster.h"

#include <ground/FindDirectory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>
#include <ground/SystemRoot.h>

namespace {

enum : uint32 { kLaunchEntry = 'Tlnc', kRestart = 'Trst', kShutDown = 'Tsdn', kTeamEnded = 'Tend' };
constexpr float kWidth = TASK_BAR_WIDTH;
constexpr float kShelfHeight = 48;
constexpr float kHeight = 300;
constexpr int32 kMenuDepth = 4;
// Background applications (launch flag 4) have no place in the list.
constexpr uint32 kBackgroundApp = 4;

// The user's menu folder as a menu: folders as submenus, sorted by name.
void FillMenu(YMenu* menu, const std::string& folder, int32 depth)
{
    YDirectory dir(folder.c_str());
    YEntry entry;
    struct Found {
        std::string name;
        entry_ref ref;
        bool folder;
    };
    std::vector<Found> found;
    while (dir.InitCheck() == Y_OK && dir.GetNextEntry(&entry) == Y_OK) {
        char name[Y_FILE_NAME_LENGTH];
        entry_ref ref;
        if (entry.GetName(name) != Y_OK || entry.GetRef(&ref) != Y_OK)
            continue;
        found.push_back({name, ref, entry.IsDirectory()});
    }
    std::sort(found.begin(), found.end(),
        [](const Found& a, const Found& b) { return strcasecmp(a.name.c_str(), b.name.c_str()) < 0; });
    for (const Found& item : found) {
        if (item.folder && depth < kMenuDepth) {
            auto* sub = new YMenu(item.name.c_str());
            FillMenu(sub, folder + "/" + item.name, depth + 1);
            menu->AddItem(sub);
            continue;
        }
        auto* message = new YMessage(kLaunchEntry);
        message->AddRef("refs", &item.ref);
        menu->AddItem(new YMenuItem(item.name.c_str(), message));
    }
    if (menu->CountItems() == 0 && depth > 0) {
        menu->AddItem(new YMenuItem("(empty)", nullptr));
        menu->ItemAt(0)->SetEnabled(false);
    }
}

// Waits for a listed team's end and tells the task bar, however the team
// ended.
struct TeamWatch {
    team_id team;
    YMessenger taskBar;
};

int32 WatchTeam(void* data)
{
    auto* watch = static_cast<TeamWatch*>(data);
    status_t exitValue;
    wait_for_thread(watch->team, &exitValue);
    YMessage ended(kTeamEnded);
    ended.AddInt32("team", watch->team);
    watch->taskBar.SendMessage(&ended, (YHandler*)nullptr, Y_INFINITE_TIMEOUT);
    delete watch;
    return 0;
}

void StartWatching(team_id team)
{
    auto* watch = new TeamWatch{team, YMessenger(yeb_app)};
    thread_id thread = spawn_thread(WatchTeam, "team watcher", Y_LOW_PRIORITY, watch);
    if (thread < 0 || resume_thread(thread) != Y_OK) {
        fprintf(stderr, "task bar: cannot watch team %d: %s\n", static_cast<int>(team),
            status_string(thread < 0 ? thread : Y_ERROR));
        if (thread < 0)
            delete watch;
    }
}

class AppListView : public YView {
public:
    struct App {
        team_id team;
        std::string name;
        bool active;
    };

    explicit AppListView(YRect frame) : YView(frame, "applications", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
    {
        SetViewColor(make_color(232, 232, 232));
    }

    // False when the team is listed already.
    bool Added(team_id team, const std::string& name)
    {
        for (App& app : fApps) {
            if (app.team == team)
                return false;
        }
        fApps.push_back({team, name, false});
        Invalidate();
        return true;
    }
    void Removed(team_id team)
    {
        fApps.erase(std::remove_if(fApps.begin(), fApps.end(), [&](const App& a) { return a.team == team; }),
            fApps.end());
        Invalidate();
    }
    void Activated(team_id team)
    {
        for (App& app : fApps)
            app.active = app.team == team;
        Invalidate();
    }
    int32 Count() const { return static_cast<int32>(fApps.size()); }
    // The height that shows every row.
    float PreferredHeight() const { return 2 + Count() * kRow + 2; }

    void Draw(YRect) override
    {
        font_height fh;
        GetFontHeight(&fh);
        for (size_t i = 0; i < fApps.size(); i++) {
            float top = 2 + i * kRow;
            YRect row(2, top, Bounds().right - 2, top + kRow - 2);
            SetHighColor(fApps[i].active ? make_color(200, 210, 235) : make_color(245, 245, 245));
            FillRect(row);
            SetHighColor(make_color(150, 150, 150));
            StrokeRect(row);
            SetHighColor(make_color(0, 0, 0));
            SetLowColor(fApps[i].active ? make_color(200, 210, 235) : make_color(245, 245, 245));
            DrawString(fApps[i].name.c_str(), YPoint(8, top + 2 + std::ceil(fh.ascent)));
        }
    }

    void MouseDown(YPoint where) override
    {
        int32 index = static_cast<int32>(std::floor((where.y - 2) / kRow));
        if (index >= 0 && index < Count())
            yeb_roster->ActivateApp(fApps[index].team);
    }

private:
    static constexpr float kRow = 20;
    std::vector<App> fApps;
};

class TaskBarMenu : public YMenuBar {
public:
    TaskBarMenu(YRect frame) : YMenuBar(frame, "taskbar", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP)
    {
        fMenu = new YMenu("Verdan");
        AddItem(fMenu);
    }
    // The folder is read again whenever the menu opens.
    void Rebuild()
    {
        fMenu->RemoveItems(0, fMenu->CountItems(), true);
        std::string folder;
        if (find_directory(Y_USER_TASK_BAR_DIRECTORY, &folder, true) == Y_OK)
            FillMenu(fMenu, folder, 0);
        if (fMenu->CountItems() > 0)
            fMenu->AddSeparatorItem();
        fMenu->AddItem(new YMenuItem("Restart", new YMessage(kRestart)));
        fMenu->AddItem(new YMenuItem("Shut Down", new YMessage(kShutDown)));
    }
    YMenu* fMenu;
};

// The task bar's place: the top right corner of the screen, inside the
// border the server draws; taller than its usual height when its contents
// reach further down (`contentBottom`, in the window), as far as the
// screen goes. On a screen narrower than its usual width it is as wide as
// the screen.
YRect TaskBarFrame(YRect screen, float contentBottom)
{
    float bottom = std::max(kHeight, contentBottom + 2);
    YRect frame(std::max(screen.left, screen.right - kWidth + 1), 0, screen.right, std::min(screen.bottom, bottom));
    frame.InsetBy(1, 1);
    return frame;
}

class TaskBarWindow : public YWindow {
public:
    explicit TaskBarWindow(YRect frame)
        : YWindow(frame, "Task Bar", Y_BORDERED_WINDOW_LOOK, Y_FLOATING_ALL_WINDOW_FEEL,
              Y_NOT_MOVABLE | Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE | Y_NOT_RESIZABLE | Y_AVOID_FOCUS
                  | Y_WILL_ACCEPT_FIRST_CLICK,
              Y_ALL_WORKSPACES)
    {
        YRect bounds = Bounds();
        fMenu = new TaskBarMenu(YRect(0, 0, bounds.right, 18));
        AddChild(fMenu);
        fMenu->Rebuild();
        float top = fMenu->Frame().bottom + 1;
        std::string settings;
        std::string file;
        if (find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, true) == Y_OK)
            file = settings + "/TaskBar_shelf";
        fShelf = new YShelf(YRect(0, top, bounds.right, top + kShelfHeight - 1), "shelf", file.c_str(),
            Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP);
        fShelf->SetViewColor(make_color(210, 210, 210));
        AddChild(fShelf);
        fApps = new AppListView(YRect(0, top + kShelfHeight, bounds.right, bounds.bottom));
        AddChild(fApps);
    }

    void MenusBeginning() override { fMenu->Rebuild(); }

    // A new screen mode keeps the task bar at the screen's right edge.
    void ScreenChanged(YRect screen, color_space) override { Place(screen); }

    // The list of applications changed: the window grows to show every
    // row (an application off its bottom could not be brought forward) and
    // shrinks back. Called with the window locked.
    void AppsChanged() { Place(YScreen(this).Frame()); }

    void Place(YRect screen)
    {
        YRect frame = TaskBarFrame(screen, fApps->Frame().top + fApps->PreferredHeight());
        if (frame == Frame())
            return;
        MoveTo(frame.LeftTop());
        ResizeTo(frame.Width(), frame.Height());
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what == kLaunchEntry) {
            entry_ref ref;
            if (message->FindRef("refs", &ref) == Y_OK) {
                // Menu entries are mostly links: what they point to is
                // opened or launched.
                YEntry entry(&ref, true);
                entry_ref target;
                status_t status = entry.GetRef(&target);
                if (status == Y_OK && entry.IsDirectory()) {
                    // A folder opens in the file manager.
                    YMessage open(Y_REFS_RECEIVED);
                    open.AddRef("refs", &target);
                    status = YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, (YHandler*)nullptr);
                } else if (status == Y_OK) {
                    status = yeb_roster->Launch(&target);
                }
                if (status != Y_OK && status != Y_ALREADY_RUNNING)
                    fprintf(stderr, "task bar: cannot open %s: %s\n", ref.name, status_string(status));
            }
            return;
        }
        if (message->what == kRestart || message->what == kShutDown) {
            status_t status = yeb_roster->Shutdown(message->what == kRestart);
            if (status != Y_OK)
                fprintf(stderr, "task bar: cannot %s: %s\n", message->what == kRestart ? "restart" : "shut down",
                    status_string(status));
            return;
        }
        YWindow::MessageReceived(message);
    }

    YShelf* fShelf;
    AppListView* fApps;
    TaskBarMenu* fMenu;
};

const char* SignatureOf(YMessage* message)
{
    const char* signature = message->GetString("mime_sig", "");
    return signature;
}

std::string AppName(YMessage* message)
{
    entry_ref ref;
    if (message->FindRef("ref", &ref) == Y_OK && ref.name != nullptr)
        return ref.name;
    const char* signature = message->GetString("mime_sig", "");
    return signature;
}

class TaskBar : public YApplication {
public:
    TaskBar() : YApplication(TASK_BAR_MIME_SIG) {}

    void ReadyToRun() override
    {
        fWindow = new TaskBarWindow(TaskBarFrame(YScreen().Frame(), 0));
        // The applications already running when the task bar starts.
        YList teams;
        yeb_roster->GetAppList(&teams);
        for (int32 i = 0; i < teams.CountItems(); i++) {
            team_id team = static_cast<team_id>(reinterpret_cast<intptr_t>(teams.ItemAt(i)));
            app_info info;
            if (yeb_roster->GetRunningAppInfo(team, &info) == Y_OK && team != Team()
                && !(info.flags & kBackgroundApp))
                Add(team, info.ref.name != nullptr ? info.ref.name : info.signature, info.signature);
        }
        fWindow->Show();
    }

    void MessageReceived(YMessage* message) override
    {
        int32 team = -1;
        message->FindInt32("team", &team);
        switch (message->what) {
            case TASK_BAR_APP_ADDED:
                if (!Background(message))
                    Add(team, AppName(message), SignatureOf(message));
                return;
            case TASK_BAR_APP_REMOVED:
            case kTeamEnded:
                if (fWindow->Lock()) {
                    fWindow->fApps->Removed(team);
                    fWindow->AppsChanged();
                    fWindow->Unlock();
                }
                return;
            case TASK_BAR_APP_ACTIVATED:
                if (Background(message))
                    return;
                Add(team, AppName(message), SignatureOf(message));
                if (fWindow->Lock()) {
                    fWindow->fApps->Activated(team);
                    fWindow->Unlock();
                }
                return;
            case 'ARCV':
                // The shelf builds it and answers the sender.
                if (fWindow->Lock()) {
                    fWindow->fShelf->MessageReceived(message);
                    fWindow->Unlock();
                }
                return;
            case Y_DELETE_PROPERTY:
                // A replicant leaving the shelf: "Replicant" by name on the "Shelf".
                if (fWindow->Lock()) {
                    DeleteReplicant(message);
                    fWindow->Unlock();
                }
                return;
            default:
                YApplication::MessageReceived(message);
        }
    }

    bool QuitRequested() override { return true; }

private:
    void DeleteReplicant(YMessage* message)
    {
        std::string name;
        bool shelf = false;
        YMessage specifier;
        for (int32 i = 0; message->FindMessage("specifiers", i, &specifier) == Y_OK; i++) {
            const char* property = specifier.GetString("property", "");
            if (strcmp(property, "Shelf") == 0)
                shelf = true;
            else if (strcmp(property, "Replicant") == 0 && specifier.FindString("name", &property) == Y_OK)
                name = property;
        }
        status_t status = Y_BAD_VALUE;
        for (int32 i = 0; shelf && !name.empty() && i < fWindow->fShelf->CountReplicants(); i++) {
            YView* view = fWindow->fShelf->ReplicantAt(i);
            if (view->Name() != nullptr && view->Name() == name) {
                status = fWindow->fShelf->DeleteReplicant(view);
                break;
            }
        }
        YMessage reply(Y_REPLY);
        reply.AddInt32("error", status);
        message->SendReply(&reply);
    }

    // Lists a team (once) and watches for its end.
    void Add(team_id team, const std::string& name, const char* signature)
    {
        if (team < 0 || team == Team() || strcasecmp(signature, TASK_BAR_MIME_SIG) == 0)
            return;
        bool added = false;
        if (fWindow->Lock()) {
            added = fWindow->fApps->Added(team, name);
            if (added)
                fWindow->AppsChanged();
            fWindow->Unlock();
        }
        if (added)
            StartWatching(team);
    }

    static bool Background(YMessage* message)
    {
        int32 flags = 0;
        message->FindInt32("flags", &flags);
        return (flags & kBackgroundApp) != 0;
    }

    static team_id Team()
    {
        thread_info info;
        get_thread_info(find_thread(nullptr), &info);
        return info.team;
    }

    TaskBarWindow* fWindow = nullptr;
};

}   // namespace

int main()
{
    // A server of its root: it ends when the root is removed.
    end_with_system_root();
    TaskBar app;
    app.Run();
    return 0;
}
