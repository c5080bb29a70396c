// printctl prints a page through the print server and the laser driver
// into the first parallel port's capture file.

#include "EscpDecoder.h"
#include "PclDecoder.h"

#include <testing/TestRoot.h>

#include "DisplayControl.h"
#include "File.h"
#include <testing/LabelFits.h>
#include <testing/ViewClicks.h>
#include <ground/FindDirectory.h>
#include <fstream>
#include "Node.h"
#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

using namespace verdan_test;

namespace {

// A white image of 200 by 100 pixels with a black square of 50 at (20, 20).
std::string write_png()
{
    // Three bytes a pixel, all 255 for white; only the square is then set to 0.
    std::vector<uint8_t> pixels(200 * 100 * 3, 255);
    for (int y = 20; y < 70; y++)
        for (int x = 20; x < 70; x++)
            for (int c = 0; c < 3; c++)
                pixels[size_t(y * 200 + x) * 3 + c] = 0;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 200;
    image.height = 100;
    image.format = PNG_FORMAT_RGB;
    std::string path = root_path() + "/square.png";
    // A row stride of 0 tells libpng that the rows are packed, here 600 bytes each.
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    return path;
}

}   // namespace

// Runs the whole path: printctl hands the image to the server, the driver writes to the port, and
// the port's capture file is decoded again. The last two arguments, 100 and 50, place the image,
// so the square's corner at (20, 20) lands on page unit (120, 70).
TEST(PrintctlTest, PrintsAnImageWithTheLaserDriver)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSpoolard(), Y_OK);
    int status = -1;
    std::string output = run_command(bin_path("printctl") + " Laser Tonerly " + write_png() + " 100 50", &status);
    ASSERT_EQ(status, 0) << output;
    pcl_test::Document document = pcl_test::decode(read_file(system_path("/var/parallel/parallel1")));
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 1u);
    const pcl_test::Page& page = document.pages[0];
    // At four dots a unit, 3000 rows are 750 units down.
    ASSERT_EQ(page.rows.size(), 3000u);
    // The square covers page units 120-169 across and 70-119 down: four
    // dots a unit.
    EXPECT_TRUE(page.Dot(4 * 70 + 2, 4 * 120 + 2));
    // The square's last unit down, 119, fills dot rows 476 to 479, and its last across, 169, fills
    // columns 676 to 679; this dot is at (477, 677).
    EXPECT_TRUE(page.Dot(4 * 119 + 1, 4 * 169 + 1));
    // Row 278 lies just above the first black row, 280, and column 682 on the next line just right
    // of the last black one, 679.
    EXPECT_FALSE(page.Dot(4 * 70 - 2, 4 * 120 + 2));
    EXPECT_FALSE(page.Dot(4 * 70 + 2, 4 * 170 + 2));
    // The rest of the image is white.
    EXPECT_FALSE(page.Dot(4 * 60, 4 * 250));
}

// No services are started here. The first run names the missing server even though the image does
// not exist either. Exit status 1 stands for a job that could not be done, 2 for a command line
// with too few arguments.
TEST(PrintctlTest, FailsClearly)
{
    int status = -1;
    std::string output = run_command(bin_path("printctl") + " Laser Tonerly /nonexistent.png 0 0", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("no print server"), std::string::npos) << output;
    output = run_command(bin_path("printctl") + " ../Laser Tonerly x.png 0 0", &status);
    EXPECT_EQ(status, 1);
    output = run_command(bin_path("printctl") + " Laser", &status);
    EXPECT_EQ(status, 2);
}

