// List and outline list views: items and rows, selection by calls, the
// pointer and the keys, the selection and invocation messages, scrolling to
// the selection, a million rows, outlines expanded and collapsed, and
// archives.

#include "ControlTestSupport.h"
#include "ListView.h"
#include "OutlineListView.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "View.h"
#include "Window.h"
#include "YList.h"
#include "YMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Adds a store of items to the shared control fixture. gtest makes a new fixture for each test, so
// no item carries over from one test to the next, and the items outlive the lists that are local
// to a test body.
class ListViewTest : public ControlTestBase {
protected:
    // Items owned by the test (lists never delete theirs).
    YStringItem* Item(const std::string& text, uint32 level = 0, bool expanded = true)
    {
        // The vector may move its pointers when it grows, but the items stay where they are, so
        // the raw pointers handed out earlier remain valid.
        fItems.push_back(std::make_unique<YStringItem>(text.c_str(), level, expanded));
        return fItems.back().get();
    }
    std::vector<std::unique_ptr<YStringItem>> fItems;
};

// Counts the calls of the SelectionChanged hook, so that a test can see notices without a window
// or a message target.
class CountingList : public YListView {
public:
    using YListView::YListView;
    void SelectionChanged() override { fChanges++; }
    int32 fChanges = 0;
};

std::vector<int32> Indexes(const YMessage& message)
{
    std::vector<int32> indexes;
    int32 index;
    // Reads the "index" values in their stored order until a find fails, so a message without any
    // gives an empty vector.
    for (int32 i = 0; message.FindInt32("index", i, &index) == Y_OK; i++)
        indexes.push_back(index);
    return indexes;
}

