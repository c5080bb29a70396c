// What the controls show of the focus and their state: after Tabs only the
// focus view has its mark or caret (each step looks like a window where
// that view was given the focus at once); a list outlines only the row the
// keys move from; the check box's mark in both depths; and the wheel
// scrolling lists and text views by lines, through the nearest bar.

#include "Bitmap.h"
#include "Button.h"
#include "CheckBox.h"
#include "ControlLook.h"
#include "ControlTestSupport.h"
#include "InterfaceDefs.h"
#include "ListView.h"
#include "testing/PngGolden.h"
#include "RadioButton.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "TextControl.h"
#include "TextView.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class FocusAndMarksTest : public ControlTestBase {
protected:
    // A shown, active window.
    YWindow* ActiveWindow(float width, float height, const char* title)
    {
        YWindow* window = MakeWindow(width, height, title);
        window->Show();
        YMessage activated(Y_WINDOW_ACTIVATED);
        activated.AddBool("active", true);
        window->PostMessage(&activated);
        Settle(window);
        return window;
    }

    // The window's drawing once everything it was asked to redraw is drawn.
    std::unique_ptr<YBitmap> Drawn(YWindow* window)
    {
        Settle(window);
        Settle(window);
        EXPECT_TRUE(window->Lock());
        auto copy = std::make_unique<YBitmap>(*window->BackBuffer(), 0);
        window->Unlock();
        return copy;
    }

    void Wheel(YWindow* window, YPoint where, float dx, float dy)
    {
        YMessage wheel(Y_MOUSE_WHEEL_CHANGED);
        wheel.AddPoint("where", where);
        wheel.AddFloat("yeb:wheel_delta_x", dx);
        wheel.AddFloat("yeb:wheel_delta_y", dy);
        window->PostMessage(&wheel);
        Settle(window);
    }
};

// The focus ring's views, in Tab order: a field with a caret, a button, a
// check box, a radio button and a second field.
std::vector<YView*> AddFocusRow(YWindow* window)
{
    auto* first = new YTextControl(YRect(10, 10, 190, 30), "first", "First", "caret here", nullptr);
    auto* button = new YButton(YRect(10, 40, 90, 64), "button", "Button", nullptr);
    auto* check = new YCheckBox(YRect(10, 74, 190, 92), "check", "Check box", nullptr);
    auto* radio = new YRadioButton(YRect(10, 100, 190, 118), "radio", "Radio button", nullptr);
    auto* last = new YTextControl(YRect(10, 128, 190, 148), "last", "Last", "second", nullptr);
    std::vector<YView*> views = {first, button, check, radio, last};
    EXPECT_TRUE(window->Lock());
    for (YView* view : views)
        window->AddChild(view);
    window->Unlock();
    return views;
}

TEST_F(FocusAndMarksTest, FocusMarksAndCaretsStayOnlyWithTheFocusView)
{
    YWindow* tabbed = ActiveWindow(200, 160, "Tabbed");
    std::vector<YView*> views = AddFocusRow(tabbed);
    ASSERT_TRUE(tabbed->Lock());
    views[0]->MakeFocus(true);
    static_cast<YTextControl*>(views[0])->TextView()->Select(3, 3);
    tabbed->Unlock();
    for (size_t step = 1; step < views.size(); step++) {
        SCOPED_TRACE("Tab " + std::to_string(step));
        Key(tabbed, "\t");
        ASSERT_TRUE(tabbed->Lock());
        auto* field = dynamic_cast<YTextControl*>(views[step]);
        EXPECT_TRUE(field != nullptr ? field->TextView()->IsFocus() : views[step]->IsFocus());
        tabbed->Unlock();
        // The same controls where the view got the focus straight away.
        YWindow* direct = ActiveWindow(200, 160, ("Direct " + std::to_string(step)).c_str());
        std::vector<YView*> fresh = AddFocusRow(direct);
        ASSERT_TRUE(direct->Lock());
        fresh[step]->MakeFocus(true);
        direct->Unlock();
        auto seen = Drawn(tabbed);
        EXPECT_TRUE(SameBits(*seen, *Drawn(direct)));
        if (step == views.size() - 1) {
            EXPECT_TRUE(CompareWithGolden(*seen, "focus_after_tabs_32"));
        }
    }
}

// A list view leaves its items to their owner: they are taken out of the
// list under the window's lock, so it never draws them again, and deleted.
void DeleteItems(YWindow* window, YListView* list)
{
    ASSERT_TRUE(window->Lock());
    std::vector<YListItem*> items;
    for (int32 i = 0; i < list->CountItems(); i++)
        items.push_back(list->ItemAt(i));
    list->MakeEmpty();
    window->Unlock();
    for (YListItem* item : items)
        delete item;
}

