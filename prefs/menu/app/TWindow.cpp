/*
 * Shows a working sample menu whose items change the system's menu settings at once. fInfo is the
 * working record and fSavedInfo the one found at opening: a message changes fInfo, set_menu_info
 * puts it in force, and the sample is restyled or redrawn to match. The Revert button is enabled
 * while the two records differ, and Revert copies the saved one back. Items are found by their
 * labels, so the menu must be complete before its marks are updated.
 */
#include "TWindow.h"

#include "MenuCommands.h"
#include "MenuParts.h"
#include "MenuSettings.h"

#include "AppDefs.h"
#include "Box.h"
#include "Button.h"
#include "Font.h"
#include "Node.h"
#include "StorageDefs.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace menuprefs;

namespace {

// These labels are also the values: the chosen one is turned back into a number, and the current
// size is looked up by its text.
const char* const kSizes[] = {"9", "10", "12", "14", "18"};

}   // namespace

TWindow::TWindow(YRect frame, const char* title)
    : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    YRect bounds = Bounds();
    auto* box = new YBox(bounds, "top", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS, Y_PLAIN_BORDER);
    AddChild(box);
    // The margins, 40 at each side, 10 above and 35 below, add up to the 80 and 45 that
    // TMenuBar::FrameResized adds to its own size. Change them together.
    fMenuBar = new TMenuBar(YRect(bounds.left + 40, bounds.top + 10, bounds.right - 40, bounds.bottom - 35),
        "MainMenu");
    // The bar goes into the window before it gets items, because its FrameResized can size the
    // window only once it has one.
    box->AddChild(fMenuBar);
    get_menu_info(&fInfo);
    // This copy is what Revert returns to and what the button's state is judged by.
    fSavedInfo = fInfo;

    YFont font;
    font.SetFamilyAndStyle(fInfo.font_family, fInfo.font_style);
    fMenuBar->AddItem(new YMenuItem(new FontMenu(&font), new YMessage(kFontChosen)));
    auto* sizes = new YMenu("Font Size", Y_ITEMS_IN_COLUMN);
    sizes->SetRadioMode(true);
    for (const char* size : kSizes)
        sizes->AddItem(new YMenuItem(size, new YMessage(kFontSize)));
    fMenuBar->AddItem(new YMenuItem(sizes, new YMessage(kFontSize)));
    fMenuBar->AddSeparatorItem();
    auto* click = new YMenuItem("Click to Open", new YMessage(kClickToOpen));
    click->SetMarked(true);
    fMenuBar->AddItem(click);
    fMenuBar->AddItem(new YMenuItem("Always Show Triggers", new YMessage(kAlwaysShowTriggers)));
    fMenuBar->AddSeparatorItem();
    fMenuBar->AddItem(new YMenuItem("Color Scheme...", new YMessage(kColorScheme)));
    auto* separators = new YMenu("Separator Style", Y_ITEMS_IN_COLUMN);
    separators->SetRadioMode(true);
    // Styles are added in the order 0, 1, 2, so that an item's index equals its style;
    // UpdateMenuMarks relies on that.
    for (int32 style = 0; style < 3; style++)
        separators->AddItem(new TMenuItem(new YMessage(kSeparatorStyle), style));
    fMenuBar->AddItem(new YMenuItem(separators, new YMessage(kSeparatorStyle)));
    UpdateMenuMarks(fInfo);

    // The bar fitted the window to its items as it was added: the buttons
    // go by the box's size now, not the frame the window was made with.
    float w = box->Bounds().Width(), h = box->Bounds().Height();
    // The two buttons are 75 wide each and the rest is split into three gaps. With w at 280, q is
    // 43: Defaults spans 43 to 118, Revert 161 to 236, and 44 remain at the right.
    float q = std::trunc((w - 150) / 3);
    YRect defaults(q, h - 28, q + 75, h - 5);
    box->AddChild(new YButton(defaults, "", "Defaults", new YMessage(kDefaults),
        Y_FOLLOW_BOTTOM | Y_FOLLOW_H_CENTER, Y_WILL_DRAW | Y_NAVIGABLE));
    fRevertButton = new YButton(defaults.OffsetByCopy(q + 75, 0), "", "Revert", new YMessage(kRevert),
        Y_FOLLOW_BOTTOM | Y_FOLLOW_H_CENTER, Y_WILL_DRAW | Y_NAVIGABLE);
    fRevertButton->SetEnabled(false);
    box->AddChild(fRevertButton);
}

