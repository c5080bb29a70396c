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

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Entry.h"
#include "Gallery.h"
#include "InterfaceDefs.h"
#include "PngGolden.h"
#include "ground/Kernel.h"

#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <fstream>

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

    const struct {
        color_space space;
        const char* suffix;
    } depths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};
    for (const auto& depth : depths) {
        SCOPED_TRACE(depth.suffix);
        YBitmap bitmap(YRect(0, 0, 299, 139), Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        auto* view = new VProjectListView(bitmap.Bounds(), &model);
        bitmap.AddChild(view);
        ASSERT_TRUE(bitmap.Lock());
        view->AttachedToWindow();
        ASSERT_EQ(view->CountLines(), 7);
        view->Select(2);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("project_list_") + depth.suffix));
        bitmap.RemoveChild(view);
        delete view;
    }
    lines[1]->SetMerging(false);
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
        ASSERT_EQ(fControl.WaitForWindow("demo.proj", kWait, &fWindow), Y_OK);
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
    std::string Status()
    {
        fControl.Sync(fWindow);
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts, "infoview");
        for (const ViewInfo& v : views)
            if (v.className == "VProjectInfoView")
                return v.text;
        return "";
    }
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
    WindowInfo Current()
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.id == fWindow.id)
                return w;
        return fWindow;
    }
    // The list's pixels now.
    std::vector<uint8> ListPixels()
    {
        fControl.Sync(fWindow);
        Screenshot shot;
        fControl.TakeScreenshot(fWindow.id, &shot);
        return shot.pixels;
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

    // Two zooms return to the user's frame.
    const YRect user = Current().frame;
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Window", "Zoom Window"}, &error), Y_OK) << error;
    // The window moves, then takes its zoomed width: wait for the width.
    ASSERT_TRUE(wait_until([&] { return Current().frame.Width() == 325; }, kWait)) << Current().frame.Width();
    EXPECT_NE(Current().frame, user);
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"Window", "Zoom Window"}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_until([&] { return Current().frame == user; }, kWait));

    // Save A Copy As proposes "demo.proj.copy" and leaves the window as it was.
    ASSERT_EQ(fControl.ChooseMenu(Current(), {"File", "Save A Copy As"}, &error), Y_OK) << error;
    WindowInfo panel;
    ASSERT_EQ(fControl.WaitForWindow("Save", kWait, &panel), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.id == panel.id)
                return w.active;
        return false;
    }, kWait));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    std::string copy;
    ASSERT_TRUE(wait_until([&] {
        copy = run_command("find '" + root_path() + "/boot' -name demo.proj.copy -type f | tr -d '\\n'");
        return !copy.empty() && read_file(copy).size() > 0;
    }, kWait));
    EXPECT_EQ(Current().title, "demo.proj");
    EXPECT_EQ(read_file(copy).substr(0, 8), read_file(fProject).substr(0, 8));
}

}  // namespace
