#pragma once
// The Installer's answers to the copy functions' questions: the install
// medium's special folder names, optional items, the running system's
// settings and logs that stay, and the replace-or-keep questions with their
// "for all" answers (which hold for one installation).

#include <FSUtils.h>

class TEngine;

class InstallerCopyLoopControl : public CopyLoopControl {
public:
    InstallerCopyLoopControl(TEngine* engine, bool optionalItems, bool cleanInstall);
    ~InstallerCopyLoopControl() override;

    bool AskAfterError(const char* messageFormat, const char* name, bool mayContinue) override;
    void ShowProgress(const char* name) override;
    bool StopRequested() override;
    int32 ResolveConflict(const YEntry* source, const char* existingName, const YDirectory* destination,
        bool sourceIsFolder, bool existingIsFolder) override;
    bool LeaveOut(const YEntry* entry, bool flag) override;

private:
    TEngine* fEngine;
    bool fReplaceAll = false;
    bool fReplaceAllOlder = false;
    bool fOptionalItems;
    bool fCleanInstall;
};
