/*
 * Opens the configuration window once the application is ready and joins their nodes both ways;
 * the end of input on its own node quits it.
 */
#include "LifeApp.h"

#include "ConfigurationWindow.h"
#include "LifeDefs.h"

#include "YMessage.h"

A::A()
    : YApplication(kLifeSignature)
{
}

void A::ReadyToRun()
{
    RNode n;
    new C::W(n);
    Connect(n);
    n.Connect(*this);
    RNode::Bind(nullptr, this, "A");
}

void A::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        Quit();
        return;
    }
    YApplication::MessageReceived(message);
}

bool A::QuitRequested()
{
    return true;
}