TEST_F(ListViewTest, ItemsRowsAndPlaces)
{
    YListView list(YRect(0, 0, 99, 99), "list");
    EXPECT_FALSE(list.AddItem(nullptr));
    YStringItem* a = Item("a");
    YStringItem* b = Item("b");
    YStringItem* c = Item("c");
    EXPECT_TRUE(list.AddItem(a));
    EXPECT_TRUE(list.AddItem(c));
    // Inserting at 1 pushes c from row 1 to row 2.
    EXPECT_TRUE(list.AddItem(b, 1));
    // Index 9 is past the end of a list of three: the item is refused rather than appended, and
    // the count below stays 3.
    EXPECT_FALSE(list.AddItem(Item("x"), 9));
    ASSERT_EQ(list.CountItems(), 3);
    EXPECT_EQ(list.ItemAt(1), b);
    EXPECT_EQ(list.IndexOf(c), 2);
    EXPECT_EQ(list.ItemAt(3), nullptr);
    // The distance from one row to the next is the height plus 1, because a frame includes its
    // bottom edge. Row 1 therefore runs from row to 2 * row - 1.
    float row = a->Height() + 1;
    EXPECT_GT(a->Height(), 0);
    EXPECT_EQ(list.ItemFrame(1), YRect(0, row, 99, 2 * row - 1));
    EXPECT_EQ(list.IndexOf(YPoint(5, row + 1)), 1);
    // Three rows end at 3 * row - 1, so this point is the first one below them and belongs to no
    // row.
    EXPECT_EQ(list.IndexOf(YPoint(5, 3 * row)), -1);
    EXPECT_EQ(list.IndexOf(YPoint(5, -1)), -1);

    EXPECT_TRUE(list.SwapItems(0, 2));
    EXPECT_EQ(list.ItemAt(0), c);
    // The swap left c, b, a. The target index is the item's place after the move, so c at 2 gives
    // b, a, c.
    EXPECT_TRUE(list.MoveItem(0, 2));
    EXPECT_EQ(list.ItemAt(2), c);
    EXPECT_EQ(list.ItemAt(0), b);
    EXPECT_FALSE(list.MoveItem(0, 3));
    // The cast picks the overload that takes an index and returns the item removed; the one that
    // takes a pointer returns whether the item was there.
    EXPECT_EQ(list.RemoveItem(int32(0)), b);
    EXPECT_TRUE(list.RemoveItem(c));
    EXPECT_FALSE(list.RemoveItem(c));
    EXPECT_EQ(list.CountItems(), 1);
    list.MakeEmpty();
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(ListViewTest, SelectionByCallsKeepsHintsRight)
{
    CountingList list(YRect(0, 0, 99, 99), "list", Y_MULTIPLE_SELECTION_LIST);
    for (int i = 0; i < 6; i++)
        list.AddItem(Item("item " + std::to_string(i)));
    list.Select(1);
    // The last argument extends the selection, so row 1 stays selected beside 3 and 4.
    // CurrentSelection(n) then gives the n-th selected row from the top, and -1 past the last.
    list.Select(3, 4, true);
    EXPECT_EQ(list.CurrentSelection(0), 1);
    EXPECT_EQ(list.CurrentSelection(1), 3);
    EXPECT_EQ(list.CurrentSelection(2), 4);
    EXPECT_EQ(list.CurrentSelection(3), -1);
    list.Deselect(1);
    EXPECT_EQ(list.CurrentSelection(0), 3);
    // Rows inserted before the selection move it along.
    list.AddItem(Item("new"), 0);
    EXPECT_EQ(list.CurrentSelection(0), 4);
    EXPECT_TRUE(list.IsItemSelected(5));
    // Row 4 is selected itself and goes with its selection; the selected row 5 moves up into its
    // place, so one selection at 4 is left.
    list.RemoveItem(int32(4));
    EXPECT_EQ(list.CurrentSelection(0), 4);
    EXPECT_EQ(list.CurrentSelection(1), -1);
    // Only the rows from 0 to 0 would keep their selection, and row 0 has none, so nothing stays
    // selected.
    list.DeselectExcept(0, 0);
    EXPECT_EQ(list.CurrentSelection(), -1);
    // Disabled items cannot be selected.
    list.ItemAt(2)->SetEnabled(false);
    list.Select(2);
    EXPECT_FALSE(list.IsItemSelected(2));
    // A single list keeps one.
    list.SetListType(Y_SINGLE_SELECTION_LIST);
    // A range asked of a single selection list, even with extend, ends with its last row alone.
    list.Select(0, 3, true);
    EXPECT_EQ(list.CurrentSelection(0), 3);
    EXPECT_EQ(list.CurrentSelection(1), -1);
    // Five calls above change the selection: two Select calls, Deselect, DeselectExcept and the
    // last Select. More notices, as for the removed row, are allowed.
    EXPECT_GT(list.fChanges, 4);
}

TEST_F(ListViewTest, ClicksShiftClicksAndDoubleClicks)
{
    YWindow* window = MakeWindow(200, 200);
    auto* list = new YListView(YRect(0, 0, 199, 199), "list", Y_MULTIPLE_SELECTION_LIST);
    for (int i = 0; i < 10; i++)
        list->AddItem(Item("row " + std::to_string(i)));
    list->SetSelectionMessage(new YMessage('SELC'));
    list->SetInvocationMessage(new YMessage('INVK'));
    window->AddChild(list);
    list->SetTarget(Target());
    window->Show();
    // The window handles its messages in its own thread, so the list is read under the window's
    // lock. The lock is given back before input is sent, since the window needs it to handle that
    // input.
    ASSERT_TRUE(window->Lock());
    float row = list->ItemFrame(1).top;
    window->Unlock();
    // Two pixels below the top of row i. The list sits at the window's origin, so its coordinates
    // serve as the window's too.
    auto rowPoint = [&](int i) { return YPoint(20, i * row + 2); };

    Click(window, rowPoint(2));
    ASSERT_TRUE(Target()->WaitForCount('SELC', 1));
    EXPECT_EQ(Indexes(Target()->Last('SELC')), std::vector<int32>{2});

    // Shift-click: from the anchor to the row.
    YMessage down(Y_MOUSE_DOWN);
    // The press is built by hand to carry the Shift modifier.
    down.AddPoint("where", rowPoint(5));
    down.AddInt32("buttons", 1);
    down.AddInt32("clicks", 1);
    down.AddInt32("modifiers", Y_SHIFT_KEY);
    window->PostMessage(&down);
    Mouse(window, Y_MOUSE_UP, rowPoint(5));
    ASSERT_TRUE(window->Lock());
    // The plain click on row 2 set the anchor, so rows 2 to 5 are selected: four entries, with 5
    // at index 3 and nothing at index 4.
    EXPECT_EQ(list->CurrentSelection(0), 2);
    EXPECT_EQ(list->CurrentSelection(3), 5);
    EXPECT_EQ(list->CurrentSelection(4), -1);
    window->Unlock();

    // Command-click adds (and removes) one row.
    YMessage toggle(Y_MOUSE_DOWN);
    toggle.AddPoint("where", rowPoint(8));
    toggle.AddInt32("buttons", 1);
    toggle.AddInt32("clicks", 1);
    toggle.AddInt32("modifiers", Y_COMMAND_KEY);
    window->PostMessage(&toggle);
    Mouse(window, Y_MOUSE_UP, rowPoint(8));
    ASSERT_TRUE(window->Lock());
    // Row 3 is checked too, because a plain click would have dropped the earlier range.
    EXPECT_TRUE(list->IsItemSelected(8));
    EXPECT_TRUE(list->IsItemSelected(3));
    window->Unlock();

    // A double click invokes with the selection.
    Mouse(window, Y_MOUSE_DOWN, rowPoint(7), 1, 1);
    Mouse(window, Y_MOUSE_UP, rowPoint(7));
    // The last argument is the click count; 2 marks this press as the second of a double click.
    // The first press had already replaced the selection, so the message carries row 7 alone.
    Mouse(window, Y_MOUSE_DOWN, rowPoint(7), 1, 2);
    Mouse(window, Y_MOUSE_UP, rowPoint(7));
    ASSERT_TRUE(Target()->WaitForCount('INVK', 1));
    EXPECT_EQ(Indexes(Target()->Last('INVK')), std::vector<int32>{7});
    // Two single clicks on different rows do not.
    Mouse(window, Y_MOUSE_DOWN, rowPoint(1), 1, 1);
    Mouse(window, Y_MOUSE_UP, rowPoint(1));
    // The count says 2 but the row differs from that of the first press, so the count alone must
    // not invoke.
    Mouse(window, Y_MOUSE_DOWN, rowPoint(2), 1, 2);
    Mouse(window, Y_MOUSE_UP, rowPoint(2));
    // No message is expected, so there is none to wait for; the queue is settled before the count
    // is compared with the one invocation from before.
    Settle(Target());
    EXPECT_EQ(Target()->Count('INVK'), 1);
}

// The server numbers the clicks of a quick burst 1, 2, 3, ...: only the
// second invokes, so a click followed by a quick double click, or two
// double clicks in one burst, invoke once.
TEST_F(ListViewTest, OnlyTheSecondClickOfABurstInvokes)
{
    struct Case {
        const char* name;
        std::vector<int32> clicks;   // the "clicks" of each press, on one row
        int32 invocations;
    };
    const Case cases[] = {
        {"single", {1}, 0},
        {"double", {1, 2}, 1},
        {"triple", {1, 2, 3}, 1},
        {"quadruple", {1, 2, 3, 4}, 1},
        {"five", {1, 2, 3, 4, 5}, 1},
        {"two single clicks", {1, 1}, 0},
        {"two separate double clicks", {1, 2, 1, 2}, 2},
    };
    YWindow* window = MakeWindow(200, 200);
    auto* list = new YListView(YRect(0, 0, 199, 199), "list");
    for (int i = 0; i < 4; i++)
        list->AddItem(Item("row " + std::to_string(i)));
    list->SetInvocationMessage(new YMessage('INVK'));
    window->AddChild(list);
    list->SetTarget(Target());
    window->Show();
    ASSERT_TRUE(window->Lock());
    const YPoint where(20, list->ItemFrame(1).top + 2);
    window->Unlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target keeps its messages from case to case, so each case compares the increase and
        // not the total.
        int32 before = Target()->Count('INVK');
        // A click elsewhere first: each case starts a gesture of its own.
        Click(window, YPoint(20, 2));
        for (int32 clicks : c.clicks)
            Click(window, where, clicks);
        // The window goes first: it must have handled the clicks before the invocations they cause
        // can reach the target.
        Settle(window);
        Settle(Target());
        EXPECT_EQ(Target()->Count('INVK') - before, c.invocations);
    }
}

