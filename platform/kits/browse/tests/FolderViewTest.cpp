// The folder list in a window of its own: which clicks of a quick burst
// open the entries, and sizes, dates and kinds that follow the files while
// the folder is shown, changed by the host as any program would.

#include "FolderView.h"

#include "ControlTestSupport.h"

#include "Entry.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Window.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace verdan_test;

namespace {

constexpr uint32 kOpen = 'Opn!';
constexpr time_t kOldTime = 1700000000;

void MakeFile(const std::string& path, size_t size)
{
    std::ofstream(path) << std::string(size, 'x');
    struct timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Hands the list's open messages to the test's recorder.
class FolderWindow : public YWindow {
public:
    FolderWindow(YRect frame, YLooper* recorder)
        : YWindow(frame, "Folder", Y_TITLED_WINDOW, 0), fRecorder(recorder)
    {
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what == kOpen) {
            fRecorder->PostMessage(message);
            return;
        }
        YWindow::MessageReceived(message);
    }

private:
    YLooper* fRecorder;
};

class FolderViewTest : public ControlTestBase {
protected:
    void SetUp() override
    {
        ControlTestBase::SetUp();
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        fFolder = system_path("/boot/home/list");
        fs::create_directories(fFolder + "/sub");
        for (const char* name : {"alpha.txt", "beta.txt", "gamma"})
            MakeFile(fFolder + "/" + name, 10);
    }
    void TearDown() override
    {
        ControlTestBase::TearDown();
        fServices.StopAll();
    }

    // A shown window that holds a list of `folder`, `height` high.
    FolderView* Show(const std::string& folder, float height = 300, float width = 400)
    {
        entry_ref ref;
        EXPECT_EQ(get_ref_for_path(folder.c_str(), &ref), Y_OK);
        auto* window = new FolderWindow(YRect(20, 100, 20 + width - 1, 100 + height - 1), Target());
        fWindows.push_back({window, YMessenger(nullptr, window)});
        auto* list = new FolderView(window->Bounds(), ref, kOpen);
        window->AddChild(list);
        window->Show();
        fWindow = window;
        return list;
    }
    // The middle of an entry's row, in the window.
    YPoint RowPoint(FolderView* list, int32 index)
    {
        EXPECT_TRUE(fWindow->Lock());
        YPoint where(60, 18 + index * list->RowHeight() + list->RowHeight() / 2);
        fWindow->Unlock();
        return where;
    }
    int32 IndexOf(FolderView* list, const std::string& name)
    {
        for (int32 i = 0; i < list->CountItems(); i++) {
            if (list->ItemAt(i).name == name)
                return i;
        }
        return -1;
    }
    // Waits until the list shows the entry with that size and date.
    bool WaitForRow(FolderView* list, const std::string& name, off_t size, time_t modified)
    {
        return wait_until([&] {
            if (!fWindow->Lock())
                return false;
            int32 index = IndexOf(list, name);
            bool shown = index >= 0 && list->ItemAt(index).size == size && list->ItemAt(index).modified == modified;
            fWindow->Unlock();
            return shown;
        }, 10000000);
    }

    Services fServices;
    std::string fFolder;
    YWindow* fWindow = nullptr;
};

}   // namespace

// The server numbers the clicks of a quick burst 1, 2, 3, ...: only the
// second opens, so a click followed by a quick double click opens once.
TEST_F(FolderViewTest, OnlyTheSecondClickOfABurstOpens)
{
    struct Case {
        const char* name;
        std::vector<int32> clicks;   // the "clicks" of each press, on one entry
        int32 opens;
    };
    const Case cases[] = {
        {"single", {1}, 0},
        {"double", {1, 2}, 1},
        {"triple", {1, 2, 3}, 1},
        {"quadruple", {1, 2, 3, 4}, 1},
        {"two single clicks", {1, 1}, 0},
        {"two separate double clicks", {1, 2, 1, 2}, 2},
    };
    FolderView* list = Show(fFolder);
    ASSERT_TRUE(fWindow->Lock());
    int32 alpha = IndexOf(list, "alpha.txt");
    int32 gamma = IndexOf(list, "gamma");
    fWindow->Unlock();
    ASSERT_GE(alpha, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32 before = Target()->Count(kOpen);
        // Another entry first: each case starts with a gesture of its own.
        Click(fWindow, RowPoint(list, gamma));
        for (int32 clicks : c.clicks)
            Click(fWindow, RowPoint(list, alpha), clicks);
        Settle(fWindow);
        Settle(Target());
        EXPECT_EQ(Target()->Count(kOpen) - before, c.opens);
    }
    YMessage open = Target()->Last(kOpen);
    entry_ref ref;
    ASSERT_EQ(open.FindRef("refs", &ref), Y_OK);
    EXPECT_STREQ(ref.name, "alpha.txt");
}

