/*
 * Passes each frame between two threads by semaphores. The frame thread holds fRender while it
 * steps the world and draws, opens fRenderIn for the second view and waits on fRenderOut, so the
 * world never moves during either drawing. Showing the picture and reading the controls come after
 * fRender is given back.
 */
#include "FlightFrames.h"

FlFrameLoop::FlFrameLoop(Hooks hooks)
    : fHooks(std::move(hooks)),
      fRender(create_sem(0, "SRender")),
      fRenderIn(create_sem(0, "SRenderIn")),
      fRenderOut(create_sem(0, "SRenderOut")),
      fWorldLock(create_sem(1, "SJoueur")),
      fKillWindow(create_sem(1, "KillWindow"))
{
    fRenderThread = spawn_thread(RenderThread, "Render", 10, this);
    fRender2Thread = spawn_thread(Render2Thread, "Render2", 10, this);
    resume_thread(fRenderThread);
    resume_thread(fRender2Thread);
}

FlFrameLoop::~FlFrameLoop()
{
    // Cooperative stop: the threads see the flag at their next gate.
    fQuit = true;
    // The flag is set before these releases, so a thread woken from its wait finds it and leaves
    // its loop.
    release_sem(fRender);
    release_sem(fRenderIn);
    status_t value;
    wait_for_thread(fRenderThread, &value);
    wait_for_thread(fRender2Thread, &value);
    for (sem_id sem : {fRender, fRenderIn, fRenderOut, fWorldLock, fKillWindow})
        delete_sem(sem);
}

void FlFrameLoop::Start()
{
    release_sem(fRender);
}

void FlFrameLoop::Pause()
{
    acquire_sem(fRender);
}

int32 FlFrameLoop::RenderThread(void* data)
{
    FlFrameLoop* self = static_cast<FlFrameLoop*>(data);
    for (;;) {
        if (self->fQuit)
            break;
        if (self->fHooks.awaitFrame && !self->fHooks.awaitFrame())
            continue;
        if (acquire_sem(self->fRender) != Y_OK || self->fQuit)
            break;
        if (self->fHooks.worldStep)
            self->fHooks.worldStep();
        // Read once per frame, because SetSecondPlayer may change it at any time. With two reads,
        // the thread could wait for a second view it never asked for.
        bool second = self->fSecondPlayer;
        if (second)
            release_sem(self->fRenderIn);
        if (self->fHooks.drawView1)
            self->fHooks.drawView1();
        if (second)
            acquire_sem(self->fRenderOut);
        release_sem(self->fRender);
        if (self->fHooks.frameDrawn)
            self->fHooks.frameDrawn();
        if (self->fHooks.compose) {
            // Whoever holds the semaphore handed out by KillWindow() keeps the pictures from being
            // shown meanwhile.
            acquire_sem(self->fKillWindow);
            self->fHooks.compose();
            release_sem(self->fKillWindow);
        }
        if (self->fHooks.inputStep)
            self->fHooks.inputStep();
        if (self->fQuit)
            break;
    }
    return 0;
}

int32 FlFrameLoop::Render2Thread(void* data)
{
    FlFrameLoop* self = static_cast<FlFrameLoop*>(data);
    for (;;) {
        if (acquire_sem(self->fRenderIn) != Y_OK || self->fQuit)
            break;
        if (self->fHooks.drawView2)
            self->fHooks.drawView2();
        release_sem(self->fRenderOut);
    }
    return 0;
}
