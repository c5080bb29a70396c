#include "MenuField.h"

#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "MenuLook.h"
#include "Window.h"

#include <cmath>

using namespace yeb::menus;

YMenuField::YMenuField(YRect frame, const char* name, const char* label, YMenu* menu,
    uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags),
      fLabel(label != nullptr ? label : ""),
      fMenu(menu)
{
    fDivider = label != nullptr && *label != '\0' ? std::floor(frame.Width() / 2) : 0;
    fMenuBar = new YMenuBar(YRect(fDivider + 1, 1, frame.Width() - 1, frame.Height() - 1), "_mc_mb_",
        Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_ITEMS_IN_ROW, false);
    fMenuBar->fPopUpMarker = true;
    if (fMenu != nullptr)
        fMenuBar->AddItem(fMenu);
    AddChild(fMenuBar);
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

YMenuField::~YMenuField() = default;

YMenuItem* YMenuField::MenuItem() const
{
    return fMenuBar->ItemAt(0);
}

void YMenuField::SetLabel(const char* label)
{
    fLabel = label != nullptr ? label : "";
    Invalidate();
}

void YMenuField::SetDivider(float divider)
{
    fDivider = std::floor(divider);
    PlaceBar();
    Invalidate();
}

void YMenuField::SetEnabled(bool enabled)
{
    if (fEnabled == enabled)
        return;
    fEnabled = enabled;
    fMenuBar->SetEnabled(enabled);
    fMenuBar->Invalidate();
    Invalidate();
}

void YMenuField::PlaceBar()
{
    YRect bounds = Bounds();
    fMenuBar->MoveTo(fDivider + 1, 1);
    font_height fh;
    fMenuBar->GetFontHeight(&fh);
    float height = std::ceil(fh.ascent + fh.descent) + 5;
    fMenuBar->ResizeTo(std::max(20.0f, bounds.right - fDivider - 2), std::min(height, bounds.Height() - 2));
}

void YMenuField::AttachedToWindow()
{
    if (Parent() != nullptr)
        SetViewColor(Parent()->ViewColor());
    else
        SetViewColor(make_color(219, 219, 219));
    SetLowColor(ViewColor());
    PlaceBar();
}

void YMenuField::FrameResized(float, float)
{
    PlaceBar();
}

void YMenuField::Draw(YRect)
{
    if (fLabel.empty())
        return;
    font_height fh;
    GetFontHeight(&fh);
    YRect bar = fMenuBar->Frame();
    float baseline = std::floor((bar.top + bar.bottom) / 2 + (fh.ascent - fh.descent) / 2);
    SetHighColor(fEnabled ? kMenuText : kMenuDisabledText);
    DrawString(fLabel.c_str(), YPoint(3, baseline));
    if (IsFocus()) {
        SetHighColor(make_color(0, 0, 229));
        StrokeLine(YPoint(3, baseline + 2), YPoint(3 + StringWidth(fLabel.c_str()), baseline + 2));
    }
}

void YMenuField::MouseDown(YPoint where)
{
    // A click on the label opens the menu as well.
    if (!fEnabled)
        return;
    YRect bar = fMenuBar->Frame();
    if (where.x <= fDivider)
        fMenuBar->MouseDown(YPoint(bar.Width() / 2 < 4 ? 1 : 4, bar.Height() / 2));
}

void YMenuField::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && fEnabled
        && (bytes[0] == Y_SPACE || bytes[0] == Y_ENTER || bytes[0] == Y_DOWN_ARROW || bytes[0] == Y_UP_ARROW)) {
        fMenuBar->StartMenuBar(0);
        return;
    }
    YView::KeyDown(bytes, numBytes);
}

void YMenuField::MakeFocus(bool focus)
{
    YView::MakeFocus(focus);
    Invalidate();
}

void YMenuField::GetPreferredSize(float* width, float* height)
{
    float barWidth = 0, barHeight = 0;
    fMenuBar->GetPreferredSize(&barWidth, &barHeight);
    if (width != nullptr)
        *width = fDivider + barWidth + 24;
    if (height != nullptr)
        *height = barHeight + 2;
}
