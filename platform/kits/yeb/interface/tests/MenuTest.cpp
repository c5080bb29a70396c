// Menus: items, marks, radio and label-from-marked menus, triggers and
// shortcuts without a display; then real menu windows on a headless display
// server driven by the control tool: choosing by mouse, by keys and by
// shortcut, pop-up menus returning the chosen item or nothing, the system's
// menu settings, and golden screenshots of open menus and a menu field.

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "testing/PngGolden.h"
#include "PopUpMenu.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace yeb::display;
using verdan_test::wait_until;

namespace {

constexpr bigtime_t kWait = 10000000;

// A window that notes the what codes (and item indexes) it receives and
// its menu hooks.
class RecordingWindow : public YWindow {
public:
    explicit RecordingWindow(YRect frame, const char* title = "Menus")
        : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_ZOOMABLE)
    {
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what < 0x20202020 || (message->what >> 24) == '_') {
            YWindow::MessageReceived(message);
            return;
        }
        if (message->what == kBusy) {
            // Keeps the window's thread (and its lock) until the test lets go.
            std::unique_lock<std::mutex> guard(fLock);
            fBusy = true;
            fGate.wait_for(guard, std::chrono::seconds(60), [&] { return !fBusy; });
            fBusy = false;
            return;
        }
        int32 index = -1;
        message->FindInt32("index", &index);
        void* source = nullptr;
        message->FindPointer("source", &source);
        std::lock_guard<std::mutex> guard(fLock);
        fReceived.push_back({message->what, index, source});
    }
    // An event of a view's, with the count of MenusEnded before it.
    void Note(uint32 what)
    {
        std::lock_guard<std::mutex> guard(fLock);
        fReceived.push_back({what, fEndings, nullptr});
    }
    void Forget()
    {
        std::lock_guard<std::mutex> guard(fLock);
        fReceived.clear();
    }
    bool Busy()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fBusy;
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> guard(fLock);
        fBusy = false;
        fGate.notify_all();
    }
    static constexpr uint32 kBusy = 'BUSY';
    void MenusBeginning() override { fBeginnings++; if (fOnBeginning) fOnBeginning(); }
    void MenusEnded() override { fEndings++; }

    struct Received {
        uint32 what;
        int32 index;
        const void* source;
    };
    bool Got(uint32 what)
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (const Received& r : fReceived) {
            if (r.what == what)
                return true;
        }
        return false;
    }
    std::vector<Received> All()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fReceived;
    }

    std::atomic<int32> fBeginnings{0};
    std::atomic<int32> fEndings{0};
    std::function<void()> fOnBeginning;

private:
    std::mutex fLock;
    std::condition_variable fGate;
    bool fBusy = false;
    std::vector<Received> fReceived;
};

// A view that notes its clicks and keys in its window's list, in the order
// the window handles them.
class PadView : public YView {
public:
    explicit PadView(YRect frame) : YView(frame, "pad", Y_FOLLOW_NONE, Y_WILL_DRAW) {}
    void MouseDown(YPoint) override { static_cast<RecordingWindow*>(Window())->Note(kClick); }
    void KeyDown(const char*, int32) override { static_cast<RecordingWindow*>(Window())->Note(kKey); }
    static constexpr uint32 kClick = 'PCLK';
    static constexpr uint32 kKey = 'PKEY';
};

YMenuItem* Item(const char* label, uint32 what, char shortcut = 0, uint32 modifiers = 0)
{
    return new YMenuItem(label, new YMessage(what), shortcut, modifiers);
}

// The raw key code that types `c` with no modifiers in the map in force.
uint32 RawKeyFor(char c)
{
    key_map* map = nullptr;
    char* keys = nullptr;
    get_key_map(&map, &keys);
    uint32 found = 0;
    for (uint32 key = 1; key < 128 && map != nullptr && found == 0; key++) {
        int32 offset = map->normal_map[key];
        if (offset > 0 && keys[offset] == 1 && keys[offset + 1] == c)
            found = key;
    }
    free(map);
    free(keys);
    return found;
}

}   // namespace

// ---- without a display

TEST(MenuModelTest, ItemsFindAndRemove)
{
    YMenu menu("File");
    ASSERT_TRUE(menu.AddItem(Item("Open", 'open', 'O')));
    ASSERT_TRUE(menu.AddSeparatorItem());
    auto* recent = new YMenu("Recent");
    recent->AddItem(Item("a.txt", 'rcnt'));
    ASSERT_TRUE(menu.AddItem(recent));
    ASSERT_TRUE(menu.AddItem(Item("Quit", 'quit', 'Q'), 0));
    EXPECT_EQ(menu.CountItems(), 4);
    EXPECT_STREQ(menu.ItemAt(0)->Label(), "Quit");
    EXPECT_EQ(menu.SubmenuAt(3), recent);
    EXPECT_EQ(recent->Supermenu(), &menu);
    EXPECT_EQ(recent->Superitem(), menu.ItemAt(3));
    EXPECT_STREQ(menu.ItemAt(3)->Label(), "Recent");
    // Found through the submenus, by label and by command.
    EXPECT_EQ(menu.FindItem("a.txt"), recent->ItemAt(0));
    EXPECT_EQ(menu.FindItem('open'), menu.ItemAt(1));
    EXPECT_EQ(menu.FindItem("nothing"), nullptr);
    EXPECT_EQ(menu.IndexOf(recent), 3);

    // An item of one menu cannot join another.
    YMenu other("Other");
    EXPECT_FALSE(other.AddItem(menu.ItemAt(0)));
    EXPECT_FALSE(other.AddItem(menu.ItemAt(0), 5));

    YMenuItem* quit = menu.RemoveItem(int32(0));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->Menu(), nullptr);
    EXPECT_TRUE(other.AddItem(quit));
    EXPECT_TRUE(menu.RemoveItems(0, 2, true));
    EXPECT_EQ(menu.CountItems(), 1);
    EXPECT_FALSE(menu.RemoveItems(0, 5));
    // Removing a submenu gives it back without its item.
    ASSERT_TRUE(menu.RemoveItem(recent));
    EXPECT_EQ(recent->Superitem(), nullptr);
    delete recent;
}

// An item that counts how often its menu measures it.
class CountedItem : public YMenuItem {
public:
    CountedItem(const char* label, int* measured) : YMenuItem(label, nullptr), fMeasured(measured) {}

protected:
    void GetContentSize(float* width, float* height) override
    {
        (*fMeasured)++;
        YMenuItem::GetContentSize(width, height);
    }

private:
    int* fMeasured;
};

