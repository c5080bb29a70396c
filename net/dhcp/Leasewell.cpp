#include "Leasewell.h"

#include "sockit/NetSettings.h"
#include "sockit/socket.h"

#include "Alert.h"
#include "Node.h"

#include "ground/SystemRoot.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

const char kNetServer[] = "application/x-vnd.Yeb-NETS";

// The fields a lease adds to an interface's record.
const char* const kLeaseFields[] = {"expires", "acquired", "ipaddr", "netmask", "server", "router", "dns_server",
    "domain", "hostname", "ipforward"};

std::string dotted(uint32 a)
{
    const uint8* b = (const uint8*)&a;
    char text[16];
    snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

// This program's own file, which keeps the restart attribute.
std::string own_file()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    path[n] = '\0';
    return path;
}

bool parse_hardware(const char* text, uint8 out[6])
{
    unsigned v[6];
    if (!text || sscanf(text, "%2x%2x%2x%2x%2x%2x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (int i = 0; i < 6; i++)
        out[i] = (uint8)v[i];
    return true;
}

}   // namespace

DHCPApp::DHCPApp() : YApplication("application/x-vnd.Pinefall-dhcpc") {}

DHCPApp::~DHCPApp()
{
    if (fWatcher.IsValid())
        fWatcher.SendMessage(Y_QUIT_REQUESTED);
    YMessage restart;
    for (Slot& slot : fInterfaces) {
        if (!slot.record)
            continue;
        RemoveInterface(slot);
        const char* text = nullptr;
        slot.record->FindString("hwaddr_s", &text);
        int32 last = 0;
        if (text && fLast.FindInt32(text, &last) == Y_OK)
            restart.AddInt32(text, last);
    }
    if (!fInterfaces.empty())
        ApplySettings();
    for (Slot& slot : fInterfaces)
        delete slot.record;
    if (restart.CountNames(Y_ANY_TYPE) > 0) {
        ssize_t size = restart.FlattenedSize();
        std::vector<char> bytes((size_t)(size > 0 ? size : 0));
        if (size > 0 && restart.Flatten(bytes.data(), size) == Y_OK) {
            YNode node(own_file().c_str());
            node.WriteAttr("restart", 'RAWT', 0, bytes.data(), bytes.size());
        }
    }
    if (fBusy >= 0)
        delete_sem(fBusy);
}

void DHCPApp::Alert(const char* text, const char* button, int32 type, bool wait)
{
    YAlert* alert = new YAlert(wait && type == Y_STOP_ALERT ? "DHCP" : "Leasewell", text, button, nullptr,
        nullptr, Y_WIDTH_AS_USUAL, (alert_type)type);
    if (wait)
        alert->Go();
    else
        alert->Go(nullptr);
}

void DHCPApp::ReadyToRun()
{
    YMessenger net(kNetServer);
    YMessage request(0x5000), reply;
    request.AddMessenger("msgr", YMessenger(this));
    if (!net.IsValid() || net.SendMessage(&request, &reply) != Y_OK || reply.what == 'NONE') {
        Alert("You must add the DHCP protocol to the Wirehold for DHCP to work.", "Quit", Y_STOP_ALERT, true);
        PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    fHardware = reply;
    fBusy = create_sem(1, "sktbusy");
    srand((unsigned)time(nullptr));
    // The interfaces of the last run that the net server still knows.
    YNode node(own_file().c_str());
    std::vector<char> bytes(64 * 1024);
    ssize_t n = node.ReadAttr("restart", 'RAWT', 0, bytes.data(), bytes.size());
    if (n > 0) {
        YMessage last;
        if (last.Unflatten(bytes.data(), n) == Y_OK) {
            fLast = last;
            const char* name;
            type_code type;
            for (int32 i = 0; last.GetInfo(Y_INT32_TYPE, i, &name, &type) == Y_OK; i++) {
                const char* interface = nullptr;
                if (fHardware.FindString(name, &interface) == Y_OK)
                    AddInterface(interface);
            }
        }
    }
    node.RemoveAttr("restart");
    if (!fInterfaces.empty()) {
        ApplySettings();
        for (Slot& slot : fInterfaces)
            if (slot.client)
                slot.client->Start();
    }
}

int DHCPApp::Find(const char* name) const
{
    for (size_t i = 0; i < fInterfaces.size(); i++) {
        const char* n = nullptr;
        if (fInterfaces[i].record && fInterfaces[i].record->FindString("interface", &n) == Y_OK && name
            && strcmp(n, name) == 0)
            return (int)i;
    }
    return -1;
}

void DHCPApp::SendToWatcher(YMessage* message)
{
    if (fWatcher.IsValid())
        fWatcher.SendMessage(message);
}

dhcp::Client* DHCPApp::AddInterface(const char* name)
{
    // The hardware address the net server gave for this name.
    const char* text = nullptr;
    const char* fieldName;
    type_code type;
    for (int32 i = 0; fHardware.GetInfo(Y_STRING_TYPE, i, &fieldName, &type) == Y_OK; i++) {
        const char* value = nullptr;
        if (fHardware.FindString(fieldName, &value) == Y_OK && strcmp(value, name) == 0) {
            text = fieldName;
            break;
        }
    }
    uint8 hardware[6];
    if (!parse_hardware(text, hardware))
        return nullptr;   // an interface without hardware cannot be served
    YMessage* record = new YMessage(0x5001);
    record->AddString("interface", name);
    record->AddString("hwaddr_s", text);
    record->AddData("hwaddr", 'RAWT', hardware, 6);
    SendToWatcher(record);
    size_t slot = 0;
    while (slot < fInterfaces.size() && fInterfaces[slot].record)
        slot++;
    if (slot == fInterfaces.size())
        fInterfaces.push_back(Slot {});
    record->AddInt32("sktaddr", (int32)htonl((uint32)slot + 1));
    int32 last = 0;
    if (fLast.FindInt32(text, &last) == Y_OK && last != 0)
        record->AddInt32("lastipaddr", last);
    dhcp::Client* client = new dhcp::Client(*record, YMessenger(this), fBusy);
    record->AddPointer("client", client);
    fInterfaces[slot] = Slot {record, client};
    return client;
}

void DHCPApp::RemoveInterface(Slot& slot)
{
    delete slot.client;
    slot.client = nullptr;
    int32 address = 0;
    slot.record->FindInt32("ipaddr", &address);
    const char* text = "";
    slot.record->FindString("hwaddr_s", &text);
    fLast.RemoveName(text);
    fLast.AddInt32(text, address);
    if (fWatcher.IsValid()) {
        slot.record->what = 0x5007;
        fWatcher.SendMessage(slot.record);
    }
    if (slot.record->ReplaceInt32("ipaddr", 0) != Y_OK)
        slot.record->AddInt32("ipaddr", 0);
    slot.record->ReplaceInt32("sktaddr", 0);
}

void DHCPApp::DropLease(const YMessage& record)
{
    // The host name it gave stays: the machine keeps a name.
    for (const Setting& setting : SettingsOf(record))
        if (setting.section == "GLOBAL" && setting.key != "HOSTNAME")
            fDropped.emplace_back(setting.key, setting.value);
}

std::vector<DHCPApp::Setting> DHCPApp::SettingsOf(const YMessage& record)
{
    std::vector<Setting> settings;
    const char* section = nullptr;
    if (record.FindString("interface", &section) != Y_OK)
        return settings;
    int32 address = 0, mask = 0, selector = 0, value;
    record.FindInt32("ipaddr", &address);
    record.FindInt32("netmask", &mask);
    record.FindInt32("sktaddr", &selector);
    if (address == 0) {
        settings.push_back({section, "IPADDRESS", dotted((uint32)selector)});
        settings.push_back({section, "NETMASK", "0.0.0.0"});
        return settings;
    }
    settings.push_back({section, "IPADDRESS", dotted((uint32)address)});
    settings.push_back({section, "NETMASK", dotted((uint32)mask)});
    bool forward = false;
    const char* text;
    if (record.FindBool("ipforward", &forward) == Y_OK && forward)
        settings.push_back({"GLOBAL", "IP_FORWARD", "1"});
    if (record.FindString("hostname", &text) == Y_OK)
        settings.push_back({"GLOBAL", "HOSTNAME", text});
    if (record.FindString("domain", &text) == Y_OK)
        settings.push_back({"GLOBAL", "DNS_DOMAIN", text});
    if (record.FindInt32("router", &value) == Y_OK)
        settings.push_back({"GLOBAL", "ROUTER", dotted((uint32)value)});
    if (record.FindInt32("dns_server", 0, &value) == Y_OK)
        settings.push_back({"GLOBAL", "DNS_PRIMARY", dotted((uint32)value)});
    if (record.FindInt32("dns_server", 1, &value) == Y_OK)
        settings.push_back({"GLOBAL", "DNS_SECONDARY", dotted((uint32)value)});
    return settings;
}

void DHCPApp::ApplySettings()
{
    acquire_sem(fBusy);
    net_settings* m = _net_settings_open(nullptr);
    // What ended leases gave goes, unless it was changed since (a lease
    // still held sets its own again below).
    for (const auto& [key, value] : fDropped) {
        char current[257];
        if (find_net_setting(m, "GLOBAL", key.c_str(), current, sizeof current) && value == current)
            set_net_setting(m, "GLOBAL", key.c_str(), "");
    }
    fDropped.clear();
    for (Slot& slot : fInterfaces) {
        if (!slot.record)
            continue;
        for (const Setting& setting : SettingsOf(*slot.record))
            set_net_setting(m, setting.section.c_str(), setting.key.c_str(), setting.value.c_str());
    }
    _net_settings_save(m);
    _net_settings_close(m);
    RestartNetServer();
    release_sem(fBusy);
}

void DHCPApp::RestartNetServer()
{
    YMessenger net(kNetServer);
    if (!net.IsValid())
        return;
    net.SendMessage(Y_QUIT_REQUESTED);
    bigtime_t start = system_time();
    while (YMessenger(kNetServer).IsValid() && system_time() - start < 15000000) {
        YMessenger(kNetServer).SendMessage(Y_QUIT_REQUESTED);
        snooze(500000);
    }
    if (YMessenger(kNetServer).IsValid()) {
        Alert("DHCP is unable to restart Wirehold.  Consider rebooting.", "OK", Y_WARNING_ALERT, true);
        return;
    }
    // The script's path goes to the shell as an argument, never as command
    // text: a root's path may hold any character (a home folder such as
    // /home/o'brien).
    std::string script = map_system_path(std::string("/boot/verdan/system/boot/Rizazudur"));
    const char* args[] = {"/bin/sh", script.c_str(), nullptr};
    thread_id shell = load_image(2, args, const_cast<const char**>(environ));
    if (shell >= 0) {
        status_t ignored;
        resume_thread(shell);
        wait_for_thread(shell, &ignored);
    }
    // The script starts the server in the background: wait until it serves,
    // or a restart that follows soon (a lease lost right after it was got)
    // would find no server to quit and leave this one on the settings it
    // may already have read.
    start = system_time();
    while (!YMessenger(kNetServer).IsValid() && system_time() - start < 15000000)
        snooze(50000);
}

void DHCPApp::MessageReceived(YMessage* message)
{
    const char* name = nullptr;
    message->FindString("interface", &name);
    int index = name ? Find(name) : -1;
    const bool lost = message->what == 0x1002;
    switch (message->what) {
    case 0x5000: {
        YMessenger watcher;
        if (message->FindMessenger("messenger", &watcher) == Y_OK)
            fWatcher = watcher;
        for (Slot& slot : fInterfaces)
            if (slot.record)
                SendToWatcher(slot.record);
        break;
    }
    case 0x5002:
        if (index >= 0)
            fInterfaces[(size_t)index].client->Release();
        break;
    case 0x5003:
        if (index >= 0)
            fInterfaces[(size_t)index].client->Renew();
        break;
    case 0x5006:
        if (name && index < 0) {
            if (dhcp::Client* client = AddInterface(name)) {
                ApplySettings();
                client->Start();
            }
        }
        break;
    case 0x1003: {
        char text[512];
        snprintf(text, sizeof text,
            "DHCP has detected a manual change of IP address on %s.  This interface will no longer use DHCP.",
            name ? name : "");
        Alert(text, "OK", Y_INFO_ALERT, false);
    }
        [[fallthrough]];
    case 0x5007:
        if (index >= 0) {
            Slot& slot = fInterfaces[(size_t)index];
            // The router, name servers and domain the lease gave go with
            // it, unless they were changed since.
            DropLease(*slot.record);
            RemoveInterface(slot);
            // After a manual change the section holds the address the user
            // gave the interface: it stays. Taken out of DHCP otherwise, the
            // interface is left without an address.
            if (message->what == 0x1003) {
                delete slot.record;
                slot.record = nullptr;
            }
            ApplySettings();
            delete slot.record;
            slot.record = nullptr;
        }
        break;
    case 0x1002: {
        char text[512];
        snprintf(text, sizeof text, "DHCP lost the lease on %s.  This interface has been disabled.", name ? name : "");
        Alert(text, "OK", Y_WARNING_ALERT, false);
    }
        [[fallthrough]];
    case 0x1000:
        // Released or ended: the lease's router and DNS go with its address.
        if (index >= 0 && fInterfaces[(size_t)index].record)
            DropLease(*fInterfaces[(size_t)index].record);
        for (const char* lease : kLeaseFields)
            message->RemoveName(lease);
        message->AddInt32("ipaddr", 0);
        message->AddInt32("netmask", 0);
        [[fallthrough]];
    case 0x1001:
    case 0x5001: {
        bool apply = message->what != 0x5001;
        message->what = 0x5001;
        if (index >= 0) {
            Slot& slot = fInterfaces[(size_t)index];
            YMessage* record = new YMessage(*message);
            record->RemoveName("client");
            record->AddPointer("client", slot.client);
            // A renewal that brought another address, router, name server
            // or domain: the settings and the net server take it up, and
            // what the old lease alone gave goes.
            if (!apply && SettingsOf(*slot.record) != SettingsOf(*record)) {
                DropLease(*slot.record);
                apply = true;
            }
            delete slot.record;
            slot.record = record;
            SendToWatcher(record);
            if (apply)
                ApplySettings();
            // The lost address is out of the settings and the net server:
            // the client may start over.
            if (lost && slot.client)
                slot.client->Resume();
        }
        break;
    }
    case 0x5005:
        SendToWatcher(message);
        break;
    case 0x5004: {
        const char* text = nullptr;
        if (!name || message->FindString("hwaddr", &text) != Y_OK)
            break;
        const char* old = nullptr;
        if (fHardware.FindString(text, &old) != Y_OK) {
            fHardware.AddString(text, name);
            break;
        }
        if (strcmp(old, name) == 0)
            break;
        int previous = Find(old);
        fHardware.RemoveName(text);
        fHardware.AddString(text, name);
        if (previous >= 0) {
            Slot& slot = fInterfaces[(size_t)previous];
            slot.record->RemoveName("interface");
            slot.record->AddString("interface", name);
            uint8 hardware[6];
            if (parse_hardware(text, hardware)) {
                YMessage renamed(0x5008);
                renamed.AddString("interface", name);
                renamed.AddData("hwaddr", 'RAWT', hardware, 6);
                SendToWatcher(&renamed);
            }
            // The client's data is the renamed record without its lease:
            // its reports become the record, and they must keep the
            // hardware address (raw and as text) and the selector address.
            YMessage data(*slot.record);
            data.what = 0x5001;
            data.RemoveName("client");
            for (const char* lease : kLeaseFields)
                data.RemoveName(lease);
            slot.client->Replace(data);
        }
        break;
    }
    default:
        YApplication::MessageReceived(message);
    }
}
