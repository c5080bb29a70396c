// Find Definition of project windows: the dialog ('FDef' without a name, one
// per project window, made once and shown again) and the search ('FDef' with
// a name, one "finddefinition" task at a time per project window).

#include "IDEMenus.h"
#include "VFindDefinitionTask.h"
#include "VFindDefinitionWindow.h"
#include "VProjectWindow.h"

#include "ground/Kernel.h"
#include "YMessage.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct ProjectSearch {
    VFindDefinitionWindow* dialog = nullptr;
    thread_id task = -1;
};

std::mutex gLock;
std::map<YWindow*, ProjectSearch> gSearches;

void ShowDialog(YWindow* project)
{
    VFindDefinitionWindow* dialog = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        ProjectSearch& search = gSearches[project];
        if (search.dialog == nullptr)
            search.dialog = new VFindDefinitionWindow(project);
        dialog = search.dialog;
    }
    if (dialog->Lock()) {
        if (dialog->IsHidden())
            dialog->Show();
        dialog->Activate(true);
        dialog->Unlock();
    }
}

void StartSearch(VProjectWindow* project, const char* name, const char* frontFile)
{
    std::lock_guard<std::mutex> lock(gLock);
    ProjectSearch& search = gSearches[project];
    thread_info info;
    if (search.task >= 0 && get_thread_info(search.task, &info) == Y_OK)
        return;   // one search at a time
    auto* task = new VFindDefinitionTask(name, project->Model(), frontFile);
    search.task = task->Thread();
    if (task->Resume() != Y_OK)
        search.task = -1;
}

} // namespace

bool HandleFindDefinition(YMessage* message, YWindow* window)
{
    auto* project = dynamic_cast<VProjectWindow*>(window);
    if (project == nullptr)
        return false;
    switch (message->what) {
    case 'FDef': {
        const char* name = nullptr;
        if (message->FindString("Text", &name) != Y_OK || name == nullptr || name[0] == '\0') {
            ShowDialog(project);
            return true;
        }
        // The asking window's file counts its file-local definitions; the
        // name is taken from Tavik's own windows only.
        const char* frontFile = nullptr;
        if (!message->IsSourceRemote() && message->FindString("File", &frontFile) != Y_OK)
            frontFile = nullptr;
        StartSearch(project, name, frontFile);
        return true;
    }
    case 'FDCl':
        return true;
    default:
        return false;
    }
}

void FindDefinitionProjectClosed(YWindow* project)
{
    VFindDefinitionWindow* dialog = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto found = gSearches.find(project);
        if (found == gSearches.end())
            return;
        dialog = found->second.dialog;
        gSearches.erase(found);
    }
    if (dialog != nullptr && dialog->Lock())
        dialog->Quit();
}
