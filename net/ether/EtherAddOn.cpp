// The Ethernet card add-on, built twice: ether503 (3Com EtherLink II/16)
// and, with ETHER2000 defined, ether2000 (NE2000 compatibles). The quiet
// configuration writes the card's settings into an interface section, the
// other one opens the card's window (CWindow).

#include "CWindow.h"
#include "EtherDevice.h"

#include "sockit/NetSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#ifdef ETHER2000
// Both builds offer port 300 and IRQ 5, the defaults in Config, so an empty section opens with
// those items marked.
const char* const kPorts[] = {"220", "240", "260", "280", "2A0", "2C0", "300", "320", "340", "3E0", nullptr};
const char* const kIrqs[] = {"2", "5", "10", "11", "13", "15", nullptr};
const CardModel kCard = {"Novell NE2000 compatible adapter (ISA)", "ether2000", false, YRect(140, 140, 380, 270),
    kPorts, kIrqs, YRect(10, 90, 90, 108), YRect(120, 90, 200, 108)};
#else
const char* const kPorts[] = {"250", "280", "2A0", "300", "310", "330", "350", nullptr};
const char* const kIrqs[] = {"2", "5", nullptr};
// The window is 30 units taller than the other build's, and its buttons sit 30 lower, to make room
// for the "Address" menu at 90 to 105.
const CardModel kCard = {"3Com Etherlink II/16 (ISA)", "ether503", true, YRect(140, 140, 380, 300), kPorts, kIrqs,
    YRect(10, 120, 90, 138), YRect(120, 120, 200, 138)};
#endif

class CardDevice : public EtherDevice {};

class CardConfig : public YNetConfig {
public:
    bool IsFullConfig() override { return false; }

    // Starts from defaults that a missing key leaves alone. Quiet mode writes at once and does not
    // use the callback; otherwise the window is shown, 0 is returned while it is still open, and
    // the outcome comes through the callback.
    status_t Config(const char* section, net_settings* settings, YCallbackHandler* callback, bool quiet) override
    {
        char value[32];
        int irq = 5;
        unsigned port = 0x300, memory = 0xC8000;
        // The builds differ on text that is not a number: the scan leaves irq at 5, while atoi
        // gives 0.
        if (find_net_setting(settings, section, "DEVICEIRQ", value, sizeof value))
            irq = kCard.hasMemory ? (sscanf(value, "%d", &irq), irq) : atoi(value);
        if (find_net_setting(settings, section, "DEVICEPORT", value, sizeof value))
            sscanf(value, "%x", &port);
        if (kCard.hasMemory && find_net_setting(settings, section, "DEVICEMEM", value, sizeof value))
            sscanf(value, "%x", &memory);
        if (quiet)
            WriteCardSettings(kCard, section, settings, port, irq, memory);
        else
            (new CWindow(kCard, section, settings, callback, port, irq, memory))->Show();
        return 0;
    }

    int32 GetName(char* buffer, int32 size) override
    {
        int32 length = (int32)strlen(kCard.name);
        // Too small a buffer is left untouched and gets the needed size negated: a 26-character
        // name needs 27 bytes, and ~26 is -27.
        if (size < length + 1)
            return ~length;
        memcpy(buffer, kCard.name, (size_t)length + 1);
        return length + 1;
    }
};

}   // namespace

extern "C" YNetDevice* open_device(const char* section)
{
    CardDevice* device = new CardDevice;
    // When Setup fails, no descriptor is left open, so deleting the device is enough.
    if (device->Setup(section, kCard.hasMemory) < 0) {
        delete device;
        return nullptr;
    }
    return device;
}

extern "C" YNetConfig* open_config(const char*)
{
    system_info info;
    // A failed query does not withhold the configuration; only a reported platform_type of 1 does.
    if (get_system_info(&info) == Y_OK && info.platform_type == 1)
        return nullptr;
    return new CardConfig;
}
