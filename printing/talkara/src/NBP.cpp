// Name lookups: parsing object:type@zone, the lookup broadcast, collecting
// the answers, and comparing names without regard to case.

#include "Internal.h"

#include "ground/Kernel.h"
#include "sockit/socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

constexpr int kMaxName = 32;
constexpr size_t kMaxAnswer = 1024;
constexpr int64 kBudget = 2000000;
constexpr int kTransmissions = 3;

struct FoldTable {
    uint8 map[256];
    FoldTable()
    {
        for (int i = 0; i < 256; i++)
            map[i] = (uint8)i;
        for (int c = 'a'; c <= 'z'; c++)
            map[c] = (uint8)(c - 'a' + 'A');
        static const uint8 pairs[][2] = {{0x87, 0xE7}, {0x88, 0xCB}, {0x89, 0xE5}, {0x8A, 0x80}, {0x8B, 0xCC},
            {0x8C, 0x81}, {0x8D, 0x82}, {0x8F, 0xE9}, {0x90, 0xE6}, {0x91, 0xE8}, {0x92, 0xEA}, {0x93, 0xED},
            {0x94, 0xEB}, {0x95, 0xEC}, {0x96, 0x84}, {0x97, 0xEE}, {0x98, 0xF1}, {0x99, 0xEF}, {0x9A, 0x85},
            {0x9B, 0xCD}, {0x9C, 0xF2}, {0x9D, 0xF4}, {0x9E, 0xF3}, {0x9F, 0x86}, {0xB6, 0xC6}, {0xB9, 0xB8},
            {0xBE, 0xAE}, {0xBF, 0xAF}, {0xCF, 0xCE}, {0xD8, 0xD9},
            // Small e with acute folds to its capital; the capital stays.
            {0x8E, 0x83}};
        for (const auto& p : pairs)
            map[p[0]] = p[1];
    }
};

const FoldTable gFold;

void put_string(uint8*& p, const char* text)
{
    size_t n = text ? strlen(text) : 0;
    *p++ = (uint8)n;
    if (n)
        memcpy(p, text, n);
    p += n;
}

// One string of a tuple: false when it runs past the end or is too long.
bool read_string(const uint8*& p, const uint8* end, uint8* length, char* text)
{
    if (p >= end)
        return false;
    uint8 n = *p++;
    if (n > kMaxName || (size_t)(end - p) < n)
        return false;
    *length = n;
    memcpy(text, p, n);
    p += n;
    return true;
}

}   // namespace

int NBPCompare(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; i++) {
        if (a[i] == '\0')
            return 0;
        uint8 fa = gFold.map[(uint8)a[i]], fb = gFold.map[(uint8)b[i]];
        if (fa != fb)
            return fa - fb;
    }
    return 0;
}

int NBPParseName(const char* name, const char** object, const char** type, const char** zone)
{
    // One buffer per thread: two printers may print from two threads.
    static thread_local char buffer[100];
    if (!name || strnlen(name, 99) >= 99)
        return -1;
    strcpy(buffer, name);
    if (char* at = strrchr(buffer, '@')) {
        *at = '\0';
        if (zone)
            *zone = at + 1;
    }
    if (char* colon = strrchr(buffer, ':')) {
        *colon = '\0';
        if (type)
            *type = colon + 1;
    }
    if (buffer[0] != '\0' && object)
        *object = buffer;
    return 0;
}

bool nbp_collect_reply(const uint8* packet, size_t length, NBPEntry* entries, int* count, int maximum)
{
    if (*count >= maximum)
        return false;
    if (length < 3 || packet[0] != kDdpNbp || (packet[1] >> 4) != 3)
        return true;
    int tuples = packet[1] & 0x0F;
    const uint8* p = packet + 3;
    const uint8* end = packet + length;
    for (int t = 0; t < tuples; t++) {
        if (end - p < 5)
            break;
        NBPEntry e {};
        e.address.family = AF_APPLETALK;
        memcpy(&e.address.network, p, 2);   // kept in network byte order
        e.address.node = p[2];
        e.address.socket = p[3];
        p += 5;
        if (!read_string(p, end, &e.objectLength, e.object) || !read_string(p, end, &e.typeLength, e.type)
            || !read_string(p, end, &e.zoneLength, e.zone))
            break;
        bool known = false;
        for (int i = 0; i < *count && !known; i++) {
            const NBPEntry& o = entries[i];
            known = o.objectLength == e.objectLength && o.typeLength == e.typeLength
                && NBPCompare(o.object, e.object, e.objectLength) == 0
                && NBPCompare(o.type, e.type, e.typeLength) == 0;
        }
        if (known)
            continue;
        entries[(*count)++] = e;
        if (*count >= maximum)
            return false;
    }
    return true;
}

int NBPLookup(const char* object, const char* type, const char* zone, NBPEntry* results, int maximum)
{
    for (const char* s : {object, type, zone}) {
        if (s && strnlen(s, kMaxName + 1) > (size_t)kMaxName) {
            errno = Y_BAD_VALUE;
            return -1;
        }
    }
    if (!results || maximum <= 0) {
        errno = 0;
        return 0;
    }
    int channel = at_socket();
    if (channel < 0)
        return -1;
    AtAddress local {};
    local.family = AF_APPLETALK;
    local.socket = 2;
    int length = sizeof local;
    if (at_bind(channel, &local, length) != 0 || at_getsockname(channel, &local, &length) != 0) {
        int saved = errno;
        closesocket(channel);
        errno = saved;
        return -1;
    }
    uint8 request[8 + 3 * (1 + kMaxName)];
    uint8* p = request;
    *p++ = kDdpNbp;
    *p++ = 0x21;   // lookup, one tuple
    *p++ = 0;      // NBP ID
    *p++ = 0xFF;
    *p++ = 0x00;
    *p++ = local.node;
    *p++ = local.socket;
    *p++ = (uint8)std::random_device()();
    put_string(p, object);
    put_string(p, type);
    put_string(p, zone);
    size_t requestLength = (size_t)(p - request);
    AtAddress everyone {};
    everyone.family = AF_APPLETALK;
    everyone.socket = 2;
    everyone.node = 0xFF;

    int count = 0;
    int64 budget = kBudget;
    uint8 answer[kMaxAnswer];
    for (int i = 0; i < kTransmissions; i++) {
        if (at_sendto(channel, request, requestLength, 0, &everyone, sizeof everyone) < (ssize_t)requestLength) {
            int saved = errno;
            closesocket(channel);
            errno = saved;
            return -1;
        }
        // Answers until the budget is used up (afterwards only those that
        // are waiting already) or a receive fails.
        for (;;) {
            timeval timeout {(time_t)(budget / 1000000), (suseconds_t)(budget % 1000000)};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(channel, &set);
            bigtime_t start = system_time();
            int r = select(channel + 1, &set, nullptr, nullptr, &timeout);
            int64 elapsed = system_time() - start;
            budget = budget > elapsed ? budget - elapsed : 0;
            if (r <= 0)
                break;
            ssize_t n = at_recvfrom(channel, answer, sizeof answer, 0, nullptr, nullptr);
            if (n < 0)
                break;
            if (!nbp_collect_reply(answer, (size_t)n, results, &count, maximum)) {
                closesocket(channel);
                errno = 0;
                return count;
            }
        }
    }
    closesocket(channel);
    errno = 0;
    return count;
}
