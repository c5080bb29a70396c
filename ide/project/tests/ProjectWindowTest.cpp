// The project window as a person sees and uses it: its list drawn through
// the offscreen image into 8-bit and 32-bit bitmaps against the goldens
// (open and closed groups, sizes "n/a", "99998", "97K", a check mark), the
// size texts as a table, and a real project shown by a small host program
// in the headless display server, driven with the display controls only:
// type-ahead in the status line, a group closed and opened by its triangle,
// a double click that opens a file, Make from the Project menu, zoom and
// Save A Copy As.

#include "VProjectLine.h"
#include "VProjectLineDrawing.h"
#include "VProjectListView.h"
#include "VProjectView.h"
#include "ProjectTestSupport.h"
#include "ProjectWindowControls.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Entry.h"
#include "Gallery.h"
#include "InterfaceDefs.h"
#include "Node.h"
#include "NodeInfo.h"
#include "testing/Goldens.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"
#include "YMessenger.h"

#include <algorithm>

#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 30000000;

std::string Folder()
{
    const std::string folder = root_path() + "/project-window";
    run_command("mkdir -p '" + folder + "'");
    return folder;
}

std::string Fixture(const std::string& name, const std::string& bytes)
{
    const std::string path = Folder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// The model's list drawn into a bitmap 300 pixels wide and `bottom` + 1
// high, at 8 and then 32 bits: `body` runs with the bitmap locked and the
// view attached.
void ForEachDepth(VProjectView* model, float bottom,
    const std::function<void(YBitmap&, VProjectListView*, const std::string&)>& body)
{
    const struct {
        color_space space;
        const char* suffix;
    } depths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};
    for (const auto& depth : depths) {
        SCOPED_TRACE(depth.suffix);
        YBitmap bitmap(YRect(0, 0, 299, bottom), Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        auto* view = new VProjectListView(bitmap.Bounds(), model);
        bitmap.AddChild(view);
        ASSERT_TRUE(bitmap.Lock());
        view->AttachedToWindow();
        body(bitmap, view, depth.suffix);
        bitmap.Unlock();
        bitmap.RemoveChild(view);
        delete view;
    }
}

TEST(ProjectLines, SizeTexts)
{
    const struct {
        int32 size;
        const char* text;
    } cases[] = {{-1, "n/a"}, {0, "0"}, {99998, "99998"}, {99999, "97K"}, {1048576, "1024K"}};
    for (const auto& c : cases)
        EXPECT_EQ(ProjectSizeText(c.size), c.text) << c.size;
    const ProjectColumns columns = ProjectColumns::ForWidth(300);
    EXPECT_EQ(columns.data, 280);
    EXPECT_EQ(columns.code, 240);
    EXPECT_EQ(columns.name, 200);
}

TEST(ProjectWindowGolden, GroupsSizesAndMarks)
{
    VProjectView model;
    projecttest::TakeExtensionsWithoutTools(&model, {"c"});
    projecttest::TakeExtensionsWithoutTools(&model, {"txt"}, "");   // an untyped file, in bold
    VSectionLine* sources = model.AddGroup("Sources");
    VSectionLine* closed = model.AddGroup("Closed Group");
    VSectionLine* empty = model.AddGroup("Empty");
    const char* names[] = {"main.c", "parser.c", "tables.c", "notes.txt", "hidden.c"};
    std::vector<VSourceFileLine*> lines;
    for (int i = 0; i < 5; i++) {
        const std::string path = Fixture(names[i], "int x;\n");
        VSourceFileLine* line = model.AddFile(YEntry(path.c_str()), i < 4 ? sources : closed, false);
        ASSERT_NE(line, nullptr) << names[i];
        lines.push_back(line);
    }
    lines[0]->SetSizes(-1, -1);
    lines[1]->SetSizes(99998, 1200);
    lines[2]->SetSizes(99999, 1048576);
    lines[3]->SetSizes(0, 0);
    lines[1]->SetMerging(true);   // its action runs: the check mark
    closed->SetExpanded(false);
    empty->SetExpanded(false);

    ForEachDepth(&model, 139, [&](YBitmap& bitmap, VProjectListView* view, const std::string& suffix) {
        ASSERT_EQ(view->CountLines(), 7);
        view->Select(2);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, "project_list_" + suffix));
        bitmap.Lock();
    });
    lines[1]->SetMerging(false);
}

// The insertion mark while lines are dragged over the list: 2 pixels of
// grey (190) along the bottom of the line under the pointer; a group's drag
// marks the group boundary; leaving the view takes the mark away.
TEST(ProjectWindowGolden, InsertionMark)
{
    VProjectView model;
    projecttest::TakeExtensionsWithoutTools(&model, {"c"});
    VSectionLine* sources = model.AddGroup("Sources");
    for (const char* name : {"main.c", "parser.c", "tables.c"})
        ASSERT_NE(model.AddFile(YEntry(Fixture(name, "int x;\n").c_str()), sources, false), nullptr) << name;
    ForEachDepth(&model, 79, [&](YBitmap& bitmap, VProjectListView* view, const std::string& suffix) {
        const float line = ProjectLineHeight();
        YMessage files('Drgg');
        files.AddInt32("DragType", 1);
        view->MouseMoved(YPoint(60, line + line / 2), Y_ENTERED_VIEW, &files);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, "project_list_mark_" + suffix));
        // One group only: a group's drag marks under its last line.
        ASSERT_TRUE(bitmap.Lock());
        YMessage groups('Drgg');
        groups.AddInt32("DragType", 2);
        view->MouseMoved(YPoint(60, line / 2), Y_INSIDE_VIEW, &groups);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, "project_list_group_mark_" + suffix));
        ASSERT_TRUE(bitmap.Lock());
        view->MouseMoved(YPoint(60, line / 2), Y_EXITED_VIEW, &groups);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        ASSERT_TRUE(bitmap.Lock());
        if (bitmap.ColorSpace() != Y_RGB32)
            return;
        for (int32 y = 0; y < bitmap.Bounds().IntegerHeight(); y++)
            for (int32 x = 0; x < 250; x += 7) {
                const uint8* pixel = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
                EXPECT_FALSE(pixel[0] == 190 && pixel[1] == 190 && pixel[2] == 190) << x << "," << y;
            }
    });
}

class ProjectWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string folder = Folder();
        for (const char* name : {"main", "alpha", "beta", "gamma"})
            Fixture(std::string(name) + ".c", std::string("int ") + name + "_value(void) { return 1; }\n");
        Fixture("main.c", "int main(void) { return 0; }\n");
        fProject = folder + "/demo.proj";
        std::remove(fProject.c_str());
        int status = 0;
        const std::string out = run_command("cd '" + folder + "' && '" + bin_path("../Tavik/tavikproject")
                + "' new demo.proj main.c alpha.c beta.c gamma.c 2>&1",
            &status);
        ASSERT_EQ(status, 0) << out;
        fLog = folder + "/open.log";
        std::remove(fLog.c_str());
    }
    void Start()
    {
        // The built-in system access paths exist, so opening the project
        // reports nothing and the message window stays hidden.
        for (const char* folder : {"/boot/develop/headers/yeb", "/boot/develop/headers/cpp",
                 "/boot/develop/headers/posix", "/boot/develop/lib", "/boot/verdan/system/lib"})
            run_command("mkdir -p '" + system_path(folder) + "'");
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        fTeam = start_team(bin_path("projectwindow_host"), {fProject, fLog});
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow(fProject.substr(fProject.find_last_of('/') + 1).c_str(), kWait, &fWindow),
            Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        ASSERT_TRUE(wait_until([&] {
            fControl.Activate(fWindow);
            return Current().active;
        }, kWait));
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }
    // Waits for the message window and until its text passes `holds`;
    // `shown` is the text last seen.
    bool MessagesShow(const std::function<bool(const std::string&)>& holds, std::string* shown)
    {
        WindowInfo messages;
        if (fControl.WaitForWindow("Message Window", kWait, &messages) != Y_OK)
            return false;
        return wait_until([&] {
            fControl.Sync(messages);
            std::vector<ViewInfo> views;
            fControl.ListViews(messages, &views, nullptr, DisplayControl::kWholeTexts, "Message View");
            *shown = views.empty() ? "" : views[0].text;
            return holds(*shown);
        }, kWait);
    }
    std::string Status() { return projecttest::ProjectStatus(fControl, fWindow); }
    bool StatusIs(const std::string& text)
    {
        return wait_until([&] { return Status() == text; }, kWait);
    }
    YRect ListFrame()
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views);
        for (const ViewInfo& v : views)
            if (v.name == "Project List")
                return v.frame.OffsetByCopy(fWindow.frame.left, fWindow.frame.top);
        ADD_FAILURE() << "no project list";
        return YRect();
    }
    // The window of that id as it is now; false when it is gone.
    bool Now(int32 id, WindowInfo* window)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.id == id) {
                *window = w;
                return true;
            }
        return false;
    }
    WindowInfo Current()
    {
        WindowInfo now = fWindow;
        Now(fWindow.id, &now);
        return now;
    }
    // The list's pixels now.
    std::vector<uint8> ListPixels()
    {
        fControl.Sync(fWindow);
        Screenshot shot;
        fControl.TakeScreenshot(fWindow.id, &shot);
        return shot.pixels;
    }

    // The list's lines as it reports them, and the selected indexes.
    ViewInfo List()
    {
        fControl.Sync(fWindow);
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts, "Project List");
        return views.empty() ? ViewInfo() : views[0];
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::string text = List().text;
        for (size_t at = 0; !text.empty();) {
            const size_t nl = text.find('\n', at);
            lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
            if (nl == std::string::npos)
                break;
            at = nl + 1;
        }
        return lines;
    }
    bool LinesAre(const std::vector<std::string>& wanted)
    {
        return wait_until([&] { return Lines() == wanted; }, kWait);
    }
    std::string Joined()
    {
        std::string text;
        for (const std::string& line : Lines())
            text += line + "|";
        return text;
    }
    YPoint LinePoint(int index, float x = 60)
    {
        const YRect list = ListFrame();
        const float line = ProjectLineHeight();
        return YPoint(list.left + x, list.top + index * line + line / 2);
    }
    bool CursorShown()
    {
        std::vector<uint8> data;
        bool shown = true;
        fControl.GetCursor(&data, &shown);
        return shown;
    }
    // Presses at `from`, moves off in small steps, then onto `to` until the
    // list sees the drag (it hides the cursor), and lets go there.
    void DragTo(YPoint from, YPoint to)
    {
        ASSERT_EQ(fControl.SetButtons(from, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        for (float step = 2; step <= 8; step += 2)
            ASSERT_EQ(fControl.SetButtons(from + YPoint(step, 0), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        float wiggle = 0;
        ASSERT_TRUE(wait_until([&] {
            wiggle = wiggle > 0 ? 0 : 1;
            fControl.SetButtons(to + YPoint(wiggle, 0), Y_PRIMARY_MOUSE_BUTTON);
            return !CursorShown();
        }, kWait));
        ASSERT_EQ(fControl.SetButtons(to, 0), Y_OK);
        ASSERT_TRUE(wait_until([&] { return CursorShown(); }, kWait));
    }
    // The same gesture without waiting on the list's answer (it takes no
    // part in a drag while a build runs): once the display server carries
    // the source's drag, a few moves over `to`, then the release there.
    void DragOnto(YPoint from, YPoint to)
    {
        ASSERT_EQ(fControl.SetButtons(from, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        float step = 2;
        ASSERT_TRUE(wait_until([&] {
            step = step >= 8 ? 2 : step + 2;
            fControl.SetButtons(from + YPoint(step, 0), Y_PRIMARY_MOUSE_BUTTON);
            YPoint where;
            uint32 buttons = 0;
            bool dragging = false;
            return fControl.GetPointer(&where, &buttons, &dragging) == Y_OK && dragging;
        }, kWait));
        for (int wiggle = 0; wiggle < 6; wiggle++)
            ASSERT_EQ(fControl.SetButtons(to + YPoint(wiggle % 2, 0), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_EQ(fControl.SetButtons(to, 0), Y_OK);
        ASSERT_EQ(fControl.Sync(Current()), Y_OK);
    }
    // The open menu window whose items include `label`; its item clicked.
    void ChooseFromPopUp(const std::string& label, std::vector<std::string>* labels = nullptr)
    {
        YRect item;
        WindowInfo menu;
        ASSERT_TRUE(shown_menu_with(fControl, label, &menu, &item, kWait, labels)) << label << ": " << MenuWindows();
        ASSERT_EQ(fControl.Click(item.LeftTop() + YPoint(5, 4)), Y_OK);
    }
    // The shown windows and their menu items, for a failure's message.
    std::string MenuWindows()
    {
        std::string text;
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            if (w.hidden)
                continue;
            text += "[" + w.title + (w.active ? " active" : "") + ":";
            std::vector<ViewInfo> views;
            fControl.ListViews(w, &views);
            for (const ViewInfo& v : views)
                for (const MenuItemInfo& i : v.items)
                    text += " " + i.label;
            text += "]";
        }
        return text;
    }
    // A file of the test's own, outside the project folder's tree.
    std::string Outside(const std::string& name, const std::string& bytes)
    {
        const std::string folder = root_path() + "/elsewhere";
        run_command("mkdir -p '" + folder + "'");
        std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
        return folder + "/" + name;
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
    std::string fProject;
    std::string fLog;
};

TEST_F(ProjectWindowTest, TypeAheadGroupsAndOpening)
{
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();

    // Two letters in a row select "beta.c" (Enter opens it); after the
    // pause the status line shows the file count again.
    ASSERT_EQ(fControl.Type("be"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_for_line(fLog, Folder() + "/beta.c", kWait)) << read_file(fLog);
    ASSERT_TRUE(StatusIs("4 files")) << Status();

    // The group's triangle closes it and opens it again; the line under the
    // group is "main.c" once more.
    const YRect list = ListFrame();
    const float line = ProjectLineHeight();
    const YPoint triangle(list.left + 4, list.top + line / 2);
    const std::vector<uint8> open = ListPixels();
    ASSERT_EQ(fControl.Click(triangle), Y_OK);
    ASSERT_TRUE(wait_until([&] { return ListPixels() != open; }, kWait));
    ASSERT_EQ(fControl.Click(triangle), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(list.left + 60, list.top + line / 2)), Y_OK);   // the group alone
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_for_line(fLog, Folder() + "/main.c", kWait)) << read_file(fLog);

    // A double click on "alpha.c" (the third line) asks for the file.
    const YPoint alpha(list.left + 60, list.top + 2 * line + line / 2);
    ASSERT_EQ(fControl.Click(alpha, 1, 1), Y_OK);
    ASSERT_EQ(fControl.Click(alpha, 1, 2), Y_OK);
    ASSERT_TRUE(wait_for_line(fLog, Folder() + "/alpha.c", kWait)) << read_file(fLog);
}

TEST_F(ProjectWindowTest, NewGroupAndRenaming)
{
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    const YRect list = ListFrame();
    const float line = ProjectLineHeight();
    const auto lineAt = [&](int index) { return YPoint(list.left + 60, list.top + index * line + line / 2); };
    std::string error;

    // With "alpha.c" selected (right under its group's line) New Group is
    // refused; with "beta.c" it splits the group there.
    ASSERT_EQ(fControl.Click(lineAt(1)), Y_OK);
    ASSERT_NE(fControl.ChooseMenu(Current(), {"Project", "New Group"}, &error), Y_OK);
    ASSERT_EQ(fControl.Click(lineAt(3)), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "New Group"}, &error), Y_OK) << error;

    // The new group is line 3: a double click names it in its dialog.
    const auto nameShown = [&](const std::string& expected) {
        WindowInfo dialog;
        if (fControl.WaitForWindow("ChooseNameWindow", kWait, &dialog) != Y_OK)
            return std::string("no dialog");
        std::string text;
        wait_until([&] {
            std::vector<ViewInfo> views;
            fControl.ListViews(dialog, &views, nullptr, DisplayControl::kWholeTexts, "Name");
            text = views.empty() ? "" : views[0].text;
            return text == expected;
        }, kWait);
        return text;
    };
    ASSERT_EQ(fControl.Click(lineAt(3), 1, 1), Y_OK);
    ASSERT_EQ(fControl.Click(lineAt(3), 1, 2), Y_OK);
    ASSERT_EQ(nameShown("New Group"), "New Group");
    ASSERT_EQ(fControl.Type("Tools"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        WindowInfo gone;
        return fControl.WaitForWindow("ChooseNameWindow", 100000, &gone) != Y_OK;
    }, kWait));
    ASSERT_EQ(fControl.Click(lineAt(3), 1, 1), Y_OK);
    ASSERT_EQ(fControl.Click(lineAt(3), 1, 2), Y_OK);
    ASSERT_EQ(nameShown("Tools"), "Tools");
}

TEST_F(ProjectWindowTest, MakeZoomAndSaveACopy)
{
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Project", "Make"}, &error), Y_OK) << error;
    // The objects of the four files get built.
    ASSERT_TRUE(wait_until([&] {
        return run_command("find '" + Folder() + "' -name '*.o' | wc -l | tr -d ' \\n'") == "4";
    }, kWait)) << run_command("find '" + Folder() + "'");
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    // The built lines are drawn anew (their sizes, no running mark): the
    // list looks as the whole list drawn again by Reset File Paths, done
    // before the zooms below.
    const std::vector<uint8> built = ListPixels();
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Project", "Reset File Paths"}, &error), Y_OK) << error;

    // Two zooms return to the user's frame.
    const YRect user = Current().frame;
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Window", "Zoom Window"}, &error), Y_OK) << error;
    // The window moves, then takes its zoomed width: wait for the width.
    ASSERT_TRUE(wait_until([&] { return Current().frame.Width() == 325; }, kWait)) << Current().frame.Width();
    EXPECT_NE(Current().frame, user);
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Window", "Zoom Window"}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_until([&] { return Current().frame == user; }, kWait));
    EXPECT_TRUE(wait_until([&] { return ListPixels() == built; }, kWait));

    // Save A Copy As proposes "demo.proj.copy" and leaves the window as it was.
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"File", "Save A Copy As"}, &error), Y_OK) << error;
    WindowInfo panel;
    ASSERT_EQ(fControl.WaitForWindow("Save", kWait, &panel), Y_OK);
    ASSERT_TRUE(window_active(fControl, panel, kWait));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    std::string copy;
    ASSERT_TRUE(wait_until([&] {
        copy = run_command("find '" + root_path() + "/boot' -name demo.proj.copy -type f | tr -d '\\n'");
        return !copy.empty() && read_file(copy).size() > 0;
    }, kWait));
    EXPECT_EQ(Current().title, "demo.proj");
    EXPECT_EQ(read_file(copy).substr(0, 8), read_file(fProject).substr(0, 8));
}