TEST_F(ListViewTest, ArrowKeysMoveAndExtendTheSelectionAndScroll)
{
    YWindow* window = MakeWindow(200, 100);
    // The list shows 61 pixels, far less than 40 rows need, so the keys below have to scroll it.
    auto* list = new YListView(YRect(0, 0, 150, 60), "list", Y_MULTIPLE_SELECTION_LIST);
    auto* scroll = new YScrollView("scroll", list, Y_FOLLOW_NONE, 0, false, true);
    for (int i = 0; i < 40; i++)
        list->AddItem(Item("row " + std::to_string(i)));
    list->SetInvocationMessage(new YMessage('INVK'));
    window->AddChild(scroll);
    list->SetTarget(Target());
    window->Show();
    ASSERT_TRUE(window->Lock());
    list->MakeFocus(true);
    EXPECT_TRUE(scroll->IsBorderHighlighted());
    float max;
    scroll->ScrollBar(Y_VERTICAL)->GetRange(nullptr, &max);
    // The range ends where the last row touches the bottom of the view: the height of all rows
    // less the visible height. Both add 1 for their inclusive edges.
    EXPECT_EQ(max, list->ItemFrame(39).bottom + 1 - (list->Bounds().Height() + 1));
    window->Unlock();

    char down[] = {Y_DOWN_ARROW, 0};
    char up[] = {Y_UP_ARROW, 0};
    char end[] = {Y_END, 0};
    // With nothing selected, the first Down selects row 0 and the second moves on to row 1.
    Key(window, down);
    Key(window, down);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(list->CurrentSelection(), 1);
    window->Unlock();
    // Shift keeps row 1 as the anchor while the moving end goes to 3, so rows 1, 2 and 3 are
    // selected.
    Key(window, down, Y_SHIFT_KEY);
    Key(window, down, Y_SHIFT_KEY);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(list->CurrentSelection(0), 1);
    EXPECT_EQ(list->CurrentSelection(2), 3);
    window->Unlock();
    // Without Shift the move starts from the moving end, row 3, and the range shrinks to the
    // single row 2.
    Key(window, up);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(list->CurrentSelection(0), 2);
    EXPECT_EQ(list->CurrentSelection(1), -1);
    window->Unlock();
    Key(window, end);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(list->CurrentSelection(), 39);
    // The last row is in view, and the bar shows where.
    EXPECT_EQ(list->Bounds().bottom, list->ItemFrame(39).bottom);
    EXPECT_EQ(scroll->ScrollBar(Y_VERTICAL)->Value(), list->Bounds().top);
    // Selecting without extend drops row 39, so there is one row to scroll to and one index in the
    // invocation below.
    list->Select(0);
    list->ScrollToSelection();
    EXPECT_EQ(list->Bounds().top, 0);
    window->Unlock();
    Key(window, "\n");
    ASSERT_TRUE(Target()->WaitForCount('INVK', 1));
    EXPECT_EQ(Indexes(Target()->Last('INVK')), std::vector<int32>{0});
}