// The same command runs twice, before and after a printer model is put in the settings folder, so
// the model is the one thing that differs between failure and success.
TEST(PrintctlTest, PrintsAnImageWithTheInkjetDriver)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSpoolard(), Y_OK);
    int status = -1;
    // Without a printer model there is no inkjet printer to make.
    std::string output = run_command(bin_path("printctl") + " Inkjet Inkara " + write_png() + " 100 50", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("no printer model"), std::string::npos) << output;
    std::string folder = system_path("/boot/home/config/settings/Epson");
    // The quotes keep the shell from splitting paths that hold spaces.
    run_command("mkdir -p '" + folder + "' && cp '" + add_on_path("test_printer_model") + "' '" + folder + "/'");
    output = run_command(bin_path("printctl") + " Inkjet Inkara " + write_png() + " 100 50", &status);
    ASSERT_EQ(status, 0) << output;
    escp_test::Document document = escp_test::decode(read_file(system_path("/var/parallel/parallel1")));
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 1u);
    // The black square, units 120-169 across and 70-119 down, at 180 dpi
    // (quality 0): two and a half dots a unit, black ink only.
    const auto& black = document.pages[0].dots[0];
    // A solid square would be 125 by 125 dots, 15625 in all, so the bound leaves room for dots
    // that are not set.
    EXPECT_GT(black.size(), 10000u);
    // The middle of the square: 175 + 62 down and 300 + 62 across.
    EXPECT_TRUE(black.count({237, 362}));
    EXPECT_TRUE(document.pages[0].dots[2].empty());
    // The exact square is rows 175 to 299 and columns 300 to 424. The limits allow three dots
    // before it and two after.
    for (const auto& [row, column] : black) {
        ASSERT_GE(row, 172);
        ASSERT_LE(row, 301);
        ASSERT_GE(column, 297);
        ASSERT_LE(column, 426);
    }
}

namespace {

// A folder that cannot be opened gives an empty list, as the error code overload does not throw.
// The order of the names is not defined.
std::vector<std::string> list_folder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename());
    return names;
}

// The status of each job in the spool folder.
std::vector<std::string> spooled_statuses()
{
    std::vector<std::string> statuses;
    for (const std::string& name : list_folder(system_path("/boot/var/spool"))) {
        YNode node((system_path("/boot/var/spool") + "/" + name).c_str());
        // One byte is held back from the read, and strnlen stops at a zero stored with the
        // attribute, so "failed" compares equal with or without one. A missing or empty attribute
        // shows as "?".
        char status[32] = "";
        ssize_t n = node.ReadAttr("_spool/Status", 'CSTR', 0, status, sizeof(status) - 1);
        statuses.push_back(n > 0 ? std::string(status, strnlen(status, size_t(n))) : "?");
    }
    return statuses;
}

// The tests below compare the complete list of statuses, so a job left by an earlier run would
// fail them.
void remove_spooled()
{
    for (const std::string& name : list_folder(system_path("/boot/var/spool")))
        unlink((system_path("/boot/var/spool") + "/" + name).c_str());
}

}   // namespace

TEST(PrintctlTest, AJobThatDoesNotReachThePrinterIsKeptAsFailed)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSpoolard(), Y_OK);
    remove_spooled();
    // Set before the job starts, so that the driver meets the fault on its first attempt.
    ASSERT_EQ(set_device_setting("/dev/parallel/parallel1", "printer-state", "unplugged"), Y_OK);
    int status = -1;
    std::string output;
    // printctl does not return until the alert is answered, so it runs on a thread while this one
    // acts as the user.
    std::thread printing([&] {
        output = run_command(bin_path("printctl") + " Laser Tonerly " + write_png() + " 100 50", &status);
    });
    // The laser driver's alert is answered.
    yeb::display::DisplayControl control;
    yeb::display::WindowInfo alert;
    // Not an ASSERT: returning here with the thread unjoined would end the whole test program.
    EXPECT_EQ(control.WaitForWindow("Error", 60000000, &alert), Y_OK);
    control.Type("\n");
    // `output` and `status` are written by the thread without a lock, so they may be read only
    // after the join.
    printing.join();
    // An empty value takes the setting back, before the checks that could fail.
    set_device_setting("/dev/parallel/parallel1", "printer-state", "");
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("printctl: the job did not reach the printer Laser; it stays in the spool folder as failed"),
        std::string::npos) << output;
    EXPECT_EQ(spooled_statuses(), std::vector<std::string>{"failed"});
    remove_spooled();
}

