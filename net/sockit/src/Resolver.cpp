// gethostbyname and gethostbyaddr: the system's hosts file, then DNS through
// libresolv with a per-thread state set from the GLOBAL keys of the network
// settings file. The hosts file and host.conf are the system root's, never
// the host's, and resolv.conf is never read.

#include "sockit/NetSettings.h"
#include "sockit/netdb.h"

#include "ground/SystemRoot.h"

#include "HostDns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The entry returned by the calls, one per thread.
struct HostResult {
    hostent entry {};
    std::string name;
    std::vector<std::string> aliases;
    std::vector<char*> aliasPointers;
    std::vector<uint32> addresses;
    std::vector<char*> addressPointers;

    hostent* Finish()
    {
        entry.h_name = (char*)name.c_str();
        aliasPointers.clear();
        for (std::string& a : aliases)
            aliasPointers.push_back((char*)a.c_str());
        aliasPointers.push_back(nullptr);
        entry.h_aliases = aliasPointers.data();
        addressPointers.clear();
        for (uint32& a : addresses)
            addressPointers.push_back((char*)&a);
        addressPointers.push_back(nullptr);
        entry.h_addrtype = AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = addressPointers.data();
        return &entry;
    }
};

thread_local HostResult tResult;

thread_local bool tTried = false;
thread_local bool tReady = false;

bool lower_equal(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Look-up order: true for the hosts file first, and whether DNS is used.
void lookup_order(bool* hosts, bool* dns)
{
    const char* confName = getenv("RESOLV_HOST_CONF");
    std::string path = confName ? std::string(confName) : map_system_path("/etc/host.conf");
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        char value[32];
        *hosts = true;
        *dns = !(find_net_setting(nullptr, "GLOBAL", "DNS_ENABLED", value, sizeof value) && atoi(value) == 0);
        return;
    }
    *hosts = true;
    *dns = true;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        char* p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (strncmp(p, "order", 5) != 0)
            continue;
        *hosts = strstr(p + 5, "hosts") != nullptr;
        *dns = strstr(p + 5, "bind") != nullptr;
    }
    fclose(f);
}

// Reads the system's hosts file: matches by name (or alias) or address.
bool hosts_lookup(const char* name, const uint32* address)
{
    FILE* f = fopen(map_system_path("/etc/hosts").c_str(), "r");
    if (!f)
        return false;
    char line[1024];
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) {
        if (char* hash = strchr(line, '#'))
            *hash = '\0';
        std::vector<std::string> words;
        for (char* w = strtok(line, " \t\r\n"); w; w = strtok(nullptr, " \t\r\n"))
            words.push_back(w);
        if (words.size() < 2)
            continue;
        uint32 a = inet_addr(words[0].c_str());
        if (a == 0xFFFFFFFF && words[0] != "255.255.255.255")
            continue;
        bool match = false;
        if (address)
            match = a == *address;
        else
            for (size_t i = 1; i < words.size(); i++)
                match = match || lower_equal(words[i], name);
        if (!match)
            continue;
        tResult = HostResult {};
        tResult.name = words[1];
        for (size_t i = 2; i < words.size(); i++)
            tResult.aliases.push_back(words[i]);
        tResult.addresses.push_back(a);
        found = true;
    }
    fclose(f);
    return found;
}

// The thread's resolver state from the settings: false when there is no
// domain or no name server.
bool init_resolver()
{
    if (tTried)
        return tReady;
    tTried = true;
    char domain[257];
    const char* local = getenv("LOCALDOMAIN");
    if (local && strlen(local) <= 256)
        strcpy(domain, local);
    else if (!find_net_setting(nullptr, "GLOBAL", "DNS_DOMAIN", domain, 256))
        return false;
    uint32 servers[2] = {0, 0};
    int count = 0;
    char value[64];
    for (const char* key : {"DNS_PRIMARY", "DNS_SECONDARY"})
        if (find_net_setting(nullptr, "GLOBAL", key, value, sizeof value))
            servers[count++] = inet_addr(value);
    bool any = false;
    for (int i = 0; i < count; i++)
        any = any || servers[i] != 0;
    if (!any)
        return false;
    // Search list: the domain and its parents while they keep two labels.
    std::vector<std::string> search;
    std::string name = domain;
    search.push_back(name);
    while (search.size() < 3) {
        size_t dots = 0;
        for (char c : name)
            dots += c == '.';
        if (dots < 2)
            break;
        name = name.substr(name.find('.') + 1);
        search.push_back(name);
    }
    sockit_dns::init(domain, servers, count, search);
    tReady = true;
    return true;
}

bool dns_query(const char* name, bool pointer, std::vector<uint32>* addresses, std::string* answerName)
{
    if (!init_resolver()) {
        h_errno = NO_RECOVERY;
        return false;
    }
    int error = 0;
    bool ok = pointer ? sockit_dns::query_pointer(name, answerName, &error)
                      : sockit_dns::query_address(name, addresses, answerName, &error);
    if (!ok)
        h_errno = error ? error : HOST_NOT_FOUND;
    return ok;
}

}   // namespace

extern "C" {

struct hostent* gethostbyname(const char* name)
{
    if (!name || !*name) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    uint32 literal = inet_addr(name);
    if (literal != 0xFFFFFFFF || strcmp(name, "255.255.255.255") == 0) {
        tResult = HostResult {};
        tResult.name = name;
        tResult.addresses.push_back(literal);
        return tResult.Finish();
    }
    bool hosts, dns;
    lookup_order(&hosts, &dns);
    if (hosts && hosts_lookup(name, nullptr))
        return tResult.Finish();
    if (!dns) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    std::vector<uint32> addresses;
    std::string answerName;
    if (!dns_query(name, false, &addresses, &answerName))
        return nullptr;
    tResult = HostResult {};
    tResult.name = answerName.empty() ? name : answerName;
    tResult.addresses = addresses;
    return tResult.Finish();
}

struct hostent* gethostbyaddr(const void* address, int length, int type)
{
    if (!address || length != 4 || type != AF_INET) {
        h_errno = NO_RECOVERY;
        return nullptr;
    }
    uint32 a;
    memcpy(&a, address, 4);
    bool hosts, dns;
    lookup_order(&hosts, &dns);
    if (hosts && hosts_lookup(nullptr, &a))
        return tResult.Finish();
    if (!dns) {
        h_errno = HOST_NOT_FOUND;
        return nullptr;
    }
    const unsigned char* b = (const unsigned char*)&a;
    char query[64];
    snprintf(query, sizeof query, "%d.%d.%d.%d.in-addr.arpa", b[3], b[2], b[1], b[0]);
    std::vector<uint32> unused;
    std::string answerName;
    if (!dns_query(query, true, &unused, &answerName))
        return nullptr;
    tResult = HostResult {};
    tResult.name = answerName;
    tResult.addresses.push_back(a);
    return tResult.Finish();
}

}   // extern "C"