TEST_F(ProjectWindowTest, LinesDraggedWithinTheList)
{
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    const std::string group = Lines().at(0);
    ASSERT_TRUE(LinesAre({group, "main.c", "alpha.c", "beta.c", "gamma.c"})) << Joined();

    // A file dragged onto another goes below it.
    DragTo(LinePoint(4), LinePoint(1));
    ASSERT_TRUE(LinesAre({group, "main.c", "gamma.c", "alpha.c", "beta.c"})) << Joined();
    EXPECT_EQ(List().value, "2");

    // Two groups more: before "alpha.c" and before "beta.c".
    std::string error;
    ASSERT_EQ(fControl.Click(LinePoint(3)), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "New Group"}, &error), Y_OK) << error;
    ASSERT_TRUE(LinesAre({group, "main.c", "gamma.c", "New Group", "alpha.c", "beta.c"})) << Joined();
    ASSERT_EQ(fControl.Click(LinePoint(5)), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "New Group"}, &error), Y_OK) << error;
    ASSERT_TRUE(LinesAre({group, "main.c", "gamma.c", "New Group", "alpha.c", "New Group", "beta.c"})) << Joined();

    // The last group dragged over the upper half of the middle one goes
    // above it, with its file. (A click on another line first: pressed
    // right after the click that chose it, the group's line would take a
    // double click, which opens its name.)
    ASSERT_EQ(fControl.Click(LinePoint(1)), Y_OK);
    DragTo(LinePoint(5), LinePoint(3));
    ASSERT_TRUE(LinesAre({group, "main.c", "gamma.c", "New Group", "beta.c", "New Group", "alpha.c"})) << Joined();
    EXPECT_EQ(List().value, "3,4");

    // The only file of a group dragged out of it: the group goes.
    ASSERT_EQ(fControl.Click(LinePoint(6)), Y_OK);
    DragTo(LinePoint(4), LinePoint(2));
    ASSERT_TRUE(LinesAre({group, "main.c", "gamma.c", "beta.c", "New Group", "alpha.c"})) << Joined();

    // A group and a file of another group dragged together onto a file
    // line: the group dissolves into the drop line's group.
    // (A click on another line first: a second click on the line just
    // pressed would be a double click, which opens the group's name.)
    ASSERT_EQ(fControl.Click(LinePoint(1)), Y_OK);
    ASSERT_EQ(fControl.Click(LinePoint(4)), Y_OK);
    ASSERT_EQ(fControl.Click(LinePoint(2), 1, 1, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return List().value == "2,4"; }, kWait)) << List().value;
    DragTo(LinePoint(4), LinePoint(1));
    ASSERT_TRUE(LinesAre({group, "main.c", "gamma.c", "alpha.c", "beta.c"})) << Joined();

    // The order is the project's: saved with it, read again.
    ASSERT_EQ(fControl.Click(LinePoint(1)), Y_OK);
    ASSERT_EQ(fControl.Click(LinePoint(4)), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "New Group"}, &error), Y_OK) << error;
    ASSERT_TRUE(LinesAre({group, "main.c", "gamma.c", "alpha.c", "New Group", "beta.c"})) << Joined();
    stop_team(fTeam);
    fTeam = -1;
    Start();
    EXPECT_TRUE(LinesAre({group, "main.c", "gamma.c", "alpha.c", "New Group", "beta.c"})) << Joined();
}

