/*
 * Moves network settings between a settings model opened from a file and plain fields that the
 * windows edit. Load opens a model, fills the fields from it and builds the interface list through
 * the add-ons, so the add-on table has to be filled before it runs. Setters change just the
 * fields; Store copies them back into the model and returns its change counter, and Save writes
 * the model out, so Store has to come before Save. The free functions work on a model directly or
 * turn addresses into text and back.
 */
#include "NetSettings.h"

#include "NetAddOns.h"

#include "sockit/NetSettings.h"
#include "sockit/netdb.h"

#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <cctype>
#include <crypt.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

const char kGlobal[] = "GLOBAL";
const char kAppleTalk[] = "appletalk";
const size_t kAppleTalkLength = 9;

// Values are read into 256-byte buffers: a longer value counts as absent.
std::string Value(net_settings* settings, const char* section, const char* key, bool* found = nullptr)
{
    // The result is copied into a string before this buffer goes out of scope. An absent key and
    // an empty value both come back as empty text, so callers that must tell them apart pass
    // found.
    char buffer[256];
    const char* value = find_net_setting(settings, section, key, buffer, sizeof buffer);
    if (found != nullptr)
        *found = value != nullptr;
    return value != nullptr ? value : "";
}

uint32 Address(net_settings* settings, const char* section, const char* key)
{
    bool found = false;
    std::string text = Value(settings, section, key, &found);
    return found ? inet_addr(text.c_str()) : 0;
}

int32 Number(net_settings* settings, const char* key, int32 absent)
{
    bool found = false;
    std::string text = Value(settings, kGlobal, key, &found);
    // The default applies just when the key is absent. Text that does not start with a number
    // gives 0 through atoi, even for a key whose default is 1.
    return found ? atoi(text.c_str()) : absent;
}

// Whether "appletalk" starts at `at`, followed by the end or white space.
bool AppleTalkAt(const char* at)
{
    return strncmp(at, kAppleTalk, kAppleTalkLength) == 0
        && (at[kAppleTalkLength] == '\0' || isspace((unsigned char)at[kAppleTalkLength]));
}

void Copy(char* destination, size_t size, const char* text)
{
    // snprintf cuts text that is too long and still ends it with a null, so a fixed array always
    // holds a valid string.
    snprintf(destination, size, "%s", text);
}

}   // namespace

std::string DottedAddress(uint32 address)
{
    // The address is already in network order, so no byte swap is made. inet_ntoa returns a static
    // buffer that its next call overwrites; returning a string copies the text out of it.
    in_addr a;
    a.s_addr = address;
    return inet_ntoa(a);
}

// Trims blanks at both ends, then reads four parts, each shifted in below the earlier ones. The
// result is written at the very end, which is why a refusal leaves the caller's address as it was.
bool ParseAddress(const char* text, uint32* address)
{
    if (text == nullptr)
        return false;
    const char* at = text;
    while (*at == ' ' || *at == '\t')
        at++;
    const char* end = at + strlen(at);
    while (end > at && (end[-1] == ' ' || end[-1] == '\t'))
        end--;
    if (at == end) {
        *address = 0;
        return true;
    }
    uint32 value = 0;
    for (int part = 0; part < 4; part++) {
        if (part > 0) {
            if (at == end || *at != '.')
                return false;
            at++;
        }
        // One to three digits, no more than 255.
        uint32 number = 0;
        int digits = 0;
        // The loop takes up to four digits so that a fourth one is counted and refused below. This
        // also keeps number at 9999 or less, so a long run of digits cannot wrap around into a
        // valid value. Leading zeros stay decimal: 010 is 10.
        while (at < end && *at >= '0' && *at <= '9' && digits < 4) {
            number = number * 10 + uint32(*at - '0');
            at++;
            digits++;
        }
        if (digits == 0 || digits > 3 || number > 255)
            return false;
        value = value << 8 | number;
    }
    // Whatever follows the fourth number, such as a fifth part or a letter, refuses the text.
    if (at != end)
        return false;
    *address = htonl(value);
    return true;
}

