// Writing and reading the project file: nested tagged blocks through
// VBlockFile. Every block read is bounded by its parent; a top-level block of
// an unknown tag marks the project as corrupt and ends the reading.

#include "VProjectView.h"

#include "MessageRecords.h"
#include "VBlockFile.h"
#include "VMessageWindow.h"
#include "VPlugInKeeper.h"

#include "YByteOrder.h"
#include "YMessage.h"

#include <algorithm>
#include <cstring>

namespace {

// The project writer ends at the first failing block operation.
struct WriteFailure {
    // The status of the block operation that failed; WriteProject returns it to its caller
    // unchanged.
    status_t status;
};

// Turns a failed status into an exception, so WriteProject can list its blocks without testing
// each call. The throw leaves the blocks begun so far open and nothing rolls the file back, so a
// status other than Y_OK from WriteProject means that the file holds only part of the project.
void Check(status_t status)
{
    if (status != Y_OK)
        throw WriteFailure{status};
}

// Swaps a copy, so the live record stays in host order while the block holds exactly
// sizeof(Record) big-endian bytes. ReadSettingsBlock compares block sizes with sizeof of the same
// records, so adding a field to a record makes its blocks in existing files count as short ones.
template <typename Record>
void WriteRecordBlock(VBlockFile* file, uint32 tag, const Record& record)
{
    Record stored = record;
    stored.SwapHostToBig();
    Check(file->StartBlock(tag));
    Check(file->WriteData(sizeof stored, &stored));
    Check(file->EndBlock(tag));
}

// Reads at most the record's size of the block over the record.
template <typename Record>
bool ReadRecordBytes(VBlockFile* file, Record* record)
{
    // A longer block gives only its first sizeof(Record) bytes; a shorter one leaves the tail of
    // the record as it was. With a 100-byte record and a 60-byte block, bytes 0 to 59 are replaced
    // and 60 to 99 keep what the caller put there. Whatever fills the tail must therefore be in
    // file order already, because the caller swaps the whole record afterwards.
    const uint32 size = std::min<uint32>(file->BytesLeft(), sizeof(Record));
    return file->ReadData(size, record) == Y_OK;
}

}  // namespace

// The order of the blocks matters to ReadProject. The settings come first because the version
// found in them is handed to each file line that is read later. Each group is then followed by its
// own lines, since a line joins the last group read before it. A line whose group is not in
// fGroups is not written.
status_t VProjectView::WriteProject(VBlockFile* file)
{
    try {
        Check(file->StartBlock('DPrf'));
        const uint8 ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        Check(file->StartBlock('PrEn'));
        Check(file->WriteData(4, ff));
        Check(file->EndBlock('PrEn'));
        Check(file->StartBlock('PrVr'));
        // ReadSettingsBlock takes 2 or less for an old project and adds the default system paths
        // to it; writing 3 keeps this number from causing that at the next opening.
        Check(file->WriteInt32(3));
        Check(file->EndBlock('PrVr'));
        WriteRecordBlock(file, 'DEdt', fEditor);
        WriteRecordBlock(file, 'DFnt', fFont);
        WriteRecordBlock(file, 'SynS', fSyntax);
        WriteRecordBlock(file, 'Priv', fPrivate);
        WriteRecordBlock(file, 'BExt', fBuildExtras);
        // The counts are taken from the lists at this moment and put in a copy, so the stored
        // record agrees with the number of path blocks written after it even when the counts in
        // fAccessPaths have fallen behind.
        AccessPathsPrefs paths = fAccessPaths;
        paths.systemCount = fSystemPaths.CountItems();
        paths.projectCount = fProjectPaths.CountItems();
        WriteRecordBlock(file, 'DAcc', paths);
        for (int32 i = 0; i < fSystemPaths.CountItems(); i++)
            WriteRecordBlock(file, 'SPth', *fSystemPaths.ItemAt(i));
        for (int32 i = 0; i < fProjectPaths.CountItems(); i++)
            WriteRecordBlock(file, 'PPth', *fProjectPaths.ItemAt(i));
        // Only the header changes byte order; the bytes after it are written as they are kept. The
        // work is done on a copy because fFileSetData holds its header in host order. Data too
        // short for a header is left out, and ReadSettingsBlock would refuse such a block too.
        if (fFileSetData.size() >= sizeof(FileSetHeader)) {
            std::vector<uint8> data = fFileSetData;
            FileSetHeader header;
            std::memcpy(&header, data.data(), sizeof header);
            header.SwapHostToBig();
            std::memcpy(data.data(), &header, sizeof header);
            Check(file->StartBlock('FSet'));
            Check(file->WriteData(uint32(data.size()), data.data()));
            Check(file->EndBlock('FSet'));
        }
        // One block holds the record and, straight after it, the rows: three rows make
        // sizeof(TargetPrefs) + 3 * sizeof(TargetRec) bytes. The row count must be set before the
        // record is swapped, or it would be stored in host order.
        TargetPrefs target = fTarget;
        target.rowCount = int32(fTargetRows.size());
        target.rowsSlot = 0;
        std::vector<TargetRec> rows = fTargetRows;
        for (TargetRec& row : rows)
            row.SwapHostToBig();
        target.SwapHostToBig();
        Check(file->StartBlock('Trgg'));
        Check(file->WriteData(sizeof target, &target));
        if (!rows.empty())
            Check(file->WriteData(uint32(rows.size() * sizeof(TargetRec)), rows.data()));
        Check(file->EndBlock('Trgg'));
        fCommander->PrefsLock().Lock();
        // The status is kept and checked only after the unlock. A Check inside the locked part
        // could throw past the Unlock and leave the commander's settings locked.
        const status_t status = fCommander->Prefs().WriteBlocks(file);
        fCommander->PrefsLock().Unlock();
        Check(status);
        Check(file->EndBlock('DPrf'));
        fFileListLock.Lock();
        // The lists are copied under the lock and written without it, so other threads are not
        // held up by the file. The copies hold the same pointers, so the groups and lines
        // themselves have to stay alive until the loop ends.
        std::vector<VSectionLine*> groups = fGroups;
        std::vector<VSourceFileLine*> lines = fFileLines;
        fFileListLock.Unlock();
        for (VSectionLine* group : groups) {
            Check(group->Write(file));
            for (VSourceFileLine* line : lines) {
                if (line->Group() == group)
                    Check(line->Write(file));
            }
        }
    } catch (const WriteFailure& failure) {
        return failure.status;
    }
    return Y_OK;
}

