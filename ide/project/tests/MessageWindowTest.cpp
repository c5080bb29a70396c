// The message window as a person sees and uses it: its list drawn into
// 8-bit and 32-bit bitmaps against the goldens, and the window shown by a
// small host program in the headless display server, driven with the
// display controls only: the counts and boxes it shows, the filters by
// check box and picture button, Save A Copy As through the save panel, and
// a double click that opens a message's place.

#include "VMessageItem.h"
#include "VMessageView.h"

#include "Bitmap.h"
#include "ground/Kernel.h"
#include "DisplayControl.h"
#include "Font.h"
#include "Gallery.h"
#include "InterfaceDefs.h"
#include "testing/Goldens.h"

#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 30000000;

const char kSource[] = "int main(void)\n{\n\tint unused;\n\treturn missing;\n}\n";

std::string Fixture(const std::string& name, const std::string& bytes)
{
    const std::string folder = root_path() + "/message-window";
    run_command("mkdir -p '" + folder + "'");
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

ErrorRec Located(const std::string& path, int32 line, int32 offset, int16 length, const char* text, bool warning)
{
    ErrorRec record;
    tool_protocol::BuildErrorRec(&record, text, std::strlen(text), warning, path.c_str(), line);
    record.tokenOffset = offset;
    record.tokenLength = length;
    return record;
}

// One message of each kind: located and text-only errors and warnings, an
// information record and a "Multiple Definitions" one.
void AddEveryKind(VMessageView* view)
{
    const std::string path = Fixture("main.c", kSource);
    view->AddErrorRec(Located(path, 4, 38, 7, "'missing' undeclared (first use in this function)", false));
    view->AddErrorRec(Located(path, 3, 22, 6, "unused variable 'unused'", true));
    view->AddItem(VMessageItem::TextOnly(false, "ld returned 1 exit status"));
    view->AddItem(VMessageItem::TextOnly(true, "a warning without a place"));
    InfoStruct info{};
    info.line = 3;
    std::strcpy(info.title, "main.c");
    std::strcpy(info.text, "return missing;");
    view->AddItem(VMessageItem::FromInfo(info, nullptr, false));
    std::strcpy(info.text, "Widget::Draw");
    view->AddItem(VMessageItem::FromInfo(info, nullptr, true));
}

TEST(MessageWindowGolden, EveryKindOfMessage)
{
    const struct {
        color_space space;
        const char* suffix;
    } depths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};
    for (const auto& depth : depths) {
        SCOPED_TRACE(depth.suffix);
        YBitmap bitmap(YRect(0, 0, 419, 219), Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        auto* view = new VMessageView(bitmap.Bounds());
        bitmap.AddChild(view);
        ASSERT_TRUE(bitmap.Lock());
        view->AttachedToWindow();
        YFont font(yeb_plain_font);
        font.SetSize(12);
        view->SetFont(&font);
        AddEveryKind(view);
        view->UpdateHeights();
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("message_view_") + depth.suffix));
    }
}