std::string AddressRefusal(const char* field, const char* text)
{
    // The text is quoted back as it was typed. It must not be null, because it is joined to a
    // string.
    return std::string("\"") + text + "\" is not a valid " + field
        + ". Type four numbers from 0 to 255 with dots between them, such as 192.168.0.1.";
}

// Looks for the word at the start of the value and after each run of blanks. In "tcp appletalk"
// the search stops at the blank, skips it and matches; "appletalkx" fails, since the character
// after the ninth is neither a blank nor the end.
int32 HasAppleTalk(net_settings* settings)
{
    bool found = false;
    std::string value = Value(settings, kGlobal, "PROTOCOLS", &found);
    if (!found)
        return 0;
    const char* at = value.c_str();
    if (AppleTalkAt(at))
        return 1;
    while ((at = strpbrk(at, " \t")) != nullptr) {
        while (isspace((unsigned char)*at))
            at++;
        if (AppleTalkAt(at))
            return 1;
    }
    return 0;
}

// Changes PROTOCOLS only when its state differs from the wanted one, so the other protocols and
// their spacing survive and an unchanged setting does not disturb the model.
int32 SetAppleTalk(net_settings* settings, int32 on)
{
    bool has = HasAppleTalk(settings) != 0;
    bool found = false;
    std::string value = Value(settings, kGlobal, "PROTOCOLS", &found);
    // With the blank and the nine letters added, a value of 245 characters is the longest that can
    // still grow, to 255. Beyond that the model is left as it is.
    if (on && !has) {
        // The value grows inside its 256-byte buffer.
        if (found && value.size() + 1 + kAppleTalkLength > 255)
            return 0;
        set_net_setting(settings, kGlobal, "PROTOCOLS", found ? (value + " " + kAppleTalk).c_str() : kAppleTalk);
    } else if (!on && has) {
        for (size_t i = 0; i < value.size(); i++) {
            if (AppleTalkAt(value.c_str() + i)) {
                // The word alone is taken out and the blank beside it stays: "tcp appletalk"
                // becomes "tcp " with its trailing blank.
                value.erase(i, kAppleTalkLength);
                break;
            }
        }
        set_net_setting(settings, kGlobal, "PROTOCOLS", value.c_str());
    }
    return 0;
}

// Writes the two addresses and nothing else of the entry. The DEVICECONFIG that ParseInterfaces
// requires is not among them, so whoever adds a new section has to put that key into the model.
void StoreInterface(net_settings* settings, const char* section, const NetInterface& entry)
{
    set_net_setting(settings, section, nullptr, nullptr);
    set_net_setting(settings, section, "IPADDRESS", DottedAddress(entry.address).c_str());
    set_net_setting(settings, section, "NETMASK", DottedAddress(entry.netmask).c_str());
}

NetSettings::NetSettings()
{
    char folder[1024] = "";
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, folder, sizeof folder, false);
    fPath = std::string(folder) + "/network";
}

NetSettings::~NetSettings()
{
    if (fSettings != nullptr)
        _net_settings_close(fSettings);
}

// The limit matches Value's 256-byte buffer with its ending null: a longer text would be stored
// but count as absent at the next Load. Null becomes empty text.
std::string NetSettings::Limited(const char* text)
{
    std::string value = text != nullptr ? text : "";
    if (value.size() > 255)
        value.resize(255);
    return value;
}