// A double click on one of several chosen entries opens them all, though
// its first click, released, chose that one alone; a single click still
// does.
TEST_F(FolderViewTest, ADoubleClickOnOneOfSeveralChosenEntriesOpensThemAll)
{
    FolderView* list = Show(fFolder);
    ASSERT_TRUE(fWindow->Lock());
    list->SetMultipleSelection(true);
    int32 alpha = IndexOf(list, "alpha.txt");
    int32 beta = IndexOf(list, "beta.txt");
    list->Select(alpha);
    list->MakeFocus(true);
    fWindow->Unlock();
    const char down[] = {static_cast<char>(Y_DOWN_ARROW), 0};
    Key(fWindow, down, Y_SHIFT_KEY);
    Key(fWindow, down, Y_SHIFT_KEY);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(list->SelectedItems().size(), 3u);
    fWindow->Unlock();

    Click(fWindow, RowPoint(list, beta), 1);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(list->SelectedItems().size(), 1u);
    fWindow->Unlock();
    Click(fWindow, RowPoint(list, beta), 2);
    Settle(fWindow);
    ASSERT_TRUE(Target()->WaitForCount(kOpen, 1));
    YMessage open = Target()->Last(kOpen);
    std::vector<std::string> names;
    entry_ref ref;
    for (int32 i = 0; open.FindRef("refs", i, &ref) == Y_OK; i++)
        names.push_back(ref.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha.txt", "beta.txt", "gamma"}));
}

// A file written or touched while its folder is shown shows its new size
// and date; so does a subfolder whose entries changed.
TEST_F(FolderViewTest, RowsFollowTheirFilesSizesAndDates)
{
    FolderView* list = Show(fFolder);
    ASSERT_TRUE(WaitForRow(list, "alpha.txt", 10, kOldTime));
    struct Case {
        const char* name;
        const char* entry;
        std::function<void(const std::string&)> change;
    };
    const Case cases[] = {
        {"grown", "alpha.txt", [](const std::string& path) { std::ofstream(path, std::ios::app) << std::string(5000, 'y'); }},
        {"touched", "beta.txt",
            [](const std::string& path) {
                struct timespec times[2] = {{kOldTime + 86400, 0}, {kOldTime + 86400, 0}};
                utimensat(AT_FDCWD, path.c_str(), times, 0);
            }},
        {"emptied", "gamma", [](const std::string& path) { truncate(path.c_str(), 0); }},
        {"folder", "sub", [](const std::string& path) { MakeFile(path + "/inner", 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = fFolder + "/" + c.entry;
        c.change(path);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(WaitForRow(list, c.entry, st.st_size, st.st_mtime));
    }
}

// A file given another type while its folder is shown (a download typed
// once its data came) shows its new kind.
TEST_F(FolderViewTest, ARowFollowsItsFilesType)
{
    FolderView* list = Show(fFolder);
    ASSERT_TRUE(WaitForRow(list, "alpha.txt", 10, kOldTime));
    auto kind_is = [&](const std::string& name, const std::string& kind) {
        return wait_until([&] {
            if (!fWindow->Lock())
                return false;
            int32 index = IndexOf(list, name);
            bool shown = index >= 0 && list->ItemAt(index).kindRead && list->ItemAt(index).kind == kind;
            fWindow->Unlock();
            return shown;
        }, 10000000);
    };
    for (const char* type : {"application/x-folder-view-first", "application/x-folder-view-second"}) {
        SCOPED_TRACE(type);
        YNode node((fFolder + "/beta.txt").c_str());
        ASSERT_EQ(YNodeInfo(&node).SetType(type), Y_OK);
        EXPECT_TRUE(kind_is("beta.txt", type));
    }
}

// Another file renamed over a shown entry (a program saving through a new
// file) is followed from then on, though its size and date were the same.
TEST_F(FolderViewTest, AFileRenamedOverAnEntryIsFollowed)
{
    FolderView* list = Show(fFolder);
    ASSERT_TRUE(WaitForRow(list, "alpha.txt", 10, kOldTime));
    MakeFile(fFolder + "/alpha.new", 10);
    ASSERT_TRUE(WaitForRow(list, "alpha.new", 10, kOldTime));
    ASSERT_EQ(rename((fFolder + "/alpha.new").c_str(), (fFolder + "/alpha.txt").c_str()), 0);
    ASSERT_TRUE(wait_until([&] {
        if (!fWindow->Lock())
            return false;
        bool gone = IndexOf(list, "alpha.new") < 0;
        fWindow->Unlock();
        return gone;
    }, 10000000));
    std::ofstream(fFolder + "/alpha.txt", std::ios::app) << std::string(90, 'z');
    struct stat st;
    ASSERT_EQ(stat((fFolder + "/alpha.txt").c_str(), &st), 0);
    EXPECT_TRUE(WaitForRow(list, "alpha.txt", 100, st.st_mtime));
}

// Entries out of sight are not followed; one scrolled into sight is read
// again, so it shows what it became meanwhile.
TEST_F(FolderViewTest, AnEntryScrolledIntoSightShowsItsNewSize)
{
    std::string folder = system_path("/boot/home/many");
    fs::create_directories(folder);
    char name[32];
    for (int i = 0; i < 60; i++) {
        snprintf(name, sizeof(name), "file%02d", i);
        MakeFile(folder + "/" + name, 10);
    }
    FolderView* list = Show(folder, 120);
    ASSERT_TRUE(WaitForRow(list, "file00", 10, kOldTime));
    MakeFile(folder + "/file59", 777);
    ASSERT_TRUE(fWindow->Lock());
    list->Select(IndexOf(list, "file59"));   // scrolls it into sight
    fWindow->Unlock();
    EXPECT_TRUE(WaitForRow(list, "file59", 777, kOldTime));
}

// Switched between the list and the icons, a long folder goes on showing
// the same entries: the one at the top, and the one selected.
TEST_F(FolderViewTest, SwitchingTheViewKeepsTheEntriesInSight)
{
    std::string folder = system_path("/boot/home/switch");
    fs::create_directories(folder);
    char name[32];
    for (int i = 0; i < 400; i++) {
        snprintf(name, sizeof(name), "file%03d", i);
        MakeFile(folder + "/" + name, 10);
    }
    FolderView* list = Show(folder, 300, 600);
    ASSERT_TRUE(WaitForRow(list, "file000", 10, kOldTime));
    ASSERT_TRUE(fWindow->Lock());
    auto shown = [&](int32 index) {
        YRect bounds = list->Bounds();
        YRect item = list->Mode() == FolderView::kIconMode
            ? list->CellFrame(index)
            : YRect(0, 18 + index * list->RowHeight(), 10, 18 + (index + 1) * list->RowHeight() - 1);
        return item.top >= bounds.top + (list->Mode() == FolderView::kIconMode ? 0 : 18) && item.bottom <= bounds.bottom;
    };
    struct Step {
        FolderView::ViewMode mode;
        int32 selected;
    };
    const Step steps[] = {
        {FolderView::kIconMode, 150},
        {FolderView::kListMode, 150},
        {FolderView::kIconMode, 390},
        {FolderView::kListMode, 390},
        {FolderView::kIconMode, 10},
        {FolderView::kListMode, 10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.selected);
        list->SetViewMode(step.mode == FolderView::kIconMode ? FolderView::kListMode : FolderView::kIconMode);
        list->Select(-1);
        list->Select(step.selected);   // scrolled into sight
        ASSERT_TRUE(shown(step.selected));
        list->SetViewMode(step.mode);
        EXPECT_TRUE(shown(step.selected));
    }
    // With nothing selected, the entry at the top stays there.
    list->SetViewMode(FolderView::kListMode);
    list->Select(-1);
    list->ScrollTo(YPoint(0, 200 * list->RowHeight()));
    list->SetViewMode(FolderView::kIconMode);
    int32 columns = static_cast<int32>((list->Bounds().Width() + 1) / FolderView::kCellWidth);
    EXPECT_EQ(list->CellFrame(200 - 200 % columns).top, list->Bounds().top);
    fWindow->Unlock();
}

// The keys that move the selection in a long list: the arrows one entry,
// Page Up and Page Down the rows shown less one, Home and End to the
// first and the last entry; never past either end; the chosen entry is
// scrolled into sight.
TEST_F(FolderViewTest, PageKeysHomeAndEndMoveTheSelection)
{
    std::string folder = system_path("/boot/home/keys");
    fs::create_directories(folder);
    char name[32];
    for (int i = 0; i < 40; i++) {
        snprintf(name, sizeof(name), "file%02d", i);
        MakeFile(folder + "/" + name, 10);
    }
    // 18 for the titles and 8 rows.
    FolderView* list = Show(folder, 18 + 8 * 16);
    ASSERT_TRUE(WaitForRow(list, "file39", 10, kOldTime));
    ASSERT_TRUE(fWindow->Lock());
    ASSERT_EQ(list->RowHeight(), 16);
    const struct {
        char key;
        int32 selected;
    } steps[] = {
        {char(Y_DOWN_ARROW), 0},
        {char(Y_PAGE_DOWN), 7},
        {char(Y_PAGE_DOWN), 14},
        {char(Y_UP_ARROW), 13},
        {char(Y_PAGE_UP), 6},
        {char(Y_PAGE_UP), 0},
        {char(Y_END), 39},
        {char(Y_PAGE_DOWN), 39},
        {char(Y_DOWN_ARROW), 39},
        {char(Y_HOME), 0},
        {char(Y_PAGE_UP), 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(int(step.key));
        list->KeyDown(&step.key, 1);
        EXPECT_EQ(list->Selection(), step.selected);
        EXPECT_EQ(list->SelectedItems().size(), 1u);
        // Its row lies within the rows shown below the titles.
        float top = 18 + step.selected * list->RowHeight();
        EXPECT_GE(top, list->Bounds().top + 18);
        EXPECT_LE(top + list->RowHeight() - 1, list->Bounds().bottom);
    }
    fWindow->Unlock();
}

// The Modified column shows the team's local time, not UTC, for dates
// before 1970 and after 2038 as well.
TEST(FolderViewDates, ModifiedTextIsLocalTime)
{
    const char* saved = getenv("TZ");
    std::string old = saved ? saved : "";
    setenv("TZ", "XST-9", 1);   // nine hours east of UTC, no summer time
    tzset();
    const struct {
        time_t when;
        const char* text;
    } cases[] = {
        {kOldTime, "2023-11-15 07:13"},
        {0, "1970-01-01 09:00"},
        {-365 * 86400, "1969-01-01 09:00"},
        {2147483648, "2038-01-19 12:14"},
        {4102444800, "2100-01-01 09:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FolderView::ModifiedText(c.when), c.text);
    }
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// An icon's label too wide for its cell loses whole characters before its
// last one, which becomes a dot: a name of letters keeps no half of one.
TEST_F(FolderViewTest, IconLabelsAreCutBetweenCharacters)
{
    YFont font(*yeb_plain_font);
    const float room = FolderView::kCellWidth - 6;
    EXPECT_EQ(FolderView::IconLabel(font, "config"), "config");
    const std::string names[] = {
        "a rather long name.txt",
        "Gr\xC3\xBC\xC3\x9F" "e \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_GT(font.StringWidth(name.c_str()), room);
        std::string label = FolderView::IconLabel(font, name);
        EXPECT_LE(font.StringWidth(label.c_str()), room);
        ASSERT_GE(label.size(), 2u);
        EXPECT_EQ(label.back(), '.');
        // All but the dot is the name's start, ending where a character ends.
        std::string kept = label.substr(0, label.size() - 1);
        EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
        EXPECT_NE(uint8(name[kept.size()]) & 0xc0, 0x80u);
    }
}