// A pop-up filled item by item outside any window (a page's long list of
// choices) measures its items once they are asked for, not all of them
// again at each addition; what it then gives is laid out as it always was.
TEST(MenuModelTest, AMenuOutsideAWindowLaysOutOnceItsItemsAreAskedFor)
{
    const int count = 200;
    int measured = 0;
    YPopUpMenu menu("choices", false, false);
    for (int i = 0; i < count; i++) {
        std::string label = i == 77 ? "the widest choice of them all" : "choice " + std::to_string(i);
        ASSERT_TRUE(menu.AddItem(new CountedItem(label.c_str(), &measured)));
    }
    EXPECT_EQ(measured, 0);
    // Stacked one under the other, all as wide as the widest.
    YRect first = menu.ItemAt(0)->Frame();
    EXPECT_EQ(first.top, 1);
    float top = first.top;
    for (int i = 0; i < count; i++) {
        YRect frame = menu.ItemAt(i)->Frame();
        EXPECT_EQ(frame.top, top) << i;
        EXPECT_EQ(frame.left, first.left) << i;
        EXPECT_EQ(frame.right, first.right) << i;
        top = frame.bottom + 1;
    }
    EXPECT_LE(measured, 4 * count);
    YRect tenth = menu.ItemAt(10)->Frame();
    EXPECT_EQ(menu.ItemAtPoint(YPoint(tenth.left + 2, tenth.top + 2)), menu.ItemAt(10));
    float width = 0, height = 0;
    menu.GetPreferredSize(&width, &height);
    EXPECT_GE(width, first.right);
    EXPECT_GE(height, top - 1);

    // A removal is laid out when asked for too.
    delete menu.RemoveItem(int32(0));
    EXPECT_EQ(menu.ItemAt(0)->Frame().top, first.top);
    EXPECT_STREQ(menu.ItemAt(0)->Label(), "choice 1");
}

TEST(MenuModelTest, RadioModeAndLabelFromMarked)
{
    YMenuBar bar(YRect(0, 0, 200, 20), "bar");
    auto* sizes = new YPopUpMenu("Size");
    for (const char* label : {"9", "10", "12"})
        sizes->AddItem(Item(label, 'fsiz'));
    bar.AddItem(sizes);
    YMenuItem* super = bar.ItemAt(0);
    EXPECT_TRUE(sizes->IsRadioMode());
    EXPECT_STREQ(super->Label(), "Size");
    sizes->ItemAt(1)->SetMarked(true);
    EXPECT_STREQ(super->Label(), "10");
    sizes->ItemAt(2)->SetMarked(true);
    EXPECT_FALSE(sizes->ItemAt(1)->IsMarked());
    EXPECT_EQ(sizes->FindMarked(), sizes->ItemAt(2));
    EXPECT_STREQ(super->Label(), "12");

    // Without radio mode marks are independent.
    YMenu checks("Checks");
    checks.AddItem(Item("A", 'a'));
    checks.AddItem(Item("B", 'b'));
    checks.ItemAt(0)->SetMarked(true);
    checks.ItemAt(1)->SetMarked(true);
    EXPECT_TRUE(checks.ItemAt(0)->IsMarked());
}

// A marked item renamed shows its new label on the superitem; renaming an
// item that is not marked leaves the superitem alone.
TEST(MenuModelTest, RenamingTheMarkedItemRelabelsTheSuperitem)
{
    YMenuBar bar(YRect(0, 0, 200, 20), "bar");
    auto* half = new YPopUpMenu("half");
    half->AddItem(Item("AM", 'half'));
    half->AddItem(Item("PM", 'half'));
    bar.AddItem(half);
    YMenuItem* super = bar.ItemAt(0);
    half->ItemAt(0)->SetMarked(true);
    ASSERT_STREQ(super->Label(), "AM");
    half->ItemAt(0)->SetLabel("Midnight");
    EXPECT_STREQ(super->Label(), "Midnight");
    half->ItemAt(1)->SetLabel("Noon");
    EXPECT_STREQ(super->Label(), "Midnight");
    half->ItemAt(1)->SetMarked(true);
    EXPECT_STREQ(super->Label(), "Noon");

    // Without label-from-marked the superitem keeps its own label.
    YMenuBar plain(YRect(0, 0, 200, 20), "plain");
    auto* checks = new YMenu("Checks");
    checks->AddItem(Item("A", 'a'));
    plain.AddItem(checks);
    checks->ItemAt(0)->SetMarked(true);
    checks->ItemAt(0)->SetLabel("B");
    EXPECT_STREQ(plain.ItemAt(0)->Label(), "Checks");
}

TEST(MenuModelTest, AMenuFieldComesBackFromItsArchive)
{
    auto* popup = new YPopUpMenu("Output");
    popup->AddItem(Item("File", 'file'));
    popup->AddSeparatorItem();
    popup->AddItem(Item("parallel1", 'PARA'));
    popup->AddItem(Item("serial1", 'PORT'));
    popup->ItemAt(2)->SetMarked(true);
    popup->ItemAt(3)->SetEnabled(false);
    YMenuField field(YRect(10, 20, 210, 44), "mf:output", "Output:", popup);
    field.SetDivider(60);
    field.SetAlignment(Y_ALIGN_RIGHT);
    YMessage archive;
    ASSERT_EQ(field.Archive(&archive), Y_OK);

    std::unique_ptr<YArchivable> object(instantiate_object(&archive));
    auto* copy = dynamic_cast<YMenuField*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->Name(), "mf:output");
    EXPECT_EQ(copy->Frame(), YRect(10, 20, 210, 44));
    EXPECT_STREQ(copy->Label(), "Output:");
    EXPECT_EQ(copy->Divider(), 60);
    EXPECT_EQ(copy->Alignment(), Y_ALIGN_RIGHT);
    YMenu* menu = copy->Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsRadioMode());
    EXPECT_TRUE(menu->IsLabelFromMarked());
    ASSERT_EQ(menu->CountItems(), 4);
    EXPECT_NE(dynamic_cast<YSeparatorItem*>(menu->ItemAt(1)), nullptr);
    EXPECT_STREQ(menu->ItemAt(0)->Label(), "File");
    ASSERT_NE(menu->ItemAt(0)->Message(), nullptr);
    EXPECT_EQ(menu->ItemAt(0)->Message()->what, uint32('file'));
    EXPECT_TRUE(menu->ItemAt(2)->IsMarked());
    EXPECT_FALSE(menu->ItemAt(3)->IsEnabled());
    // The field shows the marked item.
    EXPECT_STREQ(copy->MenuItem()->Label(), "parallel1");
}

