#pragma once
// Leasewell, the DHCP client daemon: one client per interface under DHCP,
// the leases written into the network settings file, and the net server
// restarted to take them up. It answers the DHCP program (a watcher window)
// and keeps the last leased addresses in the attribute "restart" of its own
// file across restarts.

#include "DhcpClient.h"

#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <string>
#include <utility>
#include <vector>

class DHCPApp : public YApplication {
public:
    DHCPApp();
    ~DHCPApp() override;
    void ReadyToRun() override;
    void MessageReceived(YMessage* message) override;

private:
    struct Slot {
        YMessage* record = nullptr;
        dhcp::Client* client = nullptr;
    };

    // A key of the network settings with the value a record gives it.
    struct Setting {
        std::string section, key, value;
        bool operator==(const Setting&) const = default;
    };

    dhcp::Client* AddInterface(const char* name);
    void RemoveInterface(Slot& slot);
    void ApplySettings();
    // What the record puts into the network settings, in writing order.
    static std::vector<Setting> SettingsOf(const YMessage& record);
    // Notes the global settings a lease had given (router, DNS, domain, IP
    // forwarding) when it ends or its interface leaves DHCP, for
    // ApplySettings to take back unless they were changed since.
    void DropLease(const YMessage& record);
    void RestartNetServer();
    int Find(const char* name) const;
    void SendToWatcher(YMessage* message);
    void Alert(const char* text, const char* button, int32 type, bool wait);

    std::vector<Slot> fInterfaces;
    YMessage fHardware;   // hardware-address text -> interface name
    YMessage fLast;       // hardware-address text -> last leased address
    // Global settings of ended leases still to take back: key, value.
    std::vector<std::pair<std::string, std::string>> fDropped;
    YMessenger fWatcher;
    sem_id fBusy = -1;
};