YMenuItem* TWindow::ItemOf(const char* label) const
{
    // The label is the key, so a changed item label must be changed in the calls here as well. A
    // miss stops in the debugger with the label named.
    YMenuItem* item = fMenuBar->FindItem(label);
    if (item == nullptr)
        debugger((std::string("someone renamed the \"") + label + "\" item").c_str());
    return item;
}

bool TWindow::QuitRequested()
{
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) == Y_OK) {
        // The frame is kept as an attribute of the settings file, as four raw floats in the order
        // left, top, right, bottom. If the folder or the file can't be opened, the frame is not
        // stored and the window still closes.
        YNode node((folder + "/UI_settings").c_str());
        if (node.InitCheck() == Y_OK) {
            YRect frame = Frame();
            float values[4] = {frame.left, frame.top, frame.right, frame.bottom};
            node.WriteAttr(kFrameAttribute, Y_RAW_TYPE, 0, values, sizeof(values));
        }
    }
    // Closing this window ends the whole application.
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

void TWindow::UpdateRevertButton()
{
    // The comparison is with the record from opening, not the last change, so undoing a change by
    // hand can disable the button again.
    fRevertButton->SetEnabled(Differ(fInfo, fSavedInfo));
}

void TWindow::UpdateMenuMarks(const menu_info& info)
{
    YFont font;
    font.SetFamilyAndStyle(info.font_family, info.font_style);
    if (auto* fonts = dynamic_cast<FontMenu*>(ItemOf("Font")->Submenu()))
        fonts->MarkFont(&font);
    char size[16];
    snprintf(size, sizeof(size), "%d", int(info.font_size));
    YMenu* sizes = ItemOf("Font Size")->Submenu();
    // A size of 12 looks for "12". A size with no item of its own, such as 11, sets no mark here.
    if (YMenuItem* item = sizes->FindItem(size))
        item->SetMarked(true);
    ItemOf("Click to Open")->SetMarked(info.click_to_open);
    YMenuItem* triggers = ItemOf("Always Show Triggers");
    triggers->SetMarked(info.always_show_triggers);
    // The triggers item can be chosen only while click to open is on; its mark still shows the
    // stored setting.
    triggers->SetEnabled(info.click_to_open);
    YMenu* separators = ItemOf("Separator Style")->Submenu();
    if (YMenuItem* item = separators->ItemAt(info.separator_style))
        item->SetMarked(true);
}

void TWindow::UpdateSampleMenu(YMenu* menu)
{
    YFont font;
    font.SetFamilyAndStyle(fInfo.font_family, fInfo.font_style);
    font.SetSize(fInfo.font_size);
    rgb_color background = fInfo.background_color;
    // The opaque alpha is set on a local copy, so fInfo keeps its own alpha and still compares
    // rightly with fSavedInfo.
    background.alpha = 255;
    // This window's own lock is held already; a closed sub-menu is in no window.
    menu->SetFont(&font, Y_FONT_ALL);
    menu->SetViewColor(background);
    menu->SetLowColor(background);
    // The menu lays its items out anew once the display server tells every
    // window of the new settings; a bar that fits its items resizes now.
    if (menu == fMenuBar)
        fMenuBar->ResizeToPreferred();
    menu->Invalidate();
    for (int32 i = 0; i < menu->CountItems(); i++) {
        YMenu* submenu = menu->ItemAt(i)->Submenu();
        if (submenu == nullptr)
            continue;
        if (auto* fonts = dynamic_cast<FontMenu*>(submenu))
            fonts->MarkFont(&font);
        // Goes down through the nested menus, such as Font, then a family, then its styles, and
        // ends at menus whose items have no submenu.
        UpdateSampleMenu(submenu);
    }
}

void TWindow::ApplyInfo()
{
    // The whole record is sent, not just the changed field, so fInfo must be complete before this
    // call.
    set_menu_info(&fInfo);
    UpdateRevertButton();
}