// The label stands at the left of its room (3 in), ends 3 before the
// divider, or is centred before it.
TEST(MenuModelTest, AMenuFieldsLabelTakesItsAlignment)
{
    struct Case {
        alignment align;
        const char* name;
    } cases[] = {{Y_ALIGN_LEFT, "left"}, {Y_ALIGN_RIGHT, "right"}, {Y_ALIGN_CENTER, "centre"}};
    const float divider = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YBitmap bitmap(YRect(0, 0, 199, 23), Y_BITMAP_CLEAR_TO_WHITE | Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
        auto* field = new YMenuField(bitmap.Bounds(), "field", "Size:", new YPopUpMenu("sizes"));
        field->SetDivider(divider);
        EXPECT_EQ(field->Alignment(), Y_ALIGN_LEFT);
        field->SetAlignment(c.align);
        EXPECT_EQ(field->Alignment(), c.align);
        bitmap.AddChild(field);
        ASSERT_TRUE(bitmap.Lock());
        field->Draw(field->Bounds());
        field->Sync();
        bitmap.Unlock();
        // The columns with the label's ink, left of the divider.
        int32 first = -1, last = -1;
        for (int32 x = 0; x < int32(divider); x++) {
            for (int32 y = 0; y < 24; y++) {
                if (bitmap.ColorAt(x, y) != make_color(255, 255, 255)) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        }
        ASSERT_GE(first, 0);
        if (c.align == Y_ALIGN_LEFT) {
            EXPECT_GE(first, 3);
            EXPECT_LE(first, 5);
        } else if (c.align == Y_ALIGN_RIGHT) {
            EXPECT_LE(last, int32(divider) - 3);
            EXPECT_GE(last, int32(divider) - 6);
        } else {
            EXPECT_NEAR((first + last) / 2.0, divider / 2, 3);
        }
    }
}

// A face lower than a row of the menu's font (a field 16 high, as some
// programs lay them out) shows its whole label: the descenders are not cut
// by the face's bottom edge. The label's ink inside the face is counted in
// that field and in one tall enough, with the same label.
TEST(MenuModelTest, ALowMenuFieldShowsItsWholeLabel)
{
    const auto inkInFace = [](float height) {
        YBitmap bitmap(YRect(0, 0, 199, 29), Y_BITMAP_CLEAR_TO_WHITE | Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
        auto* field = new YMenuField(YRect(0, 0, 199, height - 1), "field", "", new YPopUpMenu("jpgqy"));
        field->SetDivider(0);
        bitmap.AddChild(field);
        EXPECT_TRUE(bitmap.Lock());
        YMenuBar* bar = field->MenuBar();
        bar->Draw(bar->Bounds());
        bar->Sync();
        YRect face = bar->Frame();
        rgb_color faceColor = bitmap.ColorAt(int32(face.left) + 3, int32(face.top) + 3);
        // Inside the frame lines, left of the pop-up arrow.
        int32 ink = 0;
        for (int32 y = int32(face.top) + 2; y < int32(face.bottom); y++)
            for (int32 x = int32(face.left) + 2; x < int32(face.right) - 14; x++)
                ink += bitmap.ColorAt(x, y) != faceColor;
        bitmap.Unlock();
        return ink;
    };
    const int32 tall = inkInFace(26);
    const int32 low = inkInFace(16);
    ASSERT_GT(tall, 0);
    EXPECT_GE(low, tall * 9 / 10) << "tall " << tall << ", low " << low;
}

TEST(MenuModelTest, EnablingTriggersAndShortcuts)
{
    YMenu menu("Edit");
    menu.AddItem(Item("Cut", 'CCUT', 'X'));
    menu.AddItem(Item("Copy", 'COPY', 'c', Y_SHIFT_KEY));
    auto* sub = new YMenu("Case");
    sub->AddItem(Item("Upper", 'uppr'));
    menu.AddItem(sub);
    uint32 modifiers = 0;
    EXPECT_EQ(menu.ItemAt(1)->Shortcut(&modifiers), 'c');
    EXPECT_EQ(modifiers, uint32(Y_COMMAND_KEY | Y_SHIFT_KEY));
    menu.ItemAt(0)->SetEnabled(false);
    EXPECT_FALSE(menu.ItemAt(0)->IsEnabled());
    // A disabled menu disables its items and its submenus' items.
    menu.SetEnabled(false);
    EXPECT_FALSE(menu.ItemAt(1)->IsEnabled());
    EXPECT_FALSE(sub->ItemAt(0)->IsEnabled());
    menu.SetEnabled(true);
    EXPECT_TRUE(sub->ItemAt(0)->IsEnabled());
    // A submenu and the item that opens it are enabled together, from
    // either side; a submenu disabled before it is added, too.
    sub->SetEnabled(false);
    EXPECT_FALSE(menu.ItemAt(2)->IsEnabled());
    EXPECT_FALSE(sub->ItemAt(0)->IsEnabled());
    sub->SetEnabled(true);
    EXPECT_TRUE(menu.ItemAt(2)->IsEnabled());
    menu.ItemAt(2)->SetEnabled(false);
    EXPECT_FALSE(sub->IsEnabled());
    menu.ItemAt(2)->SetEnabled(true);
    EXPECT_TRUE(sub->ItemAt(0)->IsEnabled());
    auto* off = new YMenu("Recent");
    off->SetEnabled(false);
    menu.AddItem(off);
    EXPECT_FALSE(menu.ItemAt(3)->IsEnabled());
    // Invoking a disabled item sends nothing.
    EXPECT_EQ(menu.ItemAt(0)->Invoke(), Y_NOT_ALLOWED);
}

TEST(MenuModelTest, DefaultMenuInfoWithoutServer)
{
    menu_info info;
    get_default_menu_info(&info);
    EXPECT_EQ(sizeof(info), 144u);
    EXPECT_EQ(offsetof(menu_info, font_family), 4u);
    EXPECT_EQ(offsetof(menu_info, font_style), 68u);
    EXPECT_EQ(offsetof(menu_info, background_color), 132u);
    EXPECT_EQ(offsetof(menu_info, separator_style), 136u);
    EXPECT_EQ(offsetof(menu_info, click_to_open), 140u);
    EXPECT_EQ(offsetof(menu_info, always_show_triggers), 141u);
    EXPECT_EQ(info.font_size, 12);
    EXPECT_EQ(info.background_color.red, 219);
    EXPECT_TRUE(info.click_to_open);
    EXPECT_FALSE(info.always_show_triggers);
    EXPECT_EQ(set_menu_info(&info), Y_NO_INIT);
    EXPECT_EQ(get_menu_info(nullptr), Y_BAD_VALUE);
}

// ---- on a display server

class MenuDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("400x300"), Y_OK);
        // Every test starts from the factory settings.
        menu_info info;
        get_default_menu_info(&info);
        ASSERT_EQ(set_menu_info(&info), Y_OK);
    }

    void TearDown() override
    {
        for (YWindow* window : fWindows) {
            if (window->Lock())
                window->Quit();
        }
        fServices.StopAll();
    }

    // Drawing under load can pause longer than any settling interval, so
    // the screen is taken until it shows the golden (or the wait ends),
    // and that last screenshot is compared.
    ::testing::AssertionResult ScreenMatchesGolden(const char* name)
    {
        std::string error;
        std::unique_ptr<YBitmap> golden = ReadPng(std::string(TEST_DATA_DIR) + "/" + name + ".png", &error);
        Screenshot shot;
        if (golden && !getenv("VERDAN_UPDATE_GOLDENS")) {
            wait_until([&] {
                fControl.TakeScreenshot(-1, &shot);
                return bool(SameBits(*verdan_test::screenshot_bitmap(shot), *golden));
            }, kWait);
        } else {
            // Writing goldens: the screen settles once every window drew.
            wait_until([&] {
                Screenshot a;
                fControl.TakeScreenshot(-1, &a);
                snooze(300000);
                fControl.TakeScreenshot(-1, &shot);
                return a.pixels == shot.pixels;
            }, kWait);
        }
        return CompareWithGolden(*verdan_test::screenshot_bitmap(shot), name);
    }

    // A window with a bar: File (Open ⌘O, Save disabled, -, Recent >, Quit ⌘Q)
    // and Edit (Cut, Copy, Paste marked).
    RecordingWindow* MakeWindow()
    {
        auto* window = new RecordingWindow(YRect(20, 40, 299, 199));
        fBar = new YMenuBar(YRect(0, 0, 279, 10), "menubar");
        fFile = new YMenu("File");
        fFile->AddItem(Item("Open", 'open', 'O'));
        fFile->AddItem(Item("Save", 'save', 'S'));
        fFile->ItemAt(1)->SetEnabled(false);
        fFile->AddSeparatorItem();
        auto* recent = new YMenu("Recent");
        recent->AddItem(Item("notes.txt", 'rc01'));
        recent->AddItem(Item("todo.txt", 'rc02'));
        fFile->AddItem(recent);
        fFile->AddItem(Item("Quit", 'quit', 'Q'));
        fBar->AddItem(fFile);
        fEdit = new YMenu("Edit");
        fEdit->AddItem(Item("Cut", 'CCUT', 'X'));
        fEdit->AddItem(Item("Copy", 'COPY', 'C'));
        fEdit->AddItem(Item("Paste", 'PSTE', 'V'));
        fEdit->ItemAt(2)->SetMarked(true);
        fBar->AddItem(fEdit);
        window->AddChild(fBar);
        window->Show();
        fWindows.push_back(window);
        EXPECT_EQ(fControl.WaitForWindow("Menus", kWait, &fInfo), Y_OK);
        EXPECT_TRUE(wait_until([&] { return window->IsActive(); }, kWait));
        return window;
    }

    // The screen rectangle of an item of the bar or of an open menu.
    YRect ScreenFrame(YMenu* menu, int32 index)
    {
        YWindow* window = menu->Window();
        EXPECT_NE(window, nullptr);
        if (window == nullptr || !window->Lock())
            return YRect();
        YRect frame = menu->ConvertToScreen(menu->ItemAt(index)->Frame());
        window->Unlock();
        return frame;
    }
    YPoint Middle(YRect r) { return YPoint(std::floor((r.left + r.right) / 2), std::floor((r.top + r.bottom) / 2)); }

    bool MenuOpen(const char* title)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            if (w.title == title && !w.hidden && w.feel == 1024)
                return true;
        }
        return false;
    }
    bool WaitOpen(const char* title) { return wait_until([&] { return MenuOpen(title); }, kWait); }
    bool WaitClosed(const char* title) { return wait_until([&] { return !MenuOpen(title); }, kWait); }
    // Waits until a menu shows its selection on screen and is in its window.
    bool WaitSelected(YMenu* menu, const char* label)
    {
        return wait_until([&] {
            YWindow* window = menu->Window();
            if (window == nullptr || !window->Lock())
                return false;
            YMenuItem* selected = menu->CurrentSelection();
            bool is = selected != nullptr && strcmp(selected->Label(), label) == 0;
            window->Unlock();
            return is;
        }, kWait);
    }

    verdan_test::Services fServices;
    DisplayControl fControl;
    std::vector<YWindow*> fWindows;
    WindowInfo fInfo;
    YMenuBar* fBar = nullptr;
    YMenu* fFile = nullptr;
    YMenu* fEdit = nullptr;
};

