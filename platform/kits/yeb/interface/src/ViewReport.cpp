/*
 * Reads out of a view, by its class, what a person would see on it. ReportTexts collects label,
 * contents and value, ReportLabelFits measures one-line texts against the room they are drawn in,
 * and ReportMenuItems lists a menu's items with frame and flags. All three find the class by
 * dynamic_cast and return an empty result for views they do not know. They keep no state, but they
 * read live views, so they belong in the thread that runs the window.
 */
#include "ViewReport.h"

#include "MenuLook.h"
#include "ReportedText.h"

#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "Control.h"
#include "ControlLook.h"
#include "ListItem.h"
#include "ListView.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "OutlineListView.h"
#include "RadioButton.h"
#include "ScrollBar.h"
#include "Slider.h"
#include "StatusBar.h"
#include "StringItem.h"
#include "StringView.h"
#include "TabView.h"
#include "TextControl.h"
#include "TextView.h"
#include "View.h"

#include <cmath>
#include <cstdio>
#include <typeinfo>

namespace yeb::display {

namespace {

// %g keeps six significant digits and drops trailing zeros: 100.0 becomes "100", 0.25 stays "0.25"
// and 1234567 becomes "1.23457e+06".
std::string Number(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// Newlines go between the lines and not after the last: "a" and "b" give "a\nb", an empty list
// gives "".
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); i++)
        text += (i > 0 ? "\n" : "") + lines[i];
    return text;
}

}   // namespace

