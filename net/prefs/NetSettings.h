#pragma once
// NetSettings: the Network preferences' view of the network settings file.
// It holds the "GLOBAL" values the program edits and the list of configured
// interfaces, loads a configuration (the current file or a named backup)
// into an in-memory settings model, writes the edited values back into that
// model, and saves it or a backup of it. It never writes the file by
// itself: every change goes through the model (set_net_setting), every
// write through _net_settings_save_as.
//
// Not locked: every use happens in the thread that holds the main window's
// lock.

#include "ground/Types.h"

#include <string>
#include <vector>

class YNetConfig;
struct net_settings;

// One configured interface, copied by value between the model and the
// windows. `config` is shared by the copies and owned by the program.
struct NetInterface {
    char addOn[32] = "";     // the section's "DEVICECONFIG"
    char section[32] = "";   // "interface%d" for sections made here
    YNetConfig* config = nullptr;
    uint32 address = 0;      // network byte order
    uint32 netmask = 0;
};

class NetSettings {
public:
    NetSettings();
    ~NetSettings();
    NetSettings(const NetSettings&) = delete;
    NetSettings& operator=(const NetSettings&) = delete;

    // 0, or 1 when no model could be opened. With a suffix the backup
    // "network.<suffix>" is read.
    int32 Load(const char* suffix);
    // Writes every field into the model; its change counter (0: the same as
    // the file).
    int32 Store();
    // Nonzero on success.
    int32 Save();
    int32 SaveBackup(const char* name);
    void MakeDefault();
    void SetChangeCount(int32 count);
    net_settings* Settings() const { return fSettings; }
    const char* Path() const { return fPath.c_str(); }

    const char* Domain() const { return fDomain.c_str(); }
    void SetDomain(const char* text) { fDomain = Limited(text); }
    uint32 DnsPrimary() const { return fDnsPrimary; }
    void SetDnsPrimary(uint32 address) { fDnsPrimary = address; }
    uint32 DnsSecondary() const { return fDnsSecondary; }
    void SetDnsSecondary(uint32 address) { fDnsSecondary = address; }
    uint32 Router() const { return fRouter; }
    void SetRouter(uint32 address) { fRouter = address; }
    const char* HostName() const { return fHostName.c_str(); }
    void SetHostName(const char* text) { fHostName = Limited(text); }
    const char* UserName() const { return fUserName.c_str(); }
    void SetUserName(const char* text) { fUserName = Limited(text); }
    const char* Password() const { return fPassword.c_str(); }
    // Empty text: no password; else its hash (the clear text is not kept).
    int32 SetPassword(const char* text);
    int32 FtpEnabled() const { return fFtpEnabled; }
    void SetFtpEnabled(int32 on) { fFtpEnabled = on; }
    int32 TelnetEnabled() const { return fTelnetEnabled; }
    void SetTelnetEnabled(int32 on) { fTelnetEnabled = on; }
    int32 AppleTalk() const { return fAppleTalk; }
    void SetAppleTalk(int32 on) { fAppleTalk = on; }
    int32 IpForward() const { return fIpForward; }
    void SetIpForward(int32 on) { fIpForward = on; }
    int32 DnsEnabled() const { return fDnsEnabled; }
    void SetDnsEnabled(int32 on) { fDnsEnabled = on; }

    int32 InterfaceCount() const { return (int32)fInterfaces.size(); }
    int32 GetInterface(int32 index, NetInterface* destination) const;
    int32 SetInterface(int32 index, const NetInterface& entry);
    int32 RemoveInterface(int32 index);
    // The lowest "interface%d" no entry uses (31 characters at most).
    void NextSectionName(char* buffer) const;

private:
    // Text fields hold at most 255 bytes; longer texts are cut.
    static std::string Limited(const char* text);
    void ParseInterfaces(const char* value);

    net_settings* fSettings = nullptr;
    std::string fDomain;
    uint32 fDnsPrimary = 0;
    uint32 fDnsSecondary = 0;
    uint32 fRouter = 0;
    std::string fHostName;
    std::string fUserName;
    std::string fPassword;
    int32 fFtpEnabled = 0;
    int32 fTelnetEnabled = 0;
    int32 fAppleTalk = 0;
    int32 fIpForward = 0;
    int32 fDnsEnabled = 1;
    std::vector<NetInterface> fInterfaces;
    std::string fPath;
};

// Operations on a settings model, used by Load and Store.
int32 HasAppleTalk(net_settings* settings);
int32 SetAppleTalk(net_settings* settings, int32 on);
void StoreInterface(net_settings* settings, const char* section, const NetInterface& entry);
// The dotted form of a network-order address.
std::string DottedAddress(uint32 address);
// Reads an address as the user types it: four decimal numbers from 0 to
// 255 joined by dots, blanks around it allowed; an empty text is no address
// (0). Any other text is refused (false, `address` untouched), where
// inet_addr would take a wrapped or shortened address from it.
bool ParseAddress(const char* text, uint32* address);
// The alert text for a refused address in the field that holds `field`
// ("router address", "netmask", ...).
std::string AddressRefusal(const char* field, const char* text);
