// The project's settings exchanged with the preferences window and the
// plug-ins, and the project's answers to scripting about its files.

#include "VProjectView.h"

#include "PrefsMessages.h"
#include "VPlugInKeeper.h"

#include "YList.h"
#include "YMessage.h"

#include <cstring>

namespace {

// The message works as a request: a record is filled in only where the name is already there with
// the type kPrefsType. The old value is removed first, because AddData would otherwise add a
// second one beside it.
template <typename Record>
void PutRecord(YMessage* message, const char* name, const Record& record)
{
    if (!message->HasData(name, kPrefsType))
        return;
    message->RemoveName(name);
    message->AddData(name, kPrefsType, &record, sizeof record, true);
}

// Takes a record out of the message whether or not its size fits, so that it does not reach the
// commander with the rest. A wrong size or a missing name gives false and leaves the caller's
// record alone. The copy is made before RemoveName because data points into the message.
template <typename Record>
bool TakeRecord(YMessage* message, const char* name, Record* record)
{
    const void* data;
    ssize_t size;
    if (message->FindData(name, kPrefsType, &data, &size) != Y_OK)
        return false;
    const bool ok = size == ssize_t(sizeof(Record));
    if (ok)
        std::memcpy(record, data, sizeof(Record));
    message->RemoveName(name);
    return ok;
}

}  // namespace

void VProjectView::GetSettingsMessage(YMessage* message)
{
    // The commander fills the message first, and the view's own records then replace their
    // entries. In the other order a value from the commander could cover the one kept here.
    fCommander->PrefsLock().Lock();
    fCommander->Prefs().GetData(message);
    fCommander->PrefsLock().Unlock();
    PutRecord(message, "EditorPrefs", fEditor);
    PutRecord(message, "FontPrefs", fFont);
    PutRecord(message, "SyntaxPrefs", fSyntax);
    PutRecord(message, "BuildExtrasPrefs", fBuildExtras);
    if (message->HasData("AccessPathsPrefs", kPrefsType)) {
        AccessPathsPrefs paths = fAccessPaths;
        paths.systemCount = fSystemPaths.CountItems();
        paths.projectCount = fProjectPaths.CountItems();
        PutRecord(message, "AccessPathsPrefs", paths);
        AddAccessPathsData(message, fSystemPaths, fProjectPaths);
    }
    if (message->HasData("FileSet") && !fFileSetData.empty()) {
        message->RemoveName("FileSet");
        message->AddData("FileSet", kPrefsType, fFileSetData.data(), ssize_t(fFileSetData.size()), false);
    }
    if (message->HasData("Target")) {
        // The record and its rows travel under two names. Both are removed together, so a project
        // without rows does not leave old rows behind beside a rowCount of 0.
        message->RemoveName("Target");
        message->RemoveName("TargetBlock");
        TargetPrefs target = fTarget;
        target.rowCount = int32(fTargetRows.size());
        target.rowsSlot = 0;
        message->AddData("Target", kPrefsType, &target, sizeof target, true);
        if (!fTargetRows.empty())
            message->AddData("TargetBlock", kPrefsType, fTargetRows.data(),
                ssize_t(fTargetRows.size() * sizeof(TargetRec)), true);
    }
}