void TWindow::MessageReceived(YMessage* message)
{
    // Colour messages get the first look; a true result ends the handling here.
    if (ColorMessage(message))
        return;
    // This is the menu item that sent the message. It stays null when the message names none, so
    // the cases that use it test it first.
    YMenuItem* source = nullptr;
    message->FindPointer("source", reinterpret_cast<void**>(&source));
    switch (message->what) {
        case kFontChosen: {
            const char* family = nullptr;
            if (message->FindString("familyName", &family) != Y_OK)
                return;
            // This stays null when a family itself was chosen, as its message has no "styleName".
            // The names stored below are therefore read back from the font rather than taken from
            // the message.
            const char* style = nullptr;
            message->FindString("styleName", &style);
            YFont font;
            font.SetFamilyAndStyle(family, style);
            font_family chosenFamily;
            font_style chosenStyle;
            font.GetFamilyAndStyle(&chosenFamily, &chosenStyle);
            snprintf(fInfo.font_family, sizeof(fInfo.font_family), "%s", chosenFamily);
            snprintf(fInfo.font_style, sizeof(fInfo.font_style), "%s", chosenStyle);
            ApplyInfo();
            UpdateSampleMenu(fMenuBar);
            return;
        }
        case kFontSize:
            if (source == nullptr)
                return;
            fInfo.font_size = float(atoi(source->Label()));
            ApplyInfo();
            UpdateSampleMenu(fMenuBar);
            return;
        case kClickToOpen: {
            if (source == nullptr)
                return;
            // The item does not switch its own mark. It is flipped here first, and the record then
            // takes its value from the mark.
            source->SetMarked(!source->IsMarked());
            fInfo.click_to_open = source->IsMarked();
            set_menu_info(&fInfo);
            ItemOf("Always Show Triggers")->SetEnabled(fInfo.click_to_open);
            UpdateRevertButton();
            // With triggers shown, the change can reach the other items too, so the whole bar is
            // redrawn; otherwise only this item is.
            if (fInfo.always_show_triggers)
                fMenuBar->Invalidate();
            else
                fMenuBar->Invalidate(source->Frame());
            return;
        }
        case kAlwaysShowTriggers:
            if (source == nullptr)
                return;
            source->SetMarked(!source->IsMarked());
            fInfo.always_show_triggers = source->IsMarked();
            ApplyInfo();
            if (fInfo.click_to_open)
                fMenuBar->Invalidate();
            else
                fMenuBar->Invalidate(source->Frame());
            return;
        case kSeparatorStyle: {
            int32 style = 0;
            // The "Separator Style" item in the bar sends the same command without a "style"; that
            // changes nothing.
            if (message->FindInt32("style", &style) != Y_OK)
                return;
            fInfo.separator_style = style;
            ApplyInfo();
            for (int32 i = 0; i < fMenuBar->CountItems(); i++) {
                // Only the bar's separators look different under a new style, so just their frames
                // are redrawn.
                if (dynamic_cast<YSeparatorItem*>(fMenuBar->ItemAt(i)) != nullptr)
                    fMenuBar->Invalidate(fMenuBar->ItemAt(i)->Frame());
            }
            return;
        }
        case kDefaults: {
            font_family family;
            font_style style;
            // The factory font is whatever the system's plain font is at this moment, not a fixed
            // name.
            yeb_plain_font->GetFamilyAndStyle(&family, &style);
            FactorySettings(&fInfo, family, style);
            ApplyInfo();
            // No menu item was picked for these values, so the marks have to be brought into line
            // with the record.
            UpdateMenuMarks(fInfo);
            UpdateSampleMenu(fMenuBar);
            return;
        }
        case kRevert:
            fInfo = fSavedInfo;
            set_menu_info(&fInfo);
            UpdateMenuMarks(fInfo);
            UpdateSampleMenu(fMenuBar);
            // The two records are equal again, so no comparison is needed.
            fRevertButton->SetEnabled(false);
            // The colour window is touched only after a successful lock, and each such lock is
            // paired with the Unlock below.
            if (LockColorWindow()) {
                SetColorControl(fSavedColor);
                SetColorRevert(false);
                fColorWindow->Unlock();
            }
            return;
    }
    // The cases above return by themselves, so only commands not known here reach the base class.
    YWindow::MessageReceived(message);
}