TEST_F(ProjectWindowTest, FilesDroppedFromAnotherTeam)
{
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    const std::string group = Lines().at(0);
    // Three files of the project's folder, a folder of two files (one named
    // as a file of the project) and a subfolder, and a link to a file.
    const std::string folder = Folder();
    std::vector<std::string> refs;
    for (const char* name : {"one.c", "two.c", "three.c"})
        refs.push_back(Fixture(name, "int x;\n"));
    run_command("mkdir -p '" + folder + "/extra/deeper'");
    std::ofstream(folder + "/extra/four.c") << "int four;\n";
    std::ofstream(folder + "/extra/main.c") << "int other_main;\n";
    std::ofstream(folder + "/extra/deeper/five.c") << "int five;\n";
    refs.push_back(folder + "/extra");
    run_command("ln -sf '" + Outside("six.c", "int six;\n") + "' '" + folder + "/linked.c'");
    refs.push_back(folder + "/linked.c");
    team_id source = start_team(bin_path("project_refs_source"), refs);
    ASSERT_GE(source, 0);
    WindowInfo from;
    ASSERT_EQ(fControl.WaitForWindow("Refs Source", kWait, &from), Y_OK);
    ASSERT_EQ(fControl.Sync(from), Y_OK);

    // Dropped on "alpha.c": below it, in the order dragged; the folder's
    // own file only (its "main.c" passed over, its subfolder not entered).
    const YPoint press = from.frame.LeftTop() + YPoint(40, 40);
    DragTo(press, LinePoint(2));
    EXPECT_TRUE(LinesAre({group, "main.c", "alpha.c", "one.c", "two.c", "three.c", "four.c", "linked.c", "beta.c",
        "gamma.c"}))
        << Joined();
    EXPECT_TRUE(StatusIs("9 files")) << Status();

    // The same files again: each refused with its reason in the message
    // window; nothing added.
    WindowInfo messages;
    DragTo(press, LinePoint(1));
    ASSERT_EQ(fControl.WaitForWindow("Message Window", kWait, &messages), Y_OK);
    EXPECT_TRUE(wait_until([&] {
        WindowInfo now;
        return Now(messages.id, &now) && !now.hidden;
    }, kWait));
    EXPECT_EQ(Lines().size(), 10u) << Joined();
    // Four refusals (three files and the link, already in the project; the
    // folder's files are passed over quietly), counted as information.
    std::string counts;
    EXPECT_TRUE(wait_until([&] {
        fControl.Sync(messages);
        std::vector<ViewInfo> views;
        fControl.ListViews(messages, &views, nullptr, DisplayControl::kWholeTexts, "count");
        counts.clear();
        for (const ViewInfo& v : views)
            counts += (counts.empty() ? "" : " ") + v.text;
        return counts == "0 0 4";
    }, kWait)) << counts;
    stop_team(source);

    // Lines named by another team's pointers are not taken: nothing moves,
    // the window goes on. (The message window, shown now, is closed first:
    // it may lie over the source's window.)
    ASSERT_EQ(fControl.Close(messages), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        WindowInfo now;
        return !Now(messages.id, &now) || now.hidden;
    }, kWait));
    source = start_team(bin_path("project_refs_source"), {"--lines"});
    ASSERT_GE(source, 0);
    ASSERT_EQ(fControl.WaitForWindow("Refs Source", kWait, &from), Y_OK);
    ASSERT_EQ(fControl.Sync(from), Y_OK);
    const std::vector<std::string> before = Lines();
    DragTo(from.frame.LeftTop() + YPoint(40, 40), LinePoint(3));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Lines(), before);
    stop_team(source);
}

