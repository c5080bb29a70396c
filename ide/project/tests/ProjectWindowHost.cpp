// A small program that shows a project window on its own (with the message
// window, the settings store and the plug-ins of Tavik's folder), for the
// tests that drive it across processes and for trying it by hand. Every
// open request ('OpFi'), partner-file request (4000) and text a tool hands
// over ('Raww') it gets is written to the log file.
//
//   projectwindow_host PROJECT [LOG] [--new] [--ide-folder FOLDER]

#include "AccessPaths.h"
#include "IDEApp.h"
#include "VMessageWindow.h"
#include "VPlugInKeeper.h"
#include "VProjectView.h"
#include "VProjectWindow.h"
#include "VKeyBindingManager.h"
#include "VSettingsStore.h"
#include "YMallocIO.h"

#include "Entry.h"
#include "File.h"
#include "Path.h"
#include "YApplication.h"
#include "YMessage.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string ProgramFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return ".";
    buffer[length] = '\0';
    std::string path(buffer);
    return path.substr(0, path.find_last_of('/'));
}

class HostApp : public YApplication {
public:
    HostApp(std::string project, std::string log, bool isNew, std::string folder)
        : YApplication("application/x-vnd.test-projectwindow"), fProject(std::move(project)), fLog(std::move(log)),
          fNew(isNew), fFolder(std::move(folder))
    {
    }

    void ReadyToRun() override
    {
        // The IDE's menus and window list, as in Tavik.
        IDEApp::InstallWindowHooks();
        LocateIDEFolders(fFolder.c_str());
        VSettingsStore::Open("Tavik_Prefs");
        // The factory key bindings, as Tavik has them at first start.
        YMallocIO factory;
        VKeyBindingManager::FlattenDefaults(&factory);
        factory.Seek(0, SEEK_SET);
        new VKeyBindingManager(&factory, 1, true);
        SetIDEApplicationLooper(this);
        new VMessageWindow();
        VPlugInKeeper::LoadPlugIns(fFolder.c_str());
        if (fNew)
            YFile(fProject.c_str(), Y_CREATE_FILE | Y_READ_WRITE);
        entry_ref ref;
        if (get_ref_for_path(fProject.c_str(), &ref) != Y_OK) {
            std::fprintf(stderr, "projectwindow_host: no project %s\n", fProject.c_str());
            PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        auto* window = new VProjectWindow(ref, fNew);
        if (window->InitCheck() != Y_OK) {
            std::fprintf(stderr, "projectwindow_host: %s: This project may be corrupt.\n", fProject.c_str());
            window->Lock();
            window->Quit();
            PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        window->Show();
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what == 'Raww') {
            // A text a tool handed over is logged as "text TITLE".
            const char* title = nullptr;
            if (!fLog.empty() && message->FindString("File", &title) == Y_OK)
                std::ofstream(fLog, std::ios::app) << "text " << title << "\n";
            if (message->IsSourceWaiting())
                message->SendReply('done');
            return;
        }
        if (message->what != 'OpFi' && message->what != 4000) {
            YApplication::MessageReceived(message);
            return;
        }
        entry_ref ref;
        // A partner file asked for ("Go to header/source file") is logged
        // as "partner PATH".
        std::string place = message->what == 4000 ? "partner " : "";
        if (message->FindRef(message->what == 4000 ? "TextRef" : "refs", &ref) == Y_OK) {
            YPath path(&ref);
            place += path.Path() != nullptr ? path.Path() : "";
        }
        if (!fLog.empty())
            std::ofstream(fLog, std::ios::app) << place << "\n";
    }

    bool QuitRequested() override
    {
        VMessageWindow::SetQuitting(true);
        return YApplication::QuitRequested();
    }

private:
    std::string fProject;
    std::string fLog;
    bool fNew;
    std::string fFolder;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string project, log, folder = ProgramFolder() + "/../Tavik";
    bool isNew = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--new") == 0)
            isNew = true;
        else if (std::strcmp(argv[i], "--ide-folder") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (project.empty())
            project = argv[i];
        else
            log = argv[i];
    }
    if (project.empty()) {
        std::fprintf(stderr, "usage: projectwindow_host PROJECT [LOG] [--new] [--ide-folder FOLDER]\n");
        return 1;
    }
    HostApp app(project, log, isNew, folder);
    app.Run();
    return 0;
}
