#pragma once
// The parameter window of the arc ("Arc Parameters": start and arc angle)
// and the round rectangle ("Round Rect Parameters": corner radii): a modal
// window whose OK stores both fields into the tool palette's values.

#include "View.h"
#include "Window.h"

class YButton;
class YTextControl;

class TParamView : public YView {
public:
    TParamView(YRect frame, int16 tool, float* first, float* second);

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;

private:
    int16 fTool;
    float* fFirst;
    float* fSecond;
    YButton* fOK = nullptr;
    YButton* fCancel = nullptr;
    YTextControl* fFirstField = nullptr;
    YTextControl* fSecondField = nullptr;
};

class TParamWindow : public YWindow {
public:
    TParamWindow(YRect frame, int16 tool, float* first, float* second);
    void MessageReceived(YMessage* message) override;

private:
    TParamView* fView;
};