TEST_F(ListViewTest, ADragThatRestsPastAnEdgeScrollsOnAndSelects)
{
    YWindow* window = MakeWindow(200, 100);
    auto* list = new YListView(YRect(0, 0, 150, 60), "list", Y_MULTIPLE_SELECTION_LIST);
    auto* scroll = new YScrollView("scroll", list, Y_FOLLOW_NONE, 0, false, true);
    for (int i = 0; i < 40; i++)
        list->AddItem(Item("row " + std::to_string(i)));
    window->AddChild(scroll);
    window->Show();
    ASSERT_TRUE(window->Lock());
    YPoint first = list->ConvertToParent(YPoint(10, 2));
    // A little below the list: one move there reveals one row.
    YPoint below = list->ConvertToParent(YPoint(10, list->Bounds().bottom + 6));
    window->Unlock();
    // Rows 0 to 39 selected, and the list's top at `top`.
    auto shows = [&](float top) {
        // A failed lock counts as not yet, and WaitFor asks again. The lock is held just for the
        // look, because the window could not go on scrolling while the test kept it.
        if (!window->Lock())
            return false;
        // Selected rows are listed in order, each once. With 0 as the first and 39 as the
        // fortieth, every row between them must be selected too.
        bool done = list->CurrentSelection(0) == 0 && list->CurrentSelection(39) == 39 && list->Bounds().top == top;
        window->Unlock();
        return done;
    };
    // The pointer rests below the list: it scrolls on to the last row,
    // every row from the pressed one on selected.
    float max = 0;
    scroll->ScrollBar(Y_VERTICAL)->GetRange(nullptr, &max);
    Mouse(window, Y_MOUSE_DOWN, first);
    // This one move is all the input there is. The rest of the scrolling must come from the list
    // while the pointer rests.
    Mouse(window, Y_MOUSE_MOVED, below);
    // The end of the bar's range is the top position at which the last row is fully in view.
    EXPECT_TRUE(WaitFor([&] { return shows(max); }));
    Mouse(window, Y_MOUSE_UP, below);
    // And from the last row, resting above the list, back to the first.
    ASSERT_TRUE(window->Lock());
    // Converted anew, because the list has scrolled since the first points were taken and row 39
    // now lies elsewhere in the parent.
    YPoint last = list->ConvertToParent(list->ItemFrame(39).LeftTop() + YPoint(10, 2));
    YPoint above = list->ConvertToParent(list->Bounds().LeftTop() + YPoint(10, -6));
    window->Unlock();
    Mouse(window, Y_MOUSE_DOWN, last);
    Mouse(window, Y_MOUSE_MOVED, above);
    EXPECT_TRUE(WaitFor([&] { return shows(0); }));
    Mouse(window, Y_MOUSE_UP, above);
}