// Chooses the class of a line by its tag; two spellings of a tag may lead to the same class, and
// the line is given the tag it was read with. ReadProject uses the result without a null test, so
// this switch and the tag list there must name the same tags.
VSourceFileLine* VProjectView::MakeLine(uint32 tag, VSectionLine* group, VBlockFile* file, int32 version)
{
    switch (tag) {
    case 'IgFl':
        return new VIgnoreFileLine(group, this, file, tag, version);
    case 'PCHF':
    case 'PreF':
        return new VPCHFileLine(group, this, file, tag, version);
    case 'Fil1':
    case 'File':
        return new VSourceFileLine(group, this, file, tag, version);
    case 'shlb':
    case 'Link':
        return new VLibraryFileLine(group, this, file, tag, version);
    case 'PLnk':
        return new VPostLinkFileLine(group, this, file, tag, version);
    default:
        return nullptr;
    }
}

status_t VProjectView::ReadProject(VBlockFile* file)
{
    // Stays 0 when the settings hold no version block, or when there are no settings at all; both
    // upgrade steps at the end then run.
    int32 version = 0;
    fCorrupt = false;
    // The group read last. File lines carry no group of their own here: each joins this one.
    VSectionLine* group = nullptr;
    uint32 tag;
    while (!fCorrupt && file->OpenNextBlock(&tag) == Y_OK) {
        if (tag == 'DPrf') {
            version = ReadSettingsBlock(file);
        } else if (tag == 'Sect') {
            group = new VSectionLine(this, &fFileLines, file);
            fFileListLock.Lock();
            fGroups.push_back(group);
            fFileListLock.Unlock();
        } else if (tag == 'IgFl' || tag == 'PCHF' || tag == 'PreF' || tag == 'Fil1' || tag == 'File'
            || tag == 'shlb' || tag == 'Link' || tag == 'PLnk') {
            if (group == nullptr) {
                // A file line before any group: the project is damaged.
                fCorrupt = true;
            } else {
                VSourceFileLine* line = MakeLine(tag, group, file, version);
                // Both insertions happen under one lock, so a thread that takes the lock sees the
                // line in the project's list and in its group, or in neither.
                fFileListLock.Lock();
                fFileLines.push_back(line);
                group->AddFileLine(line);
                fFileListLock.Unlock();
            }
        } else {
            fCorrupt = true;
        }
        // A close that fails ends the reading without setting fCorrupt, just as running out of
        // blocks does.
        if (file->CloseReadBlock(0) != Y_OK)
            break;
    }
    if (fCorrupt) {
        InfoStruct info{};
        std::strcpy(info.text, "This project may be corrupt.");
        info.textOnly = 1;
        VMessageWindow::PostInfo(info, nullptr, true);
    }
    // Version 0 gets both steps, version 1 only the second, versions 2 and 3 neither. The upgrade
    // has to come first: it changes switches in fLanguage, and MigrateOldToolPrefs then copies
    // fLanguage into the records for the commander.
    if (version == 0)
        UpgradeOldProject();
    if (version <= 1)
        MigrateOldToolPrefs(true);
    // The lines find their targets once the settings have been applied.
    for (VSourceFileLine* line : FileLines())
        line->FindTarget();
    if (!fCorrupt)
        RestartFinder();
    VPlugInKeeper::NotifyPlugIns(0, &fProject);
    // A corrupt project keeps all that was read before the bad block: its lines have found their
    // targets and the plug-ins have been told. Only the finder is not restarted.
    return fCorrupt ? Y_BAD_DATA : Y_OK;
}

