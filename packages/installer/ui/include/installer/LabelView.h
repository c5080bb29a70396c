#pragma once
// LabelView: a read-only, word-wrapped text label that takes the colour of
// the view it sits in (light grey without one).

#include "TextView.h"

namespace installer {

class LabelView : public YTextView {
public:
    LabelView(YRect frame, const char* text);
    ~LabelView() override;

    void AttachedToWindow() override;
    void FrameResized(float width, float height) override;
};

}   // namespace installer
