/*
 * Builds a pop-up menu from a list of names and sends the picked item's message out through a
 * node. The items target the menu bar, whose MessageReceived does the forwarding. Sizes settle in
 * two steps on attachment: the bar first widens itself to fit the longest name, then the
 * surrounding view widens to fit the bar.
 */
#include "ScenarioSelector.h"

#include "LifeDefs.h"

#include "MenuItem.h"
#include "YLooper.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

namespace Sel {

S::S(YRect frame, const char* label)
    : YStringView(frame, "Sel::S", label)
{
    SetViewColor(kLifePanelColour);
    SetLowColor(kLifePanelColour);
}

// The first name is also the menu's title, so the list must hold at least one before its null. The
// two true arguments turn on radio mode and let the marked item's label show in the bar.
P::P(const setup& record)
    : YPopUpMenu(record.names[0], true, true),
      setup(record)
{
    for (const char* const* name = names; *name != nullptr; name++) {
        YMessage* message = new YMessage(code);
        message->AddString("", *name);
        AddItem(new YMenuItem(*name, message));
    }
}

M::M(YRect frame, const setup& record)
    : YMenuBar(frame, "Sel::M", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_ITEMS_IN_ROW, false),
      RNode(record.node)
{
    AddItem(new P(record));
}

void M::AttachedToWindow()
{
    YMenuBar::AttachedToWindow();
    // The items report to the bar.
    for (int32 i = 0; i < CountItems(); i++)
        if (YMenu* menu = SubmenuAt(i))
            menu->SetTargetForItems(this);
    // Wide enough for the item of the widest name in this system's menu
    // font: the bar's preferred width, with that name in place of the one
    // shown. The layout's 100 pixels cut "primordial soup".
    YMenu* menu = SubmenuAt(0);
    if (menu == nullptr)
        return;
    float widest = 0;
    for (int32 i = 0; i < menu->CountItems(); i++)
        widest = std::max(widest, std::ceil(StringWidth(menu->ItemAt(i)->Label())));
    float preferred = 0;
    GetPreferredSize(&preferred, nullptr);
    // With a preferred width of 90, a shown name of 60 and a widest name of 95, this gives 90 - 60
    // + 95 = 125, and the bar grows from 100 to 125.
    float width = preferred - std::ceil(StringWidth(ItemAt(0)->Label())) + widest;
    if (width > Bounds().Width())
        ResizeTo(width, Bounds().Height());
}

void M::MessageReceived(YMessage* message)
{
    if (message->what == kLifePattern) {
        // The looper deletes the message it is handling after dispatch, so it has to be detached
        // before it is passed on.
        RNode::PostMessage(Looper()->DetachCurrentMessage());
        return;
    }
    YMenuBar::MessageReceived(message);
}

Obj::Obj(const setup& record)
    : YView(YRect(record.position.x, record.position.y, record.position.x + kLifeSelectorWidth,
                record.position.y + kLifeSelectorHeight),
          "Sel::Obj", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    SetViewColor(kLifePanelColour);
    AddChild(new S(YRect(kLifeScenarioLabelPosition.x, kLifeScenarioLabelPosition.y,
                       kLifeScenarioLabelPosition.x + kLifeScenarioLabelWidth,
                       kLifeScenarioLabelPosition.y + kLifeScenarioLabelHeight),
        record.label));
    AddChild(new M(YRect(kLifeMenuBarPosition.x, kLifeMenuBarPosition.y, kLifeMenuBarPosition.x + kLifeMenuBarWidth,
                       kLifeMenuBarPosition.y + kLifeMenuBarHeight),
        record));
}

// Runs after the children's own AttachedToWindow, so the bar's frame read here already has its
// final width.
void Obj::AllAttached()
{
    YView::AllAttached();
    // As wide as the menu bar has grown.
    float right = Bounds().right;
    for (int32 i = 0; i < CountChildren(); i++)
        right = std::max(right, ChildAt(i)->Frame().right + 1);
    if (right > Bounds().right)
        ResizeTo(right, Bounds().Height());
}

}   // namespace Sel