int32 NetSettings::Load(const char* suffix)
{
    net_settings* settings = nullptr;
    if (suffix != nullptr) {
        std::string path = fPath + "." + suffix;
        settings = _net_settings_open(path.c_str());
    } else {
        settings = _net_settings_open(nullptr);
    }
    // The new model is opened before the old one is closed, so a failed load keeps the previous
    // model and all fields usable.
    if (settings == nullptr)
        return 1;
    if (fSettings != nullptr)
        _net_settings_close(fSettings);
    // Has to be set before ParseInterfaces runs, which reads the sections from fSettings.
    fSettings = settings;

    fHostName = Value(settings, kGlobal, "HOSTNAME");
    fUserName = Value(settings, kGlobal, "USERNAME");
    fPassword = Value(settings, kGlobal, "PASSWORD");
    fFtpEnabled = Number(settings, "FTP_ENABLED", 0);
    fIpForward = Number(settings, "IP_FORWARD", 0);
    fDnsEnabled = Number(settings, "DNS_ENABLED", 1);
    fTelnetEnabled = Number(settings, "TELNETD_ENABLED", 0);
    fDomain = Value(settings, kGlobal, "DNS_DOMAIN");
    fDnsPrimary = Address(settings, kGlobal, "DNS_PRIMARY");
    fDnsSecondary = Address(settings, kGlobal, "DNS_SECONDARY");
    fRouter = Address(settings, kGlobal, "ROUTER");
    fAppleTalk = HasAppleTalk(settings);
    bool found = false;
    std::string interfaces = Value(settings, kGlobal, "INTERFACES", &found);
    fInterfaces.clear();
    if (found)
        ParseInterfaces(interfaces.c_str());
    return 0;
}

// Splits the value at blanks and keeps, in their order, the sections that name an add-on able to
// make a configuration object. The others are skipped without an error, and the next Store leaves
// them out of INTERFACES.
void NetSettings::ParseInterfaces(const char* value)
{
    std::string words = value;
    size_t at = 0;
    while (at < words.size()) {
        size_t start = words.find_first_not_of(" \t", at);
        if (start == std::string::npos)
            break;
        size_t end = words.find_first_of(" \t", start);
        if (end == std::string::npos)
            end = words.size();
        std::string section = words.substr(start, end - start);
        // Moved on before the checks below, so that a skipped section does not make the loop read
        // the same word again.
        at = end;
        bool found = false;
        std::string addOn = Value(fSettings, section.c_str(), "DEVICECONFIG", &found);
        // Names of 32 characters or more do not fit the entry.
        if (!found || addOn.size() > 31 || section.size() > 31)
            continue;
        YNetConfig* config = OpenAddOnConfig(addOn.c_str(), section.c_str());
        if (config == nullptr)
            continue;
        NetInterface entry;
        Copy(entry.addOn, sizeof entry.addOn, addOn.c_str());
        Copy(entry.section, sizeof entry.section, section.c_str());
        entry.config = config;
        entry.address = Address(fSettings, section.c_str(), "IPADDRESS");
        entry.netmask = Address(fSettings, section.c_str(), "NETMASK");
        fInterfaces.push_back(entry);
    }
}

int32 NetSettings::Store()
{
    net_settings* s = fSettings;
    if (s == nullptr)
        return 0;
    // PROTOCOLS must outlive this call, since SetAppleTalk below edits the value already in the
    // model rather than building it from a field.
    set_net_setting(s, kGlobal, nullptr, nullptr);
    set_net_setting(s, kGlobal, "HOSTNAME", fHostName.c_str());
    set_net_setting(s, kGlobal, "USERNAME", fUserName.c_str());
    set_net_setting(s, kGlobal, "PASSWORD", fPassword.c_str());
    set_net_setting(s, kGlobal, "FTP_ENABLED", fFtpEnabled ? "1" : "0");
    set_net_setting(s, kGlobal, "IP_FORWARD", fIpForward ? "1" : "0");
    set_net_setting(s, kGlobal, "DNS_ENABLED", fDnsEnabled ? "1" : "0");
    ::SetAppleTalk(s, fAppleTalk);
    set_net_setting(s, kGlobal, "TELNETD_ENABLED", fTelnetEnabled ? "1" : "0");
    set_net_setting(s, kGlobal, "DNS_DOMAIN", fDomain.c_str());
    set_net_setting(s, kGlobal, "DNS_PRIMARY", DottedAddress(fDnsPrimary).c_str());
    set_net_setting(s, kGlobal, "DNS_SECONDARY", DottedAddress(fDnsSecondary).c_str());
    set_net_setting(s, kGlobal, "ROUTER", DottedAddress(fRouter).c_str());
    // The joined names fit a 1024-byte buffer; names past it are left out.
    std::string joined;
    for (const NetInterface& entry : fInterfaces) {
        // Counts the name and, except before the first, its separating blank; 1023 leaves room for
        // the ending null.
        size_t grown = joined.size() + (joined.empty() ? 0 : 1) + strlen(entry.section);
        if (grown > 1023)
            break;
        if (!joined.empty())
            joined += ' ';
        joined += entry.section;
    }
    set_net_setting(s, kGlobal, "INTERFACES", joined.c_str());
    for (const NetInterface& entry : fInterfaces)
        StoreInterface(s, entry.section, entry);
    return _net_settings_changes(s);
}