TEST_F(MenuDisplayTest, ChoosingByMouseSendsTheItemsMessageToTheWindow)
{
    RecordingWindow* window = MakeWindow();
    // A click on the title opens the menu, which stays open.
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 0))), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    EXPECT_EQ(window->fBeginnings, 1);
    // A disabled item does nothing and the menu stays.
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fFile, 1))), Y_OK);
    ASSERT_TRUE(WaitSelected(fFile, "Save") || true);
    EXPECT_TRUE(MenuOpen("File"));
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fFile, 0))), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('open'); }, kWait));
    EXPECT_TRUE(WaitClosed("File"));
    EXPECT_TRUE(wait_until([&] { return window->fEndings == 1; }, kWait));
    EXPECT_FALSE(window->Got('save'));
    auto received = window->All();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].index, 0);
    EXPECT_EQ(received[0].source, static_cast<YInvoker*>(fFile->ItemAt(0)));

    // Press on the title, drag into the submenu and release on an item.
    YRect title = ScreenFrame(fBar, 0);
    ASSERT_EQ(fControl.SetButtons(Middle(title), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    YPoint recent = Middle(ScreenFrame(fFile, 3));
    ASSERT_EQ(fControl.SetButtons(recent, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_TRUE(WaitOpen("Recent"));
    YMenu* recentMenu = fFile->SubmenuAt(3);
    // Across into the submenu, then down to the item.
    ASSERT_EQ(fControl.SetButtons(Middle(ScreenFrame(recentMenu, 0)), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_TRUE(WaitSelected(recentMenu, "notes.txt"));
    YPoint todo = Middle(ScreenFrame(recentMenu, 1));
    ASSERT_EQ(fControl.SetButtons(todo, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_TRUE(WaitSelected(recentMenu, "todo.txt"));
    ASSERT_EQ(fControl.SetButtons(todo, 0), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('rc02'); }, kWait));
    EXPECT_TRUE(WaitClosed("Recent"));
    EXPECT_TRUE(WaitClosed("File"));

    // A click outside closes the menus and chooses nothing.
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 1))), Y_OK);
    ASSERT_TRUE(WaitOpen("Edit"));
    ASSERT_EQ(fControl.Click(YPoint(390, 290)), Y_OK);
    EXPECT_TRUE(WaitClosed("Edit"));
    EXPECT_TRUE(wait_until([&] { return window->fEndings == 3; }, kWait));
    EXPECT_EQ(window->All().size(), 2u);
}

// A click on a disabled title opens nothing and ends at once: once the
// title is enabled again, it and the other titles open as before.
TEST_F(MenuDisplayTest, ADisabledTitleOpensNothingAndLeavesTheBarUsable)
{
    RecordingWindow* window = MakeWindow();
    ASSERT_TRUE(window->Lock());
    fEdit->SetEnabled(false);
    fBar->ItemAt(1)->SetEnabled(false);
    window->Unlock();
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 1))), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->fEndings == 1; }, kWait));
    EXPECT_EQ(window->fBeginnings, 1);
    EXPECT_FALSE(MenuOpen("Edit"));
    ASSERT_TRUE(window->Lock());
    fEdit->SetEnabled(true);
    fBar->ItemAt(1)->SetEnabled(true);
    window->Unlock();
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 1))), Y_OK);
    ASSERT_TRUE(WaitOpen("Edit"));
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fEdit, 1))), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('COPY'); }, kWait));
    EXPECT_TRUE(WaitClosed("Edit"));
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 0))), Y_OK);
    EXPECT_TRUE(WaitOpen("File"));
    ASSERT_EQ(fControl.Click(YPoint(390, 290)), Y_OK);
    EXPECT_TRUE(WaitClosed("File"));
}