// The first cast that succeeds decides, so a class has to be tested before its base classes. A
// view that implements YReportedText speaks for itself whatever else it is. A null view fails
// every cast and gives three empty strings.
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
        // The marked item stands for the field's current choice; without a menu or a mark the text
        // stays empty.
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
            // Two spaces for each level: a row at level 2 of an outline starts with four spaces.
            // In a plain list no row is indented.
            std::string indent =
                dynamic_cast<YOutlineListView*>(view) != nullptr ? std::string(2 * item->OutlineLevel(), ' ') : "";
            rows.push_back(indent + item->ReportedText());
            if (item->IsSelected())
                selected.push_back(std::to_string(i));
        }
        texts.text = Joined(rows);
        // Row indexes joined by commas, so selected rows 0 and 3 give "0,3"; no selection leaves
        // the value empty.
        for (size_t i = 0; i < selected.size(); i++)
            texts.value += (i > 0 ? "," : "") + selected[i];
    } else if (auto* status = dynamic_cast<YStatusBar*>(view)) {
        texts.label = status->Label();
        std::string trailing = std::string(status->TrailingText()) + status->TrailingLabel();
        texts.text = status->Text();
        // The two trailing parts are joined as they are, then set off from the text by one space:
        // "Copying" with "3" and "/9" reads "Copying 3/9". With no text there is no leading space.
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

namespace {

// The text's width and its font's height against the room the view draws
// it in (by default the view's whole height).
void AddFit(YView* view, std::vector<LabelFit>* fits, const std::string& text, float room, float heightRoom = -1)
{
    // An empty text cannot be cut off, so it gets no entry; callers may pass missing labels
    // without a check.
    if (text.empty())
        return;
    // The height needed is ascent plus descent rounded up, without the leading: 9.3 and 2.4 need
    // 12. Bounds are inclusive, hence the 1 added to the view's height: 0 to 19 is 20 high.
    font_height height;
    view->GetFontHeight(&height);
    fits->push_back(LabelFit{text, view->StringWidth(text.c_str()), room, std::ceil(height.ascent + height.descent),
        heightRoom >= 0 ? heightRoom : view->Bounds().Height() + 1});
}

}   // namespace

// The distances used here repeat those of the Draw methods, so a layout changed there has to be
// changed here too, or the reported room no longer matches what is shown.
std::vector<LabelFit> ReportLabelFits(YView* view)
{
    // The rooms follow where each class's Draw puts its texts.
    std::vector<LabelFit> fits;
    YRect bounds = view->Bounds();
    auto text = [](const char* label) { return std::string(label != nullptr ? label : ""); };
    if (auto* button = dynamic_cast<YButton*>(view)) {
        YRect room = ButtonLabelRoom(*button);
        AddFit(view, &fits, text(button->Label()), room.Width(), room.Height() + 1);
    } else if (dynamic_cast<YCheckBox*>(view) != nullptr || dynamic_cast<YRadioButton*>(view) != nullptr) {
        // The label starts 6 right of the mark.
        YRect mark = yeb::look::MarkRect(bounds);
        AddFit(view, &fits, text(static_cast<YControl*>(view)->Label()), bounds.right + 1 - (mark.right + 6));
    } else if (auto* field = dynamic_cast<YTextControl*>(view)) {
        // The label ends where the field starts, right-aligned 4 before it.
        alignment forLabel = Y_ALIGN_LEFT, forText = Y_ALIGN_LEFT;
        field->GetAlignment(&forLabel, &forText);
        // With the divider at 80 a right-aligned label has 76 to fill, any other alignment the
        // full 80.
        AddFit(view, &fits, text(field->Label()), field->Divider() - (forLabel == Y_ALIGN_RIGHT ? 4 : 0));
    } else if (auto* slider = dynamic_cast<YSlider*>(view)) {
        // Label and value share the top line, the limits the bottom one,
        // 2 in from each side.
        std::string value = text(slider->ValueText());
        // The value takes its width and a gap of 4 from the label. In bounds 199 wide with a value
        // of 30 the label keeps 200 - 4 - 34 = 162.
        float valueWidth = value.empty() ? 0 : view->StringWidth(value.c_str()) + 4;
        AddFit(view, &fits, text(slider->Label()), bounds.Width() + 1 - 4 - valueWidth);
        std::string minimum = slider->MinLimitLabel(), maximum = slider->MaxLimitLabel();
        // Both limits are measured as one entry, since they share the line: 4 goes to the margins
        // and 4 to the gap between them. The heights are left at 0, so this entry tells about the
        // width alone.
        if (!minimum.empty() || !maximum.empty()) {
            fits.push_back(LabelFit{minimum + " " + maximum,
                view->StringWidth(minimum.c_str()) + view->StringWidth(maximum.c_str()), bounds.Width() + 1 - 4 - 4,
                0, 0});
        }
    } else if (auto* string = dynamic_cast<YStringView*>(view)) {
        // A view told to shorten its text shows it so by choice.
        if (string->Truncation() == Y_NO_TRUNCATION)
            AddFit(view, &fits, string->Text(), bounds.Width() + 1);
    } else if (auto* menuField = dynamic_cast<YMenuField*>(view)) {
        // From 3 to the divider; the bar starts right of it.
        AddFit(view, &fits, menuField->Label(), menuField->Divider() - 2);
    } else if (auto* bar = dynamic_cast<YMenuBar*>(view)) {
        // An item's content starts 8 into it; a menu field's bar keeps its
        // right 12 for the arrow.
        float right = bounds.right + 1 - (dynamic_cast<YMenuField*>(view->Parent()) != nullptr ? 12 : 0);
        for (int32 i = 0; i < bar->CountItems(); i++) {
            YMenuItem* item = bar->ItemAt(i);
            // A program's own item draws its content its own way.
            if (typeid(*item) != typeid(YMenuItem))
                continue;
            AddFit(view, &fits, item->Label(), right - (item->Frame().left + yeb::menus::kRowPadding));
        }
    } else if (auto* status = dynamic_cast<YStatusBar*>(view)) {
        // Label and text at the left, trailing text and label at the right.
        std::string trailing = std::string(status->TrailingText()) + status->TrailingLabel();
        // The label and text must end 8 before the trailing part; without one the 8 is still kept.
        float trailingWidth = view->StringWidth(trailing.c_str());
        AddFit(view, &fits, std::string(status->Label()) + status->Text(), bounds.Width() + 1 - trailingWidth - 8);
    } else if (auto* box = dynamic_cast<YBox*>(view)) {
        // From 10 in, clear of the right border.
        AddFit(view, &fits, text(box->Label()), bounds.Width() - 10);
    } else if (auto* tabs = dynamic_cast<YTabView*>(view)) {
        for (int32 i = 0; i < tabs->CountTabs(); i++)
            AddFit(view, &fits, tabs->TabAt(i)->Label(), tabs->TabFrame(i).Width() - 8, tabs->TabFrame(i).Height() + 1);
    }
    return fits;
}

// Reports each item, separators included, so positions in the result equal the menu's item
// indexes.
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
        // Item frames are in the menu's own coordinates. With an origin of (10, 20), an item at
        // left 0, top 18 is reported at (10, 38).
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
