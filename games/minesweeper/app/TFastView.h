#pragma once
// The words of the "Fast Times" window: the record's level and the request
// for a name, each line centred in bold.

#include "View.h"

class YTextControl;

class TFastView : public YView {
public:
    TFastView(YRect frame, const char* name, int16 level, YTextControl* text);
    ~TFastView() override;

    void Draw(YRect updateRect) override;

    YTextControl* Text() const { return fText; }

private:
    int16 fLevel;
    YTextControl* fText;
};
