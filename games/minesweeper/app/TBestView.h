#pragma once
// The table of the "Best Times" window, read from the settings file's
// attributes each time it is drawn.

#include "View.h"

class TBestView : public YView {
public:
    TBestView(YRect frame, const char* name);
    ~TBestView() override;

    void Draw(YRect updateRect) override;
};