// A file that no target row takes is refused with its reason, beside a
// file dropped with it that joins; the refused file's folder gets no access
// path.
TEST_F(ProjectWindowTest, AFileWithoutATargetRowIsRefused)
{
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    const std::string group = Lines().at(0);
    const std::string notes = Outside("notes.xyz", "no row takes this\n");
    team_id source = start_team(bin_path("project_refs_source"), {notes, Fixture("five.c", "int five;\n")});
    ASSERT_GE(source, 0);
    WindowInfo from;
    ASSERT_EQ(fControl.WaitForWindow("Refs Source", kWait, &from), Y_OK);
    ASSERT_EQ(fControl.Sync(from), Y_OK);
    DragTo(from.frame.LeftTop() + YPoint(40, 40), LinePoint(2));
    EXPECT_TRUE(LinesAre({group, "main.c", "alpha.c", "five.c", "beta.c", "gamma.c"})) << Joined();
    EXPECT_TRUE(StatusIs("5 files")) << Status();
    stop_team(source);

    const std::string refusal = "The file \u201cnotes.xyz\u201d wasn't added to the project because\n"
                                "there is no matching target record in the Targets preferences panel.";
    std::string shown;
    EXPECT_TRUE(MessagesShow([&](const std::string& text) { return text == refusal; }, &shown)) << shown;
}

// While a build runs a drop adds nothing; once it has ended the same drop
// adds the file. (gcc waits on the FIFO that main.c includes until the test
// writes it.)
TEST_F(ProjectWindowTest, ADropDuringABuildIsRefused)
{
    const std::string fifo = Folder() + "/waits.h";
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Fixture("main.c", "#include \"waits.h\"\nint main(void) { return 0; }\n");
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    const std::vector<std::string> before = Lines();
    std::string error;
    // Without debugging information gcc reads the FIFO once (with it, the
    // browse data's pass reads it again).
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Project", "Disable Debugger"}, &error), Y_OK) << error;
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Project", "Make"}, &error), Y_OK) << error;
    // gcc has opened the FIFO: a writer can open it now.
    int writer = -1;
    ASSERT_TRUE(wait_until([&] {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    }, kWait));
    ASSERT_TRUE(wait_until([&] { return Status() != "4 files"; }, kWait)) << Status();

    team_id source = start_team(bin_path("project_refs_source"), {Fixture("late.c", "int late;\n")});
    ASSERT_GE(source, 0);
    WindowInfo from;
    ASSERT_EQ(fControl.WaitForWindow("Refs Source", kWait, &from), Y_OK);
    ASSERT_EQ(fControl.Sync(from), Y_OK);
    const YPoint press = from.frame.LeftTop() + YPoint(40, 40);
    DragOnto(press, LinePoint(2));
    EXPECT_EQ(Lines(), before) << Joined();

    ::close(writer);   // the header ends empty; the build goes on
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    DragOnto(press, LinePoint(2));
    EXPECT_TRUE(LinesAre({before[0], "main.c", "alpha.c", "late.c", "beta.c", "gamma.c"})) << Joined();
    stop_team(source);
}

