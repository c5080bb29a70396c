// Replicants: archives rebuilt from the library of the program their
// "add_on" names, found only in the system's and user's add-on and
// application folders; a replicant dragged by its dragger from one team
// onto another team's shelf, kept across a restart of the shelf; 'ARCV'
// archives sent to the shelf accepted or refused with an answer.

#include "AppDefs.h"
#include "AppFileInfo.h"
#include "DisplayControl.h"
#include "File.h"
#include "InterfaceDefs.h"
#include "Shelf.h"
#include "View.h"
#include "YArchivable.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <testing/Alerts.h>
#include <testing/ProgramTest.h>
#include <testing/TestRoot.h>

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

using namespace yeb::display;
using namespace verdan_test;

namespace {

constexpr bigtime_t kWait = 10000000;
constexpr const char* kSignature = "application/x-vnd.Verdan-ReplicantTest";

// Copies the replicant library into a folder and gives it a signature.
std::string Install(const std::string& folder, const char* signature)
{
    std::filesystem::create_directories(folder);
    std::string path = folder + "/libreplicant_test_clock.so";
    // A new file each time: a library this process has loaded stays intact.
    std::filesystem::copy_file(std::string(VERDAN_BINARY_DIR) + "/lib/libreplicant_test_clock.so", path + ".new",
        std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(path + ".new", path);
    YFile file(path.c_str(), Y_READ_WRITE);
    YAppFileInfo info(&file);
    EXPECT_EQ(info.SetSignature(signature), Y_OK);
    return path;
}

std::string Folder(directory_which which)
{
    char path[Y_PATH_NAME_LENGTH];
    EXPECT_EQ(find_directory(which, path, sizeof(path), true), Y_OK);
    return path;
}

YMessage ClockArchive(const char* className, const char* addOn)
{
    YMessage archive('ARCV');
    archive.AddString("class", className);
    archive.AddString("class", "YView");
    archive.AddRect("_frame", YRect(0, 0, 79, 39));
    archive.AddString("label", "sent");
    if (addOn != nullptr)
        archive.AddString("add_on", addOn);
    return archive;
}

}   // namespace

TEST(ReplicantInstantiation, OnlyFromTheProgramsLibraryInTheAllowedFolders)
{
    Install(Folder(Y_USER_ADDONS_DIRECTORY) + "/ReplicantTest", kSignature);
    // A library with a signature of its own, outside every allowed folder.
    Install(root_path() + "/elsewhere", "application/x-vnd.Verdan-Outside");
    struct Case {
        const char* name;
        const char* className;
        const char* addOn;
        bool built;
        status_t error;
    };
    const Case cases[] = {
        {"exported class", "TestClock", kSignature, true, 0},
        {"signature in another case", "TestClock", "application/x-vnd.verdan-replicanttest", true, 0},
        {"class the library lacks", "NoSuchView", kSignature, false, Y_NAME_NOT_FOUND},
        {"no such program", "TestClock", "application/x-vnd.Verdan-Nobody", false, Y_NAME_NOT_FOUND},
        {"library outside the folders", "TestClock", "application/x-vnd.Verdan-Outside", false, Y_NAME_NOT_FOUND},
        {"a path instead of a signature", "TestClock", "/tmp/libreplicant_test_clock.so", false, Y_BAD_VALUE},
        {"a climbing signature", "TestClock", "application/../../x", false, Y_BAD_VALUE},
        {"no add-on", "TestClock", nullptr, false, Y_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YMessage archive = ClockArchive(c.className, c.addOn);
        errno = 0;
        YArchivable* object = instantiate_object(&archive);
        EXPECT_EQ(object != nullptr, c.built);
        if (!c.built) {
            EXPECT_EQ(errno, c.error);
        }
        auto* view = dynamic_cast<YView*>(object);
        if (c.built) {
            ASSERT_NE(view, nullptr);
            YMessage again;
            ASSERT_EQ(view->Archive(&again), Y_OK);
            const char* label = "";
            again.FindString("label", &label);
            EXPECT_STREQ(label, "sent");
        }
        delete object;
    }
}

namespace {

// Views of this program's own classes, for shelves made in the test itself.
class PlainView : public YView {
public:
    explicit PlainView(YMessage* archive) : YView(archive) {}
    static YArchivable* Build(YMessage* archive) { return new PlainView(archive); }
};

YMessage PlainArchive(const char* className, YRect frame, const char* name, uint32 what = 'ARCV')
{
    YMessage archive(what);
    archive.AddString("class", className);
    archive.AddString("class", "YView");
    archive.AddRect("_frame", frame);
    archive.AddString("_name", name);
    archive.AddString("add_on", kSignature);
    return archive;
}

YView* Named(YShelf& shelf, const char* name)
{
    for (int32 i = 0; i < shelf.CountReplicants(); i++)
        if (strcmp(shelf.ReplicantAt(i)->Name(), name) == 0)
            return shelf.ReplicantAt(i);
    return nullptr;
}

// Writes the message flattened as the whole file: a shelf file of the
// earlier make, all in one message.
void WriteFlattened(const YMessage& message, const std::string& file)
{
    std::string bytes(message.FlattenedSize(), '\0');
    ASSERT_EQ(message.Flatten(bytes.data(), bytes.size()), Y_OK);
    FILE* out = fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

}   // namespace

// Replicants that programs send go where the shelf has room, as long as it
// has: each wholly on the shelf, none over another, whatever was dropped
// on it before (a tall one reaching far beyond it, here); then the corner.
TEST(ShelfPlaces, SentReplicantsGoWhereTheShelfHasRoom)
{
    const char* classes[] = {"PlainA", "PlainB", "PlainC", "PlainD", "PlainE", "PlainF", "PlainG", "PlainH",
        "PlainI", "PlainJ"};
    for (const char* name : classes)
        register_instantiation_func(name, &PlainView::Build);
    // As high as the task bar's shelf: two rows of 17 x 17 left of the tall one.
    YShelf shelf(YRect(0, 0, 157, 47), "shelf", nullptr);
    YMessage tall = PlainArchive("PlainA", YRect(0, 0, 59, 599), "tall", 0);
    YPoint dropped(88, -560);
    ASSERT_EQ(shelf.AddReplicant(&tall, &dropped), Y_OK);
    for (int32 i = 1; i <= 8; i++) {
        SCOPED_TRACE(classes[i]);
        YMessage small = PlainArchive(classes[i], YRect(0, 0, 16, 16), classes[i]);
        ASSERT_EQ(shelf.AddReplicant(&small), Y_OK);
        YRect frame = Named(shelf, classes[i])->Frame();
        EXPECT_TRUE(shelf.Bounds().Contains(frame)) << frame.left << "," << frame.top;
        for (int32 j = 0; j < shelf.CountReplicants(); j++) {
            YView* other = shelf.ReplicantAt(j);
            if (strcmp(other->Name(), classes[i]) != 0)
                EXPECT_FALSE(frame.Intersects(other->Frame())) << other->Name();
        }
    }
    // The shelf is full: the next one is seen at the corner.
    YMessage more = PlainArchive("PlainJ", YRect(0, 0, 16, 16), "more");
    ASSERT_EQ(shelf.AddReplicant(&more), Y_OK);
    EXPECT_EQ(Named(shelf, "more")->Frame().LeftTop(), YPoint(2, 2));
    for (const char* name : classes)
        register_instantiation_func(name, nullptr);
}

// A program sends its replicant at each start; the shelf keeps its
// replicants across its own restarts: the one sent before, shown or kept
// while its class could not be built, gives way to the new one, which
// takes its place. Replicants dropped by a person stay, two of a kind too.
TEST(ShelfPlaces, ASentReplicantTakesThePlaceOfTheOneItsProgramSentBefore)
{
    const std::string file = root_path() + "/kinds.shelf";
    register_instantiation_func("PlainA", &PlainView::Build);
    register_instantiation_func("PlainB", &PlainView::Build);
    {
        YShelf shelf(YRect(0, 0, 399, 99), "shelf", file.c_str());
        YPoint here(200, 50), there(300, 50);
        YMessage first = PlainArchive("PlainA", YRect(0, 0, 16, 16), "first");
        YMessage other = PlainArchive("PlainB", YRect(0, 0, 16, 16), "other");
        YMessage droppedOne = PlainArchive("PlainA", YRect(0, 0, 16, 16), "dropped one", 0);
        YMessage droppedTwo = PlainArchive("PlainA", YRect(0, 0, 16, 16), "dropped two", 0);
        ASSERT_EQ(shelf.AddReplicant(&first), Y_OK);
        ASSERT_EQ(shelf.AddReplicant(&other), Y_OK);
        ASSERT_EQ(shelf.AddReplicant(&droppedOne, &here), Y_OK);
        ASSERT_EQ(shelf.AddReplicant(&droppedTwo, &there), Y_OK);
        YPoint firstAt = Named(shelf, "first")->Frame().LeftTop();
        YMessage second = PlainArchive("PlainA", YRect(0, 0, 16, 16), "second");
        ASSERT_EQ(shelf.AddReplicant(&second), Y_OK);
        EXPECT_EQ(shelf.CountReplicants(), 4);
        EXPECT_EQ(Named(shelf, "first"), nullptr);
        ASSERT_NE(Named(shelf, "second"), nullptr);
        EXPECT_EQ(Named(shelf, "second")->Frame().LeftTop(), firstAt);
        EXPECT_NE(Named(shelf, "other"), nullptr);
        EXPECT_NE(Named(shelf, "dropped one"), nullptr);
        EXPECT_NE(Named(shelf, "dropped two"), nullptr);
    }
    // Restarted while the class cannot be built: the sent one is kept
    // unseen, and the program's new one replaces it for good.
    register_instantiation_func("PlainA", nullptr);
    {
        YShelf shelf(YRect(0, 0, 399, 99), "shelf", file.c_str());
        EXPECT_EQ(shelf.CountReplicants(), 1);
        register_instantiation_func("PlainA", &PlainView::Build);
        YMessage third = PlainArchive("PlainA", YRect(0, 0, 16, 16), "third");
        ASSERT_EQ(shelf.AddReplicant(&third), Y_OK);
    }
    {
        YShelf shelf(YRect(0, 0, 399, 99), "shelf", file.c_str());
        EXPECT_EQ(shelf.CountReplicants(), 4);
        EXPECT_EQ(Named(shelf, "second"), nullptr);
        EXPECT_NE(Named(shelf, "third"), nullptr);
        EXPECT_NE(Named(shelf, "other"), nullptr);
        EXPECT_NE(Named(shelf, "dropped one"), nullptr);
        EXPECT_NE(Named(shelf, "dropped two"), nullptr);
    }
    // A file of an earlier make with the program's replicant twice, both
    // placed out of sight: the new one replaces both, on the shelf.
    YMessage earlier('SHLF');
    for (const char* name : {"old one", "old two"}) {
        YMessage archive = PlainArchive("PlainA", YRect(2, 553, 18, 569), name);
        earlier.AddMessage("replicant", &archive);
    }
    ASSERT_NO_FATAL_FAILURE(WriteFlattened(earlier, file));
    {
        YShelf shelf(YRect(0, 0, 157, 47), "shelf", file.c_str());
        EXPECT_EQ(shelf.CountReplicants(), 2);
        YMessage fresh = PlainArchive("PlainA", YRect(0, 0, 16, 16), "fresh");
        ASSERT_EQ(shelf.AddReplicant(&fresh), Y_OK);
        EXPECT_EQ(shelf.CountReplicants(), 1);
        ASSERT_NE(Named(shelf, "fresh"), nullptr);
        EXPECT_TRUE(shelf.Bounds().Contains(Named(shelf, "fresh")->Frame()));
    }
    register_instantiation_func("PlainA", nullptr);
    register_instantiation_func("PlainB", nullptr);
}

// Sent archives without "add_on" (a program's own class, built in it) are
// of one kind with each other and of none with one that names its add-on;
// the shelf stopped on the missing name when it compared them.
TEST(ShelfPlaces, ASentReplicantWithoutItsAddOnIsOfAKindWithTheOthersWithout)
{
    register_instantiation_func("PlainA", &PlainView::Build);
    struct Case {
        bool firstNamesAddOn;
        bool secondNamesAddOn;
        int32 replicants;
    };
    for (const Case& c : {Case {false, false, 1}, Case {true, false, 2}, Case {false, true, 2}}) {
        SCOPED_TRACE(std::to_string(c.firstNamesAddOn) + std::to_string(c.secondNamesAddOn));
        YShelf shelf(YRect(0, 0, 399, 99), "shelf", nullptr);
        YMessage first = PlainArchive("PlainA", YRect(0, 0, 16, 16), "first");
        YMessage second = PlainArchive("PlainA", YRect(0, 0, 16, 16), "second");
        if (!c.firstNamesAddOn)
            first.RemoveName("add_on");
        if (!c.secondNamesAddOn)
            second.RemoveName("add_on");
        ASSERT_EQ(shelf.AddReplicant(&first), Y_OK);
        ASSERT_EQ(shelf.AddReplicant(&second), Y_OK);
        EXPECT_EQ(shelf.CountReplicants(), c.replicants);
        EXPECT_NE(Named(shelf, "second"), nullptr);
    }
    register_instantiation_func("PlainA", nullptr);
}

// A shelf file cut short keeps the replicants before the cut; the shelf
// then writes it whole again. A file of an earlier make, all its archives
// in one message, is read as well.
TEST(ShelfPlaces, AFileCutShortKeepsTheReplicantsBeforeTheCut)
{
    const char* classes[] = {"PlainA", "PlainB", "PlainC"};
    for (const char* name : classes)
        register_instantiation_func(name, &PlainView::Build);
    const std::string file = root_path() + "/cut.shelf";
    {
        YShelf shelf(YRect(0, 0, 399, 99), "shelf", file.c_str());
        for (const char* name : classes) {
            YMessage archive = PlainArchive(name, YRect(0, 0, 16, 16), name);
            ASSERT_EQ(shelf.AddReplicant(&archive), Y_OK);
        }
    }
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 20);
    {
        YShelf shelf(YRect(0, 0, 399, 99), "shelf", file.c_str());
        EXPECT_EQ(shelf.CountReplicants(), 2);
        EXPECT_NE(Named(shelf, "PlainA"), nullptr);
        EXPECT_NE(Named(shelf, "PlainB"), nullptr);
        EXPECT_EQ(shelf.Save(), Y_OK);
    }
    {
        YShelf shelf(YRect(0, 0, 399, 99), "shelf", file.c_str());
        EXPECT_EQ(shelf.CountReplicants(), 2);
    }

    YMessage earlier('SHLF');
    for (const char* name : classes) {
        YMessage archive = PlainArchive(name, YRect(0, 0, 16, 16), name);
        earlier.AddMessage("replicant", &archive);
    }
    ASSERT_NO_FATAL_FAILURE(WriteFlattened(earlier, file));
    {
        YShelf shelf(YRect(0, 0, 399, 99), "shelf", file.c_str());
        EXPECT_EQ(shelf.CountReplicants(), 3);
    }
    for (const char* name : classes)
        register_instantiation_func(name, nullptr);
}

class ReplicantShelfTest : public ProgramTest<> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("480x320"), Y_OK);
        Install(Folder(Y_USER_ADDONS_DIRECTORY) + "/ReplicantTest", kSignature);
        fShelfLog = root_path() + "/shelf.log";
        fShelfFile = root_path() + "/shelf.archives";
    }

    team_id StartShelf()
    {
        std::filesystem::remove(fShelfLog);
        team_id team = Start(bin_path("replicant_shelf_app"), {fShelfLog, fShelfFile, "240", "40"});
        EXPECT_EQ(fControl.WaitForWindow("Shelf", kWait, &fShelfWindow), Y_OK);
        return team;
    }

    status_t SendArchive(YMessage* archive, int32* error)
    {
        YMessenger shelf(fShelfWindow.team, fShelfWindow.port, fShelfWindow.token);
        YMessage reply;
        status_t status = shelf.SendMessage(archive, &reply, kWait, kWait);
        if (status == Y_OK && reply.FindInt32("error", error) != Y_OK)
            return Y_BAD_REPLY;
        return status;
    }

    // Starts the source program (`extra` its last arguments, if any) and
    // drags its clock by the dragger at `grab` (in its window) onto the
    // shelf at (100, 60); the source's log and the dragger's screen point
    // come back.
    void DragClockToShelf(YPoint grab, const std::vector<std::string>& extra, std::string* sourceLog,
        YPoint* dragger)
    {
        *sourceLog = root_path() + "/source.log";
        std::vector<std::string> arguments = {*sourceLog, "20", "40"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        team_id source = start_team(bin_path("replicant_source_app"), arguments);
        ASSERT_GE(source, 0);
        fTeams.push_back(source);
        WindowInfo sourceWindow;
        ASSERT_EQ(fControl.WaitForWindow("Replicant Source", kWait, &sourceWindow), Y_OK);
        ASSERT_TRUE(wait_for_line(*sourceLog, "ready", kWait));
        *dragger = sourceWindow.frame.LeftTop() + grab;
        ASSERT_EQ(fControl.Click(*dragger), Y_OK);   // activates the window
        ASSERT_TRUE(wait_for_line(*sourceLog, "pressed", kWait));
        std::filesystem::remove(*sourceLog);
        ASSERT_EQ(fControl.SetButtons(*dragger, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_TRUE(wait_for_line(*sourceLog, "pressed", kWait));
        YPoint drop = fShelfWindow.frame.LeftTop() + YPoint(100, 60);
        ASSERT_EQ(fControl.SetButtons(YPoint(150, 90), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_EQ(fControl.SetButtons(drop, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_EQ(fControl.SetButtons(drop, 0), Y_OK);
    }

    std::string fShelfLog;
    std::string fShelfFile;
    WindowInfo fShelfWindow;
};

TEST_F(ReplicantShelfTest, DraggedReplicantIsBuiltOnTheShelfAndComesBack)
{
    team_id shelf = StartShelf();
    ASSERT_TRUE(wait_for_line(fShelfLog, "replicants 0", kWait));
    // The clock is at (10, 10)-(89, 49) of the source window; its dragger
    // is its last 8 x 8 pixels.
    std::string sourceLog;
    YPoint dragger;
    ASSERT_NO_FATAL_FAILURE(DragClockToShelf(YPoint(86, 46), {}, &sourceLog, &dragger));
    // Held at its dragger (76, 36 in the clock), the clock lands there.
    ASSERT_TRUE(wait_for_line(fShelfLog, "replicants 1 TestClock tick@24,24", kWait))
        << read_file(fShelfLog);

    // The dragger's menu: a secondary press opens it; "About" reaches the
    // replicant's view.
    ASSERT_EQ(fControl.Click(dragger, Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    WindowInfo menu;
    ASSERT_EQ(fControl.WaitForWindow("replicant", kWait, &menu), Y_OK);
    ASSERT_EQ(fControl.Click(menu.frame.LeftTop() + YPoint(30, 9)), Y_OK);
    EXPECT_TRUE(wait_for_line(sourceLog, "about", kWait)) << read_file(sourceLog);

    // Sent archives: refused for an unknown program or class, else placed.
    YMessage unknown = ClockArchive("TestClock", "application/x-vnd.Verdan-Nobody");
    int32 error = 0;
    ASSERT_EQ(SendArchive(&unknown, &error), Y_OK);
    EXPECT_EQ(error, Y_NAME_NOT_FOUND);
    YMessage noClass = ClockArchive("NoSuchView", kSignature);
    ASSERT_EQ(SendArchive(&noClass, &error), Y_OK);
    EXPECT_EQ(error, Y_NAME_NOT_FOUND);
    YMessage notAnArchive('ARCV');
    ASSERT_EQ(SendArchive(&notAnArchive, &error), Y_OK);
    EXPECT_EQ(error, Y_BAD_VALUE);
    YMessage good = ClockArchive("TestClock", kSignature);
    ASSERT_EQ(SendArchive(&good, &error), Y_OK);
    EXPECT_EQ(error, Y_OK);
    ASSERT_TRUE(wait_for_line(fShelfLog, "replicants 2 TestClock tick@24,24 TestClock sent@106,2", kWait))
        << read_file(fShelfLog);

    // After a restart the shelf shows the same replicants.
    stop_team(shelf);
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            if (w.title == "Shelf")
                return false;
        }
        return true;
    }, kWait));
    StartShelf();
    EXPECT_TRUE(wait_for_line(fShelfLog, "replicants 2 TestClock tick@24,24 TestClock sent@106,2", kWait))
        << read_file(fShelfLog);
}

// A replicant whose program keeps its dragger beside it (not in its archive)
// gets a dragger from the shelf: on the shelf and after the shelf's restart
// its menu takes it off, and it stays off.
TEST_F(ReplicantShelfTest, ReplicantDroppedWithoutItsDraggerCanBeRemoved)
{
    team_id shelf = StartShelf();
    ASSERT_TRUE(wait_for_line(fShelfLog, "replicants 0", kWait));
    // The clock is at (10, 10)-(89, 49); its dragger (88, 48)-(94, 54).
    std::string sourceLog;
    YPoint dragger;
    ASSERT_NO_FATAL_FAILURE(DragClockToShelf(YPoint(90, 50), {"beside"}, &sourceLog, &dragger));
    // Held 80, 40 from its corner, the clock lands at (20, 20).
    ASSERT_TRUE(wait_for_line(fShelfLog, "replicants 1 TestClock tick@20,20", kWait)) << read_file(fShelfLog);

    stop_team(shelf);
    ASSERT_TRUE(window_gone(fControl, fShelfWindow, kWait));
    shelf = StartShelf();
    ASSERT_TRUE(wait_for_line(fShelfLog, "replicants 1 TestClock tick@20,20", kWait)) << read_file(fShelfLog);

    // The shelf's dragger sits at the clock's bottom right corner (99, 59).
    ASSERT_EQ(fControl.Click(fShelfWindow.frame.LeftTop() + YPoint(101, 61), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    WindowInfo menu;
    ASSERT_EQ(fControl.WaitForWindow("replicant", kWait, &menu), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
    YRect remove;
    for (const ViewInfo& view : views)
        for (const MenuItemInfo& item : view.items)
            if (item.label == "Remove Replicant")
                remove = item.frame;
    ASSERT_TRUE(remove.IsValid()) << "no Remove Replicant item";
    ASSERT_EQ(fControl.Click(menu.frame.LeftTop() + remove.LeftTop() + YPoint(10, 4)), Y_OK);
    ASSERT_TRUE(wait_for_line(fShelfLog, "replicants 0", kWait)) << read_file(fShelfLog);

    stop_team(shelf);
    ASSERT_TRUE(window_gone(fControl, fShelfWindow, kWait));
    StartShelf();
    EXPECT_TRUE(wait_for_line(fShelfLog, "replicants 0", kWait)) << read_file(fShelfLog);
}
