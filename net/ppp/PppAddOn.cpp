// The ppp add-on's entry points: the PPP device for an interface section,
// and its configuration object.

#include "NPPPEditWindow.h"
#include "PPP.h"

#include <cstring>

namespace {

class PPPConfig : public YNetConfig {
public:
    bool IsFullConfig() override { return true; }
    // The add-on's own editor edits the whole interface; it reports
    // through the callback when it closes.
    status_t Config(const char* section, net_settings* settings, YCallbackHandler* callback, bool) override
    {
        (new NPPPEditWindow(section, settings, callback))->Show();
        return 0;
    }
    int32 GetName(char* buffer, int32) override
    {
        memcpy(buffer, "PPP", 4);
        return 3;
    }
};

}   // namespace

extern "C" YNetDevice* open_device(const char* section)
{
    PPP* device = new PPP;
    if (!device->Setup(section)) {
        device->Close();
        delete device;
        return nullptr;
    }
    return device;
}

extern "C" YNetConfig* open_config(const char*)
{
    return new PPPConfig;
}