TEST_F(ListViewTest, AMillionRowsStayQuick)
{
    YListView list(YRect(0, 0, 199, 399), "big");
    std::vector<std::unique_ptr<YStringItem>> items;
    // Room for all the items is taken once, so the vector does not grow again and again in the
    // loop.
    items.reserve(1000000);
    for (int32 i = 0; i < 1000000; i++) {
        items.push_back(std::make_unique<YStringItem>("row"));
        list.AddItem(items.back().get());
    }
    ASSERT_EQ(list.CountItems(), 1000000);
    float row = list.ItemFrame(1).top;
    // One pixel into the row, so that the point does not lie on the border between two rows.
    EXPECT_EQ(list.IndexOf(YPoint(0, row * 765432 + 1)), 765432);
    list.Select(999999);
    list.ScrollToSelection();
    EXPECT_EQ(list.Bounds().bottom, list.ItemFrame(999999).bottom);
    EXPECT_EQ(list.CurrentSelection(), 999999);
    // The total height does not lose rows to float rounding.
    EXPECT_EQ(list.ItemFrame(999999).top, row * 999999);
}

TEST_F(ListViewTest, OutlineExpandsAndCollapses)
{
    YOutlineListView outline(YRect(0, 0, 199, 299), "outline");
    YStringItem* fruit = Item("Fruit");
    YStringItem* apple = Item("Apple");
    YStringItem* pear = Item("Pear");
    YStringItem* green = Item("Green pear");
    YStringItem* veg = Item("Vegetables", 0, false);
    YStringItem* leek = Item("Leek");
    outline.AddItem(fruit);
    // AddUnder sets the level from the superitem: the green pear, made with level 0, ends at 2
    // under pear, which is under fruit. A new subitem goes after the ones already there, so pear
    // follows apple.
    outline.AddUnder(apple, fruit);
    outline.AddUnder(pear, fruit);
    outline.AddUnder(green, pear);
    outline.AddItem(veg);
    outline.AddUnder(leek, veg);
    // The full list counts hidden items too, while the calls without FullList in their name see
    // just the rows shown.
    EXPECT_EQ(outline.FullListCountItems(), 6);
    EXPECT_EQ(outline.CountItems(), 5);   // the leek is under a collapsed item
    EXPECT_EQ(green->OutlineLevel(), 2u);
    EXPECT_EQ(outline.Superitem(green), pear);
    EXPECT_EQ(outline.Superitem(fruit), nullptr);
    EXPECT_TRUE(outline.HasSubitems(fruit));
    EXPECT_FALSE(outline.HasSubitems(apple));
    // With false the count goes to any depth: apple, pear and green pear. With true it stops one
    // level down and leaves out the green pear.
    EXPECT_EQ(outline.CountItemsUnder(fruit, false), 3);
    EXPECT_EQ(outline.CountItemsUnder(fruit, true), 2);
    EXPECT_EQ(outline.ItemUnderAt(fruit, true, 1), pear);
    // A null superitem stands for the top level, which holds fruit and vegetables.
    EXPECT_EQ(outline.CountItemsUnder(nullptr, true), 2);

    // The selected row is one that the collapse hides, two levels below the item being collapsed.
    outline.Select(outline.IndexOf(green));
    outline.Collapse(fruit);
    EXPECT_EQ(outline.CountItems(), 2);
    EXPECT_EQ(outline.ItemAt(1), veg);
    outline.Expand(veg);
    // Fruit is still collapsed, so the rows are fruit, vegetables and leek.
    EXPECT_EQ(outline.CountItems(), 3);
    EXPECT_EQ(outline.ItemAt(2), leek);
    outline.Collapse(pear);   // hidden: it stays collapsed inside
    outline.Expand(fruit);
    EXPECT_EQ(outline.CountItems(), 5);   // fruit, apple, pear, veg, leek
    EXPECT_EQ(outline.ItemAt(3), veg);
    // Asked with an index into the full list, which in general differs from the row, hence
    // FullListIndexOf.
    EXPECT_FALSE(outline.IsExpanded(outline.FullListIndexOf(pear)));

    // Removing an item takes its subitems with it.
    EXPECT_TRUE(outline.RemoveItem(pear));
    // Six items less pear and the green pear below it. Both counts are 4 because no item left is
    // hidden.
    EXPECT_EQ(outline.FullListCountItems(), 4);
    EXPECT_FALSE(outline.FullListHasItem(green));
    EXPECT_EQ(outline.CountItems(), 4);
}

