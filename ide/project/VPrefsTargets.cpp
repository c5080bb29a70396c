/*
 * Forwards reads and writes of settings to the window that owns them: the project's window is kept
 * from construction, while the shared message window is fetched again for each call, skipped when
 * there is none, and locked until the call returns.
 */
#include "VPrefsTargets.h"

#include "VMessageWindow.h"
#include "VProjectWindow.h"

#include "YAutolock.h"

VProjectTarget::VProjectTarget(VProjectWindow* project) : VPrefsTarget(project), fProject(project) {}

void VProjectTarget::GetPrefs(YMessage* message)
{
    fProject->GetPrefs(message);
}

void VProjectTarget::SetPrefs(YMessage* message)
{
    fProject->SetPrefs(message);
}

VMessageWindowTarget::VMessageWindowTarget() : VPrefsTarget(VMessageWindow::Shared()) {}

void VMessageWindowTarget::GetPrefs(YMessage* message)
{
    VMessageWindow* window = VMessageWindow::Shared();
    if (window == nullptr)
        return;
    YAutolock lock(window);
    window->GetPrefs(message);
}

void VMessageWindowTarget::SetPrefs(YMessage* message)
{
    VMessageWindow* window = VMessageWindow::Shared();
    if (window == nullptr)
        return;
    YAutolock lock(window);
    window->SetPrefs(message);
}