int32 NetSettings::Save()
{
    // Writes the model as the last Store left it; a field set since then is not in the file.
    return _net_settings_save_as(fSettings, fPath.c_str());
}

int32 NetSettings::SaveBackup(const char* name)
{
    // Brings the model up to date first, so unlike Save this needs no Store by the caller.
    Store();
    std::string path = fPath + "." + name;
    return _net_settings_save_as(fSettings, path.c_str());
}

void NetSettings::MakeDefault()
{
    _net_settings_makedefault(fSettings);
}

void NetSettings::SetChangeCount(int32 count)
{
    // Replaces the number that Store returns, for instance to mark a restored backup as still to
    // be saved.
    _net_settings_set_changes(fSettings, count);
}

int32 NetSettings::SetPassword(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        fPassword.clear();
        return 0;
    }
    // Both salt characters at random: taken from the clock, microseconds
    // apart, they were nearly always one character twice (64 salts of the
    // 4096), and told from the file's time.
    static const char kSaltAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./";
    std::random_device random;
    // One random number serves both characters, six bits each, as the alphabet has 64 entries.
    // With 200, the low bits give 8, an i, and the next six give 3, a d.
    const unsigned bits = random();
    char salt[3];
    salt[0] = kSaltAlphabet[bits & 63];
    salt[1] = kSaltAlphabet[(bits >> 6) & 63];
    salt[2] = '\0';
    crypt_data data;
    // crypt_r requires its work area to be cleared before the first use.
    memset(&data, 0, sizeof data);
    const char* hash = crypt_r(text, salt, &data);
    // A refused hash (crypt's "*0" and friends) keeps no password rather
    // than one nobody can type.
    if (hash == nullptr || hash[0] == '*')
        return 0;
    fPassword = hash;
    return 0;
}

int32 NetSettings::GetInterface(int32 index, NetInterface* destination) const
{
    if (index < 0 || index >= InterfaceCount())
        return -1;
    *destination = fInterfaces[(size_t)index];
    return 0;
}

int32 NetSettings::SetInterface(int32 index, const NetInterface& entry)
{
    // An index of -1 appends. An index equal to the count is refused, not taken as an append.
    if (index == -1) {
        fInterfaces.push_back(entry);
        return 0;
    }
    if (index < 0 || index >= InterfaceCount())
        return -1;
    fInterfaces[(size_t)index] = entry;
    return 0;
}

int32 NetSettings::RemoveInterface(int32 index)
{
    if (index < 0 || index >= InterfaceCount())
        return -1;
    // Later entries move down by one, so indexes held by a caller are stale afterwards. The
    // configuration object is not deleted, since copies of the entry may share it.
    fInterfaces.erase(fInterfaces.begin() + index);
    return 0;
}

void NetSettings::NextSectionName(char* buffer) const
{
    int32 count = InterfaceCount();
    // With count entries at least one of the count + 1 names from 0 to count is free, so trying
    // the first count numbers is enough. With interface0 and interface2 in use, 1 is returned;
    // with no entries the loop is skipped and 0 results.
    for (int32 i = 0; i < count; i++) {
        char name[32];
        snprintf(name, sizeof name, "interface%d", i);
        bool used = false;
        for (const NetInterface& entry : fInterfaces)
            used = used || strcmp(entry.section, name) == 0;
        if (!used) {
            strcpy(buffer, name);
            return;
        }
    }
    snprintf(buffer, 32, "interface%d", count);
}
