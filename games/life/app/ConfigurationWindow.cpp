/*
 * Keeps the chosen thread count and scenario in a window and builds a full-screen window from them
 * on request. Messages on the settings node go through WS to SettingsMessage, which stores a
 * choice or calls Start; those on the screen link go through WT to ScreenLinkClosed. When input
 * ends on either of these two nodes, the window posts itself a quit; when it ends on the window's
 * own node, the window closes the screen link instead.
 */
#include "ConfigurationWindow.h"

#include "LifeDefs.h"
#include "LifeScreen.h"
#include "ScenarioSelector.h"
#include "Simulation.h"
#include "StartButton.h"
#include "ThreadSlider.h"

#include "YMessage.h"

#include "ground/Status.h"

#include <cstdio>

namespace C {

namespace {

// The ids a Start takes: the window's two nodes, the simulation's own and
// result nodes, its 8 worker links and one node per worker.
constexpr int32 kNodesPerStart = 12;

}   // namespace

WS::WS(V* window)
    : YHandler("C::WS"),
      fWindow(window)
{
}

void WS::MessageReceived(YMessage* message)
{
    fWindow->SettingsMessage(message);
}

WT::WT(V* window)
    : YHandler("C::WT"),
      fWindow(window)
{
}

void WT::MessageReceived(YMessage* message)
{
    fWindow->ScreenLinkClosed(message);
}

WV::WV(YRect frame)
    : YView(frame, "C::WV", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    SetViewColor(kLifePanelColour);
}

W::W(const RNode& node)
    : YWindow(kLifeConfigurationFrame, kLifeConfigurationTitle, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE),
      RNode(node),
      fThreads(kLifeFirstThreads),
      fScenario(kLifeScenarios[0]),
      fSettingsHandler(new WS(this)),
      fScreenHandler(new WT(this))
{
    Run();
    // The looper is running after Run, so the lock holds back its messages until the controls and
    // both handlers are in place.
    Lock();
    Slider::setup slider {RNode(), kLifeMinThreads, kLifeMaxThreads, fThreads, kLifeThreads, kLifeThreadsLabel,
        kLifeThreadsPosition};
    Sel::setup selector {RNode(), kLifePattern, kLifeScenarioLabel, kLifeScenarios, kLifeSelectorPosition};
    slider.node.Connect(fSettings);
    selector.node.Connect(fSettings);

    WV* background = new WV(Bounds());
    // The button takes the slider's node, so its kLifeGo leaves through the same node as the
    // thread counts.
    background->AddChild(new B(slider.node));
    background->AddChild(new Slider::Obj(slider));
    background->AddChild(new Sel::Obj(selector));
    AddChild(background);
    AddHandler(fSettingsHandler);
    AddHandler(fScreenHandler);
    MoveBy(kLifeWindowOffset, kLifeWindowOffset);
    Show();
    Unlock();
    RNode::Bind(nullptr, this, "C::W");
    fSettings.Bind(fSettingsHandler, this, "C::WS");
    fScreenLink.Bind(fScreenHandler, this, "C::WT");
}

void W::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case RNODE_END_OF_INPUT:
            // The application has gone: the full-screen window goes too.
            fScreenLink.Close();
            return;
        case kLifeActivate:
            Activate();
            return;
        default:
            YWindow::MessageReceived(message);
            return;
    }
}

void W::SettingsMessage(YMessage* message)
{
    switch (message->what) {
        case kLifeGo:
            Start();
            return;
        case kLifeThreads: {
            int32 threads = 0;
            // A missing field or a count such as 9 leaves the last good value in place, so Start
            // can convert fThreads to uint32 without a range check.
            if (message->FindInt32("", &threads) == Y_OK && threads >= kLifeMinThreads
                && threads <= kLifeMaxThreads)
                fThreads = threads;
            return;
        }
        case kLifePattern: {
            // Kept for good: the scenario name points into it.
            YMessage* kept = DetachCurrentMessage();
            const char* name = nullptr;
            if (kept != nullptr && kept->FindString("", &name) == Y_OK)
                fScenario = name;
            return;
        }
        case RNODE_END_OF_INPUT:
            // RNode has a PostMessage as well, which sends through the node; the qualifier picks
            // the window's own queue.
            YWindow::PostMessage(Y_QUIT_REQUESTED);
            return;
        default:
            return;
    }
}

void W::ScreenLinkClosed(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT)
        YWindow::PostMessage(Y_QUIT_REQUESTED);
}

void W::Start()
{
    {
        // The id of a fresh node shows how much of the table is used: with 2 threads, probe.Id() +
        // 14 may not exceed RNODE_TABLE_SIZE.
        RNode probe;
        if (probe.Id() == 0 || probe.Id() + kNodesPerStart + fThreads > RNODE_TABLE_SIZE) {
            fprintf(stderr, "Life: no nodes are left for another simulation; quit Life and start it again\n");
            return;
        }
    }
    RNode a, b;
    a.Connect(*this);
    b.Connect(fScreenLink);
    fScreenLink.Connect(b);   // refused after the first Start: the first screen stays linked
    // Starts as an error, so a constructor that leaves it alone counts as a failure.
    status_t status = Y_ERROR;
    T::W* screen = new T::W(a, b, uint32(fThreads), fScenario, &status);
    if (status != Y_OK) {
        fprintf(stderr, "Life: cannot take the screen in 8-bit 1024 x 768: %s\n", status_string(status));
        // Quit needs the looper locked and deletes the window itself, so screen must not be
        // touched after it.
        if (screen->Lock())
            screen->Quit();
        return;
    }
    screen->CreateSimulation();
}

}   // namespace C
