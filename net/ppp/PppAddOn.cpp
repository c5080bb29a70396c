// The ppp add-on's entry points: the PPP device for an interface section,
// and its configuration object.

#include "PPP.h"

#include <cstring>

namespace {

class PPPConfig : public YNetConfig {
public:
    bool IsFullConfig() override { return true; }
    // The interface editor is a window of the preferences' own build;
    // nothing is written here.
    status_t Config(const char*, net_settings*, YCallbackHandler*, bool) override { return 0; }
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