// Closing the window while a build runs asks whether to force it; Enter
// answers "Don't Force", the default, and so does Escape: the window and
// the build go on.
TEST_F(ProjectWindowTest, EnterOrEscapeWhileABuildRunsKeepsTheWindow)
{
    const std::string fifo = Folder() + "/waits.h";
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Fixture("main.c", "#include \"waits.h\"\nint main(void) { return 0; }\n");
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    std::string error;
    // gcc reads the FIFO once (see above).
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Project", "Disable Debugger"}, &error), Y_OK) << error;
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Project", "Make"}, &error), Y_OK) << error;
    int writer = -1;
    ASSERT_TRUE(wait_until([&] {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    }, kWait));
    ASSERT_TRUE(wait_until([&] { return Status() != "4 files"; }, kWait)) << Status();

    for (uint32 key : {uint32(Y_ENTER_KEY), uint32(Y_ESCAPE_KEY)}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        ASSERT_TRUE(key_answers_alert(fControl, "The project is compiling, force it to close?", key, kWait));
        WindowInfo now;
        EXPECT_TRUE(Now(fWindow.id, &now));
        EXPECT_NE(Status(), "4 files");
    }

    ::close(writer);   // the header ends empty; the build ends
    EXPECT_TRUE(StatusIs("4 files")) << Status();
}

// A 16 x 16 icon of the palette index `fill` in a black frame, its corners
// transparent.
std::vector<uint8> MiniIcon(uint8 fill)
{
    std::vector<uint8> bits(16 * 16, fill);
    for (int i = 0; i < 16; i++) {
        bits[size_t(i)] = bits[size_t(15 * 16 + i)] = bits[size_t(i * 16)] = bits[size_t(i * 16 + 15)] = 0;
    }
    for (int corner : {0, 15, 15 * 16, 15 * 16 + 15})
        bits[size_t(corner)] = Y_TRANSPARENT_MAGIC_CMAP8;
    return bits;
}

// The folder pop-up of a file and the menu of its folders show the icons
// the file manager shows (the file's, each folder's, the volume's), at 32
// and at 8 bits; a click on the file's item opens the menu of its folders.
TEST_F(ProjectWindowTest, FolderMenusShowTheFileManagersIcons)
{
    const std::string folder = system_path("/boot/home/icons");
    run_command("mkdir -p '" + folder + "'");
    for (const char* name : {"main", "alpha"})
        std::ofstream(folder + "/" + name + ".c") << "int " << name << "_value;\n";
    int status = 0;
    const std::string out = run_command("cd '" + folder + "' && '" + bin_path("../Tavik/tavikproject")
            + "' new icons.proj main.c alpha.c 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    const struct {
        std::string path;
        uint8 fill;
    } icons[] = {{folder + "/alpha.c", 0x26}, {folder, 0x6C}, {system_path("/boot/home"), 0x12},
        {system_path("/boot"), 0x3F}};
    for (const auto& icon : icons) {
        YNode node(icon.path.c_str());
        YNodeInfo info(&node);
        ASSERT_EQ(info.SetIcon(MiniIcon(icon.fill).data(), Y_MINI_ICON), Y_OK) << icon.path;
    }
    fProject = folder + "/icons.proj";
    Start();
    ASSERT_TRUE(StatusIs("2 files")) << Status();
    for (const char* depth : {"32", "8"}) {
        SCOPED_TRACE(depth);
        if (std::string(depth) == "8")
            ASSERT_TRUE(switch_screen("800x600x8"));
        ASSERT_TRUE(wait_until([&] {
            fControl.Activate(fWindow);
            return Current().active;
        }, kWait));
        ASSERT_EQ(fControl.Click(LinePoint(2), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
        WindowInfo popUp;
        YRect item;
        ASSERT_TRUE(shown_menu_with(fControl, "alpha.c", &popUp, &item, kWait)) << MenuWindows();
        EXPECT_TRUE(matches_golden(fControl, popUp.id, std::string("folder_popup_") + depth, kWait));
        // The file's item clicked: the menu of its folders opens beside it.
        std::vector<std::string> labels;
        ChooseFromPopUp("alpha.c", &labels);
        WindowInfo folders;
        ASSERT_TRUE(shown_menu_with(fControl, "icons", &folders, &item, kWait)) << MenuWindows();
        EXPECT_TRUE(matches_golden(fControl, folders.id, std::string("folder_menu_") + depth, kWait));
        // A click on the desktop, outside every menu, closes them.
        ASSERT_EQ(fControl.Click(YPoint(790, 590)), Y_OK);
        ASSERT_TRUE(wait_until([&] {
            WindowInfo still;
            return !Now(popUp.id, &still) || still.hidden;
        }, kWait));
    }
}

// Command 1455 (it has no menu item): the file manager shows the folder of
// each selected file.
TEST_F(ProjectWindowTest, TheSelectedFilesFoldersShownInTheFileManager)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    run_command("mkdir -p '" + Folder() + "/lib'");
    std::ofstream(Folder() + "/lib/util.c") << "int util;\n";
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    team_id manager = start_team(bin_path("Navora"));
    ASSERT_GE(manager, 0);
    ASSERT_TRUE(wait_until([] { return YMessenger("application/x-vnd.Yeb-NAVR").IsValid(); }, kWait));
    team_id source = start_team(bin_path("project_refs_source"), {Folder() + "/lib/util.c"});
    ASSERT_GE(source, 0);
    WindowInfo from;
    ASSERT_EQ(fControl.WaitForWindow("Refs Source", kWait, &from), Y_OK);
    ASSERT_EQ(fControl.Sync(from), Y_OK);
    DragTo(from.frame.LeftTop() + YPoint(40, 40), LinePoint(4));
    ASSERT_TRUE(StatusIs("5 files")) << Status();
    stop_team(source);
    // "beta.c" and "util.c" selected.
    ASSERT_TRUE(wait_until([&] {
        fControl.Activate(fWindow);
        return Current().active;
    }, kWait));
    ASSERT_EQ(fControl.Click(LinePoint(3)), Y_OK);
    ASSERT_EQ(fControl.Click(LinePoint(5), 1, 1, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return List().value == "3,5"; }, kWait)) << List().value << " " << Joined();
    YMessage reveal(1455);
    ASSERT_EQ(YMessenger(fWindow.team, fWindow.port, fWindow.token).SendMessage(&reveal), Y_OK);
    WindowInfo shown;
    EXPECT_EQ(fControl.WaitForWindow(unmap_system_path(Folder()).c_str(), kWait, &shown), Y_OK);
    EXPECT_EQ(fControl.WaitForWindow(unmap_system_path(Folder() + "/lib").c_str(), kWait, &shown), Y_OK);
    stop_team(manager);
}