// Reads the blocks inside the open settings block in whatever order they come. Because a block may
// be missing, the flags note which ones were read, and the steps after the loop fill the gaps with
// defaults. The access path lists are emptied first, so paths of an earlier reading do not remain.
int32 VProjectView::ReadSettingsBlock(VBlockFile* file)
{
    int32 version = 0;
    bool sawPrivate = false, sawWarnings = false, sawProcessor = false, sawPEF = false, sawTarget = false,
         sawSyntax = false;
    EmptyAccessPathList(&fSystemPaths);
    EmptyAccessPathList(&fProjectPaths);
    uint32 tag;
    while (file->OpenNextBlock(&tag) == Y_OK) {
        const uint32 size = file->BytesLeft();
        switch (tag) {
        case 'PrVr':
            file->ReadInt32(&version);
            break;
        case 'DEdt': {
            // For a block of another size the defaults are put in file order first, so one swap
            // afterwards is right for the bytes read and for the defaults behind them. If that
            // read fails, the defaults still have to be swapped back, which the else branch does.
            // At the exact size nothing was swapped beforehand, so a failed read needs no swap.
            if (size != sizeof(EditorPrefs)) {
                DefaultEditorPrefs(&fEditor);
                fEditor.SwapHostToBig();
            }
            if (ReadRecordBytes(file, &fEditor))
                fEditor.SwapBigToHost();
            else if (size != sizeof(EditorPrefs))
                fEditor.SwapBigToHost();
            fEditor.version = kCurrentPrefsVersion;
            break;
        }
        case 'DFnt': {
            FontPrefs font;
            DefaultFontPrefs(&font);
            // A short block is read over a copy of the defaults, and the font's family and style
            // then come from the defaults, not from the block. fFont changes only once the read
            // has succeeded.
            if (size < sizeof(FontPrefs)) {
                FontPrefs stored = font;
                stored.SwapHostToBig();
                if (ReadRecordBytes(file, &stored)) {
                    stored.SwapBigToHost();
                    std::memcpy(stored.fontFamily, font.fontFamily, sizeof font.fontFamily);
                    std::memcpy(stored.fontStyle, font.fontStyle, sizeof font.fontStyle);
                    fFont = stored;
                }
            } else if (file->ReadData(sizeof fFont, &fFont) == Y_OK) {
                fFont.SwapBigToHost();
            }
            // Names read from a file need not end in a zero byte; this makes them usable as C
            // strings.
            fFont.fontFamily[63] = fFont.fontStyle[63] = '\0';
            fFont.version = kCurrentPrefsVersion;
            break;
        }
        case 'SynS':
            // Unlike the editor record, a short syntax record is not merged with the defaults but
            // replaced by them. Setting the version here also keeps the test after the loop from
            // resetting fSyntax a second time.
            if (size < sizeof(SyntaxPrefs)) {
                DefaultSyntaxPrefs(&fSyntax);
            } else if (file->ReadData(sizeof fSyntax, &fSyntax) == Y_OK) {
                fSyntax.SwapBigToHost();
                sawSyntax = true;
            }
            fSyntax.version = kCurrentPrefsVersion;
            break;
        case 'DAcc':
            if (file->ReadData(sizeof fAccessPaths, &fAccessPaths) == Y_OK)
                fAccessPaths.SwapBigToHost();
            break;
        case 'BExt':
            if (file->ReadData(sizeof fBuildExtras, &fBuildExtras) == Y_OK)
                fBuildExtras.SwapBigToHost();
            break;
        case 'Priv':
            if (file->ReadData(sizeof fPrivate, &fPrivate) == Y_OK) {
                fPrivate.SwapBigToHost();
                sawPrivate = true;
            }
            break;
        case 'SPth':
        case 'PPth': {
            // The record starts out zeroed, so a short block leaves zeros behind the bytes it
            // holds. The list keeps the pointer, and EmptyAccessPathList is the way the lists are
            // cleared.
            AccessPathData* record = new AccessPathData{};
            ReadRecordBytes(file, record);
            record->SwapBigToHost();
            record->path[sizeof record->path - 1] = '\0';
            (tag == 'SPth' ? fSystemPaths : fProjectPaths).AddItem(record);
            break;
        }
        case 'FSet': {
            // Cleared before any test, so a block that is refused leaves no file set at all rather
            // than the previous one. An accepted set is kept with its header in host order, the
            // form WriteProject expects when it swaps the header again.
            fFileSetData.clear();
            if (size < sizeof(FileSetHeader))
                break;
            std::vector<uint8> data(size);
            if (file->ReadData(size, data.data()) != Y_OK)
                break;
            FileSetHeader header;
            std::memcpy(&header, data.data(), sizeof header);
            header.SwapBigToHost();
            if (header.values[1] == 1) {
                std::memcpy(data.data(), &header, sizeof header);
                fFileSetData = std::move(data);
            }
            break;
        }
        case 'Trgg': {
            // The rows are never taken from beyond the block.
            std::vector<uint8> data(size);
            if (file->ReadData(size, data.data()) == Y_OK) {
                ReadTargetBytes(data.data(), std::min<size_t>(size, sizeof(TargetPrefs)),
                    size > sizeof(TargetPrefs) ? data.data() + sizeof(TargetPrefs) : nullptr,
                    size > sizeof(TargetPrefs) ? size - sizeof(TargetPrefs) : 0, &fTarget, &fTargetRows);
                sawTarget = true;
            }
            break;
        }
        case 'GPrf':
            // The commander's records are shared with build code, hence the lock. Target, font and
            // syntax settings live in fields of this view, so the copies that come in with the
            // commander's blocks are dropped.
            fCommander->PrefsLock().Lock();
            fCommander->Prefs().ReadBlocks(file);
            for (const char* name : {"Target", "FontPrefs", "SyntaxPrefs", "ProjectPrefs"})
                fCommander->Prefs().RemoveData(name);
            fCommander->PrefsLock().Unlock();
            break;
        case 'DPrj':
            // A block of another size gets defaults in file order underneath, so the single swap
            // below fits both the bytes read and the rest. Two fields of this record also serve
            // further down, when the project has no private settings.
            if (size != sizeof(ProjectNamePrefs)) {
                DefaultProjectNamePrefs(&fProjectName);
                fProjectName.SwapHostToBig();
            }
            ReadRecordBytes(file, &fProjectName);
            fProjectName.SwapBigToHost();
            fProjectName.version = kCurrentPrefsVersion;
            break;
        case 'DLan':
            if (size < sizeof(LanguagePrefs)) {
                DefaultLanguagePrefs(&fLanguage);
                fLanguage.version = int32(y_swap_int32(uint32(fLanguage.version)));
            }
            ReadRecordBytes(file, &fLanguage);
            fLanguage.SwapBigToHost();
            break;
        case 'DLin':
            if (size < sizeof(LinkerPrefs)) {
                DefaultLinkerPrefs(&fLinker);
                fLinker.SwapHostToBig();
            }
            ReadRecordBytes(file, &fLinker);
            fLinker.SwapBigToHost();
            break;
        case 'DPrc':
            if (file->ReadData(sizeof fProcessor, &fProcessor) == Y_OK) {
                fProcessor.SwapBigToHost();
                sawProcessor = true;
            }
            break;
        case 'WarN':
            if (file->ReadData(sizeof fWarnings, &fWarnings) == Y_OK) {
                fWarnings.SwapBigToHost();
                sawWarnings = true;
            }
            break;
        case 'DPeF':
            if (file->ReadData(sizeof fPEF, &fPEF) == Y_OK) {
                fPEF.SwapBigToHost();
                sawPEF = true;
            }
            break;
        case 'AsmD':
            if (file->ReadData(sizeof fDisassembler, &fDisassembler) == Y_OK)
                fDisassembler.SwapBigToHost();
            break;
        default:
            break;
        }
        // An unknown tag within the settings is closed unread and ignored, whereas ReadProject
        // takes one at the top level for damage.
        file->CloseReadBlock(0);
    }
    if (!sawWarnings)
        DefaultWarningsPrefs(&fWarnings);
    if (!sawProcessor)
        DefaultProcessorPrefs(&fProcessor);
    if (!sawPEF)
        DefaultPEFPrefs(&fPEF);
    if (!sawTarget)
        FactoryTargetRows(&fTarget, &fTargetRows);
    if (!sawSyntax && fSyntax.version != kCurrentPrefsVersion)
        DefaultSyntaxPrefs(&fSyntax);
    // These counts have to be right before AddDefaultSystemPaths gets the record. The list may
    // grow there, so they are taken again below: two stored system paths and one added default
    // give 2 here and 3 in the end.
    if (fAccessPaths.version < 2) {
        fAccessPaths.systemCount = fSystemPaths.CountItems();
        fAccessPaths.projectCount = fProjectPaths.CountItems();
    }
    if (version <= 2 || fAccessPaths.version < 6) {
        AddDefaultSystemPaths(&fAccessPaths, &fSystemPaths);
        PostToWindow(1408);
    }
    // Without a private block the private flag and the number of concurrent compiles are taken
    // from the project name record. That record also goes to the commander, in big-endian order.
    if (!sawPrivate) {
        DefaultPrivatePrefs(&fPrivate);
        fPrivate.flag = fProjectName.flag84;
        DefaultBuildExtrasPrefs(&fBuildExtras);
        fBuildExtras.concurrentCompiles = fProjectName.value72;
        ProjectNamePrefs stored = fProjectName;
        stored.SwapHostToBig();
        YMessage records;
        records.AddData("ProjectNamePrefs", kLinkerPrefsType, &stored, sizeof stored, true);
        fCommander->SetPrefs(records, false);
    }
    fAccessPaths.systemCount = fSystemPaths.CountItems();
    fAccessPaths.projectCount = fProjectPaths.CountItems();
    UseProjectFolder();
    fCommander->SetTargets(fTargetRows.data(), int32(fTargetRows.size()));
    fCommander->SetConcurrency(fBuildExtras.concurrentCompiles);
    fCommander->SetLinker(VPlugInKeeper::FindLinker(fTarget.linkerName));
    return version;
}