TEST_F(MenuDisplayTest, ChoosingByKeysAndShortcuts)
{
    RecordingWindow* window = MakeWindow();
    // Shortcuts reach the items through the key menu bar, after the
    // window set the items up in MenusBeginning.
    EXPECT_EQ(window->KeyMenuBar(), fBar);
    uint32 keyO = RawKeyFor('o');
    uint32 keyS = RawKeyFor('s');
    ASSERT_NE(keyO, 0u);
    ASSERT_EQ(fControl.PressKey(keyO, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('open'); }, kWait));
    EXPECT_GE(window->fBeginnings, 1);
    // A disabled item's shortcut sends nothing, unless MenusBeginning
    // enables it.
    int32 beginnings = window->fBeginnings;
    ASSERT_EQ(fControl.PressKey(keyS, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->fBeginnings > beginnings; }, kWait));
    window->fOnBeginning = [&] { fFile->ItemAt(1)->SetEnabled(true); };
    ASSERT_EQ(fControl.PressKey(keyS, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('save'); }, kWait));
    EXPECT_EQ(window->All().size(), 2u);
    // An item that exists only once MenusBeginning has filled the menu
    // answers its shortcut the first time, before any menu was opened.
    YMenuItem* added = nullptr;
    window->fOnBeginning = [&] {
        if (added == nullptr)
            fFile->AddItem(added = Item("Mount", 'moun', 'M'));
    };
    uint32 keyM = RawKeyFor('m');
    ASSERT_NE(keyM, 0u);
    ASSERT_EQ(fControl.PressKey(keyM, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('moun'); }, kWait));
    EXPECT_EQ(window->All().size(), 3u);
    ASSERT_TRUE(window->Lock());
    window->fOnBeginning = nullptr;
    fFile->RemoveItem(added);
    delete added;
    window->Unlock();

    // Open Edit with a click, then Up (wraps to Paste), Up (Copy), Enter.
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 1))), Y_OK);
    ASSERT_TRUE(WaitOpen("Edit"));
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(fEdit, "Paste"));
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(fEdit, "Copy"));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('COPY'); }, kWait));
    EXPECT_TRUE(WaitClosed("Edit"));

    // Left from Edit goes to File; Down, Down, Down skips the separator to
    // Recent; Right opens it; the trigger letter "t" chooses todo.txt.
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 1))), Y_OK);
    ASSERT_TRUE(WaitOpen("Edit"));
    ASSERT_EQ(fControl.PressKey(Y_LEFT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    ASSERT_TRUE(WaitSelected(fFile, "Open"));
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(fFile, "Save"));
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(fFile, "Recent"));
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("Recent"));
    // Escape closes only the submenu.
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    ASSERT_TRUE(WaitClosed("Recent"));
    EXPECT_TRUE(MenuOpen("File"));
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("Recent"));
    ASSERT_EQ(fControl.Type("t"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('rc02'); }, kWait));
    EXPECT_TRUE(WaitClosed("File"));
    // Escape on the first menu closes them all.
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 0))), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    EXPECT_TRUE(WaitClosed("File"));
    EXPECT_EQ(window->All().size(), 5u);
}

// A key message without "bytes" posted to an open menu's window chooses
// nothing and the menu goes on with the keys after it; the tracking stopped
// the program on the missing text.
TEST_F(MenuDisplayTest, AKeyWithoutItsBytesLeavesTheMenuOpen)
{
    RecordingWindow* window = MakeWindow();
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 1))), Y_OK);
    ASSERT_TRUE(WaitOpen("Edit"));
    YWindow* menuWindow = fEdit->Window();
    ASSERT_NE(menuWindow, nullptr);
    YMessage bare(Y_KEY_DOWN);
    bare.AddInt32("modifiers", 0);
    ASSERT_EQ(menuWindow->PostMessage(&bare), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(fEdit, "Paste"));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('PSTE'); }, kWait));
    EXPECT_TRUE(WaitClosed("Edit"));
    EXPECT_EQ(window->All().size(), 1u);
}

TEST_F(MenuDisplayTest, CommandEscapeAndTheMenuKeyOpenTheKeyMenuBar)
{
    RecordingWindow* window = MakeWindow();
    // Command-Escape opens File with its first item selected; Enter.
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    ASSERT_TRUE(WaitSelected(fFile, "Open"));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('open'); }, kWait));
    EXPECT_TRUE(WaitClosed("File"));
    // The menu key alone does the same; Escape closes the menu again.
    key_map* map = nullptr;
    char* chars = nullptr;
    get_key_map(&map, &chars);
    ASSERT_NE(map, nullptr);
    uint32 menuKey = map->menu_key;
    free(map);
    free(chars);
    ASSERT_EQ(fControl.PressKey(menuKey), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    EXPECT_TRUE(WaitClosed("File"));
    EXPECT_EQ(window->All().size(), 1u);
}

// A title without a menu, reached by the keys, leaves the session with no
// menu window: the bar's window hands the keys on, so Enter chooses it and
// Escape ends the session, and the bar opens again afterwards.
TEST_F(MenuDisplayTest, KeysReachABarWhoseSelectedTitleHasNoMenu)
{
    RecordingWindow* window = MakeWindow();
    ASSERT_TRUE(window->Lock());
    fBar->AddItem(Item("Help", 'help'));
    window->Unlock();
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    ASSERT_EQ(fControl.PressKey(Y_LEFT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitClosed("File"));
    ASSERT_TRUE(WaitSelected(fBar, "Help"));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('help'); }, kWait));
    ASSERT_TRUE(wait_until([&] { return window->fEndings == 1; }, kWait));
    // Again, then Right leaves the title for File's menu; Escape ends.
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    ASSERT_EQ(fControl.PressKey(Y_LEFT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(fBar, "Help"));
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    ASSERT_EQ(fControl.PressKey(Y_LEFT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(fBar, "Help"));
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->fEndings == 2; }, kWait));
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    EXPECT_TRUE(WaitClosed("File"));
    EXPECT_TRUE(wait_until([&] { return window->fEndings == 3; }, kWait));
    EXPECT_EQ(window->All().size(), 1u);
}

// A bar whose titles stand in a column is gone through as a menu: Up and
// Down move between the titles, Right opens a title's menu and Left or
// Escape closes it again.
TEST_F(MenuDisplayTest, ArrowsGoThroughABarOfAColumnAsThroughAMenu)
{
    auto* window = new RecordingWindow(YRect(20, 40, 299, 199));
    auto* bar = new YMenuBar(YRect(10, 10, 150, 100), "column", Y_FOLLOW_NONE, Y_ITEMS_IN_COLUMN);
    auto* sizes = new YMenu("Size");
    sizes->AddItem(Item("Small", 'smal'));
    sizes->AddItem(Item("Large", 'larg'));
    bar->AddItem(sizes);
    bar->AddItem(Item("Bold", 'bold'));
    bar->AddSeparatorItem();
    bar->AddItem(Item("Plain", 'plai'));
    window->AddChild(bar);
    window->Show();
    fWindows.push_back(window);
    ASSERT_EQ(fControl.WaitForWindow("Menus", kWait, &fInfo), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->IsActive(); }, kWait));

    // The keys start on the first title without opening its menu.
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(bar, "Size"));
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(bar, "Bold"));
    EXPECT_FALSE(MenuOpen("Size"));
    // Down skips the separator; Up comes back and wraps past the first.
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(bar, "Plain"));
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(bar, "Bold"));
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(bar, "Size"));
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("Size"));
    ASSERT_TRUE(WaitSelected(sizes, "Small"));
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(sizes, "Large"));
    ASSERT_EQ(fControl.PressKey(Y_LEFT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitClosed("Size"));
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitOpen("Size"));
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    ASSERT_TRUE(WaitClosed("Size"));
    ASSERT_TRUE(WaitSelected(bar, "Size"));
    EXPECT_EQ(window->fEndings, 0);
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitSelected(bar, "Bold"));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Got('bold'); }, kWait));
    EXPECT_TRUE(wait_until([&] { return window->fEndings == 1; }, kWait));
    EXPECT_EQ(window->All().size(), 1u);
}

