#pragma once
// The content of the Mouse window: the sliders box (double-click speed and
// pointer speed), the mouse type box (a picture of the mouse whose buttons
// show their logical numbers and light up while held; a click on a button
// chooses what it produces), a click test area and the focus check box.

#include "Box.h"
#include "View.h"

#include <memory>

class YBitmap;
class YCheckBox;
class YMenuField;
class YPopUpMenu;
class YSlider;
class YTextView;

class TSliderBox : public YBox {
public:
    explicit TSliderBox(YRect frame);
    ~TSliderBox() override;
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;

    YSlider* ClickSlider() const { return fClickSlider; }
    YSlider* SpeedSlider() const { return fSpeedSlider; }
    int32 StartSpeed() const { return fStartSpeed; }
    int32 StartClickTime() const { return fStartClickTime; }

private:
    YSlider* fClickSlider;
    std::unique_ptr<YBitmap> fClickIcon;
    YRect fClickIconFrame;
    YSlider* fSpeedSlider;
    std::unique_ptr<YBitmap> fSpeedIcon;
    YRect fSpeedIconFrame;
    int32 fStartSpeed;
    int32 fStartClickTime;
};

class TMouseType : public YBox {
public:
    explicit TMouseType(YRect frame);
    ~TMouseType() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void Pulse() override;

    void SetType(int32 type);

private:
    void DrawMouse();
    void DrawButton(int i);

    bool fPressed[3] = {false, false, false};
    std::unique_ptr<YBitmap> fBodies[3];
    std::unique_ptr<YBitmap> fButtons[3][3][2];   // type, physical button, pressed
    YPopUpMenu* fTypeMenu;
    std::unique_ptr<YPopUpMenu> fButtonsMenu;
};

class TTextView : public YBox {
public:
    TTextView(YRect frame, const char* text);
    ~TTextView() override;
    YTextView* TextView() const { return fText; }

private:
    YTextView* fText;
};

class TMouseView : public YView {
public:
    TMouseView(YRect frame, const char* name);
    ~TMouseView() override;
    void MouseDown(YPoint where) override;

    void ShowDefaults();
    void ShowStartValues();
    TSliderBox* Sliders() const { return fSliders; }

private:
    TTextView* fTestArea;
    TMouseType* fType;
    TSliderBox* fSliders;
    YCheckBox* fFocusBox;
};