TEST_F(FocusAndMarksTest, ListOutlinesOnlyTheRowTheKeysMoveFrom)
{
    auto addList = [](YWindow* window) {
        auto* list = new YListView(YRect(10, 10, 150, 130), "list", Y_MULTIPLE_SELECTION_LIST);
        for (const char* name : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"})
            list->AddItem(new YStringItem(name));
        EXPECT_TRUE(window->Lock());
        window->AddChild(list);
        list->MakeFocus(true);
        window->Unlock();
        return list;
    };
    // Clicks on rows (with the modifiers held), the selection they make and
    // the same selection made at once, which outlines its last row only.
    const struct {
        const char* name;
        std::vector<std::pair<int32, uint32>> clicks;
        std::vector<int32> selected;
        const char* golden;
    } cases[] = {
        {"command", {{0, 0}, {2, Y_COMMAND_KEY | Y_LEFT_COMMAND_KEY}, {4, Y_COMMAND_KEY | Y_LEFT_COMMAND_KEY}},
            {0, 2, 4}, "list_outline_32"},
        {"shift", {{1, 0}, {4, Y_SHIFT_KEY | Y_LEFT_SHIFT_KEY}}, {1, 2, 3, 4}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        YWindow* clicked = ActiveWindow(160, 140, (std::string("Clicked ") + c.name).c_str());
        YListView* list = addList(clicked);
        ASSERT_TRUE(clicked->Lock());
        float row = list->ItemFrame(0).Height() + 1;
        clicked->Unlock();
        for (const auto& [index, modifiers] : c.clicks) {
            YPoint where(40, 10 + index * row + row / 2);
            YMessage down(Y_MOUSE_DOWN);
            down.AddPoint("where", where);
            down.AddInt32("buttons", Y_PRIMARY_MOUSE_BUTTON);
            down.AddInt32("clicks", 1);
            down.AddInt32("modifiers", static_cast<int32>(modifiers));
            clicked->PostMessage(&down);
            Mouse(clicked, Y_MOUSE_UP, where, 0);
        }
        ASSERT_TRUE(clicked->Lock());
        std::vector<int32> selected;
        for (int32 i = 0; list->CurrentSelection(i) >= 0; i++)
            selected.push_back(list->CurrentSelection(i));
        clicked->Unlock();
        EXPECT_EQ(selected, c.selected);

        YWindow* direct = ActiveWindow(160, 140, (std::string("Selected ") + c.name).c_str());
        YListView* same = addList(direct);
        ASSERT_TRUE(direct->Lock());
        for (int32 index : c.selected)
            same->Select(index, true);
        direct->Unlock();
        auto seen = Drawn(clicked);
        EXPECT_TRUE(SameBits(*seen, *Drawn(direct)));
        if (c.golden != nullptr) {
            EXPECT_TRUE(CompareWithGolden(*seen, c.golden));
        }
        DeleteItems(clicked, list);
        DeleteItems(direct, same);
    }
}

// Views drawn offscreen take the focus as in a window: the list that loses
// it to a sibling is told, and its scroll view's frame loses the mark.
TEST_F(FocusAndMarksTest, AnOffscreenListLosingTheFocusIsTold)
{
    YBitmap bitmap(YRect(0, 0, 219, 99), Y_RGB32, true);
    ASSERT_TRUE(bitmap.Lock());
    auto* back = new YView(bitmap.Bounds(), "back", Y_FOLLOW_ALL, Y_WILL_DRAW);
    bitmap.AddChild(back);
    YListView* lists[2];
    YScrollView* scrolls[2];
    for (int i = 0; i < 2; i++) {
        lists[i] = new YListView(YRect(4 + 110 * i, 4, 84 + 110 * i, 90), i == 0 ? "left" : "right");
        for (const char* name : {"alpha", "beta"})
            lists[i]->AddItem(new YStringItem(name));
        scrolls[i] = new YScrollView(i == 0 ? "left scroll" : "right scroll", lists[i], Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0,
            false, true);
        back->AddChild(scrolls[i]);
    }
    lists[0]->MakeFocus(true);
    EXPECT_TRUE(lists[0]->IsFocus());
    EXPECT_TRUE(scrolls[0]->IsBorderHighlighted());
    lists[1]->MakeFocus(true);
    EXPECT_FALSE(lists[0]->IsFocus());
    EXPECT_FALSE(scrolls[0]->IsBorderHighlighted());
    EXPECT_TRUE(lists[1]->IsFocus());
    EXPECT_TRUE(scrolls[1]->IsBorderHighlighted());
    lists[1]->MakeFocus(false);
    EXPECT_FALSE(scrolls[1]->IsBorderHighlighted());
    EXPECT_FALSE(lists[1]->IsFocus());
    for (YListView* list : lists) {
        std::vector<YListItem*> items;
        for (int32 i = 0; i < list->CountItems(); i++)
            items.push_back(list->ItemAt(i));
        list->MakeEmpty();
        for (YListItem* item : items)
            delete item;
    }
    bitmap.Unlock();
}

TEST_F(FocusAndMarksTest, CheckMarkInBothDepths)
{
    for (color_space space : {Y_RGB32, Y_CMAP8}) {
        SCOPED_TRACE(space == Y_RGB32 ? "32" : "8");
        YBitmap bitmap(YRect(0, 0, 109, 47), space, true);
        ASSERT_TRUE(bitmap.Lock());
        auto* back = new YView(bitmap.Bounds(), "back", Y_FOLLOW_ALL, Y_WILL_DRAW);
        bitmap.AddChild(back);
        back->SetHighColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
        back->FillRect(back->Bounds());
        const struct {
            const char* label;
            int32 value;
            bool enabled;
        } boxes[] = {{"On", Y_CONTROL_ON, true}, {"Off", Y_CONTROL_OFF, true}, {"Dim", Y_CONTROL_ON, false}};
        float top = 2;
        for (const auto& box : boxes) {
            auto* check = new YCheckBox(YRect(4, top, 105, top + 13), box.label, box.label, nullptr);
            back->AddChild(check);
            check->SetValue(box.value);
            check->SetEnabled(box.enabled);
            check->Draw(check->Bounds());
            top += 15;
        }
        back->Sync();
        bitmap.Unlock();
        EXPECT_TRUE(CompareWithGolden(bitmap, space == Y_RGB32 ? "check_box_32" : "check_box_8"));
    }
}

TEST_F(FocusAndMarksTest, WheelScrollsListsAndTextViewsByLines)
{
    YWindow* window = ActiveWindow(320, 220, "Wheel");
    auto* list = new YListView(YRect(10, 10, 140, 180), "list");
    for (int i = 0; i < 60; i++)
        list->AddItem(new YStringItem(("row " + std::to_string(i)).c_str()));
    auto* text = new YTextView(YRect(170, 10, 290, 180), "text", YRect(0, 0, 120, 170), Y_FOLLOW_NONE,
        Y_WILL_DRAW);
    std::string lines;
    for (int i = 0; i < 60; i++)
        lines += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(window->Lock());
    window->AddChild(new YScrollView("list scroll", list, Y_FOLLOW_NONE, 0, false, true));
    window->AddChild(new YScrollView("text scroll", text, Y_FOLLOW_NONE, 0, false, true));
    text->SetText(lines.c_str());
    // A bar of its own takes the wheel either way it turns.
    auto* bar = new YScrollBar(YRect(10, 195, 150, 208), "bar", nullptr, 0, 100, Y_HORIZONTAL);
    window->AddChild(bar);
    bar->SetSteps(5, 20);
    float row = list->ItemFrame(0).Height() + 1;
    float line = text->LineHeight(0);
    window->Unlock();
    ASSERT_GT(row, 0);
    ASSERT_GT(line, 0);

    // Each step is three lines; back up stops at the top.
    const struct {
        YView* view;
        YPoint where;   // window coordinates
        float dy;
        float top;      // in lines after the turn
    } turns[] = {
        {list, YPoint(50, 50), 1, 3}, {list, YPoint(50, 50), 2, 9}, {list, YPoint(50, 50), -5, 0},
        {text, YPoint(200, 50), 1, 3}, {text, YPoint(200, 50), 1, 6}, {text, YPoint(200, 50), -1, 3},
        // Over the list's own bar.
        {list, YPoint(148, 90), 1, 3},
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(std::string(turn.view->Name()) + " dy " + std::to_string(turn.dy));
        Wheel(window, turn.where, 0, turn.dy);
        ASSERT_TRUE(window->Lock());
        float step = turn.view == list ? row : line;
        EXPECT_FLOAT_EQ(turn.view->Bounds().top, turn.top * step);
        EXPECT_FLOAT_EQ(turn.view->ScrollBar(Y_VERTICAL)->Value(), turn.top * step);
        window->Unlock();
    }
    Wheel(window, YPoint(60, 200), 0, 1);
    Wheel(window, YPoint(60, 200), 1, 0);
    ASSERT_TRUE(window->Lock());
    EXPECT_FLOAT_EQ(bar->Value(), 30);
    window->Unlock();
    DeleteItems(window, list);
}

}   // namespace