// A file's pop-up box after a build: Touch, then the files it includes;
// a touched file is compiled again by the next Make, alone.
TEST_F(ProjectWindowTest, TouchAndTheIncludesFromAFilesPopUp)
{
    Fixture("defs.h", "#define ANSWER 0\n");
    Fixture("main.c", "#include \"defs.h\"\nint main(void) { return ANSWER; }\n");
    // Older than the first compile by more than the build's one-second
    // clock, so that only a touch compiles them again.
    run_command("touch -d '-1 minute' '" + Folder() + "'/*.c '" + Folder() + "'/*.h");
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    std::string error;
    const auto objects = [&] { return run_command("find '" + Folder() + "' -name '*.o' | wc -l | tr -d ' \\n'"); };
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Project", "Make"}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_until([&] { return objects() == "4"; }, kWait)) << objects();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    const std::string mainObject = run_command("find '" + Folder() + "' -name main.o | tr -d '\\n'");
    const std::string alphaObject = run_command("find '" + Folder() + "' -name alpha.o | tr -d '\\n'");
    const auto modified = [](const std::string& path) { return run_command("stat -c %.9Y '" + path + "'"); };
    const std::string mainBefore = modified(mainObject), alphaBefore = modified(alphaObject);

    const float boxX = ListFrame().Width() - 20 + 8;
    std::vector<std::string> labels;
    ASSERT_EQ(fControl.Click(LinePoint(1, boxX)), Y_OK);
    ChooseFromPopUp("defs.h", &labels);
    labels.erase(std::remove(labels.begin(), labels.end(), std::string()), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"Touch", "defs.h"}));
    ASSERT_TRUE(wait_for_line(fLog, Folder() + "/defs.h", kWait)) << read_file(fLog);

    ASSERT_TRUE(wait_until([&] {
        fControl.Activate(fWindow);
        return Current().active;
    }, kWait));
    ASSERT_EQ(fControl.Click(LinePoint(1, boxX)), Y_OK);
    ChooseFromPopUp("Touch");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "Make"}, &error), Y_OK) << error;
    EXPECT_TRUE(wait_until([&] { return modified(mainObject) != mainBefore; }, kWait));
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    EXPECT_EQ(modified(alphaObject), alphaBefore);
}

TEST_F(ProjectWindowTest, TheOneFileCommandsOfTheProjectMenu)
{
    Fixture("beta.c", "int beta_value(void) { return missing_name; }\n");
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    std::string error;
    const auto object = [&](const std::string& stem) {
        return run_command("find '" + Folder() + "' -name " + stem + ".o | tr -d '\\n'");
    };
    // alpha.c selected: preprocessed, then compiled and disassembled.
    ASSERT_EQ(fControl.Click(LinePoint(2)), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "Preprocess"}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_for_line(fLog, "text #alpha.c", kWait)) << read_file(fLog);
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    EXPECT_EQ(object("alpha"), "");
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "Disassemble"}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_for_line(fLog, "text alpha.c.dump", kWait)) << read_file(fLog);
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    EXPECT_NE(object("alpha"), "");

    // beta.c's syntax checked: its error shown, no object made.
    ASSERT_EQ(fControl.Click(LinePoint(3)), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "Check Syntax"}, &error), Y_OK) << error;
    std::string shown;
    EXPECT_TRUE(MessagesShow(
        [](const std::string& text) { return text.find("missing_name") != std::string::npos; }, &shown))
        << shown;
    EXPECT_EQ(object("beta"), "");
}

