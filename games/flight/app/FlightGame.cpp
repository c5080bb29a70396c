/*
 * Connects the frame loop to the simulation, the network and the two windows through a set of
 * hooks, and gives the windows the calls that pause, resume and stop it. The hooks choose the
 * planes to follow, draw and show the views, and read the keyboard. A client takes its planes from
 * the network state instead of stepping the world. Start-up creates the loop but leaves starting
 * it to flight_release_render, when a game begins.
 */
#include "FlightGame.h"

#include "FlightDefs.h"
#include "FlightFrames.h"
#include "FlightHud.h"
#include "FlightNet.h"
#include "FlightRamps.h"
#include "FlightSim.h"
#include "FlightWorld.h"
#include "YG_Canal3D.h"
#include "YG_Window.h"

#include "InterfaceDefs.h"
#include "Screen.h"

#include "ground/Kernel.h"

#include <cstring>
#include <memory>

FlightGame gFlight;

namespace {

std::unique_ptr<FlFrameLoop> sLoop;
std::atomic<bool> sStopping {false};
// The frame thread's own: the planes the two views follow, and whether a
// client got a state frame for this frame.
int sPlanes[2] = {-1, -1};
bool sGotFrame = false;

int64 milliseconds()
{
    return system_time() / 1000;
}

bool client()
{
    return net_mode() == kFlNetClient;
}

// A plane of -1 means there is nothing to follow, and the view is then not drawn.
void draw_view(int player)
{
    YG_Window* window = gFlight.windows[player];
    int plane = sPlanes[player];
    if (window == nullptr || plane < 0 || plane >= kFlObjects)
        return;
    const world_object& o = gFlSim.objects[plane];
    fl_matrix m;
    memcpy(m.m, o.orientation, sizeof m.m);
    window->Canal()->DrawFrame({o.x, o.y, o.z}, m, &o, milliseconds());
}

// Shows a player's picture. The window is locked with a time-out, so that a
// window that is quitting (and waits for this thread) is not waited for.
void compose(int player)
{
    YG_Window* window = gFlight.windows[player];
    if (window == nullptr)
        return;
    // A failed lock leads back to the test of sStopping, so a stop ends the wait even while the
    // window's thread keeps its lock.
    while (!sStopping) {
        if (window->LockWithTimeout(50000) != Y_OK)
            continue;
        fl_compose(window->Canal(), window->MapShown() ? window->MapView() : nullptr, sPlanes[player], -1);
        window->Unlock();
        return;
    }
}

FlFrameLoop::Hooks frame_hooks()
{
    FlFrameLoop::Hooks hooks;
    hooks.awaitFrame = [] {
        // Reset for each frame, so that frameDrawn answers only a frame that came from the server.
        sGotFrame = false;
        if (!client())
            return true;
        sGotFrame = fl_net_wait_frame(100000);
        return sGotFrame;
    };
    hooks.worldStep = [] {
        if (client()) {
            sPlanes[0] = gFlNet.viewPlanes[0];
            sPlanes[1] = gFlight.secondPlayer ? int(gFlNet.viewPlanes[1]) : -1;
            return;
        }
        fl_world_step(milliseconds(), gFlight.slots[0], gFlight.secondPlayer ? gFlight.slots[1] : -1, &sPlanes[0],
            &sPlanes[1]);
    };
    hooks.drawView1 = [] { draw_view(0); };
    hooks.drawView2 = [] { draw_view(1); };
    hooks.frameDrawn = [] {
        if (sGotFrame)
            fl_net_frame_drawn();
    };
    hooks.compose = [] {
        compose(0);
        if (gFlight.secondPlayer)
            compose(1);
    };
    hooks.inputStep = [] {
        key_info keys {};
        if (get_key_info(&keys) != Y_OK)
            return;
        if (!client()) {
            fl_input_step(keys.key_states, milliseconds());
            return;
        }
        // A client sends its players' controls to the server.
        control_record c = fl_keyboard_controls(keys.key_states, milliseconds());
        // Both records change under one hold, so a reader that takes the lock finds a matching
        // pair.
        fl_sim_lock();
        gFlNet.controls[0] = c;
        gFlNet.controls[1] = c;
        fl_sim_unlock();
    };
    return hooks;
}

}   // namespace

void flight_start_up()
{
    sLoop = std::make_unique<FlFrameLoop>(frame_hooks());
    fl_sim_init();
    fl_world_built_hook = fl_draw_map_picture;
    fl_build_ramps();

    // Set before the windows are made, since their constructors pass the depth on to the canal and
    // the map view.
    gFlight.depth = YScreen().ColorSpace() == Y_CMAP8 ? 8 : 32;
    YG_Window* first = new YG_Window(kFlFirstFrame, kFlFirstTitle, true);
    first->SetSizeLimits(kFlMinWidth, kFlMaxWidth, kFlMinHeight, kFlMaxHeight);
    YG_Window* second = new YG_Window(kFlSecondFrame, kFlSecondTitle, false);
    second->SetSizeLimits(kFlMinWidth, kFlMaxWidth, kFlMinHeight, kFlMaxHeight);
    gFlight.windows[0] = first;
    gFlight.windows[1] = second;
    first->Show();
    second->Run();

    // The windows were built with Play and View disabled and refuse to quit until this is set; the
    // messages make them look again.
    gFlight.ready = true;
    for (YG_Window* window : gFlight.windows)
        window->PostMessage(kFlUpdateMenus);
}

void flight_stop_frames()
{
    if (!sLoop)
        return;
    // Must come before the reset: a quitting window gets here holding its lock, which compose
    // would otherwise keep trying for while this thread waits for the loop to end.
    sStopping = true;
    sLoop.reset();
}

void flight_shut_down()
{
    flight_stop_frames();
    gFlNet.gameRunning = false;
    set_net_mode(kFlNetNone);
}

void flight_take_render()
{
    if (sLoop)
        sLoop->Pause();
}

void flight_release_render()
{
    if (sLoop)
        sLoop->Start();
}

void flight_set_second_view(bool present)
{
    if (sLoop)
        sLoop->SetSecondPlayer(present);
}
