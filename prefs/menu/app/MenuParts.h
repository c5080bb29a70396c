#pragma once
// The pieces of Menu's sample: the menu bar that sizes the window, the
// "Font" menu of the installed families, an item showing one separator
// style, and the colour control that reports every change live.

#include "ColorControl.h"
#include "MenuBar.h"
#include "MenuItem.h"

class YFont;
class YWindow;

class TMenuBar : public YMenuBar {
public:
    TMenuBar(YRect frame, const char* name);
    void FrameResized(float width, float height) override;
};

class FontMenu : public YMenu {
public:
    explicit FontMenu(const YFont* font);
    ~FontMenu() override;
    void MarkFont(const YFont* font);
};

class TMenuItem : public YMenuItem {
public:
    TMenuItem(YMessage* message, int32 style);
    void GetContentSize(float* width, float* height) override;
    void DrawContent() override;

private:
    int32 fStyle;
};

class TMenuColorControl : public YColorControl {
public:
    TMenuColorControl(YPoint leftTop, color_control_layout layout, int32 cellSize, const char* name,
        YMessage* message, bool bufferedDrawing, YWindow* target);
    using YColorControl::SetValue;
    void SetValue(int32 value) override;

private:
    YWindow* fTarget;
};
