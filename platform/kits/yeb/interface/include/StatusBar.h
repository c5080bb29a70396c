#pragma once
// YStatusBar: a progress bar with a label and a text at the left and a
// trailing label and text at the right, above the bar. Update adds to the
// current value (clamped to the maximum); Reset starts again at 0. The
// value is kept in double precision, so counts past 2^31 (bytes of a large
// copy) add up exactly.

#include "View.h"

#include <string>

enum : uint32 {
    // "delta" (float), "text", "trailing_text" (strings).
    Y_UPDATE_STATUS_BAR = 'SBUP',
    // "label", "trailing_label" (strings).
    Y_RESET_STATUS_BAR = 'SBRS',
};

class YStatusBar : public YView {
public:
    YStatusBar(YRect frame, const char* name, const char* label = nullptr,
        const char* trailingLabel = nullptr);
    explicit YStatusBar(YMessage* archive);
    ~YStatusBar() override;

    // "_label", "_tlabel", "_text", "_ttext" (strings), "_bcolor" (the bar
    // colour), "_barheight", "_max", "_val" (floats).
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MessageReceived(YMessage* message) override;
    void FrameResized(float width, float height) override;
    void GetPreferredSize(float* width, float* height) override;

    virtual void SetBarColor(rgb_color color);
    rgb_color BarColor() const { return fBarColor; }
    virtual void SetBarHeight(float height);
    float BarHeight() const { return fBarHeight; }
    virtual void SetText(const char* text);
    virtual void SetTrailingText(const char* text);
    virtual void SetMaxValue(float max);
    // Adds `delta` (negative deltas count back, never below 0) and, when
    // given, sets the texts.
    virtual void Update(float delta, const char* text = nullptr, const char* trailingText = nullptr);
    virtual void Reset(const char* label = nullptr, const char* trailingLabel = nullptr);
    // Sets the value outright (clamped to 0 .. max).
    virtual void SetTo(float value, const char* text = nullptr, const char* trailingText = nullptr);

    float CurrentValue() const { return static_cast<float>(fValue); }
    double CurrentValueExact() const { return fValue; }
    float MaxValue() const { return static_cast<float>(fMax); }
    const char* Text() const { return fText.c_str(); }
    const char* TrailingText() const { return fTrailingText.c_str(); }
    const char* Label() const { return fLabel.c_str(); }
    const char* TrailingLabel() const { return fTrailingLabel.c_str(); }
    // The bar's rectangle and its filled part.
    YRect BarFrame() const;
    YRect FilledFrame() const;

private:
    void InvalidateBar();
    void SetValueExact(double value);

    std::string fLabel;
    std::string fTrailingLabel;
    std::string fText;
    std::string fTrailingText;
    double fValue = 0;
    double fMax = 100;
    float fBarHeight = 16;
    rgb_color fBarColor;
};