// Takes the records kept in this view out of the message one by one and applies them, then passes
// what is left to the commander. A new record kept by the view must be taken out before that last
// step.
void VProjectView::SetSettingsFromMessage(YMessage* message)
{
    TakeRecord(message, "EditorPrefs", &fEditor);
    TakeRecord(message, "FontPrefs", &fFont);
    TakeRecord(message, "SyntaxPrefs", &fSyntax);
    TakeRecord(message, "PrivatePrefs", &fPrivate);
    if (TakeRecord(message, "BuildExtrasPrefs", &fBuildExtras))
        fCommander->SetConcurrency(fBuildExtras.concurrentCompiles);
    // Targets change only while no build runs: SetTargets deletes the old target records, and
    // build code works through pointers to them.
    if (fCommander->Stage() == kStageIdle) {
        TargetPrefs target;
        if (TakeRecord(message, "Target", &target)) {
            // Compared before fTarget is overwritten, and with a bound, since the incoming name
            // has not been given its final zero yet.
            const bool linkerChanged = strncmp(target.linkerName, fTarget.linkerName, sizeof target.linkerName) != 0;
            target.linkerName[sizeof target.linkerName - 1] = '\0';
            std::vector<TargetRec> rows;
            const void* data;
            ssize_t size;
            if (target.rowCount > 0 && message->FindData("TargetBlock", kPrefsType, &data, &size) == Y_OK) {
                // Never more rows than the block holds.
                const int64 present = size / ssize_t(sizeof(TargetRec));
                // A rowCount of 5 with a block of three rows gives 3 rows, and rowCount is
                // corrected to 3 below. A count of 0 or less, or a missing block, leaves the list
                // empty.
                rows.resize(size_t(std::min<int64>(target.rowCount, present)));
                std::memcpy(rows.data(), data, rows.size() * sizeof(TargetRec));
            }
            target.rowCount = int32(rows.size());
            fFileListLock.Lock();
            fTarget = target;
            fTargetRows = rows;
            fFileListLock.Unlock();
            fCommander->SetTargets(fTargetRows.data(), int32(fTargetRows.size()));
            if (linkerChanged)
                fCommander->SetLinker(VPlugInKeeper::FindLinker(fTarget.linkerName));
            VPlugInKeeper::NotifyPlugIns(0, &fProject);
            fCommander->MarkLinkNeeded();
            // SetTargets has deleted the records the lines found earlier, so each line must look
            // its target up again.
            for (VSourceFileLine* line : FileLines())
                line->FindTarget();
        }
        message->RemoveName("TargetBlock");
    }
    AccessPathsPrefs paths;
    if (TakeRecord(message, "AccessPathsPrefs", &paths)) {
        fAccessPaths = paths;
        // The counts that came with the record tell how many paths to take from the message;
        // afterwards they are replaced by what the lists really hold.
        GetAccessPathsData(*message, &fSystemPaths, &fProjectPaths, paths.systemCount, paths.projectCount);
        fAccessPaths.systemCount = fSystemPaths.CountItems();
        fAccessPaths.projectCount = fProjectPaths.CountItems();
        message->RemoveName("AccessPathsData");
        UseProjectFolder();
        PostToWindow(1409);
    }
    const void* data;
    ssize_t size;
    if (message->FindData("FileSet", kPrefsType, &data, &size) == Y_OK) {
        const uint8* bytes = static_cast<const uint8*>(data);
        // Copied before RemoveName, because the bytes belong to the message.
        fFileSetData.assign(bytes, bytes + size);
        message->RemoveName("FileSet");
    }
    int32 update;
    if (message->FindInt32("UpdateProj", &update) == Y_OK) {
        // 0 marks every line for compiling, 1 asks only for a link, and other values do nothing;
        // the entry is removed in each case.
        if (update == 0) {
            for (VSourceFileLine* line : FileLines())
                line->MarkNeedsCompile();
        } else if (update == 1) {
            fCommander->MarkLinkNeeded();
        }
        message->RemoveName("UpdateProj");
    }
    fCommander->SetPrefs(*message, false);
    PostDirty();
    VPlugInKeeper::NotifyPlugIns(6, &fProject);
}

// Kind 0 gives the project's own lines tagged 'Fil1'. Other kinds search all known files for
// headers: kind 2 gives the system ones, any other kind those that are not. The list receives new
// copies, so it does not depend on the view's records after the lock is released.
void VProjectView::GetFiles(int32 kind, VSourceFileList* files)
{
    fFileListLock.Lock();
    // Releases the lock on both ways out, the early return for kind 0 included.
    struct Unlock {
        YLocker& lock;
        ~Unlock() { lock.Unlock(); }
    } unlock{fFileListLock};
    if (kind == 0) {
        for (VSourceFileLine* line : fFileLines) {
            if (line->Tag() == 'Fil1')
                files->AddFile(new VSourceFile(*line->SourceFile()));
        }
        return;
    }
    for (int32 i = 0; i < fAllFiles.CountItems(); i++) {
        VSourceFile* record = fAllFiles.ItemAt(i);
        if ((record->HeaderKind() == 1 || record->HeaderKind() == 2) && !record->IsBeefFaceFile()
            && record->IsSystem() == (kind == 2))
            files->AddFile(new VSourceFile(*record));
    }
}

