// Where the project, message and Settings windows plug into the
// application: each is made, asked and recognised here only.

#include "IDEApp.h"

#include "VMessageWindow.h"

#include "Menu.h"
#include "Window.h"

YWindow* IDEApp::MakeMessageWindow()
{
    return new VMessageWindow();
}

YWindow* IDEApp::MakePreferencesWindow()
{
    return nullptr;
}

bool IDEApp::PreferencesCanQuit()
{
    return true;
}

YWindow* IDEApp::MakeProjectWindow(const entry_ref&, bool)
{
    return nullptr;
}

bool IDEApp::ProjectHoldsFile(YWindow*, const entry_ref&)
{
    return false;
}

bool IDEApp::ProjectRef(YWindow*, entry_ref*)
{
    return false;
}

YMenu* IDEApp::MakeAddOnsMenu()
{
    return nullptr;
}
