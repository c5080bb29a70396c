#pragma once
// EWindow: the interface editor the Network preferences show for add-ons
// whose own window configures only the card (the Ethernet add-ons): the
// interface's address and netmask, and a button that opens the add-on's
// device window. It reports once to the main window (Set, Cancel, Escape)
// and quits. Its `Done` hears from the add-on's device window.

#include "iface/NetDevice.h"

#include "Window.h"

#include <string>

class YTextControl;
class YWindow;
struct net_settings;

class EWindow : public YWindow, public YCallbackHandler {
public:
    EWindow(const char* name, YNetConfig* config, const char* section, net_settings* settings,
        YCallbackHandler* callback);
    void MessageReceived(YMessage* message) override;
    // From the add-on's device window: a finished configuration counts.
    void Done(status_t status) override;

private:
    void Finish();
    void Cancel();

    status_t fStatus = 0;
    YCallbackHandler* fCallback;
    int32 fConfigured = 0;
    YNetConfig* fConfig;
    std::string fSection;
    net_settings* fSettings;
    YTextControl* fAddressControl = nullptr;
    YTextControl* fNetmaskControl = nullptr;
};

// Shows an EWindow on the section; 0.
status_t OpenInterfaceEditor(YNetConfig* config, const char* section, net_settings* settings,
    YCallbackHandler* callback);
// Starts configuring a section with the named add-on: its own window for a
// full configuration, else the interface editor. 0 with the add-on's
// configuration object in *config, or a negative status (nothing opened).
status_t EditInterface(YCallbackHandler* owner, const char* addOnName, const char* section,
    net_settings* settings, YNetConfig** config);