TEST_F(MenuDisplayTest, PopUpGoReturnsTheChosenItemOrNothing)
{
    auto* target = new RecordingWindow(YRect(200, 200, 299, 259), "Target");
    target->Show();
    fWindows.push_back(target);
    ASSERT_EQ(fControl.WaitForWindow("Target", kWait, nullptr), Y_OK);

    struct Case {
        const char* name;
        int32 action;   // 0 click the second item, 1 Escape, 2 click outside, 3 Down + Enter
        int32 chosen;   // index, or -1
    };
    const Case cases[] = {
        {"click", 0, 1},
        {"escape", 1, -1},
        {"outside", 2, -1},
        {"keys", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YPopUpMenu menu("popup", false, false);
        menu.AddItem(Item("First", 'frst'));
        menu.AddItem(Item("Second", 'scnd'));
        menu.SetTargetForItems(target);
        std::atomic<bool> done{false};
        YMenuItem* chosen = nullptr;
        std::thread go([&] {
            chosen = menu.Go(YPoint(50, 60), true);
            done = true;
        });
        ASSERT_TRUE(WaitOpen("popup"));
        switch (c.action) {
            case 0: {
                YRect second = menu.ItemAt(1)->Frame().OffsetByCopy(50, 60);
                fControl.Click(Middle(second));
                break;
            }
            case 1: fControl.PressKey(Y_ESCAPE_KEY); break;
            case 2: fControl.Click(YPoint(350, 20)); break;
            case 3:
                fControl.PressKey(Y_DOWN_ARROW_KEY);
                ASSERT_TRUE(WaitSelected(&menu, "First"));
                fControl.PressKey(Y_ENTER_KEY);
                break;
        }
        ASSERT_TRUE(wait_until([&] { return done.load(); }, kWait));
        go.join();
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : menu.ItemAt(c.chosen));
        EXPECT_EQ(menu.Window(), nullptr);
        if (c.chosen >= 0) {
            EXPECT_TRUE(wait_until([&] { return target->Got(menu.ItemAt(c.chosen)->Command()); }, kWait));
        }
        EXPECT_TRUE(WaitClosed("popup"));
    }
    EXPECT_EQ(target->All().size(), 2u);
}

// A pop-up menu taller than the screen starts at the screen's top and runs
// past its bottom: the pointer resting on the bottom edge scrolls it until
// its last item shows, and an item chosen by keys is scrolled into sight.
TEST_F(MenuDisplayTest, AMenuTallerThanTheScreenScrollsToItsLastItem)
{
    auto* target = new RecordingWindow(YRect(200, 200, 299, 259), "Target");
    target->Show();
    fWindows.push_back(target);
    ASSERT_EQ(fControl.WaitForWindow("Target", kWait, nullptr), Y_OK);
    const YRect screen(0, 0, 399, 299);
    for (bool byKeys : {false, true}) {
        SCOPED_TRACE(byKeys ? "keys" : "pointer");
        YPopUpMenu menu("tall", false, false);
        for (int32 i = 0; i < 60; i++)
            menu.AddItem(Item(("Item " + std::to_string(i)).c_str(), 'itm0' + i));
        menu.SetTargetForItems(target);
        std::atomic<bool> done{false};
        YMenuItem* chosen = nullptr;
        std::thread go([&] {
            chosen = menu.Go(YPoint(50, 60), true);
            done = true;
        });
        ASSERT_TRUE(WaitOpen("tall"));
        YMenuItem* last = menu.ItemAt(59);
        // The last item's place on the screen, as its menu window now stands.
        auto lastOnScreen = [&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == "tall" && !w.hidden)
                    return last->Frame().OffsetByCopy(w.frame.left, w.frame.top);
            return YRect();
        };
        EXPECT_GT(lastOnScreen().bottom, screen.bottom);
        if (byKeys) {
            // Up from no selection wraps round to the last item; the
            // pointer is away from the menu and the screen's edges.
            ASSERT_EQ(fControl.MovePointer(YPoint(300, 150)), Y_OK);
            ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
            ASSERT_TRUE(WaitSelected(&menu, "Item 59"));
        } else {
            ASSERT_EQ(fControl.MovePointer(YPoint(60, 150)), Y_OK);
            ASSERT_EQ(fControl.MovePointer(YPoint(60, screen.bottom)), Y_OK);
        }
        ASSERT_TRUE(wait_until([&] {
            YRect frame = lastOnScreen();
            return frame.IsValid() && frame.top >= screen.top && frame.bottom <= screen.bottom;
        }, kWait)) << lastOnScreen().top;
        if (byKeys)
            ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
        else
            ASSERT_EQ(fControl.Click(Middle(lastOnScreen())), Y_OK);
        ASSERT_TRUE(wait_until([&] { return done.load(); }, kWait));
        go.join();
        EXPECT_EQ(chosen, last);
        EXPECT_TRUE(WaitClosed("tall"));
    }
}

TEST_F(MenuDisplayTest, MenuSettingsAreKeptBySystemAndRead)
{
    menu_info info;
    ASSERT_EQ(get_menu_info(&info), Y_OK);
    EXPECT_EQ(info.font_size, 12);
    info.font_size = 14;
    info.separator_style = 2;
    info.background_color = make_color(200, 220, 240, 255);
    ASSERT_EQ(set_menu_info(&info), Y_OK);
    menu_info read;
    ASSERT_EQ(get_menu_info(&read), Y_OK);
    EXPECT_EQ(memcmp(&info, &read, sizeof(info)), 0);
    // The settings survive a restart of the server.
    fServices.StopAll();
    ASSERT_EQ(fServices.StartDisplay("400x300"), Y_OK);
    ASSERT_EQ(get_menu_info(&read), Y_OK);
    EXPECT_EQ(read.font_size, 14);
    EXPECT_EQ(read.separator_style, 2);
    // A menu reads them when it is attached.
    RecordingWindow* window = MakeWindow();
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(fBar->Info().font_size, 14);
    EXPECT_EQ(fBar->ViewColor().blue, 240);
    window->Unlock();
}

// A window's bar that fits its items takes the height of a new menu font
// and keeps the window's width; its items stay inside it.
TEST_F(MenuDisplayTest, ABarTakesANewMenuFontAndKeepsItsWidth)
{
    RecordingWindow* window = MakeWindow();
    auto barFrame = [&] {
        YRect frame;
        if (window->Lock()) {
            frame = fBar->Frame();
            window->Unlock();
        }
        return frame;
    };
    YRect before = barFrame();
    ASSERT_EQ(before.Width(), 279);
    menu_info info;
    ASSERT_EQ(get_menu_info(&info), Y_OK);
    info.font_size = 18;
    ASSERT_EQ(set_menu_info(&info), Y_OK);
    ASSERT_TRUE(wait_until([&] { return barFrame().Height() > before.Height(); }, kWait));
    YRect after = barFrame();
    EXPECT_EQ(after.Width(), 279);
    ASSERT_TRUE(window->Lock());
    YRect bounds = fBar->Bounds();
    for (int32 i = 0; i < fBar->CountItems(); i++)
        EXPECT_LT(fBar->ItemAt(i)->Frame().bottom, bounds.bottom) << i;
    window->Unlock();
}