TEST(PrintctlTest, APrintServerThatEndsMidJobIsNoticed)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSpoolard(), Y_OK);
    remove_spooled();
    // The printer takes nothing: the job stays in the driver until the
    // server is gone.
    ASSERT_EQ(set_device_setting("/dev/parallel/parallel1", "printer-stall", "1"), Y_OK);
    // The long time-out keeps the stalled write from failing on its own, which would end the job
    // before the server is killed.
    ASSERT_EQ(set_device_setting("/dev/parallel/parallel1", "timeout", "600000000"), Y_OK);
    int status = -1;
    std::string output;
    // Polled by the main thread, which can thus put a time limit on noticing the server's end; a
    // plain join has none.
    std::atomic<bool> done{false};
    std::thread printing([&] {
        output = run_command(bin_path("printctl") + " Laser Tonerly " + write_png() + " 100 50", &status);
        done = true;
    });
    // The server is killed only once exactly one job lies in the spool folder with this status.
    // Killed sooner, there might be no job for printctl's message to speak of.
    EXPECT_TRUE(wait_until([] {
        std::vector<std::string> statuses = spooled_statuses();
        return statuses.size() == 1 && statuses[0] == "xaiting";
    }, 60000000));
    EXPECT_EQ(kill_team(services.SpoolardTeam()), Y_OK);
    EXPECT_TRUE(wait_until([&] { return done.load(); }, 60000000));
    printing.join();
    set_device_setting("/dev/parallel/parallel1", "printer-stall", "");
    set_device_setting("/dev/parallel/parallel1", "timeout", "");
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("printctl: the print server ended before it printed the job; it stays in the spool folder"),
        std::string::npos) << output;
    // The job is expected to outlive the server in the spool folder, so the test clears it away.
    remove_spooled();
}

TEST(PrintctlTest, ASpoolFolderOnAVolumeOfItsOwnTakesJobsAndSaysWhenItIsFull)
{
    // A machine of its own whose spool folder is a small tmpfs, in a mount
    // namespace of the test's making.
    char pattern[] = "/tmp/verdan-spool-XXXXXX";
    // mkdtemp writes the name it chose into the array, so `root` can be copied from it only
    // afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern, spool = root + "/boot/var/spool";
    int status = -1;
    // A trial run with a command that does nothing shows whether this machine allows mount
    // namespaces at all.
    run_command("unshare -m true", &status);
    if (status != 0) {
        std::filesystem::remove_all(root);
        GTEST_SKIP() << "needs mount namespaces (unshare -m)";
    }
    const std::string png = write_png();
    // The first job fits. dd then asks for 2000 KiB on a volume of 1 MiB and so fills it, whatever
    // space is left, before the second job is tried. The listing comes last, to show what that job
    // left behind.
    const std::string inside = "printctl Laser Tonerly " + png + " 10 10; dd if=/dev/zero of=" + spool
        + "/fill bs=1k count=2000 2>/dev/null; printctl Laser Tonerly " + png + " 10 10; ls " + spool;
    // The script sits in double quotes inside single quotes, so neither kind may appear in the
    // paths. The mount belongs to the new namespace and goes away with it.
    std::string output = run_command("unshare -m sh -c 'mkdir -p " + spool + " && mount -t tmpfs -o size=1m none "
        + spool + " && " + bin_path("verdan") + " --root " + root + " --headless sh -c \"" + inside + "\"' 2>&1",
        &status);
    // By now the tmpfs is gone, and only plain folders are left to delete.
    std::filesystem::remove_all(root);
    EXPECT_NE(output.find("printed " + png + " on Laser\n"), std::string::npos) << output;
    EXPECT_NE(output.find("printctl: cannot spool the job: No space left on device\n"), std::string::npos) << output;
    // Nothing but the filler is left in the spool folder.
    EXPECT_NE(output.find("\nfill\n"), std::string::npos) << output;
}

// ---- through the dialogs, driven as a person does

