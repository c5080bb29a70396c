#pragma once
// The top row of the player window and the start-up notice: the song
// position bar with its stop, grip and play parts, the clock control that
// links two windows by a drag, the tempo field and the status window.

#include "AsyncMouse.h"

#include "ReportedText.h"
#include "Window.h"

#include <string>

class YBitmap;
class YTextView;

// What the bar posts to its window.
enum : uint32 {
    kMidiPlay = 1,
    kMidiStopAndRewind = 2,
    kMidiStop = 3,
    kMidiPosition = 4,
};

class TSequenceBar : public TAsyncMouseView, public YReportedText {
public:
    std::string ReportedText() const override { return std::string(); }
    std::string ReportedValue() const override { return std::to_string(fValue); }
    TSequenceBar(YRect frame, const char* name, int32 minimum, int32 maximum);
    ~TSequenceBar() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void FrameResized(float width, float height) override;
    void MouseTracking(YPoint where) override;

    void SetValue(int32 value);
    int32 Value() const { return fValue; }
    // The three parts for the current value, in the bar's coordinates.
    void GetParts(YRect* stop, YRect* grip, YRect* play) const;
    int32 TrackLength() const;

private:
    int32 fMinimum, fMaximum, fValue = 0;
    int32 fPartWidth = 14;
    int32 fGroupWidth = 3 * 14 + 1;
    YRect fGripRect, fStopRect, fPlayRect;
    YView* fOffscreen;   // "buffered"
    int32 fPressed = -1;   // -1 none, 1 play, 2 stop, 3 grip
    YBitmap* fStopImage;
    YBitmap* fPlayImage;
    YBitmap* fGripImage;
    YBitmap* fBitmap;
};

class YDragDropControl : public YControl {
public:
    YDragDropControl(YRect frame, const char* name, const char* label, const uint8* off, const uint8* on,
        uint32 command, uint32 resizingMode, uint32 flags);
    ~YDragDropControl() override;

    void MessageReceived(YMessage* message) override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;

private:
    YBitmap* fOff;
    YBitmap* fOn;
};

class YTextField : public YView {
public:
    YTextField(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~YTextField() override;

    void Draw(YRect update) override;
    void MakeFocus(bool focus = true) override;

    // The text's leading decimal number; 0 when it has none.
    int32 Value() const;
    void SetValue(int32 value);
    void SetText(const char* text);
    YTextView* TextView() const { return fTextView; }

private:
    YTextView* fTextView;
};

class TStatusView : public YView, public YReportedText {
public:
    std::string ReportedText() const override { return fText; }
    TStatusView(YRect frame, const char* text);
    ~TStatusView() override;

    void Draw(YRect update) override;
    void SetText(const char* text);

private:
    char fText[256] = {};
};

class TStatusWindow : public YWindow {
public:
    TStatusWindow(YRect frame, const char* text, const char* title, window_type type, uint32 flags);
    ~TStatusWindow() override;

    TStatusView* StatusView() const { return fStatusView; }

private:
    TStatusView* fStatusView;
};
