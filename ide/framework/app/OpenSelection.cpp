// Open Selection and the partner file: worker tasks that look for a file by
// name (the project's files and access paths, the application's system
// folders, the asking file's folder, the IDE's own folder tree) and hand
// what they find to the application; and the Open Selection window.

#include "IDEApp.h"
#include "VOpenSelectionWindow.h"
#include "VWindowsMenu.h"

#include "AccessPaths.h"
#include "FileKinds.h"
#include "PrefsRecords.h"
#include "VThread.h"

#include "Alert.h"
#include "Directory.h"
#include "Entry.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The order of the extensions is the order in which a partner is tried, so for "list.cpp" the name
// "list.h" comes before "list.hpp". Both tables hold seven entries and must stay equal in length:
// PartnerTask picks one with a conditional expression inside a range-for, which compiles only
// while the two arrays have the same type.
const char* const kHeaderExtensions[] = {"h", "hpp", "h++", "H", "HH", "hxx", "hh"};
const char* const kSourceExtensions[] = {"c", "cp", "cpp", "c++", "cc", "C", "cxx"};

void Inform(const std::string& text)
{
    (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go(nullptr);
}

// Looks only in the folder that holds the asking file, not below it. A ref without a name means
// that no file asked, and nothing is found.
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

// Runs one search by name off the application's thread. The task keeps its own copies of the name
// and the ref, because the name OpenSelection reads points into a message that need not outlive
// the call.
class OpenSelectionTask : public VThread {
public:
    OpenSelectionTask(std::string name, bool tree, const entry_ref& asking)
        : VThread("openselection"), fName(std::move(name)), fTree(tree), fAsking(asking)
    {
    }

protected:
    int32 Execute() override
    {
        IDEApp* app = IDEApp::Shared();
        if (app == nullptr)
            return 0;
        app->OpenFileByName(fName.c_str(), fTree, fAsking);
        return 0;
    }

private:
    std::string fName;
    bool fTree;
    entry_ref fAsking;
};

class PartnerTask : public VThread {
public:
    PartnerTask(std::string name, bool header, const entry_ref& asking)
        : VThread("veskfeature"), fName(std::move(name)), fHeader(header), fAsking(asking)
    {
    }

protected:
    int32 Execute() override
    {
        IDEApp* app = IDEApp::Shared();
        if (app == nullptr)
            return 0;
        std::vector<std::string> extensions;
        // The caller says which side it wants: header true looks for the header of a source file,
        // false for the source of a header.
        for (const char* extension : fHeader ? kHeaderExtensions : kSourceExtensions)
            extensions.push_back(extension);
        app->FindPartnerFile(fName.c_str(), extensions, fHeader, fAsking);
        return 0;
    }

private:
    std::string fName;
    bool fHeader;
    entry_ref fAsking;
};

} // namespace

bool IDEApp::FindInSystemFolders(const char* name, entry_ref* ref)
{
    // A copy of the records, resolved for this search: the application may
    // rebuild its own lists (new settings) while a task searches.
    AccessPathList records(20);
    // The lock covers only the copying. Resolving the paths and searching the disk can take long,
    // and both run on the private copies with the lock free.
    fPrefsLock.Lock();
    for (int32 i = 0; i < fSystemPaths.CountItems(); ++i)
        records.AddItem(new AccessPathData(*fSystemPaths.ItemAt(i)));
    fPrefsLock.Unlock();
    DirectoryList resolved(20);
    ResolveAccessPaths(records, &resolved, nullptr);
    bool found = FindInAccessPaths(name, resolved, ref);
    EmptyAccessPathDirectories(&resolved, nullptr);
    EmptyAccessPathList(&records);
    return found;
}

// Tries the places in a fixed order and stops at the first hit: the project, then the system
// folders, but only when no project answered, then the asking file's folder. With searchPaths
// false only the project search is left. True means the file was found, not that it is already
// open.
bool IDEApp::FindAndOpenFile(const char* name, bool systemTree, const entry_ref& asking, bool openHere,
    bool searchProject, bool searchPaths)
{
    entry_ref ref;
    bool haveProject = false;
    bool found = ProjectFindFile(name, systemTree, searchProject, searchPaths, &ref, &haveProject);
    if (!found && !haveProject && searchPaths)
        found = FindInSystemFolders(name, &ref);
    if (!found && searchPaths)
        found = FindBeside(name, asking, &ref);
    if (!found)
        return false;
    if (openHere) {
        OpenRef(ref);
    } else {
        // Worker tasks come this way: the ref is posted to the application, so the file is opened
        // by its own message loop and not in the task's thread.
        YMessage open(Y_REFS_RECEIVED);
        open.AddRef("refs", &ref);
        YMessenger(this).SendMessage(&open);
    }
    return true;
}

