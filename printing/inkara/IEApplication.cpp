/*
 * Ends the application on the shutdown message, which the base class never sees, and deletes the
 * resource holder, so that must come from new.
 */
#include "IEApplication.h"

#include "DialogBase.h"

#include "YMessage.h"

namespace inkara {

IEApplication::IEApplication(const char* signature, ResourceHolder* resources)
    : YApplication(signature),
      fResources(resources)
{
}

IEApplication::~IEApplication()
{
    delete fResources;
}

void IEApplication::MessageReceived(YMessage* message)
{
    if (message->what == kShutDown) {
        Quit();
        return;
    }
    YApplication::MessageReceived(message);
}

}   // namespace inkara
