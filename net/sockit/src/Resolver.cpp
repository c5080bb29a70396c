// gethostbyname and gethostbyaddr: the system's hosts file, then DNS through
// libresolv with a per-thread state set from the GLOBAL keys of the network
// settings file, its queries sent by the system's own sockets. The hosts
// file and host.conf are the system root's, never the host's, and
// resolv.conf is never read.

#include "sockit/NetSettings.h"
#include "sockit/netdb.h"
#include "sockit/socket.h"

#include "ground/SystemRoot.h"
#include "ground/Kernel.h"

#include "HostDns.h"

#include <algorithm>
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

// Waits until the socket can be read, at most until the deadline (system
// time in microseconds): whether it can.
bool readable(int s, bigtime_t deadline)
{
    bigtime_t left = deadline - system_time();
    if (left <= 0)
        return false;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait {time_t(left / 1000000), suseconds_t(left % 1000000)};
    return select(s + 1, &set, nullptr, nullptr, &wait) > 0 && FD_ISSET(s, &set);
}

// The DNS port of a server (an address in network order).
sockaddr_in dns_port_of(uint32_t server)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(53);
    to.sin_addr.s_addr = server;
    return to;
}

// A truncated answer asked again over a stream, as DNS wants: the length
// of the whole answer, or -1.
int exchange_stream(uint32_t server, const unsigned char* query, int length, unsigned char* answer, int capacity,
    bigtime_t deadline)
{
    int s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s < 0)
        return -1;
    sockaddr_in to = dns_port_of(server);
    std::vector<unsigned char> framed(size_t(length) + 2);
    framed[0] = uint8(length >> 8);
    framed[1] = uint8(length);
    memcpy(framed.data() + 2, query, size_t(length));
    int result = -1;
    if (connect(s, (sockaddr*)&to, sizeof to) == 0 && send(s, framed.data(), framed.size(), 0) == ssize_t(framed.size())) {
        unsigned char head[2];
        int got = 0, want = 2;
        unsigned char* into = head;
        // The two length bytes, then the answer (cut to the buffer; the
        // rest is not read).
        while (got < want && readable(s, deadline)) {
            ssize_t n = recv(s, into + got, size_t(want - got), 0);
            if (n <= 0)
                break;
            got += int(n);
            if (got == want && into == head) {
                want = std::min((head[0] << 8) | head[1], capacity);
                into = answer;
                got = 0;
            }
        }
        if (into == answer && got == want)
            result = got;
    }
    closesocket(s);
    return result;
}

// The resolver's exchange: the query in one datagram to the server's port
// 53 from a socket of the machine's network, and the answer that carries
// its id from that server.
int exchange(uint32_t server, const unsigned char* query, int length, unsigned char* answer, int capacity,
    int seconds)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in to = dns_port_of(server);
    bigtime_t deadline = system_time() + bigtime_t(seconds) * 1000000;
    int result = -1;
    if (sendto(s, query, size_t(length), 0, (sockaddr*)&to, sizeof to) == ssize_t(length)) {
        while (result < 0 && readable(s, deadline)) {
            sockaddr_in from {};
            int size = sizeof from;
            ssize_t n = recvfrom(s, answer, size_t(capacity), 0, (sockaddr*)&from, &size);
            if (n < 0)
                break;
            if (n >= 12 && answer[0] == query[0] && answer[1] == query[1] && from.sin_addr.s_addr == server
                && from.sin_port == htons(53))
                result = int(n);
        }
    }
    closesocket(s);
    if (result >= 12 && (answer[2] & 0x02))   // truncated
        result = exchange_stream(server, query, length, answer, capacity, deadline + bigtime_t(seconds) * 1000000);
    return result;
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
    sockit_dns::init(domain, servers, count, search, exchange);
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
