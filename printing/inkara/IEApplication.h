#pragma once
// IEApplication: an application whose windows come from the driver's
// resources. It owns the resource holder, deleted (quitting the windows
// still open) with the application, and quits on an 'IEsd' message. The
// driver itself runs no such application.

#include "YApplication.h"

namespace inkara {

class ResourceHolder;

inline constexpr uint32 kShutDown = 'IEsd';

class IEApplication : public YApplication {
public:
    IEApplication(const char* signature, ResourceHolder* resources);
    ~IEApplication() override;

    void MessageReceived(YMessage* message) override;

private:
    ResourceHolder* fResources;
};

}   // namespace inkara
