// The list base's selection as tables: plain, Shift and Command clicks, a
// disabled row, clicks below the rows, the arrow keys with and without
// Shift, Enter, double clicks, and moving rows; each case a sequence of
// input posted to a window as the display server sends it.

#include "ControlTestSupport.h"
#include "InterfaceDefs.h"
#include "installer/ListItem.h"
#include "installer/SimpleListView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace installer;

namespace {

// Drives the list base through a small subclass that records what its hooks receive. Most tests
// post mouse or key messages to a window, let it settle, then take the window's lock and compare
// the selection with a string of one character per row. The last test needs no window and calls
// the model's methods directly. Steps within a table build on each other, so a step's expected
// value holds only after those before it.
class TestList : public SimpleListView {
public:
    TestList(YRect frame, int32 count, std::set<int32> disabled)
        :
        SimpleListView(frame, "list", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_NAVIGABLE),
        fDisabled(std::move(disabled))
    {
        // The items are owned by fRows, while fList holds bare pointers to them and is what the
        // base works on. Both must live as long as the list is in use.
        for (int32 i = 0; i < count; i++) {
            fRows.push_back(std::make_unique<ListItem>());
            fList.AddItem(fRows.back().get());
        }
        SetItemList(&fList);
        SetDragReorder(false);
    }

    // Counts notifications, not rows: a Shift click that adds two rows adds one. The tests use it
    // to see that a click without effect stays silent.
    void SelectionChanged() override { changes++; }
    void InvokeItem(int32 index) override { invoked.push_back(index); }
    void DrawItem(YRect, int32, YRect*) override {}
    bool IsItemDisabled(int32 index) override { return fDisabled.count(index) != 0; }

    // Gives the selection in the list's present order, 'x' for a selected row and '.' for another:
    // rows 1 and 2 of six read ".xx...".
    std::string Selected() const
    {
        std::string text;
        for (int32 i = 0; i < CountItems(); i++)
            text += ItemAt(i)->selected ? 'x' : '.';
        return text;
    }
    int32 Order(ListItem* item) const { return IndexOf(item); }
    // Looks up by order of creation, which moving rows doesn't change. Order() gives the present
    // place of the same item, so the two together show where a row went.
    ListItem* Row(int32 index) const { return fRows[(size_t)index].get(); }

    std::atomic<int32> changes{0};
    // A plain vector, unlike the atomic counter above, so tests with a window read it while
    // holding the window's lock.
    std::vector<int32> invoked;

private:
    std::vector<std::unique_ptr<ListItem>> fRows;
    YList fList;
    std::set<int32> fDisabled;
};

class SimpleListViewTest : public ControlTestBase {
protected:
    void SetUp() override
    {
        ControlTestBase::SetUp();
        fWindow = MakeWindow(200, 200, "List");
        // Six rows with the last one disabled. They take up 96 of the 200 pixels, which leaves
        // room inside the view for clicks below the rows.
        fList = new TestList(YRect(0, 0, 199, 199), 6, {5});
        fWindow->Lock();
        fWindow->AddChild(fList);
        fWindow->Unlock();
        fWindow->Show();
        Settle(fWindow);
    }

    // A press and release on row `row` (16 pixels each) with modifiers.
    void ClickRow(int32 row, uint32 modifiers = 0, int32 clicks = 1)
    {
        // Aims at the middle of the row: row 3 gives y = 56. Row 9 gives 152, still inside the
        // view but past the last row. The list sits at the window's origin, so the same point
        // serves for both.
        YPoint where(20, row * 16 + 8);
        for (uint32 what : {(uint32)Y_MOUSE_DOWN, (uint32)Y_MOUSE_UP}) {
            YMessage message(what);
            message.AddPoint("where", where);
            message.AddPoint("screen_where", fWindow->ConvertToScreen(where));
            message.AddInt32("buttons", what == Y_MOUSE_DOWN ? 1 : 0);
            message.AddInt32("modifiers", (int32)modifiers);
            // The click count goes with the press alone. A double click is simply a press that
            // carries 2, so no test depends on timing.
            if (what == Y_MOUSE_DOWN)
                message.AddInt32("clicks", clicks);
            message.AddInt64("when", system_time());
            fWindow->PostMessage(&message);
        }
        Settle(fWindow);
    }

