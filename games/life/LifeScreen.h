#pragma once
// Life's full-screen window: it takes the screen in 8-bit 1024 x 768 and
// hands the frame buffer to the simulation, which draws the grid into rows
// 0-747 and its status line into the bottom 20 rows.
//
// Nodes: the window's own node is joined both ways with the configuration
// window's screen link; the T::V node is joined both ways with the
// simulation's own node and bound to T::HL on the window's looper.

#include "RNode.h"
#include "Simulation.h"
#include "WindowScreen.h"

namespace T {

class W;

// The simulation link's end on the window.
struct V {
    RNode fSimulationLink;
};

// Hands what comes from the simulation to the window.
class HL : public YHandler {
public:
    explicit HL(W* window);
    void MessageReceived(YMessage* message) override;

private:
    W* fWindow;
};

class W : public YWindowScreen, public RNode, public V {
public:
    // `configuration`: the node to the configuration window ('acti');
    // `node`: the window's own node.
    W(const RNode& configuration, const RNode& node, uint32 threads, const char* scenario, status_t* status);

    // Makes the simulation and joins the nodes (done by whoever made the
    // window, once it has been shown).
    void CreateSimulation();

    void ScreenAttachment(bool connected) override;
    void MessageReceived(YMessage* message) override;
    // What arrives on the simulation link.
    void SimulationMessage(YMessage* message);

    bool Connected() const { return fConnected; }
    // The simulation, for tools that watch it.
    S::M* Simulation() const { return fSimulation; }

private:
    RNode fConfiguration;
    bool fConnected;
    sem_id fStopSemaphore;
    uint32 fThreads;
    std::string fScenario;
    HL* fHandler;
    S::M* fSimulation;
};

}   // namespace T
