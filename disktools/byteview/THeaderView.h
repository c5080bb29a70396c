#pragma once
// The two views between a probe window's menu bar and its dump: the header
// (what is open, the block shown out of how many, the caret's offsets, a
// field to type a block number) and the slider over all blocks.

#include "View.h"

#include <memory>

class YBitmap;
class YStringView;
class YTextControl;

class THeaderView : public YView {
public:
    THeaderView(YRect frame, int32 base, int32 windowKind);
    ~THeaderView() override;

    void Draw(YRect updateRect) override;
    void MessageReceived(YMessage* message) override;

    void SetBase(int32 base);
    void SetBlock(int64 block, bool alsoTotal = false);
    void SetInfo(const char* name, int64 total, bool refresh);
    void SetOffsets(int64 offset, int64 absolute);
    void SetIcon(YBitmap* icon);
    void GetSelection(int32* start, int32* end) const;
    YTextControl* BlockField() const { return fBlockField; }

private:
    int32 fBase;
    int64 fBlock = 0;
    int64 fTotal = 0;
    YBitmap* fIcon = nullptr;
    YStringView* fName;
    YStringView* fOffset;
    YStringView* fAbsolute;
    YStringView* fTotalView;
    YTextControl* fBlockField;
};

class TSliderView : public YView {
public:
    explicit TSliderView(YRect frame);
    ~TSliderView() override;

    void SetRange(int64 maximum, int64 value);
    void SetValue(int64 value);
    int64 Value() const { return fValue; }
    int64 Maximum() const { return fMaximum; }
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void FrameResized(float width, float height) override;

private:
    YRect Track() const;
    float ThumbX() const;
    void Paint();

    int64 fMaximum = 1;
    int64 fValue = 0;
    std::unique_ptr<YBitmap> fOffscreen;
    YView* fDrawer = nullptr;
};
