#include "ViewReport.h"

#include "ReportedText.h"

#include "Box.h"
#include "Control.h"
#include "ListItem.h"
#include "ListView.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "OutlineListView.h"
#include "ScrollBar.h"
#include "StatusBar.h"
#include "StringItem.h"
#include "StringView.h"
#include "TabView.h"
#include "TextControl.h"
#include "TextView.h"
#include "View.h"

#include <cstdio>

namespace yeb::display {

namespace {

std::string Number(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); i++)
        text += (i > 0 ? "\n" : "") + lines[i];
    return text;
}

}   // namespace

ViewTexts ReportTexts(YView* view)
{
    ViewTexts texts;
    if (auto* reported = dynamic_cast<const YReportedText*>(view)) {
        texts.text = reported->ReportedText();
        texts.value = reported->ReportedValue();
    } else if (auto* field = dynamic_cast<YTextControl*>(view)) {
        texts.label = field->Label() != nullptr ? field->Label() : "";
        texts.text = field->Text();
    } else if (auto* control = dynamic_cast<YControl*>(view)) {
        texts.label = control->Label() != nullptr ? control->Label() : "";
        texts.value = std::to_string(control->Value());
    } else if (auto* textView = dynamic_cast<YTextView*>(view)) {
        texts.text = textView->Text();
    } else if (auto* string = dynamic_cast<YStringView*>(view)) {
        texts.text = string->Text();
    } else if (auto* menuField = dynamic_cast<YMenuField*>(view)) {
        texts.label = menuField->Label();
        YMenuItem* marked = menuField->Menu() != nullptr ? menuField->Menu()->FindMarked() : nullptr;
        if (marked != nullptr)
            texts.text = marked->Label();
    } else if (auto* menu = dynamic_cast<YMenu*>(view)) {
        std::vector<std::string> labels;
        for (int32 i = 0; i < menu->CountItems(); i++) {
            if (dynamic_cast<YSeparatorItem*>(menu->ItemAt(i)) == nullptr)
                labels.push_back(menu->ItemAt(i)->Label());
        }
        texts.text = Joined(labels);
    } else if (auto* list = dynamic_cast<YListView*>(view)) {
        // The rows shown, an outline's indented by their level.
        std::vector<std::string> rows, selected;
        for (int32 i = 0; i < list->CountItems(); i++) {
            YListItem* item = list->ItemAt(i);
            std::string indent =
                dynamic_cast<YOutlineListView*>(view) != nullptr ? std::string(2 * item->OutlineLevel(), ' ') : "";
            rows.push_back(indent + item->ReportedText());
            if (item->IsSelected())
                selected.push_back(std::to_string(i));
        }
        texts.text = Joined(rows);
        for (size_t i = 0; i < selected.size(); i++)
            texts.value += (i > 0 ? "," : "") + selected[i];
    } else if (auto* status = dynamic_cast<YStatusBar*>(view)) {
        texts.label = status->Label();
        std::string trailing = std::string(status->TrailingText()) + status->TrailingLabel();
        texts.text = status->Text();
        if (!trailing.empty())
            texts.text += (texts.text.empty() ? "" : " ") + trailing;
        texts.value = Number(status->CurrentValueExact());
    } else if (auto* box = dynamic_cast<YBox*>(view)) {
        texts.label = box->Label() != nullptr ? box->Label() : "";
    } else if (auto* tabs = dynamic_cast<YTabView*>(view)) {
        std::vector<std::string> labels;
        for (int32 i = 0; i < tabs->CountTabs(); i++)
            labels.push_back(tabs->TabAt(i)->Label());
        texts.text = Joined(labels);
        texts.value = std::to_string(tabs->Selection());
    } else if (auto* bar = dynamic_cast<YScrollBar*>(view)) {
        texts.value = Number(bar->Value());
    }
    return texts;
}

std::vector<MenuItemReport> ReportMenuItems(YView* view, YPoint origin)
{
    std::vector<MenuItemReport> items;
    auto* menu = dynamic_cast<YMenu*>(view);
    if (menu == nullptr)
        return items;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        YMenuItem* item = menu->ItemAt(i);
        MenuItemReport report;
        report.label = item->Label();
        report.frame = item->Frame().OffsetByCopy(origin.x, origin.y);
        if (item->IsEnabled())
            report.flags |= kItemEnabled;
        if (item->IsMarked())
            report.flags |= kItemMarked;
        if (item->Submenu() != nullptr)
            report.flags |= kItemSubmenu;
        if (dynamic_cast<YSeparatorItem*>(item) != nullptr)
            report.flags |= kItemSeparator;
        items.push_back(report);
    }
    return items;
}

}   // namespace yeb::display
