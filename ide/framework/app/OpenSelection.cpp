// Open Selection and the partner file: worker tasks that look for a file by
// name (the project's, the system folders, the asking file's folder, the
// IDE's own folder tree) and hand what they find to the application.

#include "IDEApp.h"

#include "AccessPaths.h"
#include "FileKinds.h"
#include "PrefsRecords.h"
#include "VThread.h"

#include "Alert.h"
#include "Directory.h"
#include "Entry.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <string>
#include <vector>

namespace {

const char* const kHeaderExtensions[] = {"h", "hpp", "h++", "H", "HH", "hxx", "hh"};
const char* const kSourceExtensions[] = {"c", "cp", "cpp", "c++", "cc", "C", "cxx"};

void Inform(const std::string& text)
{
    (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go(nullptr);
}

void SendOpen(const entry_ref& ref)
{
    YMessage open(Y_REFS_RECEIVED);
    open.AddRef("refs", &ref);
    yeb_app_messenger.SendMessage(&open);
}

// The system folders, resolved afresh for each task: the application may
// rebuild its own list while a task searches.
bool FindInSystemFolders(const char* name, entry_ref* ref)
{
    AccessPathsPrefs prefs;
    DefaultAccessPathsPrefs(&prefs);
    AccessPathList records(20);
    AddDefaultSystemPaths(&prefs, &records);
    DirectoryList resolved(20);
    ResolveAccessPaths(records, &resolved, nullptr);
    bool found = FindInAccessPaths(name, resolved, ref);
    EmptyAccessPathDirectories(&resolved, nullptr);
    EmptyAccessPathList(&records);
    return found;
}

bool FindBeside(const char* name, const entry_ref& asking, entry_ref* ref)
{
    if (asking.name == nullptr)
        return false;
    YEntry file(&asking);
    YDirectory folder;
    YEntry found;
    return file.GetParent(&folder) == Y_OK && FindFileInFolder(&folder, name, &found) == Y_OK
        && found.GetRef(ref) == Y_OK;
}

class OpenSelectionTask : public VThread {
public:
    OpenSelectionTask(std::string name, bool tree, const entry_ref& asking)
        : VThread("openselection"), fName(std::move(name)), fTree(tree), fAsking(asking)
    {
    }

protected:
    int32 Execute() override
    {
        entry_ref ref;
        // The user's files first (unless only the system tree is asked for),
        // then the system tree.
        bool found = !fTree && FindBeside(fName.c_str(), fAsking, &ref);
        if (!found)
            found = FindInSystemFolders(fName.c_str(), &ref);
        if (found)
            SendOpen(ref);
        else
            Inform("Couldn't find the file “" + fName + "”.");
        return 0;
    }

private:
    std::string fName;
    bool fTree;
    entry_ref fAsking;
};

class PartnerTask : public VThread {
public:
    PartnerTask(std::string name, bool header, const entry_ref& asking, const std::string& appFolder)
        : VThread("veskfeature"), fName(std::move(name)), fHeader(header), fAsking(asking), fAppFolder(appFolder)
    {
    }

protected:
    int32 Execute() override
    {
        std::string base = fName.substr(0, fName.find_last_of('.') + 1);
        std::vector<std::string> candidates;
        for (const char* extension : fHeader ? kHeaderExtensions : kSourceExtensions)
            candidates.push_back(base + extension);
        entry_ref ref;
        for (const std::string& candidate : candidates) {
            if (FindInSystemFolders(candidate.c_str(), &ref) || FindBeside(candidate.c_str(), fAsking, &ref)) {
                SendOpen(ref);
                return 0;
            }
        }
        YDirectory own(fAppFolder.c_str());
        for (const std::string& candidate : candidates) {
            YEntry found;
            if (own.InitCheck() == Y_OK && FindInFolderTree(candidate.c_str(), &own, &found)
                && found.GetRef(&ref) == Y_OK) {
                SendOpen(ref);
                return 0;
            }
        }
        Inform(std::string(fHeader ? "Couldn't find header file for “" : "Couldn't find source file for “") + fName
            + "”.");
        return 0;
    }

private:
    std::string fName;
    bool fHeader;
    entry_ref fAsking;
    std::string fAppFolder;
};

} // namespace

void IDEApp::OpenSelection(YMessage* message)
{
    const char* name = nullptr;
    if (message->FindString("File", &name) != Y_OK || name[0] == '\0')
        return;
    bool tree = false;
    message->FindBool("Tree", &tree);
    entry_ref asking;
    message->FindRef("TextRef", &asking);
    (new OpenSelectionTask(name, tree, asking))->Resume();
}

void IDEApp::OpenPartnerFile(YMessage* message)
{
    entry_ref asking;
    if (message->FindRef("TextRef", &asking) != Y_OK || asking.name == nullptr)
        return;
    std::string name = asking.name;
    int32 kind = FileKindOfName(name.c_str());
    if (kind == kCKind || kind == kCPlusPlusKind)
        (new PartnerTask(name, true, asking, fAppFolder))->Resume();
    else if (kind == kHeaderKind)
        (new PartnerTask(name, false, asking, fAppFolder))->Resume();
}
