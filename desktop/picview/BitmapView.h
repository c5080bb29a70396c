#pragma once
// BitmapView: an image with a margin of 20 pixels around it and, when the
// image has a comment, a caption below it that a click hides or moves.

#include "View.h"

class YBitmap;

class BitmapView : public YView {
public:
    // Takes over the bitmap. The caption is cut to 255 bytes.
    BitmapView(YBitmap* bitmap, const char* caption);
    ~BitmapView() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void FrameResized(float width, float height) override;
    void WindowActivated(bool active) override;

    // Sets the scroll bars' ranges and steps for the image and its margin.
    void FixScrollBars();
    const YBitmap* Bitmap() const { return fBitmap; }
    const char* Caption() const { return fCaption; }
    bool CaptionShown() const { return fCaptionShown; }
    YPoint CaptionPosition() const { return fCaptionPosition; }
    // The caption's box around its position.
    YRect CaptionBox() const;

private:
    void PlaceCaption();

    YRect fMargin;
    YBitmap* fBitmap;
    bool fFixScrollBars = true;
    bool fOwnsBitmap = true;
    YPoint fCaptionPosition;
    char fCaption[256];
    bool fCaptionShown = false;
};
