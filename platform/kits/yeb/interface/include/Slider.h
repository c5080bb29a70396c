#pragma once
// YSlider: a bar with a thumb that picks an int32 value in a range, with a
// label above, optional hash marks and labels at the two limits. Dragging
// the thumb sends the modification message at each new value and invokes
// on release; a click on the bar moves the thumb there. The arrow keys
// step by the key increment (and invoke), Home and End go to the limits.

#include "Control.h"

#include <string>

enum hash_mark_location : int32 {
    Y_HASH_MARKS_NONE = 0,
    Y_HASH_MARKS_TOP = 1,
    Y_HASH_MARKS_LEFT = 1,
    Y_HASH_MARKS_BOTTOM = 2,
    Y_HASH_MARKS_RIGHT = 2,
    Y_HASH_MARKS_BOTH = 3,
};

enum thumb_style : int32 {
    Y_BLOCK_THUMB = 0,
    Y_TRIANGLE_THUMB = 1,
};

class YSlider : public YControl {
public:
    YSlider(YRect frame, const char* name, const char* label, YMessage* message, int32 minValue,
        int32 maxValue, thumb_style thumbType = Y_BLOCK_THUMB,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_NAVIGABLE | Y_WILL_DRAW | Y_FRAME_EVENTS);
    explicit YSlider(YMessage* archive);
    ~YSlider() override;

    // "_min", "_max", "_incrementvalue", "_hashcount", "_hashloc",
    // "_sstyle" (int32), "_orient" (int32), "_minlabel", "_maxlabel"
    // (strings), "_bcolor", "_fcolor" (colours), "_bthickness" (float).
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void FrameResized(float width, float height) override;
    void GetPreferredSize(float* width, float* height) override;

    // Clamped to the limits.
    void SetValue(int32 value) override;
    void SetLimits(int32 minimum, int32 maximum);
    void GetLimits(int32* minimum, int32* maximum) const;
    void SetPosition(float position);   // 0 .. 1 along the bar
    float Position() const;
    void SetKeyIncrementValue(int32 increment);
    int32 KeyIncrementValue() const { return fKeyIncrement; }
    void SetHashMarks(hash_mark_location where);
    hash_mark_location HashMarks() const { return fHashLocation; }
    void SetHashMarkCount(int32 count);
    int32 HashMarkCount() const { return fHashCount; }
    void SetLimitLabels(const char* minLabel, const char* maxLabel);
    const char* MinLimitLabel() const { return fMinLabel.c_str(); }
    const char* MaxLimitLabel() const { return fMaxLabel.c_str(); }
    void SetStyle(thumb_style style);
    thumb_style Style() const { return fStyle; }
    void SetOrientation(orientation posture);
    orientation Orientation() const { return fOrientation; }
    void SetBarColor(rgb_color color);
    rgb_color BarColor() const { return fBarColor; }
    void UseFillColor(bool useFill, const rgb_color* color = nullptr);
    bool FillColor(rgb_color* color) const;
    void SetBarThickness(float thickness);
    float BarThickness() const { return fBarThickness; }

    // The text shown with the value at the right of the label line, or
    // none (the default). Asked for at every change of the value and
    // whenever the slider is drawn.
    virtual const char* ValueText();

    // Geometry in the view, for drawing and tests.
    YRect BarFrame() const;
    YRect ThumbFrame() const;
    // The value at a point along the bar.
    int32 ValueForPoint(YPoint point) const;

protected:
    void KeyActivate() override {}

private:
    float ThumbLength() const;
    float LabelHeight() const;

    int32 fMin;
    int32 fMax;
    int32 fKeyIncrement = 1;
    int32 fHashCount = 0;
    hash_mark_location fHashLocation = Y_HASH_MARKS_NONE;
    thumb_style fStyle;
    orientation fOrientation = Y_HORIZONTAL;
    std::string fMinLabel;
    std::string fMaxLabel;
    rgb_color fBarColor;
    rgb_color fFillColor;
    bool fUseFill = false;
    float fBarThickness = 6;
    float fGrab = 0;   // pointer to thumb centre while dragging
    int32 fValueAtPress = 0;
};