void IDEApp::OpenFileByName(const char* name, bool systemTree, const entry_ref& asking)
{
    if (FindAndOpenFile(name, systemTree, asking, false, true, true))
        return;
    // A name not found by the ordinary search gets a second try in the system tree. When the
    // caller asked for the system tree from the start, that search has just failed and is not
    // repeated.
    if (!systemTree && FindAndOpenFile(name, true, asking, false, true, true))
        return;
    Inform(std::string("Couldn't find the file “") + name + "”.");
}

// Goes through all candidate names in one place before moving on to the next, so the place counts
// for more than the extension: a "list.hpp" in the project wins over a "list.h" on an access path.
void IDEApp::FindPartnerFile(const char* name, const std::vector<std::string>& extensions, bool header,
    const entry_ref& asking)
{
    std::string base(name);
    // Keeps the text up to and including the last dot: "list.view.cpp" gives "list.view.", and
    // with "h" added the candidate "list.view.h".
    base = base.substr(0, base.find_last_of('.') + 1);
    std::vector<std::string> candidates;
    for (const std::string& extension : extensions)
        candidates.push_back(base + extension);
    const entry_ref none;
    for (const std::string& candidate : candidates) {
        if (FindAndOpenFile(candidate.c_str(), false, none, false, true, false))
            return;
    }
    // The second round leaves out the project's files, already tried for each candidate, and takes
    // the access paths and the asking file's folder.
    for (const std::string& candidate : candidates) {
        if (FindAndOpenFile(candidate.c_str(), false, asking, false, false, true))
            return;
    }
    // These hits are opened directly from the task's thread, so the application must be locked
    // around OpenRef. If the lock can't be had, the hit counts as not opened and the search goes
    // on.
    auto openFound = [this](const YEntry& found) {
        entry_ref ref;
        if (found.GetRef(&ref) != Y_OK || !Lock())
            return false;
        OpenRef(ref);
        Unlock();
        return true;
    };
    YDirectory own(TheIDEFolders().application.c_str());
    for (const std::string& candidate : candidates) {
        YEntry found;
        // The same directory object serves each candidate, so its position is set back before the
        // next walk.
        own.Rewind();
        if (own.InitCheck() == Y_OK && FindInFolderTree(candidate.c_str(), &own, &found) && openFound(found))
            return;
    }
    if (asking.name != nullptr) {
        YEntry file(&asking);
        YDirectory folder;
        if (file.GetParent(&folder) == Y_OK) {
            for (const std::string& candidate : candidates) {
                YEntry found;
                if (FindFileInFolder(&folder, candidate.c_str(), &found) == Y_OK && openFound(found))
                    return;
            }
        }
    }
    Inform(std::string(header ? "Couldn't find header file for “" : "Couldn't find source file for “") + name + "”.");
}

// A message without "File" asks for the window; one with a name starts a search, and an empty name
// does nothing.
void IDEApp::OpenSelection(YMessage* message)
{
    const char* name = nullptr;
    if (message->FindString("File", &name) != Y_OK) {
        ShowOpenSelectionWindow();
        return;
    }
    if (name[0] == '\0')
        return;
    // Both fields are optional. The message VOpenSelectionWindow sends carries no "TextRef", so
    // its searches have no asking folder to look in.
    bool tree = false;
    message->FindBool("Tree", &tree);
    entry_ref asking;
    message->FindRef("TextRef", &asking);
    (new OpenSelectionTask(name, tree, asking))->Resume();
}

void IDEApp::ShowOpenSelectionWindow()
{
    // One window is kept and used again until OpenSelectionClosed. A new one starts hidden, so the
    // same test shows it the first time and after it was hidden.
    if (fOpenSelection == nullptr)
        fOpenSelection = new VOpenSelectionWindow();
    if (fOpenSelection->Lock()) {
        if (fOpenSelection->IsHidden())
            fOpenSelection->Show();
        fOpenSelection->Activate(true);
        fOpenSelection->Unlock();
    }
}

void IDEApp::OpenSelectionClosed()
{
    // The pointer is cleared before the window quits, so the next request makes a new window
    // instead of reaching for the old one. Quit needs the window locked.
    YWindow* window = fOpenSelection;
    fOpenSelection = nullptr;
    if (window != nullptr && window->Lock())
        window->Quit();
}

// C and C++ sources lead to a header and headers to a source; a file of another kind starts no
// task.
void IDEApp::OpenPartnerFile(YMessage* message)
{
    entry_ref asking;
    if (message->FindRef("TextRef", &asking) != Y_OK || asking.name == nullptr)
        return;
    std::string name = asking.name;
    int32 kind = FileKindOfName(name.c_str());
    if (kind == kCKind || kind == kCPlusPlusKind)
        (new PartnerTask(name, true, asking))->Resume();
    else if (kind == kHeaderKind)
        (new PartnerTask(name, false, asking))->Resume();
}
