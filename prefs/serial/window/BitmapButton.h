#pragma once
// Buttons that show a picture: the configuration window's up and down
// arrows and its info button. The pictures are drawn into 8-bit bitmaps
// when the buttons are made.

#include "Bitmap.h"
#include "Button.h"
#include "View.h"

class BitmapButton : public YButton {
public:
    // Owns both bitmaps; `disabled` may be null.
    BitmapButton(YPoint position, YBitmap* bitmap, YBitmap* disabled, YMessage* message, const char* name);
    ~BitmapButton() override;

    void Draw(YRect updateRect) override;

private:
    YBitmap* fBitmap;
    YBitmap* fDisabled;
};

class ArrowButton : public BitmapButton {
public:
    ArrowButton(YPoint position, bool down, uint32 what);

    class BM : public YBitmap {
    public:
        BM(bool down, bool enabledLook);

        class V : public YView {
        public:
            V(YRect frame, bool down, bool enabledLook);
            void AttachedToWindow() override;

        private:
            bool fDown;
            bool fEnabledLook;
        };
    };
};

class InfoButton : public BitmapButton {
public:
    InfoButton(YPoint position, uint32 what);

    class BM : public YBitmap {
    public:
        BM();

        class V : public YView {
        public:
            V(YRect frame, YBitmap* bitmap);
            void AttachedToWindow() override;

        private:
            YBitmap* fBitmap;
        };
    };
};

// Greys, blurs a little and stretches the contrast of an 8-bit picture on
// the (232,232,232) background; the outer frame of pixels becomes
// background.
void soften_bitmap(YBitmap* bitmap);
