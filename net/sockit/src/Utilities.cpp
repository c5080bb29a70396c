// Address conversion, the service table, identification, the host, user
// and password settings, and the trace.

#include "sockit/NetSettings.h"
#include "sockit/netdb.h"

#include "ground/Kernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char gNtoa[16];

char* gNoAliases[] = {nullptr};
servent gServices[] = {
    {(char*)"ftp", gNoAliases, htons(21), (char*)"tcp"},
    {(char*)"telnet", gNoAliases, htons(23), (char*)"tcp"},
};

// Copies a GLOBAL value: its length, or -1 when missing.
int global_value(const char* key, char* buffer, size_t size)
{
    char value[257];
    if (!_netconfig_find("GLOBAL", key, value, sizeof value))
        return -1;
    size_t length = strlen(value);
    if (length < size) {
        memcpy(buffer, value, length + 1);
        return (int)length;
    }
    memcpy(buffer, value, size);
    return (int)size;
}

int32 gTraceFlags = 0;
int32 gTraceSpin = 0;
FILE* gTraceFile = nullptr;
char* gTraceBuffer = nullptr;

void trace(const char* prefix, const char* format, va_list args)
{
    while (atomic_test_and_set(&gTraceSpin, 1, 0) != 0) {
    }
    int32 flags = gTraceFlags;
    if (flags & 1) {
        va_list copy;
        va_copy(copy, args);
        if (prefix)
            fputs(prefix, stdout);
        vfprintf(stdout, format, copy);
        va_end(copy);
        if (!(flags & 4))
            fflush(stdout);
    }
    if (flags & 2) {
        if (!gTraceFile) {
            gTraceFile = fopen("debug.out", "w");
            if (gTraceFile && (flags & 4)) {
                if (!gTraceBuffer)
                    gTraceBuffer = (char*)malloc(64 * 1024);
                if (gTraceBuffer)
                    setvbuf(gTraceFile, gTraceBuffer, _IOFBF, 64 * 1024);
            }
        }
        if (gTraceFile) {
            va_list copy;
            va_copy(copy, args);
            if (prefix)
                fputs(prefix, gTraceFile);
            vfprintf(gTraceFile, format, copy);
            va_end(copy);
            if (!(flags & 4))
                fflush(gTraceFile);
        }
    }
    atomic_set(&gTraceSpin, 0);
}

int gMainErrno = 0;
thread_local int tErrno = 0;

}   // namespace

extern "C" {

uint32 inet_addr(const char* text)
{
    if (!text || *text < '0' || *text > '9')
        return 0xFFFFFFFF;
    const char* dots[3] = {nullptr, nullptr, nullptr};
    int count = 0;
    for (const char* p = text; *p; p++)
        if (*p == '.') {
            if (count < 3)
                dots[count] = p;
            count++;
        }
    uint32 p = (uint32)atoi(text);
    uint32 sum;
    if (count == 0)
        sum = p;
    else if (count == 1)
        sum = (p << 24) + (uint32)atoi(dots[0] + 1);
    else if (count == 2)
        sum = (p << 24) + ((uint32)atoi(dots[0] + 1) << 16) + (uint32)atoi(dots[1] + 1);
    else
        sum = (p << 24) + ((uint32)atoi(dots[0] + 1) << 16) + ((uint32)atoi(dots[1] + 1) << 8)
            + (uint32)atoi(dots[2] + 1);
    return htonl(sum);
}

char* inet_ntoa(struct in_addr address)
{
    const unsigned char* b = (const unsigned char*)&address.s_addr;
    snprintf(gNtoa, sizeof gNtoa, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return gNtoa;
}

struct servent* getservbyname(const char* name, const char* protocol)
{
    if (!name || !protocol)
        return nullptr;
    for (servent& s : gServices)
        if (strcmp(s.s_name, name) == 0 && strcmp(s.s_proto, protocol) == 0)
            return &s;
    return nullptr;
}

int gethostname(char* buffer, size_t size) noexcept
{
    int r = global_value("HOSTNAME", buffer, size);
    if (r < 0) {
        if (size)
            buffer[0] = '\0';
        return 0;
    }
    return r;
}

int getusername(char* buffer, size_t size)
{
    int r = global_value("USERNAME", buffer, size);
    if (r < 0) {
        if (size)
            buffer[0] = '\0';
        return 0;
    }
    return r;
}

int getpassword(char* buffer, size_t size)
{
    int r = global_value("PASSWORD", buffer, size);
    if (r < 0) {
        if (size >= 2)
            strcpy(buffer, "*");
        else if (size == 1)
            buffer[0] = '*';
        return -1;
    }
    return r;
}

int uname(struct utsname* name)
{
    memset(name, 0, sizeof *name);
    strcpy(name->sysname, "Verdan");
    gethostname(name->nodename, sizeof name->nodename);
    if (name->nodename[0] == '\0')
        strcpy(name->nodename, "verdan");
    name->nodename[sizeof name->nodename - 1] = '\0';
    system_info info;
    memset(&info, 0, sizeof info);
    get_system_info(&info);
    snprintf(name->release, sizeof name->release, "%lld", (long long)(info.kernel_version / 1000000));
    snprintf(name->version, sizeof name->version, "%lld", (long long)(info.kernel_version % 1000000));
    const char* machine = "YebUnknown";
    switch (info.platform_type) {
    case 0: machine = "Ostrel"; break;
    case 1: machine = "YebMac"; break;
    case 2: machine = "YebPC"; break;
    }
    strcpy(name->machine, machine);
    return 0;
}

int* _h_errnop()
{
    if (find_thread(nullptr) == (thread_id)current_team())
        return &gMainErrno;
    return &tErrno;
}

int _debug_setflags(int flags)
{
    gTraceFlags = flags;
    return flags;
}

int _debug_getflags()
{
    return gTraceFlags;
}

int _wprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    trace(nullptr, format, args);
    va_end(args);
    return 1;
}

int _dprintf(const char* format, ...)
{
    char prefix[32];
    int64 ms = (system_time() / 1000) % 100000;
    const char* p = nullptr;
    if (ms != 0) {
        snprintf(prefix, sizeof prefix, "%05d %02x ", (int)ms, (unsigned)(find_thread(nullptr) & 0xFF));
        p = prefix;
    }
    va_list args;
    va_start(args, format);
    trace(p, format, args);
    va_end(args);
    return 1;
}

}   // extern "C"
