#include "ScenarioSelector.h"

#include "LifeDefs.h"

#include "MenuItem.h"
#include "YLooper.h"
#include "YMessage.h"

namespace Sel {

S::S(YRect frame, const char* label)
    : YStringView(frame, "Sel::S", label)
{
    SetViewColor(kLifePanelColour);
    SetLowColor(kLifePanelColour);
}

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
}

void M::MessageReceived(YMessage* message)
{
    if (message->what == kLifePattern) {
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

}   // namespace Sel