namespace {

// The window of that title once it shows, and its team's front alert.
yeb::display::WindowInfo wait_window(const yeb::display::DisplayControl& control, const char* title)
{
    // A time-out records a failure but still returns, with a window nobody filled in; callers that
    // go on to use it may check its id.
    yeb::display::WindowInfo window;
    EXPECT_EQ(control.WaitForWindow(title, 30000000, &window), Y_OK) << title;
    return window;
}

// Clicks the button labelled `label` of the alert that shows `text`.
void answer_alert(const yeb::display::DisplayControl& control, const char* text, const char* label)
{
    yeb::display::WindowInfo alert;
    std::vector<yeb::display::ViewInfo> views;
    // Looks through all visible windows again and again until one has a view with exactly this
    // text. A window whose views cannot be listed is passed over, as it may have closed since the
    // list was made. On success `views` still holds the alert's views, which the search for the
    // button relies on.
    ASSERT_TRUE(wait_until([&] {
        std::vector<yeb::display::WindowInfo> windows;
        control.ListWindows(&windows);
        for (const auto& window : windows) {
            views.clear();
            if (window.hidden || control.ListViews(window, &views, nullptr,
                    yeb::display::DisplayControl::kWholeTexts) != Y_OK)
                continue;
            for (const auto& view : views) {
                if (view.text == text) {
                    alert = window;
                    return true;
                }
            }
        }
        return false;
    }, 30000000)) << "no alert \"" << text << "\"";
    for (const auto& view : views) {
        if (view.className == "YButton" && view.label == label) {
            // The view's frame is added to the window's to get a screen point: a window at left
            // 100 with a button from 20 to 60 is clicked at 140.
            YPoint middle(alert.frame.left + (view.frame.left + view.frame.right) / 2,
                alert.frame.top + (view.frame.top + view.frame.bottom) / 2);
            ASSERT_EQ(control.Click(middle), Y_OK);
            return;
        }
    }
    // A fatal failure leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    FAIL() << "no button " << label;
}

// A printctl running on its own while the test works its dialogs. Its log is complete only after
// Wait, which gives the exit status, or -1 if the wait failed.
struct Printctl {
    team_id team;
    std::string log;
    int32 Wait()
    {
        status_t exit = -1;
        EXPECT_EQ(wait_team(team, 60000000, &exit), Y_OK);
        return exit;
    }
};

Printctl start_printctl(const std::vector<std::string>& args)
{
    // Numbers the logs, so that two runs in one test do not overwrite each other.
    static int runs = 0;
    Printctl run;
    run.log = root_path() + "/printctl-" + std::to_string(++runs) + ".log";
    std::string command;
    // Single quotes keep spaces in an argument together; an argument may not hold a single quote
    // itself.
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    // The team is the shell, whose exit status is that of printctl, its last command. Errors go to
    // the same log as normal output.
    run.team = start_team("/bin/sh", {"-c", bin_path("printctl") + command + " > '" + run.log + "' 2>&1"});
    EXPECT_GE(run.team, 0);
    return run;
}

}   // namespace