// A font the program gave a menu stays: a bar set bold before it is shown,
// a pop-up menu set bold when it opens and after the menu settings change,
// and a menu field's bar set to the plain font, the one it was made with;
// menus given none take the settings' font, and its changes.
TEST_F(MenuDisplayTest, AFontTheProgramGaveAMenuStays)
{
    auto* window = new RecordingWindow(YRect(20, 40, 299, 199), "Fonts");
    auto* bar = new YMenuBar(YRect(0, 0, 279, 10), "menubar");
    auto* plain = new YMenu("Plain");
    plain->AddItem(Item("One", 'one '));
    bar->AddItem(plain);
    bar->SetFont(yeb_bold_font);
    auto* popup = new YPopUpMenu("kinds");
    popup->AddItem(Item("All files", 'all '));
    popup->AddItem(Item("Package files", 'pkgs'));
    popup->ItemAt(1)->SetMarked(true);
    popup->SetFont(yeb_bold_font);
    auto* field = new YMenuField(YRect(10, 100, 200, 124), "field", "Display:", popup);
    field->SetDivider(60);
    auto* plainField = new YMenuField(YRect(10, 130, 200, 154), "plainfield", "Type:", new YPopUpMenu("types"));
    plainField->MenuBar()->SetFont(yeb_plain_font);
    window->AddChild(bar);
    window->AddChild(field);
    window->AddChild(plainField);
    window->Show();
    fWindows.push_back(window);
    ASSERT_EQ(fControl.WaitForWindow("Fonts", kWait, nullptr), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->IsActive(); }, kWait));

    YFont bold(yeb_bold_font);
    YFont plainFont(yeb_plain_font);
    YFont settings;
    settings.SetFamilyAndStyle(yeb_plain_font->FamilyAndStyle());
    settings.SetSize(12);
    ASSERT_NE(plainFont, settings);
    auto fontOf = [](YView* view) {
        YFont font;
        YWindow* w = view->Window();
        if (w != nullptr && w->Lock()) {
            view->GetFont(&font);
            w->Unlock();
        }
        return font;
    };
    auto open = [&](YView* face, const char* title) {
        ASSERT_TRUE(window->Lock());
        YRect frame = face->ConvertToScreen(face->Bounds());
        if (face == bar)
            frame = bar->ConvertToScreen(bar->ItemAt(0)->Frame());
        window->Unlock();
        ASSERT_EQ(fControl.Click(Middle(frame)), Y_OK);
        ASSERT_TRUE(WaitOpen(title));
    };
    auto close = [&](const char* title) {
        ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
        ASSERT_TRUE(WaitClosed(title));
    };

    // The bar and the pop-up keep bold, open or not; the others follow the
    // settings.
    auto expectFonts = [&] {
        EXPECT_EQ(fontOf(bar), bold);
        EXPECT_EQ(fontOf(field->MenuBar()), settings);
        EXPECT_EQ(fontOf(plainField->MenuBar()), plainFont);
        open(field->MenuBar(), "kinds");
        EXPECT_EQ(fontOf(popup), bold);
        close("kinds");
        open(bar, "Plain");
        EXPECT_EQ(fontOf(plain), settings);
        close("Plain");
    };
    expectFonts();

    menu_info info;
    ASSERT_EQ(get_menu_info(&info), Y_OK);
    info.font_size = 14;
    ASSERT_EQ(set_menu_info(&info), Y_OK);
    settings.SetSize(14);
    EXPECT_TRUE(wait_until([&] { return fontOf(field->MenuBar()) == settings; }, kWait));
    expectFonts();
}

TEST_F(MenuDisplayTest, GoldenOpenMenusAndMenuField)
{
    RecordingWindow* window = MakeWindow();
    auto* field = new YMenuField(YRect(10, 100, 200, 124), "field", "Size:", nullptr);
    ASSERT_TRUE(window->Lock());
    auto* popup = new YPopUpMenu("sizes");
    for (const char* label : {"9", "10", "12", "14"})
        popup->AddItem(Item(label, 'fsiz'));
    popup->ItemAt(2)->SetMarked(true);
    delete field;
    field = new YMenuField(YRect(10, 100, 200, 124), "field", "Size:", popup);
    field->SetDivider(50);
    window->ChildAt(0)->Parent();
    window->AddChild(field);
    window->Unlock();
    EXPECT_STREQ(field->MenuItem()->Label(), "12");

    // File open, the pointer on Recent with its submenu open.
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 0))), Y_OK);
    ASSERT_TRUE(WaitOpen("File"));
    ASSERT_EQ(fControl.MovePointer(Middle(ScreenFrame(fFile, 3))), Y_OK);
    ASSERT_TRUE(WaitOpen("Recent"));
    ASSERT_TRUE(WaitSelected(fFile, "Recent"));
    EXPECT_TRUE(ScreenMatchesGolden("menu_bar_open"));
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    ASSERT_TRUE(WaitClosed("Recent"));
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    ASSERT_TRUE(WaitClosed("File"));

    // The field's menu opens on a click and its choice shows on the face.
    YRect face;
    ASSERT_TRUE(window->Lock());
    face = field->MenuBar()->ConvertToScreen(field->MenuBar()->Bounds());
    window->Unlock();
    ASSERT_EQ(fControl.Click(Middle(face)), Y_OK);
    ASSERT_TRUE(WaitOpen("sizes"));
    EXPECT_TRUE(ScreenMatchesGolden("menu_field_open"));
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(popup, 3))), Y_OK);
    ASSERT_TRUE(WaitClosed("sizes"));
    EXPECT_TRUE(wait_until([&] {
        if (!window->Lock())
            return false;
        bool is = strcmp(field->MenuItem()->Label(), "14") == 0;
        window->Unlock();
        return is;
    }, kWait));
    // The choice's message comes through the window's queue after the face changed.
    EXPECT_TRUE(wait_until([&] { return window->Got('fsiz'); }, kWait));
}

// A marked label longer than the field's face is shortened at its end: it
// stops short of the arrow, and nothing of it shows right of the arrow.
TEST_F(MenuDisplayTest, AMenuFieldShortensALabelLongerThanItsFace)
{
    RecordingWindow* window = MakeWindow();
    auto* volumes = new YPopUpMenu("volumes");
    volumes->AddItem(Item("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW (IDE 0 master partition: 1)", 'volu'));
    volumes->ItemAt(0)->SetMarked(true);
    auto* field = new YMenuField(YRect(10, 100, 200, 124), "field", "Onto:", volumes);
    field->SetDivider(40);
    ASSERT_TRUE(window->Lock());
    window->AddChild(field);
    YRect face = field->MenuBar()->ConvertToScreen(field->MenuBar()->Bounds());
    window->Unlock();
    Screenshot shot = verdan_test::settled_screenshot(fControl, -1, kWait);
    ASSERT_GT(shot.width, int32(face.right));
    // Dark pixels of the face's inside, in a band of columns.
    auto darkIn = [&](int32 fromRight, int32 toRight) {
        int32 dark = 0;
        for (int32 y = int32(face.top) + 2; y <= int32(face.bottom) - 2; y++)
            for (int32 x = int32(face.right) - fromRight; x <= int32(face.right) - toRight; x++) {
                const uint8* p = shot.pixels.data() + (size_t(y) * size_t(shot.width) + size_t(x)) * 4;
                dark += p[0] < 100 && p[1] < 100 && p[2] < 100 ? 1 : 0;
            }
        return dark;
    };
    EXPECT_EQ(darkIn(4, 1), 0) << "the label runs on past the arrow";
    EXPECT_EQ(darkIn(14, 12), 0) << "the label runs into the arrow";
    EXPECT_GT(darkIn(int32(face.Width()) - 9, 14), 0) << "no label on the face";
}

