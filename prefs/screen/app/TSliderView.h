#pragma once
// Screen's refresh-rate slider: a groove with ticks, the display's minimum
// and maximum rates and a thumb, drawn off screen and copied in one piece.
// While the thumb is dragged the screen view shows the rate under it; the
// new position goes to the window on release.

#include "View.h"

#include <memory>

class TScreenWindow;
class YBitmap;

class TSliderView : public YView {
public:
    TSliderView(YRect frame, const char* name, YMessage* model, TScreenWindow* target);
    ~TSliderView() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;

    void SetValue(float value);
    float Value() const { return fValue; }
    void DrawSlider();

private:
    void ShowRate(float value);

    float fValue = 0;
    std::unique_ptr<YBitmap> fOffscreen;
    std::unique_ptr<YBitmap> fThumb;
    std::unique_ptr<YMessage> fModel;
    YView* fDrawing = nullptr;   // owned by fOffscreen
    TScreenWindow* fTarget;
};
