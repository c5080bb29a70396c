/*
 * Draws a menu item with an icon left of its label, either as a choice in a menu or as the item in
 * a menu bar that opens one. Fire lets code make a choice as if the user had, by posting the
 * item's message with its index.
 */
#include "installer/IconMenuItem.h"

#include <cmath>

#include "Bitmap.h"
#include "Font.h"
#include "Menu.h"
#include "YLooper.h"
#include "YMessage.h"

namespace installer {

namespace {

constexpr float kIconIndent = 20;
constexpr float kBarExtra = 18;

}   // namespace

IconMenuItem::IconMenuItem(const char* label, YBitmap* icon, YMessage* message, bool ownsIcon)
    :
    YMenuItem(label, message),
    fIcon(icon),
    fOwnsIcon(ownsIcon),
    fBarItem(false)
{
}

IconMenuItem::IconMenuItem(YBitmap* icon, YMenu* menu)
    :
    YMenuItem(menu),
    fIcon(icon),
    fOwnsIcon(false),
    fBarItem(true)
{
}

IconMenuItem::~IconMenuItem()
{
    if (fOwnsIcon)
        delete fIcon;
}

void IconMenuItem::SetIcon(YBitmap* icon)
{
    // An owning item keeps the icon it was built with, since the destructor deletes it. Bar items
    // borrow theirs and can be switched freely.
    if (!fOwnsIcon)
        fIcon = icon;
}

void IconMenuItem::DrawIcon()
{
    YMenu* menu = Menu();
    if (fIcon == nullptr || menu == nullptr)
        return;
    YPoint at = ContentLocation();
    at.y = Frame().bottom - 17;
    menu->SetDrawingMode(Y_OP_OVER);
    menu->DrawBitmap(fIcon, at);
    menu->SetDrawingMode(Y_OP_COPY);
}

void IconMenuItem::DrawContent()
{
    // The label as the platform draws it, 20 to the right.
    YMenu* menu = Menu();
    if (menu == nullptr)
        return;
    font_height fh;
    menu->GetFontHeight(&fh);
    YPoint at = ContentLocation();
    menu->DrawString(Label(), YPoint(at.x + kIconIndent, at.y + std::ceil(fh.ascent) - 1));
    DrawIcon();
}

void IconMenuItem::Highlight(bool on)
{
    YMenuItem::Highlight(on);
    DrawIcon();
}

void IconMenuItem::GetContentSize(float* width, float* height)
{
    YMenuItem::GetContentSize(width, height);
    if (height != nullptr && *height < 16)
        *height = 16;
    if (width != nullptr) {
        // A label 60 wide needs 80 in a menu and 98 in a bar.
        float text = Menu() != nullptr ? Menu()->StringWidth(Label()) : *width;
        *width = text + kIconIndent + (fBarItem ? kBarExtra : 0);
    }
}

status_t IconMenuItem::Fire()
{
    if (Message() == nullptr)
        return Y_BAD_VALUE;
    // The index goes into a copy, because adding it to the item's own message would pile up one
    // more value at each call.
    YMessage copy(*Message());
    copy.AddInt32("index", Menu() != nullptr ? Menu()->IndexOf(this) : -1);
    YLooper* looper = nullptr;
    YHandler* target = Target(&looper);
    if (looper == nullptr)
        return Y_BAD_HANDLER;
    return looper->PostMessage(&copy, target);
}

}   // namespace installer
