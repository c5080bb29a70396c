#include "LifeScreen.h"

#include "AppDefs.h"
#include "YMessage.h"

namespace T {

constexpr uint32 kActivate = 'acti';

HL::HL(W* window)
    : YHandler("T::HL"),
      fWindow(window)
{
}

void HL::MessageReceived(YMessage* message)
{
    fWindow->SimulationMessage(message);
}

W::W(const RNode& configuration, const RNode& node, uint32 threads, const char* scenario, status_t* status)
    : YWindowScreen("", Y_8_BIT_1024x768, status, false),
      RNode(node),
      fConfiguration(configuration),
      fConnected(false),
      fStopSemaphore(-1),
      fThreads(threads),
      fScenario(scenario != nullptr ? scenario : ""),
      fHandler(nullptr),
      fSimulation(nullptr)
{
    Run();
    fStopSemaphore = create_sem(0, "life");
    Show();
}

void W::CreateSimulation()
{
    RNode s;
    fSimulation = new S::M(s, fStopSemaphore, fThreads, fScenario.c_str());
    s.Connect(fSimulationLink);
    fSimulationLink.Connect(s);
    Lock();
    fHandler = new HL(this);
    AddHandler(fHandler);
    Unlock();
    RNode::Bind(nullptr, this, "T::W");
    fSimulationLink.Bind(fHandler, this, "T::HL");
}

void W::ScreenAttachment(bool connected)
{
    if (connected) {
        graphics_card_info* info = CardInfo();
        fConfiguration.PostMessage(kActivate);
        YMessage* buff = new YMessage(kLifeBuffer);
        buff->AddInt32("buff", int32(uint32(uintptr_t(info->frame_buffer))));
        buff->AddInt32("bperr", int32(info->bytes_per_row));
        fSimulationLink.PostMessage(buff);
    } else {
        // Nothing may touch the frame buffer once this returns: wait until
        // the generation in progress has been drawn and collected.
        fSimulationLink.PostMessage(kLifeStop);
        acquire_sem(fStopSemaphore);
    }
    fConnected = connected;
}

void W::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        // The configuration window's link closed: end the simulation, and
        // the window with it. Closing our end of the link means its own end
        // of input cannot reach us; the quit waits on the stop semaphore,
        // which the simulation deletes once its last worker has gone.
        fSimulationLink.Close();
        YWindowScreen::PostMessage(Y_QUIT_REQUESTED);
        return;
    }
    YWindowScreen::MessageReceived(message);
}

void W::SimulationMessage(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT)
        YWindowScreen::PostMessage(Y_QUIT_REQUESTED);
}

}   // namespace T