TEST_F(ListViewTest, OutlineLatchAndKeys)
{
    YWindow* window = MakeWindow(200, 200);
    auto* outline = new YOutlineListView(YRect(0, 0, 199, 199), "outline");
    YStringItem* top = Item("Top", 0, false);
    outline->AddItem(top);
    outline->AddUnder(Item("Child"), top);
    outline->AddItem(Item("Next"));
    window->AddChild(outline);
    window->Show();
    ASSERT_TRUE(window->Lock());
    // The latch is worked out from the row's frame and its level, 0 here, and the click goes to
    // its middle.
    YRect latch = outline->LatchRect(outline->ItemFrame(0), 0);
    EXPECT_EQ(outline->CountItems(), 2);
    window->Unlock();
    Click(window, YPoint((latch.left + latch.right) / 2, (latch.top + latch.bottom) / 2));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(outline->CountItems(), 3);
    EXPECT_EQ(outline->CurrentSelection(), -1);   // the latch does not select
    // Keys go to the view with the focus, and the arrows act on the selected row, so both are set
    // before any key is sent.
    outline->MakeFocus(true);
    outline->Select(0);
    window->Unlock();
    char left[] = {Y_LEFT_ARROW, 0};
    char right[] = {Y_RIGHT_ARROW, 0};
    // Left collapses the selected item and hides its child, leaving two rows; Right below brings
    // the child back.
    Key(window, left);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(outline->CountItems(), 2);
    window->Unlock();
    Key(window, right);
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(outline->CountItems(), 3);
    window->Unlock();
}