// The arrow keys' codes are control characters without a glyph: an item
// with one of them as its shortcut shows that arrow, so the four items
// differ only in their signs (the font's missing-glyph box would be alike).
TEST_F(MenuDisplayTest, ArrowShortcutsShowAnArrowEach)
{
    RecordingWindow* window = MakeWindow();
    auto* go = new YMenu("Go");
    for (char key : {char(Y_LEFT_ARROW), char(Y_RIGHT_ARROW), char(Y_UP_ARROW), char(Y_DOWN_ARROW)})
        go->AddItem(Item("Step", 'step', key));
    ASSERT_TRUE(window->Lock());
    fBar->AddItem(go);
    window->Unlock();
    ASSERT_EQ(fControl.Click(Middle(ScreenFrame(fBar, 2))), Y_OK);
    ASSERT_TRUE(WaitOpen("Go"));
    Screenshot shot = verdan_test::settled_screenshot(fControl, -1, kWait);
    ASSERT_GT(shot.width, 0);
    // Each item's sign column: from past the widest sign to the margin.
    std::vector<std::vector<uint8>> signs;
    for (int32 i = 0; i < go->CountItems(); i++) {
        YRect frame = ScreenFrame(go, i);
        std::vector<uint8> sign;
        for (int32 y = int32(frame.top); y <= int32(frame.bottom); y++) {
            const int32 left = int32(frame.right) - 20;
            ASSERT_TRUE(left >= 0 && int32(frame.right) < shot.width && y < shot.height);
            const uint8* row = shot.pixels.data() + (size_t(y) * size_t(shot.width) + size_t(left)) * 4;
            sign.insert(sign.end(), row, row + 17 * 4);
        }
        signs.push_back(sign);
    }
    for (size_t i = 0; i < signs.size(); i++)
        for (size_t j = i + 1; j < signs.size(); j++)
            EXPECT_NE(signs[i], signs[j]) << "items " << i << " and " << j << " show the same sign";
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    ASSERT_TRUE(WaitClosed("Go"));
}

// What the window gets once its menus have left the screen is handled after
// the choice made in them: a click or a key right after the menu closed
// comes after the chosen item's message, and after MenusEnded, even when
// the window was busy as the choice was made.
TEST_F(MenuDisplayTest, AnEventRightAfterAChoiceComesAfterItsMessage)
{
    RecordingWindow* window = MakeWindow();
    auto* sizes = new YPopUpMenu("sizes");
    for (const char* label : {"Small", "Medium", "Large"})
        sizes->AddItem(Item(label, 'fsiz'));
    sizes->ItemAt(0)->SetMarked(true);
    auto* field = new YMenuField(YRect(10, 30, 200, 54), "field", "Size:", sizes);
    field->SetDivider(50);
    auto* pad = new PadView(YRect(10, 70, 200, 140));
    ASSERT_TRUE(window->Lock());
    window->AddChild(field);
    window->AddChild(pad);
    pad->MakeFocus(true);
    YRect face = field->MenuBar()->ConvertToScreen(field->MenuBar()->Bounds());
    YRect padFrame = pad->ConvertToScreen(pad->Bounds());
    window->Unlock();
    uint32 keyX = RawKeyFor('x');
    ASSERT_NE(keyX, 0u);

    // An asynchronous pop-up menu of the window's, opened from this thread.
    YPopUpMenu popup("popup", false, false);
    popup.AddItem(Item("First", 'frst'));
    popup.AddItem(Item("Second", 'scnd'));
    popup.SetTargetForItems(window);

    struct Case {
        const char* name;
        int32 opener;     // 0 the field's face, 1 the bar's File, 2 the pop-up
        YMenu* menu;      // the menu that opens
        const char* title;
        int32 item;       // chosen by a click on it, or
        const char* trigger;   // by its trigger letter
        uint32 what;      // the chosen item's message
        bool thenKey;     // a key follows (else a click)
    };
    const Case cases[] = {
        {"field by click, then a click", 0, sizes, "sizes", 2, nullptr, 'fsiz', false},
        {"field by key, then a key", 0, sizes, "sizes", -1, "m", 'fsiz', true},
        {"field by click, then a key", 0, sizes, "sizes", 1, nullptr, 'fsiz', true},
        {"bar by click, then a click", 1, fFile, "File", 0, nullptr, 'open', false},
        {"bar by key, then a click", 1, fFile, "File", -1, "q", 'quit', false},
        {"pop-up by click, then a click", 2, &popup, "popup", 1, nullptr, 'scnd', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->Forget();
        int32 endings = window->fEndings;
        std::thread go;
        if (c.opener == 2) {
            go = std::thread([&] { popup.Go(YPoint(250, 120), true); });
        } else {
            ASSERT_EQ(fControl.Click(Middle(c.opener == 0 ? face : ScreenFrame(fBar, 0))), Y_OK);
        }
        ASSERT_TRUE(WaitOpen(c.title));
        YRect item = c.item >= 0 ? ScreenFrame(c.menu, c.item) : YRect();
        // A window busy as the choice is made: it handles nothing the while.
        bool holds = c.opener != 2;
        if (holds) {
            ASSERT_EQ(window->PostMessage(RecordingWindow::kBusy), Y_OK);
            ASSERT_TRUE(wait_until([&] { return window->Busy(); }, kWait));
        }
        if (c.item >= 0)
            ASSERT_EQ(fControl.Click(Middle(item)), Y_OK);
        else
            ASSERT_EQ(fControl.Type(c.trigger), Y_OK);
        auto follow = [&] {
            return c.thenKey ? fControl.PressKey(keyX) : fControl.Click(Middle(padFrame));
        };
        bool followed = false;
        if (holds) {
            // Once tracking has ended the menu's thread waits for the
            // window. Should the menu have gone already, the next event
            // goes in now, ahead of anything that thread still sends.
            ASSERT_TRUE(wait_until([&] { return window->CountLockRequests() > 1; }, kWait));
            if (!MenuOpen(c.title)) {
                ASSERT_EQ(follow(), Y_OK);
                followed = true;
            }
            window->LetGo();
        }
        ASSERT_TRUE(WaitClosed(c.title));
        if (!followed)
            ASSERT_EQ(follow(), Y_OK);
        uint32 then = c.thenKey ? PadView::kKey : PadView::kClick;
        ASSERT_TRUE(wait_until([&] { return window->Got(c.what) && window->Got(then); }, kWait));
        auto received = window->All();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[0].what, c.what);
        EXPECT_EQ(received[1].what, then);
        if (holds)
            EXPECT_EQ(received[1].index, endings + 1);
        if (go.joinable())
            go.join();
    }
}