// Runs only for version 0. The subtractions give indices 3 and 2 of the switches array. The change
// is made in memory, and PostDirty follows so that it counts as unsaved.
void VProjectView::UpgradeOldProject()
{
    InfoStruct info{};
    std::strcpy(info.text, "Updating the project to the current project format.\nTurning on RTTI\nTurning on Exceptions\n");
    info.textOnly = 1;
    VMessageWindow::PostInfo(info, nullptr, true);
    fLanguage.switches[71 - 68] = true;
    fLanguage.switches[70 - 68] = true;
    PostDirty();
    PostToWindow(5);
}

// Hands the tool settings read into this view's fields to the commander as named records, in host
// order. With addDefaults the commander then also lets the plug-ins add their defaults, after the
// old values are in place.
void VProjectView::MigrateOldToolPrefs(bool addDefaults)
{
    YMessage records;
    LanguagePrefs language = fLanguage;
    records.AddData("LanguagePrefs", kCompilerPrefsType, &language, sizeof language, true);
    records.AddData("ProcessorPrefs", kCompilerPrefsType, &fProcessor, sizeof fProcessor, true);
    records.AddData("WarningsPrefs", kCompilerPrefsType, &fWarnings, sizeof fWarnings, true);
    records.AddData("DisassemblerPrefs", kCompilerPrefsType, &fDisassembler, sizeof fDisassembler, true);
    records.AddData("LinkerPrefs", kLinkerPrefsType, &fLinker, sizeof fLinker, true);
    records.AddData("PEFPrefs", kLinkerPrefsType, &fPEF, sizeof fPEF, true);
    fCommander->SetPrefs(records, addDefaults);
}