TEST_F(ListViewTest, ArchivesKeepItemsMessagesAndOutlines)
{
    YListView list(YRect(0, 0, 99, 99), "list", Y_MULTIPLE_SELECTION_LIST);
    list.AddItem(Item("one"));
    list.AddItem(Item("two"));
    list.Select(1);
    list.SetInvocationMessage(new YMessage('INVK'));
    list.SetSelectionMessage(new YMessage('SELC'));
    YMessage archive;
    ASSERT_EQ(list.Archive(&archive), Y_OK);
    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    // The cast fails with null if the archive gave an object of another class, so the test stops
    // before using it.
    auto* copy = dynamic_cast<YListView*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ListType(), Y_MULTIPLE_SELECTION_LIST);
    ASSERT_EQ(copy->CountItems(), 2);
    EXPECT_STREQ(static_cast<YStringItem*>(copy->ItemAt(1))->Text(), "two");
    EXPECT_EQ(copy->CurrentSelection(), 1);
    EXPECT_EQ(copy->InvocationCommand(), uint32('INVK'));
    EXPECT_EQ(copy->SelectionCommand(), uint32('SELC'));
    // The items of the copy were made from the archive and are not in fItems. The list does not
    // delete them either, so the test has to.
    for (int32 i = 0; i < copy->CountItems(); i++)
        delete copy->ItemAt(i);

    YOutlineListView outline(YRect(0, 0, 99, 99), "outline");
    YStringItem* a = Item("a", 0, false);
    outline.AddItem(a);
    outline.AddUnder(Item("b"), a);
    YMessage outlineArchive;
    ASSERT_EQ(outline.Archive(&outlineArchive), Y_OK);
    // An item whose level jumps is taken one level below the one before.
    YStringItem deep("deep", 7);
    YMessage deepArchive;
    deep.Archive(&deepArchive);
    // Appended after the two archived items, so it is read back as the third.
    outlineArchive.AddMessage("_l_full_items", &deepArchive);
    // Something that is not an item is left out.
    YMessage notItem;
    notItem.AddString("class", "YView");
    outlineArchive.AddMessage("_l_full_items", &notItem);
    std::unique_ptr<YArchivable> outlineObject(instantiate_object(&outlineArchive));
    auto* outlineCopy = dynamic_cast<YOutlineListView*>(outlineObject.get());
    ASSERT_NE(outlineCopy, nullptr);
    ASSERT_EQ(outlineCopy->FullListCountItems(), 3);
    // The first item is collapsed and the other two lie below it, so one row shows although the
    // full list holds three.
    EXPECT_EQ(outlineCopy->CountItems(), 1);
    // The item before it has level 1, so the archived level 7 comes down to 2.
    EXPECT_EQ(outlineCopy->FullListItemAt(2)->OutlineLevel(), 2u);
    // Goes through the full list, because the rows shown would leave out the two hidden items.
    for (int32 i = 0; i < outlineCopy->FullListCountItems(); i++)
        delete outlineCopy->FullListItemAt(i);
}

}   // namespace
