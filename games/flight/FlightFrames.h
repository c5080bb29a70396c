#pragma once
// Flight's frame loop: the frame thread "Render" advances the world and
// draws player 1's view while "Render2" draws player 2's at the same time,
// then shows both pictures and reads the controls, frame after frame. The
// frame gate "SRender" starts closed: nothing runs until a game starts, and
// Pause takes it between two frames. What a frame does is given as hooks,
// so that the game's windows (or a test) supply the drawing and showing.

#include "ground/Kernel.h"

#include <atomic>
#include <functional>

class FlFrameLoop {
public:
    struct Hooks {
        std::function<void()> worldStep;    // under the gate, before drawing
        std::function<void()> drawView1;
        std::function<void()> drawView2;    // on "Render2"
        std::function<void()> compose;      // shows the pictures
        std::function<void()> inputStep;
        // Before the gate (a network client waits for the next state frame
        // here): false when no frame is to be made now.
        std::function<bool()> awaitFrame;
        std::function<void()> frameDrawn;   // after the gate (the client hands the frame back)
    };

    explicit FlFrameLoop(Hooks hooks);
    // Stops both threads cooperatively (they finish the frame they are in).
    ~FlFrameLoop();

    // A game starts, or Resume: the frame thread may run.
    void Start();
    // Takes the gate between two frames; returns once the running frame
    // has been shown and its controls read.
    void Pause();
    void SetSecondPlayer(bool present) { fSecondPlayer = present; }

    sem_id WorldLock() const { return fWorldLock; }
    sem_id KillWindow() const { return fKillWindow; }

private:
    static int32 RenderThread(void* self);
    static int32 Render2Thread(void* self);

    Hooks fHooks;
    sem_id fRender;
    sem_id fRenderIn;
    sem_id fRenderOut;
    sem_id fWorldLock;
    sem_id fKillWindow;
    thread_id fRenderThread;
    thread_id fRender2Thread;
    std::atomic<bool> fSecondPlayer {false};
    std::atomic<bool> fQuit {false};
};