class MessageWindowTest : public testing::Test {
protected:
    void Start(const std::string& records)
    {
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        const std::string recordsPath = Fixture("records.txt", records);
        fLog = root_path() + "/message-window/open.log";
        std::remove(fLog.c_str());
        fTeam = start_team(bin_path("messagewindow_host"), {recordsPath, fLog});
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Message Window", kWait, &fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    std::vector<ViewInfo> Views()
    {
        fControl.Sync(fWindow);
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        return views;
    }
    // The three counts and the three boxes, as "2 1 0 / 1 1 0".
    std::string Header()
    {
        std::string counts, boxes;
        for (const ViewInfo& v : Views()) {
            if (v.name == "count")
                counts += (counts.empty() ? "" : " ") + v.text;
            if (v.name == "errors" || v.name == "warnings")
                boxes += (boxes.empty() ? "" : " ") + v.value;
        }
        return counts + " / " + boxes;
    }
    bool HeaderIs(const std::string& expected)
    {
        return wait_until([&] { return Header() == expected; }, kWait);
    }
    // The screen point of the n-th view of that name.
    YPoint Center(const char* name, int index)
    {
        int seen = 0;
        for (const ViewInfo& v : Views())
            if (v.name == name && seen++ == index)
                return YPoint(fWindow.frame.left + (v.frame.left + v.frame.right) / 2,
                    fWindow.frame.top + (v.frame.top + v.frame.bottom) / 2);
        ADD_FAILURE() << "no view " << name << " " << index;
        return YPoint();
    }
    YRect ListFrame()
    {
        for (const ViewInfo& v : Views())
            if (v.name == "Message View")
                return v.frame.OffsetByCopy(fWindow.frame.left, fWindow.frame.top);
        ADD_FAILURE() << "no message view";
        return YRect();
    }
    // What Save A Copy As writes, saved under `name` through the panel.
    std::string SavedCopy(const std::string& name)
    {
        std::string error;
        EXPECT_EQ(fControl.ChooseMenu(fWindow, {"File", "Save A Copy As"}, &error), Y_OK) << error;
        WindowInfo panel;
        EXPECT_EQ(fControl.WaitForWindow("Save A Copy As", kWait, &panel), Y_OK);
        EXPECT_TRUE(window_active(fControl, panel, kWait));
        EXPECT_EQ(fControl.Type(name.c_str()), Y_OK);
        EXPECT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
        std::string found;
        EXPECT_TRUE(wait_until([&] {
            found = run_command("find '" + root_path() + "/boot' -name '" + name + "' -type f");
            return !found.empty();
        }, kWait));
        while (!found.empty() && found.back() == '\n')
            found.pop_back();
        std::string bytes;
        EXPECT_TRUE(wait_until([&] {
            bytes = read_file(found);
            return !bytes.empty();
        }, kWait));
        fControl.Activate(fWindow);
        return bytes;
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
    std::string fLog;
};

TEST_F(MessageWindowTest, CountsFiltersAndCopies)
{
    const std::string path = Fixture("main.c", kSource);
    Start("E\t" + path + "\t4\t38\t7\t'missing' undeclared\n"
        + "W\t" + path + "\t3\t22\t6\tunused variable 'unused'\n"
        + "E\t\t0\t0\t0\tld returned 1 exit status\n"
        + "I\t\t0\t\tplain note\n");
    // The first message of each kind turned its box on.
    ASSERT_TRUE(HeaderIs("2 1 1 / 1 1 1")) << Header();

    // The information box on turns the others off and shows the notes.
    ASSERT_EQ(fControl.Click(Center("warnings", 1)), Y_OK);
    ASSERT_TRUE(HeaderIs("2 1 1 / 1 1 0")) << Header();
    ASSERT_EQ(fControl.Click(Center("warnings", 1)), Y_OK);
    ASSERT_TRUE(HeaderIs("2 1 1 / 0 0 1")) << Header();
    EXPECT_EQ(SavedCopy("notes"), "plain note");

    // The warnings' picture button turns its box on, the information off.
    ASSERT_EQ(fControl.Click(Center("kind", 1)), Y_OK);
    ASSERT_TRUE(HeaderIs("2 1 1 / 0 1 0")) << Header();
    EXPECT_EQ(SavedCopy("warnings"), "Warning : unused variable 'unused'\nmain.c line 3    int unused;");

    // Every box off shows the warnings; the errors box shows the errors.
    ASSERT_EQ(fControl.Click(Center("errors", 0)), Y_OK);
    ASSERT_TRUE(HeaderIs("2 1 1 / 1 1 0")) << Header();
    ASSERT_EQ(fControl.Click(Center("warnings", 0)), Y_OK);
    ASSERT_TRUE(HeaderIs("2 1 1 / 1 0 0")) << Header();
    EXPECT_EQ(SavedCopy("errors"), "Error   : 'missing' undeclared\nmain.c line 4    return missing;\n"
                                   "Error   : ld returned 1 exit status");
    EXPECT_NE(run_command(bin_path("attrtool") + " read '"
                  + run_command("find '" + root_path() + "/boot' -name errors -type f | tr -d '\\n'") + "' VERDAN:TYPE")
                  .find("text/x-source-code"),
        std::string::npos);

    // A double click on the first line opens its file at the token.
    const YRect list = ListFrame();
    ASSERT_EQ(fControl.Click(YPoint(list.left + 60, list.top + 8), 1, 1), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(list.left + 60, list.top + 8), 1, 2), Y_OK);
    ASSERT_TRUE(wait_for_line(fLog, path + " token 3 38 7", kWait)) << read_file(fLog);
}

// The line list counts a quick burst of clicks in threes: the second
// invokes, the third is a single click and the count starts again.
TEST_F(MessageWindowTest, ABurstOfClicksOpensOnItsSecondAndFifthClick)
{
    const std::string path = Fixture("main.c", kSource);
    Start("E\t" + path + "\t4\t38\t7\t'missing' undeclared\n");
    ASSERT_TRUE(HeaderIs("1 0 0 / 1 1 0")) << Header();
    const YRect list = ListFrame();
    const YPoint line(list.left + 60, list.top + 8);
    // A click below the lines ends the burst before.
    const YPoint below(list.left + 60, list.bottom - 4);
    const std::string opened = path + " token 3 38 7";
    const auto opens = [&] {
        int32 count = 0;
        for (const std::string& logged : lines_of(read_file(fLog)))
            count += logged == opened;
        return count;
    };
    struct Case {
        int32 clicks;   // on the line, in one burst
        int32 opens;
    };
    const Case cases[] = {{1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}};
    int32 expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        ASSERT_EQ(fControl.Click(below), Y_OK);
        ASSERT_EQ(fControl.Click(line, 1, c.clicks), Y_OK);
        expected += c.opens;
        EXPECT_TRUE(wait_until([&] { return opens() >= expected; }, kWait));
    }
    // One more double click: the opens of the bursts were logged before it.
    ASSERT_EQ(fControl.Click(below), Y_OK);
    ASSERT_EQ(fControl.Click(line, 1, 2), Y_OK);
    ASSERT_TRUE(wait_until([&] { return opens() >= expected + 1; }, kWait)) << read_file(fLog);
    EXPECT_EQ(opens(), expected + 1) << read_file(fLog);
}

TEST_F(MessageWindowTest, TheWindowAsItShows)
{
    const std::string path = Fixture("main.c", kSource);
    Start("E\t" + path + "\t4\t38\t7\t'missing' undeclared\n"
        + "W\t" + path + "\t3\t22\t6\tunused variable 'unused'\n");
    ASSERT_TRUE(HeaderIs("1 1 0 / 1 1 0")) << Header();
    EXPECT_TRUE(matches_golden(fControl, fWindow.id, "message_window_32", kWait));
}

}  // namespace
