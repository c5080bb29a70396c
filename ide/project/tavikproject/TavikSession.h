#pragma once
// The headless IDE session behind tavikproject: the application's looper,
// the hidden message window, the plug-ins, and a project view in a hidden
// project window. The benchmark drives the same session.

#include "Entry.h"
#include "YMessage.h"
#include "ground/Types.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class VMessageWindow;
class VProjectView;

namespace tavik {

class TavikApp;
class ProjectWindow;

struct Session {
    TavikApp* app = nullptr;
    VMessageWindow* messages = nullptr;
    ProjectWindow* window = nullptr;
    VProjectView* view = nullptr;
    entry_ref ref;
    ~Session();
};

// folder: Tavik's folder (tools and plug-ins); "" for the program's own.
void StartServices(Session* session, std::string folder = std::string());
bool OpenProject(Session* session, const std::string& path);
YMessage Send(Session* session, YMessage* message);
void SyncMessages(Session* session);
// A command (a Project menu number) to the project window.
void PostCommand(Session* session, uint32 what);
// How many builds of the open project have finished.
int32 BuildsFinished(Session* session);
// Runs `work` in the project window's thread (under the window's lock).
void InWindow(Session* session, const std::function<void()>& work);
// The texts tools handed to the application so far ('Raww'): title, text.
std::vector<std::pair<std::string, std::string>> HandedTexts(Session* session);
status_t SaveProject(Session* session);
int Main(int argc, char** argv);

}  // namespace tavik
