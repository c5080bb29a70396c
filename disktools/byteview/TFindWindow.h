#pragma once
// "Byteview Find": the one find panel all probe windows share. It sends
// its text to the probe window that last asked for it.

#include "ByteviewModel.h"

#include "YMessenger.h"
#include "Window.h"

class TProbeWindow;

class TFindWindow : public YWindow {
public:
    explicit TFindWindow(byteview::probe_settings* settings);
    ~TFindWindow() override;

    // The open panel, or none.
    static TFindWindow* Open();
    void DoFind();
    void SetTarget(TProbeWindow* window);
};