// Two runs of the same dialogs: one with a name that is refused and then cancelled, and one that
// adds the printer. The second is checked in its log, the printer's attributes and the file naming
// the default printer.
TEST(PrintDialogsTest, AddsAPrinterThroughTheWindowsAndTheDriversDialog)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSpoolard(), Y_OK);
    yeb::display::DisplayControl control;

    // A name the folder cannot hold is refused; the creation window stays.
    Printctl bad = start_printctl({"-a", "Tonerly"});
    yeb::display::WindowInfo create = wait_window(control, "Add New Printer");
    ASSERT_NO_FATAL_FAILURE(select_list_row(control, create, "list", "Tonerly"));
    ASSERT_NO_FATAL_FAILURE(click_view(control, create, "default"));
    // The window asking for the name has an empty title, so it is found by that.
    yeb::display::WindowInfo name = wait_window(control, "");
    ASSERT_EQ(control.Type("../evil"), Y_OK);
    ASSERT_EQ(control.PressKey(0x47 /* Enter */), Y_OK);
    ASSERT_NO_FATAL_FAILURE(
        answer_alert(control, "Spoolard:\nA printer name cannot hold \"/\" or start with \".\".", "OK"));
    // This click also proves that the creation window outlived the refusal.
    ASSERT_NO_FATAL_FAILURE(click_view(control, create, "cancel"));
    EXPECT_EQ(bad.Wait(), 1);
    EXPECT_NE(read_file(bad.log).find("no printer of Tonerly was added"), std::string::npos) << read_file(bad.log);
    EXPECT_FALSE(std::filesystem::exists(system_path("/boot/home/config/evil")));

    Printctl add = start_printctl({"-a", "Tonerly"});
    create = wait_window(control, "Add New Printer");
    ASSERT_NO_FATAL_FAILURE(select_list_row(control, create, "list", "Tonerly"));
    EXPECT_TRUE(verdan_test::labels_fit(control, create));
    ASSERT_NO_FATAL_FAILURE(click_view(control, create, "default"));
    name = wait_window(control, "");
    // The field's own label has no room by design (divider 0): the bold
    // line above it names the field.
    EXPECT_TRUE(verdan_test::labels_fit(control, name, {"Name:"}));
    ASSERT_EQ(control.Type("Laser"), Y_OK);
    ASSERT_EQ(control.PressKey(0x47 /* Enter */), Y_OK);
    ASSERT_NO_FATAL_FAILURE(answer_alert(control, "Would you like make Laser the default printer?", "Yes"));
    EXPECT_EQ(add.Wait(), 0);
    // The log holds the new printer's name and nothing else, so a script can take the output as it
    // is.
    EXPECT_EQ(read_file(add.log), "Laser\n");
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false);
    YNode node((folder + "/printers/Laser").c_str());
    char text[128] = {};
    ASSERT_GT(node.ReadAttr("Driver Name", 'TEXT', 0, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "Tonerly");
    ASSERT_GT(node.ReadAttr("Comments", 'TEXT', 0, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "Parallel HP Printer");
    // Going through c_str() cuts the file at its first zero byte, so a stored terminator does not
    // matter.
    EXPECT_EQ(std::string(read_file(folder + "/printer_data").c_str()), "Laser");
}

// Cancels one run in page setup and takes a second through both dialogs to the printed page,
// checking fields and labels on the way.
TEST(PrintDialogsTest, PrintsThroughTheLaserDialogsAndCancelSpoolsNothing)
{
    // The printer and the current printer, as adding it through the windows
    // leaves them; the server reads the current printer when it starts.
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false);
    std::filesystem::create_directories(folder + "/printers");
    {
        // The inner block closes the file before any service starts.
        YFile file((folder + "/printers/Laser").c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        file.Write("\0\0\0\0", 4);
        // The lengths count the closing zero: 7 + 1 for "Tonerly", 5 + 1 for "Laser" below.
        file.WriteAttr("Driver Name", 'TEXT', 0, "Tonerly", 8);
        file.WriteAttr("Printer Name", 'TEXT', 0, "Laser", 6);
    }
    // The temporary stream is flushed and closed at the end of this statement, well before the
    // server reads the file.
    std::ofstream(folder + "/printer_data") << "Laser";
    // An older capture would fail the check that a cancelled run prints nothing.
    std::filesystem::remove(system_path("/var/parallel/parallel1"));
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSpoolard(), Y_OK);
    yeb::display::DisplayControl control;

    // Cancel in page setup: exit 1, nothing printed.
    Printctl cancelled = start_printctl({"-d", write_png(), "100", "50"});
    yeb::display::WindowInfo setup = wait_window(control, "Laser Setup");
    // Stops with printctl's own output if the window never came.
    ASSERT_GE(setup.id, 0) << read_file(cancelled.log);
    ASSERT_NO_FATAL_FAILURE(click_view(control, setup, "bt:cancel"));
    EXPECT_EQ(cancelled.Wait(), 1);
    EXPECT_EQ(read_file(system_path("/var/parallel/parallel1")), "");

    Printctl printed = start_printctl({"-d", write_png(), "100", "50"});
    setup = wait_window(control, "Laser Setup");
    yeb::display::ViewInfo view;
    // The setup opens on US Letter, 8.5 by 11 inches.
    ASSERT_TRUE(find_view(control, setup, "tc:width", &view));
    EXPECT_EQ(view.text, "8.5");
    ASSERT_TRUE(find_view(control, setup, "tc:height", &view));
    EXPECT_EQ(view.text, "11.0");
    ASSERT_TRUE(find_view(control, setup, "mf:page", &view));
    EXPECT_EQ(view.text, "US Letter");
    // Every label whole, with either orientation and every page size shown.
    EXPECT_TRUE(verdan_test::labels_fit(control, setup));
    std::vector<yeb::display::MenuItemInfo> papers, items;
    // The names are kept in `papers`, apart from `items`, because each call in the loop fills
    // `items` anew while `papers` is being walked.
    ASSERT_TRUE(menu_field_items(control, setup, "mf:page", &papers));
    for (const yeb::display::MenuItemInfo& item : papers) {
        // An item without a label cannot be chosen by its label.
        if (item.label.empty())
            continue;
        SCOPED_TRACE(item.label);
        ASSERT_TRUE(menu_field_items(control, setup, "mf:page", &items, item.label));
        // The dialog runs in another team and takes the choice in its own time, so the labels are
        // measured only once the field shows it.
        ASSERT_TRUE(wait_until([&] { return menu_field_label(control, setup, "mf:page") == item.label; }, 30000000));
        EXPECT_TRUE(verdan_test::labels_fit(control, setup));
    }
    // Goes back to the first paper, and the loop below ends on Portrait, so the printed page has
    // the layout that the dots at the end are checked against.
    ASSERT_TRUE(menu_field_items(control, setup, "mf:page", &items, "US Letter"));
    for (const char* orientation : {"Landscape", "Portrait"}) {
        SCOPED_TRACE(orientation);
        ASSERT_TRUE(menu_field_items(control, setup, "mf:orientation", &items, orientation));
        ASSERT_TRUE(wait_until([&] { return menu_field_label(control, setup, "mf:orientation") == orientation; },
            30000000));
        EXPECT_TRUE(verdan_test::labels_fit(control, setup));
    }
    // Shows that the width has come back after all the papers and both orientations.
    ASSERT_TRUE(find_view(control, setup, "tc:width", &view));
    EXPECT_EQ(view.text, "8.5");
    ASSERT_NO_FATAL_FAILURE(click_view(control, setup, "bt:ok"));
    yeb::display::WindowInfo job = wait_window(control, "Laser Print");
    EXPECT_TRUE(verdan_test::labels_fit(control, job));
    // A letter and a point are refused; a page number typed turns the page
    // range on.
    ASSERT_NO_FATAL_FAILURE(click_view(control, job, "tc:from"));
    ASSERT_EQ(control.Type("1x."), Y_OK);
    ASSERT_EQ(control.PressKey(0x26 /* Tab */), Y_OK);
    // The range button is turned on by the other team, so its value is waited for rather than read
    // once.
    ASSERT_TRUE(wait_until([&] { return find_view(control, job, "rb:range", &view) && view.value == "1"; }, 30000000));
    ASSERT_TRUE(find_view(control, job, "tc:from", &view));
    EXPECT_EQ(view.text, "1");
    ASSERT_NO_FATAL_FAILURE(click_view(control, job, "bt:ok"));
    EXPECT_EQ(printed.Wait(), 0) << read_file(printed.log);
    pcl_test::Document document = pcl_test::decode(read_file(system_path("/var/parallel/parallel1")));
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 1u);
    const pcl_test::Page& page = document.pages[0];
    // The same place as in the direct print: row 282 is inside the square, which starts at 280,
    // and row 278 on the next line is above it.
    EXPECT_TRUE(page.Dot(4 * 70 + 2, 4 * 120 + 2));
    EXPECT_FALSE(page.Dot(4 * 70 - 2, 4 * 120 + 2));
}
