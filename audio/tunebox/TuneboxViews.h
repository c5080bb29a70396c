#pragma once
// The Tunebox window's two views: an oscilloscope of the synthesizer's
// output, redrawn about fourteen times a second by its own "scope" thread,
// and a vertical volume slider that sends its value to a target.

#include "GraphicsDefs.h"
#include "View.h"

#include <atomic>
#include <vector>

class YBitmap;
class YLooper;
class YStringView;

// One segment of the scope's picture, relative to the left end of the
// view's middle row.
struct ScopeLine {
    YPoint from, to;
    rgb_color color;
};

// The segments of one picture of `n` frames across a view `width` pixels
// wide and `height` high.
void scope_lines(const int16* left, const int16* right, int32 n, int32 width, float height,
    std::vector<ScopeLine>* lines);

class ScopeView : public YView {
public:
    ScopeView(YRect frame, const char* name);
    ~ScopeView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;

    void StartScope();
    void StopScope();
    // A status text shown instead of the picture, or none to remove it.
    void ShowStatus(const char* text);

private:
    static int32 ScopeThread(void* view);

    std::atomic<thread_id> fScopeThread;
    YStringView* fStatus = nullptr;
    YRect fBounds;
    std::vector<ScopeLine> fLines;
};

class SliderView : public YView {
public:
    SliderView(YPoint leftTop, const char* name, float value, YLooper* target, uint32 command);
    ~SliderView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;

    void SetValue(float value);
    float Value() const { return fValue; }
    float KnobTop() const;

private:
    uint32 fCommand;
    float fValue;
    YLooper* fTarget;
    float fOffset = 0;
    YBitmap* fBackground;
    YBitmap* fKnob;
    YView* fOffscreen;   // "slider"
    YBitmap* fBitmap;
};