    YWindow* fWindow = nullptr;
    TestList* fList = nullptr;
};

TEST_F(SimpleListViewTest, ClicksSelectExtendAndToggle)
{
    struct Step {
        const char* what;
        int32 row;
        uint32 modifiers;
        const char* selected;
        int32 changes;   // notifications so far
    };
    // The first click makes row 1 the anchor, and Shift on row 3 selects 1 to 3. The count of
    // changes is a running total: it stays at 6 over the two clicks without effect and reaches 7
    // with the last one.
    const Step steps[] = {
        {"a plain click", 1, 0, ".x....", 1},
        {"Shift below the anchor", 3, Y_SHIFT_KEY, ".xxx..", 2},
        {"Shift above it: the rows from the new one to the far end", 0, Y_SHIFT_KEY, "xxxx..", 3},
        {"Command toggles one row off", 3, Y_COMMAND_KEY, "xxx...", 4},
        {"Command toggles another off", 0, Y_COMMAND_KEY, ".xx...", 5},
        {"Command toggles one on again", 4, Y_COMMAND_KEY, ".xx.x.", 6},
        {"a disabled row changes nothing", 5, 0, ".xx.x.", 6},
        {"below the rows changes nothing", 9, 0, ".xx.x.", 6},
        {"a plain click takes the rest away", 4, 0, "....x.", 7},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ClickRow(step.row, step.modifiers);
        ASSERT_TRUE(fWindow->Lock());
        EXPECT_EQ(fList->Selected(), step.selected);
        EXPECT_EQ(fList->changes.load(), step.changes);
        fWindow->Unlock();
    }
}

TEST_F(SimpleListViewTest, ArrowsShiftArrowsAndEnter)
{
    ClickRow(1);
    fWindow->Lock();
    // The keys are meant for the list, so it takes the focus before the first one is sent.
    fList->MakeFocus(true);
    fWindow->Unlock();
    struct Step {
        const char* what;
        const char* key;
        uint32 modifiers;
        const char* selected;
    };
    // The key is passed as a string, so the arrow's single byte needs a zero after it.
    const char down[] = {Y_DOWN_ARROW, 0};
    const char up[] = {Y_UP_ARROW, 0};
    // With rows 2 to 4 selected, a plain arrow starts from the last of them: down would reach the
    // disabled row 5 and is ignored, and up goes to row 3, not to row 1.
    const Step steps[] = {
        {"down moves the selection", down, 0, "..x..."},
        {"Shift-down extends it", down, Y_SHIFT_KEY, "..xx.."},
        {"Shift-down again", down, Y_SHIFT_KEY, "..xxx."},
        {"down onto the disabled last row does nothing", down, 0, "..xxx."},
        {"up", up, 0, "...x.."},
        {"Shift-up extends upward", up, Y_SHIFT_KEY, "..xx.."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Key(fWindow, step.key, step.modifiers);
        fWindow->Lock();
        EXPECT_EQ(fList->Selected(), step.selected);
        fWindow->Unlock();
    }
    // Enter with two rows selected does nothing; with one it invokes it.
    Key(fWindow, "\n");
    ClickRow(2);
    Key(fWindow, "\n");
    fWindow->Lock();
    // One comparison covers both Enter presses: had the first one invoked a row, the vector would
    // hold more than the single 2.
    EXPECT_EQ(fList->invoked, std::vector<int32>{2});
    fWindow->Unlock();
}

// The second click of a pair counts as a double click only on a row that is already selected. Row
// 3 was selected beforehand and is invoked once, while row 1 is just selected.
TEST_F(SimpleListViewTest, ADoubleClickInvokesTheFirstSelectedRow)
{
    ClickRow(3);
    ClickRow(3, 0, 2);
    ClickRow(1, 0, 2);   // not the selected row: a plain click
    fWindow->Lock();
    EXPECT_EQ(fList->invoked, std::vector<int32>{3});
    EXPECT_EQ(fList->Selected(), ".x....");
    fWindow->Unlock();
}

TEST(SimpleListViewModel, MovingRowsAndTheBlock)
{
    TestList list(YRect(0, 0, 100, 100), 5, {});
    ListItem* a = list.Row(0);
    ListItem* d = list.Row(3);
    struct Step {
        int32 from, to;
        ListItem* item;
        int32 at;
    };
    // Each move starts from the order the last one left. With rows a to e, the first gives b, c,
    // d, a, e, and the second brings a back to the top, which restores the first order. That is
    // why d is at 3 again after the loop.
    const Step steps[] = {
        {0, 3, a, 3},    // moved down: lands below the old row 3
        {3, -1, a, 0},   // to -1: the top
        {0, 0, a, 0},    // onto itself: unchanged
    };
    for (const Step& step : steps) {
        list.MoveItem(step.from, step.to);
        EXPECT_EQ(list.Order(step.item), step.at);
    }
    EXPECT_EQ(list.Order(d), 3);
    list.Select(3);
    // Select() adds to the selection, so row 3 stays selected and the first and last rows differ.
    // With nothing selected the first row is -1.
    list.Select(1);
    EXPECT_EQ(list.FirstSelected(), 1);
    EXPECT_EQ(list.LastSelected(), 3);
    list.DeselectAll();
    EXPECT_EQ(list.FirstSelected(), -1);
    EXPECT_EQ(list.Selected(), ".....");
    list.SelectAll();
    EXPECT_EQ(list.Selected(), "xxxxx");
    // Row 2 covers y from 2 * 16 = 32 to 47, both ends included. The right edge is 1000 although
    // the view ends at 100, so a row's frame doesn't follow the view's width.
    EXPECT_EQ(list.ItemFrame(2), YRect(0, 32, 1000, 47));
}

}   // namespace
