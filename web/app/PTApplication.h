#pragma once
// PTApplication: Porterly's application object. It makes the status window,
// which runs the server, and answers About.

#include "YApplication.h"

#include <string>

class PTApplication : public YApplication {
public:
    // `folder`: the "-d" web folder, or none.
    explicit PTApplication(const char* folder);

    void AboutRequested() override;
};
