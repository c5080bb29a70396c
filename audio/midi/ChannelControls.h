#pragma once
// The player window's channel strip: the fader, the pan knob, the picture
// button, the level meter and the instrument-name strip. Fader and knob
// follow the mouse on their own threads and report through a call-back;
// everything that moves is drawn through an offscreen bitmap.

#include "AsyncMouse.h"

#include "GraphicsDefs.h"
#include "ReportedText.h"

#include <string>
#include <vector>

class YBitmap;
class YList;

class TSlider : public TAsyncMouseView, public YReportedText {
public:
    std::string ReportedText() const override { return std::string(); }
    std::string ReportedValue() const override { return std::to_string(fValue); }
    using Callback = void (*)(TSlider* slider);

    TSlider(YRect frame, const char* name, int32 minimum, int32 maximum, int32 tag, YBitmap* shared);
    ~TSlider() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseTracking(YPoint where) override;

    void SetValue(int32 value);
    int32 Value() const { return fValue; }
    int32 Tag() const { return fTag; }
    void SetCallback(Callback callback) { fCallback = callback; }
    // Where the handle is for the current value.
    YRect HandleRect() const;

private:
    int32 TrackLength() const;

    int32 fMinimum, fMaximum, fValue = 0;
    int32 fTag;
    YView* fOffscreen = nullptr;   // "buffered"
    YRect fGrooveRect;
    YBitmap* fBitmap;
    YBitmap* fGroove;
    YRect fHandleRect;
    YBitmap* fHandle;
    Callback fCallback = nullptr;
    YRect fTrackRect;
    bool fTracking = false;
    bool fOwnsBitmap;
};

class YKnob : public TAsyncControl {
public:
    using Callback = void (*)(YControl* knob);

    YKnob(YRect frame, const char* name, int32 minimum, int32 maximum, const uint8* face, int32 dotRadius,
        rgb_color outline, rgb_color fill, const YPoint* path, int32 pointCount, YBitmap* shared, uint32 command,
        uint32 resizingMode, uint32 flags);
    ~YKnob() override;

    void Draw(YRect update) override;
    void SetValue(int32 value) override;
    void MouseTracking(YPoint where) override;
    void SetCallback(Callback callback) { fCallback = callback; }

    // The path point nearest to `where` (the first of equals).
    int32 NearestPoint(YPoint where) const;
    int32 ValueAtPoint(int32 index) const;
    int32 PointOfValue() const;

private:
    int32 fMinimum, fMaximum;
    YBitmap* fFace;
    YBitmap* fBitmap;
    YView* fOffscreen = nullptr;
    Callback fCallback = nullptr;
    int32 fDotRadius;
    std::vector<YPoint> fPath;
    rgb_color fOutline, fFill;
    bool fOwnsBitmap;
};

class YPicButton : public TAsyncControl {
public:
    YPicButton(YRect frame, const char* name, const char* label, const uint8* off, const uint8* on,
        const uint8* disabled, uint32 command, uint32 resizingMode, uint32 flags);
    ~YPicButton() override;

    void Draw(YRect update) override;
    void MouseTracking(YPoint where) override;
    bool IsPressed() const { return fPressed; }

private:
    YBitmap* fOff;
    YBitmap* fOn;
    YBitmap* fDisabled;
    bool fPressed = false;
};

class YMeter : public YView, public YReportedText {
public:
    std::string ReportedText() const override { return std::string(); }
    std::string ReportedValue() const override { return std::to_string(fValue); }
    YMeter(YRect frame, const char* name, int32 minimum, int32 maximum, rgb_color frameColor, rgb_color barColor,
        rgb_color backColor, uint32 resizingMode, uint32 flags);
    ~YMeter() override;

    void Draw(YRect update) override;
    virtual void SetValue(int32 value);
    int32 Value() const { return fValue; }

private:
    int32 fMinimum, fMaximum, fValue;
    rgb_color fFrameColor, fBarColor, fBackColor;
};

// One cell of the instrument strip: the names it offers and the shown one.
struct label_item {
    int32 count;
    const char* const* names;   // not owned
    int32 selected;             // -1 for none
};

// Posted by the strip when an instrument was chosen, with "item".
enum : uint32 { kLabelChosen = 235634 };

class TLabelView : public YView, public YReportedText {
public:
    // The shown names, one line a cell.
    std::string ReportedText() const override;
    TLabelView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~TLabelView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;

    void AddItem(label_item* item, int32 index = -1);
    label_item* ItemAt(int32 index) const;
    int32 CountItems() const;
    void InvalidateItem(int32 index);
    // The cell's width and the text a cell shows (cut to fit with "...").
    int32 CellWidth() const;
    std::string ShownText(int32 index) const;

private:
    YList* fItems;
};
