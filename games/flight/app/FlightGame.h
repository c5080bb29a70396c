#pragma once
// Flight's game state, one per program, and its start-up and shutdown: the
// frame loop's threads and gates, the colour ramps, the world buffers and
// the two game windows. The windows change the state from their own threads
// while the frame thread runs; what the frame thread must not see half done
// is changed while holding the frame gate "SRender" (flight_take_render).

#include <atomic>

class FlFrameLoop;
class YG_Window;

struct FlightGame {
    std::atomic<bool> gameRunning {false};
    std::atomic<bool> playing {false};
    std::atomic<bool> secondPlayer {false};
    std::atomic<bool> master {true};
    std::atomic<bool> ready {false};
    std::atomic<int> nextWorldSize {64};
    int depth = 32;   // the screen's: 8 or 32
    // The local players' slots (-1 for none), changed under "SRender".
    int slots[2] = {-1, -1};
    YG_Window* windows[2] = {nullptr, nullptr};
};

extern FlightGame gFlight;

// Creates the gates, the ramps and tables and both windows, starts the
// frame threads and marks the program ready.
void flight_start_up();
// After the application's loop: leaves network play and frees the rest.
void flight_shut_down();
// Stops the frame threads (they finish the frame they are in); once.
void flight_stop_frames();

// The frame gate: taken, the frame thread stops after its current frame.
void flight_take_render();
void flight_release_render();
// The frame loop draws a second view (or stops drawing it).
void flight_set_second_view(bool present);