// Files that give no entry_ref are left out, so the result can be shorter than the project's list
// and positions in the two need not match.
void VProjectView::GetFileRefs(std::vector<entry_ref>* refs)
{
    for (VSourceFileLine* line : FileLines()) {
        entry_ref ref;
        if (line->SourceFile()->GetRef(&ref) == Y_OK)
            refs->push_back(ref);
    }
}

// When nothing matches, the caller's pointer is left untouched, so callers set it to null
// beforehand.
bool VProjectView::FindLineByRef(const entry_ref& ref, VSourceFileLine** line)
{
    for (VSourceFileLine* candidate : FileLines()) {
        entry_ref lineRef;
        if (candidate->SourceFile()->GetRef(&lineRef) == Y_OK && lineRef == ref) {
            *line = candidate;
            return true;
        }
    }
    return false;
}

// ---- a file of the project, for scripting

VProjectFileHandler::VProjectFileHandler(VProjectView* view, int32 position, VSourceFileLine* line)
    : LazyScriptHandler(-1, "filehandler"), fPosition(position), fLine(line), fView(view)
{
}

// Never returns null: without a line the vector is empty. It is allocated here and handed by the
// callers straight to a VEntryRefHandler.
static std::vector<entry_ref>* DependencyRefs(VSourceFileLine* line)
{
    auto* refs = new std::vector<entry_ref>;
    if (line == nullptr)
        return refs;
    for (int32 i = 0; i < line->Dependencies().CountItems(); i++) {
        entry_ref ref;
        if (line->Dependencies().ItemAt(i)->GetRef(&ref) == Y_OK)
            refs->push_back(ref);
    }
    return refs;
}

status_t VProjectFileHandler::PerformScriptAction(YMessage* message, YMessage** reply, bool* deferred)
{
    switch (message->what) {
    case 'cre+':
        return fView->ScriptedCreate(message, reply);
    case 'del-':
        if (fLine == nullptr)
            return fView->ScriptedDelete(message, reply);
        fView->RemoveFileLine(fLine);
        // The line has left the project, so the handler must not use it again; a later delete goes
        // to ScriptedDelete instead.
        fLine = nullptr;
        if (*reply == nullptr)
            *reply = new YMessage('done');
        return Y_OK;
    case 'get?': {
        if (!message->HasData("data"))
            return kScriptNoData;
        entry_ref ref;
        if (!GetCoercions()->GetRef(&ref, message, "data", 0))
            return kScriptBadData;
        YEntry entry(&ref);
        if (entry.IsDirectory())
            return kScriptBadData;
        VSourceFileLine* line = nullptr;
        if (!fView->FindLineByRef(ref, &line))
            return Y_ERROR;
        // Remembered, so that asking this handler for "dependencies" afterwards works on the file
        // just named.
        fLine = line;
        VEntryRefHandler* refs = new VEntryRefHandler("", DependencyRefs(line));
        const status_t status = refs->PerformScriptAction(message, reply, deferred);
        refs->Release();
        return status;
    }
    default:
        return kScriptNoVerb;
    }
}

ScriptHandler* VProjectFileHandler::GetPropertyHandler(const char* property, int32 form, const void* value)
{
    // Without a line the handler returns itself with one more reference, so that a following
    // 'get?' can name the file in its data. With a line the dependencies are ready to be listed.
    if (std::strcmp(property, "dependencies") == 0 && form == kSpecifierDirect) {
        if (fLine == nullptr)
            return Reference();
        return new VEntryRefHandler("", DependencyRefs(fLine));
    }
    return ScriptHandler::GetPropertyHandler(property, form, value);
}