// A new project has the debugger enabled: its menu offers "Disable
// Debugger" and, without modifier keys, "Debug", which debugs; Make
// compiles with debugging information. Disabled, the menu offers "Enable
// Debugger" and "Run", and Make compiles the sources anew without it.
TEST_F(ProjectWindowTest, TheDebuggerSettingRelabelsTheMenuAndRebuilds)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    std::string error;
    const auto debugInfo = [&] {
        return run_command("readelf -S '" + Folder() + "/(Objects)/alpha.o' | grep -cw '\\.debug_info' | tr -d '\\n'");
    };
    // The Project menu's labels, as the refusal of a label it lacks names
    // them: "A", "B", ...
    const auto projectItems = [&] {
        std::string labels;
        EXPECT_NE(fControl.ChooseMenu(Current(), {"Project", "(none)"}, &labels), Y_OK);
        return labels;
    };
    const auto has = [](const std::string& labels, const char* label) {
        return labels.find(std::string("\"") + label + "\"") != std::string::npos;
    };
    std::string labels = projectItems();
    EXPECT_TRUE(has(labels, "Disable Debugger") && !has(labels, "Enable Debugger")) << labels;
    EXPECT_TRUE(has(labels, "Debug") && !has(labels, "Run")) << labels;
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "Make"}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_until([&] { return debugInfo() == "1"; }, kWait)) << debugInfo();
    ASSERT_TRUE(StatusIs("4 files")) << Status();

    // Debug builds and hands the symbol file to the debugger, which this
    // machine lacks: a launch error (Run would have run the program).
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "Debug"}, &error), Y_OK) << error;
    std::string shown;
    EXPECT_TRUE(MessagesShow(
        [](const std::string& text) { return text.find("Error Launching Application:") != std::string::npos; },
        &shown))
        << shown;
    EXPECT_EQ(shown.find("Executable"), std::string::npos) << shown;
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    ASSERT_TRUE(wait_until([&] {
        fControl.Activate(fWindow);
        return Current().active;
    }, kWait));

    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "Disable Debugger"}, &error), Y_OK) << error;
    labels = projectItems();
    EXPECT_TRUE(has(labels, "Enable Debugger") && !has(labels, "Disable Debugger")) << labels;
    EXPECT_TRUE(has(labels, "Run") && !has(labels, "Debug")) << labels;
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Project", "Make"}, &error), Y_OK) << error;
    EXPECT_TRUE(wait_until([&] { return debugInfo() == "0"; }, kWait)) << debugInfo();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
}

TEST_F(ProjectWindowTest, LinePopUpsPartnerFilesAndTheFileManager)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    Fixture("main.h", "int main(void);\n");
    Start();
    ASSERT_TRUE(StatusIs("4 files")) << Status();
    const std::string group = Lines().at(0);

    // The group's box lists its files; choosing one opens it.
    const float boxX = ListFrame().Width() - 20 + 8;
    ASSERT_EQ(fControl.Click(LinePoint(0, boxX)), Y_OK);
    std::vector<std::string> labels;
    ChooseFromPopUp("beta.c", &labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"main.c", "alpha.c", "beta.c", "gamma.c"}));
    ASSERT_TRUE(wait_for_line(fLog, Folder() + "/beta.c", kWait)) << read_file(fLog);

    // A file's box: Touch, and after a build the files it includes.
    ASSERT_EQ(fControl.Click(LinePoint(1, boxX)), Y_OK);
    ChooseFromPopUp("Touch", &labels);
    EXPECT_EQ(labels.at(0), "Touch");

    // Command+Tab asks the application for the partner of the selected
    // file.
    ASSERT_EQ(fControl.Click(LinePoint(1)), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(wait_for_line(fLog, "partner " + Folder() + "/main.c", kWait)) << read_file(fLog);

    // The secondary button: the file commands and the file's folders; the
    // file's name opens its folder in the file manager.
    team_id manager = start_team(bin_path("Navora"));
    ASSERT_GE(manager, 0);
    ASSERT_TRUE(wait_until([] { return YMessenger("application/x-vnd.Yeb-NAVR").IsValid(); }, kWait));
    ASSERT_TRUE(wait_until([&] {
        fControl.Activate(fWindow);
        return Current().active;
    }, kWait));
    ASSERT_EQ(fControl.Click(LinePoint(2), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    ChooseFromPopUp("alpha.c", &labels);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Compile"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Remove Selected Items"), labels.end());
    // Its menu of folders, the file's own first.
    const std::string leaf = Folder().substr(Folder().find_last_of('/') + 1);
    ChooseFromPopUp(leaf, &labels);
    EXPECT_EQ(labels.at(0), leaf);
    WindowInfo shown;
    ASSERT_EQ(fControl.WaitForWindow(unmap_system_path(Folder()).c_str(), kWait, &shown), Y_OK)
        << unmap_system_path(Folder());

    // The status line opens the menu of the project file's folders.
    ASSERT_EQ(fControl.Close(shown), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        WindowInfo still;
        return fControl.WaitForWindow(unmap_system_path(Folder()).c_str(), 0, &still) != Y_OK;
    }, kWait));
    ASSERT_TRUE(wait_until([&] {
        fControl.Activate(fWindow);
        return Current().active;
    }, kWait));
    std::vector<ViewInfo> views;
    fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts, "infoview");
    YRect status;
    for (const ViewInfo& v : views)
        if (v.className == "VProjectInfoView")
            status = v.frame;
    ASSERT_TRUE(status.IsValid());
    ASSERT_EQ(fControl.Click(fWindow.frame.LeftTop() + status.LeftTop() + YPoint(20, 5)), Y_OK);
    ChooseFromPopUp(leaf, &labels);
    EXPECT_EQ(labels.at(0), leaf);
    EXPECT_EQ(fControl.WaitForWindow(unmap_system_path(Folder()).c_str(), kWait, &shown), Y_OK);
    stop_team(manager);
}

}  // namespace
