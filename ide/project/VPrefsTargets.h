#pragma once
// The Settings window's targets of this folder's windows: the current
// project (its window's records) and the message window (its font). Each
// call locks the owner for its duration.

#include "VPreferencesView.h"

class VMessageWindow;
class VProjectWindow;

class VProjectTarget : public VPrefsTarget {
public:
    explicit VProjectTarget(VProjectWindow* project);
    void GetPrefs(YMessage* message) override;
    void SetPrefs(YMessage* message) override;

private:
    VProjectWindow* fProject;
};

class VMessageWindowTarget : public VPrefsTarget {
public:
    VMessageWindowTarget();
    void GetPrefs(YMessage* message) override;
    void SetPrefs(YMessage* message) override;
};
