#pragma once
// VBuildExtras: the "Build Extras" panel. It sets how many compiles a build
// runs at once ("Concurrent Compiles", 1 to 4) in "BuildExtrasPrefs", for
// New Projects and the current project.

#include "PrefsRecords.h"
#include "VPreferencesView.h"

class YPopUpMenu;

class VBuildExtras : public VPreferencesView {
public:
    VBuildExtras(YWindow* window, YRect frame);

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    void FactorySettings() override;
    void GetData(YMessage* message, bool request) override;
    void SetData(YMessage* message) override;
    const char* Title() override { return "Build Extras"; }
    uint32 Targets() override { return kNewProjectsTarget | kCurrentProjectTarget; }
    void UpdateValues() override;

    const BuildExtrasPrefs& Edited() const { return fEditedPrefs; }

private:
    YPopUpMenu* fMenu = nullptr;
    BuildExtrasPrefs fSavedPrefs;
    BuildExtrasPrefs fEditedPrefs;
};
