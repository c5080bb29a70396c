// The Ethernet card add-on, built twice: ether503 (3Com EtherLink II/16)
// and, with ETHER2000 defined, ether2000 (NE2000 compatibles). The quiet
// configuration writes the card's settings into an interface section; the
// configuration window is not part of this build.

#include "EtherDevice.h"

#include "sockit/NetSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#ifdef ETHER2000
const char kCardName[] = "Novell NE2000 compatible adapter (ISA)";
const char kAddOnName[] = "ether2000";
constexpr bool kHasMemory = false;
#else
const char kCardName[] = "3Com Etherlink II/16 (ISA)";
const char kAddOnName[] = "ether503";
constexpr bool kHasMemory = true;
#endif

class CardDevice : public EtherDevice {};

void write_card_settings(const char* section, net_settings* settings, unsigned port, int irq, unsigned memory)
{
    char value[32];
    set_net_setting(settings, section, nullptr, nullptr);
    snprintf(value, sizeof value, "%x", port);
    set_net_setting(settings, section, "DEVICEPORT", value);
    snprintf(value, sizeof value, "%d", irq);
    set_net_setting(settings, section, "DEVICEIRQ", value);
    if (kHasMemory) {
        snprintf(value, sizeof value, "%x", memory);
        set_net_setting(settings, section, "DEVICEMEM", value);
    }
    set_net_setting(settings, section, "DEVICECONFIG", kAddOnName);
    set_net_setting(settings, section, "DEVICELINK", "/dev/net/ether");
    set_net_setting(settings, section, "DEVICETYPE", "ETHERNET");
}

class CardConfig : public YNetConfig {
public:
    bool IsFullConfig() override { return false; }

    status_t Config(const char* section, net_settings* settings, YCallbackHandler*, bool quiet) override
    {
        char value[32];
        int irq = 5;
        unsigned port = 0x300, memory = 0xC8000;
        if (find_net_setting(settings, section, "DEVICEIRQ", value, sizeof value))
            irq = kHasMemory ? (sscanf(value, "%d", &irq), irq) : atoi(value);
        if (find_net_setting(settings, section, "DEVICEPORT", value, sizeof value))
            sscanf(value, "%x", &port);
        if (kHasMemory && find_net_setting(settings, section, "DEVICEMEM", value, sizeof value))
            sscanf(value, "%x", &memory);
        // Only the quiet form is built here; the window belongs to the
        // preferences' own build.
        if (quiet)
            write_card_settings(section, settings, port, irq, memory);
        return 0;
    }

    int32 GetName(char* buffer, int32 size) override
    {
        int32 length = (int32)strlen(kCardName);
        if (size < length + 1)
            return ~length;
        memcpy(buffer, kCardName, (size_t)length + 1);
        return length + 1;
    }
};

}   // namespace

extern "C" YNetDevice* open_device(const char* section)
{
    CardDevice* device = new CardDevice;
    if (device->Setup(section, kHasMemory) < 0) {
        delete device;
        return nullptr;
    }
    return device;
}

extern "C" YNetConfig* open_config(const char*)
{
    system_info info;
    if (get_system_info(&info) == Y_OK && info.platform_type == 1)
        return nullptr;
    return new CardConfig;
}
