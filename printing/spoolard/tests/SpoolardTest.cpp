// The print job class's spool files and the print server's requests and
// spool scan, with the test driver (whose dialogs answer without windows).

#include "PrintDriver.h"
#include "SpoolReader.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include <testing/KillAtWrite.h>
#include <testing/ViewClicks.h>

#include <future>
#include <sstream>
#include "DrawingContext.h"
#include "File.h"
#include "Node.h"
#include "PrintJob.h"
#include "Region.h"
#include "TextView.h"
#include "View.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <testing/TestRoot.h>

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <functional>

using namespace verdan_test;
using yeb::display::DisplayControl;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

namespace {

const char* kSignature = "application/x-vnd.Yeb-PSRV";

// A view that fills a square in black and a bar in red.
class SquareView : public YView {
public:
    // The pixel checks below rest on these numbers: black covers 10 to 109 both ways, red covers x
    // 150 to 159 over the full height, and everything else stays as the target was, for example at
    // x 120.
    SquareView() : YView(YRect(0, 0, 199, 199), "square", 0, Y_WILL_DRAW) {}
    void Draw(YRect) override
    {
        SetHighColor(0, 0, 0);
        FillRect(YRect(10, 10, 109, 109));
        SetHighColor(255, 0, 0);
        FillRect(YRect(150, 0, 159, 199));
    }
};

// Gives full paths in the order readdir finds them, which is not sorted, so tests compare an entry
// by index only when there is exactly one. A folder that cannot be opened counts as empty.
std::vector<std::string> spool_entries()
{
    std::vector<std::string> names;
    std::string folder = printing::spool_folder();
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    return names;
}

// Opens the node anew at each call, so a test can poll an attribute that the server is changing.
std::string attr(const std::string& path, const char* name)
{
    YNode node(path.c_str());
    return printing::read_string_attr(node, name, 256);
}

// A printer is a file in the printers folder whose attributes name it and its driver. `hold` is a
// path inside the test root: the test driver keeps the job until a file is there. The ASSERT
// leaves only this helper, not the test that called it.
void make_printer(const std::string& name, const std::string& driver, const std::string& hold = "")
{
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true);
    mkdir((folder + "/printers").c_str(), 0755);
    YFile node((folder + "/printers/" + name).c_str(), Y_READ_WRITE | Y_CREATE_FILE);
    ASSERT_EQ(node.InitCheck(), Y_OK);
    printing::write_string_attr(&node, "Driver Name", driver);
    printing::write_string_attr(&node, "Printer Name", name);
    if (!hold.empty())
        printing::write_string_attr(&node, "test:hold", hold);
}

// Writes the whole 256-byte record, the name followed by zeros. The name must stay below 256
// bytes: the copy has no check of its own, and readers here take the text up to the first zero.
// The tests call this before they start the server.
void set_current_printer(const std::string& name)
{
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true);
    char buffer[256] = {};
    memcpy(buffer, name.data(), name.size());
    std::ofstream(folder + "/printer_data").write(buffer, sizeof(buffer));
}

std::string driver_log()
{
    return read_file(system_path("/boot/var/log/print_test_driver"));
}

// Spools one page with one record for `printer`; the spool file's path.
std::string spool_job(const std::string& printer, int32 pages = 1)
{
    // The printer is set before BeginJob, so no setup dialog is needed and this also works before
    // the server runs. Once CommitJob returns the file may be taken by the server's next scan, so
    // a test that needs the status "waiting" has to keep the printer busy.
    YPrintJob job("test job");
    job.SetPrinter(printer.c_str());
    job.BeginJob();
    EXPECT_EQ(job.InitCheck(), Y_OK);
    SquareView view;
    for (int32 i = 0; i < pages; i++) {
        job.DrawView(&view, view.Bounds(), YPoint(36, 36));
        job.SpoolPage();
    }
    job.CommitJob();
    EXPECT_EQ(job.InitCheck(), Y_OK);
    return job.SpoolPath();
}

// Counts shown windows only. A failed listing gives -1 rather than 0, so a wait for "no windows
// left" cannot end because the display did not answer.
int32 team_windows(team_id team)
{
    yeb::display::DisplayControl control;
    std::vector<yeb::display::WindowInfo> windows;
    if (control.ListWindows(&windows) != Y_OK)
        return -1;
    int32 count = 0;
    for (const auto& window : windows)
        if (window.team == team && !window.hidden)
            count++;
    return count;
}

}   // namespace

// ---- the print job class alone

TEST(PrintJobTest, DefaultsAndNoServer)
{
    YPrintJob job("defaults");
    // The default paper is US Letter in points, 612 by 792, with a margin of 36 on every side: 612
    // - 36 = 576 and 792 - 36 = 756.
    EXPECT_EQ(job.PaperRect(), YRect(0, 0, 612, 792));
    EXPECT_EQ(job.PrintableRect(), YRect(36, 36, 576, 756));
    EXPECT_EQ(job.FirstPage(), 1);
    EXPECT_EQ(job.LastPage(), INT32_MAX);
    // This test starts no services, so there is nobody to send the setup request to; that is told
    // apart from Y_CANCELED, which a dialog's Cancel gives.
    EXPECT_EQ(job.ConfigPage(), Y_BAD_HANDLER);
    EXPECT_EQ(job.ConfigJob(), Y_BAD_HANDLER);
    // No printer and no server: nothing is spooled.
    job.BeginJob();
    // The failure has to stick: CommitJob after a failed BeginJob must not bring a file into the
    // spool folder.
    EXPECT_NE(job.InitCheck(), Y_OK);
    EXPECT_FALSE(job.CanContinue());
    job.CommitJob();
    EXPECT_TRUE(spool_entries().empty());
}

TEST(PrintJobTest, SpoolFileRoundTrip)
{
    // The slash in the name must not act as a folder separator: the job has to end up as one entry
    // directly in the spool folder.
    YPrintJob job("round/trip");
    YMessage settings(0);
    // A paper size other than the default, so finding it in the file's header shows that the job's
    // settings were stored and not the defaults.
    settings.AddRect("paper_rect", YRect(0, 0, 595, 842));
    settings.AddInt32("copies", 2);
    job.SetSettings(&settings);
    job.SetPrinter("Laser");
    job.BeginJob();
    ASSERT_TRUE(job.CanContinue());
    SquareView view;
    job.DrawView(&view, YRect(0, 0, 199, 199), YPoint(36, 36));
    // The area starts away from the view's origin, which lets the end of the test check how the
    // picture is shifted.
    job.DrawView(&view, YRect(100, 100, 199, 199), YPoint(300, 400));
    job.SpoolPage();
    job.SpoolPage();   // a blank page
    // Before the commit nothing is in the spool folder.
    EXPECT_TRUE(spool_entries().empty());
    job.CommitJob();
    ASSERT_EQ(job.InitCheck(), Y_OK);
    std::vector<std::string> entries = spool_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], job.SpoolPath());
    EXPECT_EQ(std::filesystem::path(entries[0]).filename().string().find('/'), std::string::npos);
    EXPECT_EQ(attr(entries[0], "_spool/Printer"), "Laser");
    EXPECT_EQ(attr(entries[0], "_spool/Status"), "waiting");

    YFile file(entries[0].c_str(), Y_READ_ONLY);
    SpoolReader reader(&file);
    YMessage read;
    ASSERT_EQ(reader.ReadHeader(&read), Y_OK);
    // The blank page counts: it is stored as a page with zero records, not dropped.
    EXPECT_EQ(reader.PageCount(), 2);
    YRect paper;
    EXPECT_EQ(read.FindRect("paper_rect", &paper), Y_OK);
    EXPECT_EQ(paper, YRect(0, 0, 595, 842));
    std::vector<SpoolRecord> records;
    ASSERT_EQ(reader.ReadPage(&records), Y_OK);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].where, YPoint(36, 36));
    EXPECT_EQ(records[1].area, YRect(100, 100, 199, 199));
    // The vector still holds the first page's two records here, so finding it empty afterwards
    // shows that ReadPage replaces its contents instead of appending.
    ASSERT_EQ(reader.ReadPage(&records), Y_OK);
    EXPECT_TRUE(records.empty());

    // The second record's picture has the rectangle's left-top at its origin.
    file.Seek(0, SEEK_SET);
    // The reader takes bytes from the file's position, so after the seek the header has to be read
    // again before the first page can follow.
    ASSERT_EQ(reader.ReadHeader(nullptr), Y_OK);
    ASSERT_EQ(reader.ReadPage(&records), Y_OK);
    YBitmap bitmap(YRect(0, 0, 199, 199), Y_RGB32);
    // White first: the picture paints only the black and red parts, and the checks for white need
    // untouched pixels to read 255.
    memset(bitmap.Bits(), 255, bitmap.BitsLength());
    YDrawingContext context(&bitmap);
    records[1].picture->Play(&context);
    // The area's left-top (100, 100) is the bitmap's (0, 0), so a view point is found by
    // subtracting 100: x 155 in the bar is at 55, and x 120, between the square's end at 109 and
    // the bar at 150, is at 20.
    EXPECT_EQ(bitmap.ColorAt(5, 5).red, 0);       // the square's corner (105, 105)
    EXPECT_EQ(bitmap.ColorAt(55, 5).green, 0);    // the red bar at 155
    EXPECT_EQ(bitmap.ColorAt(55, 5).red, 255);
    EXPECT_EQ(bitmap.ColorAt(20, 5).red, 255);    // white between them
}

// A job's name longer than a spool file's stem is shortened between
// characters: the file is named in whole letters, as the job's name reads.
TEST(PrintJobTest, ALongNameIsShortenedBetweenCharacters)
{
    // The "x" makes every two-byte letter start at an odd offset. Letter 50 takes offsets 99 and
    // 100, so a cut after 100 bytes would keep half of it. The stem must therefore end after 99
    // bytes: the "x" and 49 whole letters.
    std::string name = "x";
    for (int i = 0; i < 60; i++)
        name += "\xC3\xA9";   // byte 100 is inside the fiftieth letter
    YPrintJob job(name.c_str());
    job.SetPrinter("Laser");
    job.BeginJob();
    ASSERT_TRUE(job.CanContinue());
    job.SpoolPage();
    job.CommitJob();
    ASSERT_EQ(job.InitCheck(), Y_OK);
    std::vector<std::string> entries = spool_entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string file = std::filesystem::path(entries[0]).filename().string();
    // The job's name is what stands before the last '@' of the file name; searching from the end
    // would keep an '@' inside the name itself.
    EXPECT_EQ(file.substr(0, file.rfind('@')), name.substr(0, 99)) << file;
}

// A text view prints its text only: its selection's highlight (like its
// caret) is the screen's, not the page's.
TEST(PrintJobTest, ATextViewPrintsWithoutItsSelection)
{
    YTextView view(YRect(0, 0, 199, 29), "text", YRect(4, 4, 195, 25), Y_FOLLOW_NONE, Y_WILL_DRAW);
    view.SetText("Printed text, partly selected.");
    YPrintJob job("text");
    job.SetPrinter("Laser");
    job.BeginJob();
    ASSERT_TRUE(job.CanContinue());
    job.DrawView(&view, view.Bounds(), YPoint(36, 36));
    // The selection is made between two drawings of the same view, so the highlight is the only
    // thing that could make the two pictures differ.
    view.Select(8, 20);
    job.DrawView(&view, view.Bounds(), YPoint(36, 100));
    // There was no SpoolPage: CommitJob itself closes the open page, and both records are read
    // back from that one page.
    job.CommitJob();
    ASSERT_EQ(job.InitCheck(), Y_OK);

    YFile file(job.SpoolPath(), Y_READ_ONLY);
    SpoolReader reader(&file);
    ASSERT_EQ(reader.ReadHeader(nullptr), Y_OK);
    std::vector<SpoolRecord> records;
    ASSERT_EQ(reader.ReadPage(&records), Y_OK);
    ASSERT_EQ(records.size(), 2u);
    std::vector<std::unique_ptr<YBitmap>> pages;
    // Each picture is played alone at the origin of its own white bitmap. `where` is left out on
    // purpose, as the two records lie at different heights on the page and could not be compared
    // pixel by pixel otherwise.
    for (SpoolRecord& record : records) {
        auto bitmap = std::make_unique<YBitmap>(view.Bounds(), Y_RGB32);
        memset(bitmap->Bits(), 255, bitmap->BitsLength());
        YDrawingContext context(bitmap.get());
        record.picture->Play(&context);
        pages.push_back(std::move(bitmap));
    }
    int32 dark = 0;
    for (int32 y = 0; y < 30; y++)
        for (int32 x = 0; x < 200; x++) {
            rgb_color plain = pages[0]->ColorAt(x, y), selected = pages[1]->ColorAt(x, y);
            ASSERT_TRUE(plain.red == selected.red && plain.green == selected.green && plain.blue == selected.blue)
                << "at " << x << ", " << y;
            dark += plain.red < 128;
        }
    // Two blank pictures would be equal too, so the comparison proves something only if enough
    // dark pixels were drawn.
    EXPECT_GT(dark, 50);   // the text itself is printed
}

// A view's children print with it, each in its place over the view, as the
// window shows them: a hidden child and one outside the rectangle do not.
TEST(PrintJobTest, AViewPrintsWithItsShownChildren)
{
    class Fill : public YView {
    public:
        Fill(YRect frame, rgb_color color) : YView(frame, "fill", 0, Y_WILL_DRAW), fColor(color) {}
        void Draw(YRect) override
        {
            SetHighColor(fColor);
            FillRect(Bounds());
        }

    private:
        rgb_color fColor;
    };
    SquareView view;   // black square (10, 10)-(109, 109), red bar at x 150-159
    auto* green = new Fill(YRect(120, 20, 139, 39), {0, 255, 0, 255});
    // The frame is in the green view's coordinates: (0, 0)-(9, 9) there is (120, 20)-(129, 29) in
    // the square view.
    auto* blue = new Fill(YRect(0, 0, 9, 9), {0, 0, 255, 255});   // inside it, at its corner
    green->AddChild(blue);
    // This one lies inside the printed part, so only Hide() can keep it off the page. The next is
    // shown but starts at x 170, beyond the part's right edge at 159, so only its place can.
    auto* hidden = new Fill(YRect(120, 60, 139, 79), {0, 0, 255, 255});
    auto* outside = new Fill(YRect(170, 170, 189, 189), {0, 0, 255, 255});
    view.AddChild(green);
    view.AddChild(hidden);
    view.AddChild(outside);
    hidden->Hide();

    YPrintJob job("children");
    job.SetPrinter("Laser");
    job.BeginJob();
    ASSERT_TRUE(job.CanContinue());
    // The part (100, 0)-(159, 99) of the view, placed at (300, 400).
    job.DrawView(&view, YRect(100, 0, 159, 99), YPoint(300, 400));
    job.CommitJob();
    ASSERT_EQ(job.InitCheck(), Y_OK);

    YFile file(job.SpoolPath(), Y_READ_ONLY);
    SpoolReader reader(&file);
    ASSERT_EQ(reader.ReadHeader(nullptr), Y_OK);
    std::vector<SpoolRecord> records;
    ASSERT_EQ(reader.ReadPage(&records), Y_OK);
    // Parents have to come before their children, because the records are painted in order and a
    // later one covers an earlier one.
    ASSERT_EQ(records.size(), 3u);   // the view, the green child, the blue grandchild
    // The page drawn as the drivers draw it: each picture at its point,
    // clipped to its area moved there.
    YBitmap page(YRect(0, 0, 499, 599), Y_RGB32, true);
    memset(page.Bits(), 255, page.BitsLength());
    {
        YView* canvas = new YView(page.Bounds(), "canvas", 0, Y_WILL_DRAW);
        page.AddChild(canvas);
        page.Lock();
        for (const SpoolRecord& record : records) {
            // The area keeps its size and its left-top moves to the record's point: for the view
            // itself (100, 0)-(159, 99) becomes (300, 400)-(359, 499). Without this clip the
            // picture could paint outside the part that was asked for.
            YRect clip = record.area.OffsetToCopy(record.where.x, record.where.y);
            YRegion region(clip);
            canvas->ConstrainClippingRegion(&region);
            canvas->DrawPicture(record.picture.get(), record.where);
            // Drawing is queued, so it has to be finished before the next record changes the
            // clipping and before the pixels are read.
            canvas->Sync();
        }
        page.Unlock();
    }
    // Takes a point in the square view's coordinates to the page: (105, 50) is read at (305, 450).
    auto at = [&](float x, float y) { return page.ColorAt(int32(300 + x - 100), int32(400 + y)); };
    EXPECT_EQ(at(105, 50).red, 0);      // the square
    EXPECT_EQ(at(155, 50).red, 255);    // the red bar
    EXPECT_EQ(at(155, 50).green, 0);
    EXPECT_EQ(at(135, 35).green, 255);  // the green child
    EXPECT_EQ(at(135, 35).red, 0);
    // (125, 25) lies in both the green view and its child, so blue without green shows that the
    // child was painted last.
    EXPECT_EQ(at(125, 25).blue, 255);   // the grandchild over it
    EXPECT_EQ(at(125, 25).green, 0);
    // The paper is white, so blue alone would not tell it from the hidden blue view; red at 255
    // does.
    EXPECT_EQ(at(130, 70).blue, 255);   // the hidden child's place stays white
    EXPECT_EQ(at(130, 70).red, 255);
}

TEST(PrintJobTest, CancelLeavesNothing)
{
    YPrintJob job("cancelled");
    job.SetPrinter("Laser");
    job.BeginJob();
    SquareView view;
    job.DrawView(&view, view.Bounds(), YPoint(0, 0));
    job.SpoolPage();
    job.CancelJob();
    EXPECT_FALSE(job.CanContinue());
    EXPECT_TRUE(spool_entries().empty());
    std::string temp;
    find_directory(Y_COMMON_TEMP_DIRECTORY, &temp, true);
    // An uncommitted job is not in the spool folder in any case, so the temp folder is checked
    // too: the pages already spooled must not be left there.
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// ---- damaged spool files

namespace {

// The bytes of a one-page, one-record job with no settings of its own. The file is removed again,
// so the damage cases work on a copy in memory and the spool folder stays empty.
std::string valid_spool_bytes()
{
    YPrintJob job("valid");
    job.SetPrinter("P");
    job.BeginJob();
    SquareView view;
    job.DrawView(&view, view.Bounds(), YPoint(0, 0));
    job.SpoolPage();
    job.CommitJob();
    std::string bytes = read_file(job.SpoolPath());
    unlink(job.SpoolPath());
    return bytes;
}

// Returns the first failure, from the header or from any page. The loop trusts PageCount() for its
// end, so an absurd count has to be refused by the reader, or by the first page that is not there.
status_t read_all(const std::string& bytes)
{
    std::string path = system_path("/boot/var/tmp/damaged");
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
    YFile file(path.c_str(), Y_READ_ONLY);
    SpoolReader reader(&file);
    status_t status = reader.ReadHeader(nullptr);
    for (int32 i = 0; status == Y_OK && i < reader.PageCount(); i++) {
        std::vector<SpoolRecord> records;
        status = reader.ReadPage(&records);
    }
    return status;
}

// Overwrites four bytes, lowest byte first, as the spool file stores its numbers: -5 becomes FB FF
// FF FF. The four bytes from `at` must already exist, since nothing is appended.
void put32(std::string* bytes, size_t at, int32 value)
{
    for (int i = 0; i < 4; i++)
        (*bytes)[at + i] = char(uint32(value) >> (8 * i));
}

}   // namespace

TEST(SpoolReaderTest, DamagedFilesFail)
{
    const std::string valid = valid_spool_bytes();
    ASSERT_GT(valid.size(), 100u);
    EXPECT_EQ(read_all(valid), Y_OK);
    const size_t pageAt = valid.size();   // found below
    (void)pageAt;
    // Where the first page's record count sits: after the header and the
    // flattened settings.
    YMessage settings;
    // The settings begin after the 28-byte header and their length varies, so they are unflattened
    // once from the undamaged bytes and their flattened size gives the place of the record count.
    ASSERT_EQ(settings.Unflatten(valid.data() + 28, valid.size() - 28), Y_OK);
    const size_t countAt = 28 + size_t(settings.FlattenedSize());

    // The page count is at offset 4. After the four-byte record count come 24 bytes of the record
    // and then its picture's archive, so keeping 20 cuts inside the record, while changing the
    // byte at 24 hits the archive's start. An XOR with a nonzero value changes the byte whatever
    // it held.
    struct Case {
        const char* name;
        std::function<void(std::string*)> damage;
    } cases[] = {
        {"empty", [](std::string* b) { b->clear(); }},
        {"header only", [](std::string* b) { b->resize(28); }},
        {"negative page count", [](std::string* b) { put32(b, 4, -1); }},
        {"huge page count", [](std::string* b) { put32(b, 4, 0x7fffffff); }},
        {"more pages than present", [](std::string* b) { put32(b, 4, 2); }},
        {"settings not a message", [](std::string* b) { (*b)[28] ^= 0x5a; }},
        {"negative record count", [countAt](std::string* b) { put32(b, countAt, -5); }},
        {"huge record count", [countAt](std::string* b) { put32(b, countAt, 1 << 30); }},
        {"record cut short", [countAt](std::string* b) { b->resize(countAt + 4 + 20); }},
        {"archive cut short", [](std::string* b) { b->resize(b->size() - 3); }},
        {"archive not a picture", [countAt](std::string* b) { (*b)[countAt + 4 + 24] ^= 0x11; }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so one case's damage cannot make the next one fail.
        std::string bytes = valid;
        c.damage(&bytes);
        EXPECT_EQ(read_all(bytes), Y_BAD_DATA) << c.name;
    }
}

// ---- the print server

class SpoolardTest : public ::testing::Test {
protected:
    // The print server is not started here: tests first lay out printers, the current printer and
    // old jobs, which the server has to find when it starts.
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay(), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    }
    void StartServer() { ASSERT_EQ(fServices.StartSpoolard(), Y_OK); }
    DisplayControl fControl;
    // Waits for the reply. If sending fails the test is marked as failed but goes on with an empty
    // message, so callers still check each field they read. Not usable where the server is
    // expected to die during the request.
    YMessage Ask(YMessage request)
    {
        YMessage reply;
        EXPECT_EQ(YMessenger(kSignature).SendMessage(&request, &reply), Y_OK);
        return reply;
    }
    Services fServices;
};

TEST_F(SpoolardTest, DriverListHoldsApplicationsOnly)
{
    // A file in the driver folder without the application type is no driver.
    std::string folder;
    find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, true);
    std::filesystem::create_directories(folder + "/Print");
    std::ofstream(folder + "/Print/notes.txt") << "not a driver";
    StartServer();
    YMessage reply = Ask(YMessage('plst'));
    EXPECT_EQ(reply.what, uint32('okok'));
    int32 count = -1;
    ASSERT_EQ(reply.FindInt32("DriverCount", &count), Y_OK);
    std::vector<std::string> names;
    const char* name;
    // The names are stored under one field with an index, so the first index without a value ends
    // the list.
    for (int32 i = 0; reply.FindString("Driver Name", i, &name) == Y_OK; i++)
        names.push_back(name);
    // The separate count must agree with the names, which a file skipped as no driver could upset.
    EXPECT_EQ(int32(names.size()), count);
    EXPECT_NE(std::find(names.begin(), names.end(), "print_test_driver"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "notes.txt"), names.end());
}

TEST_F(SpoolardTest, CurrentPrinterAndUnknownRequests)
{
    StartServer();
    YMessage reply = Ask(YMessage('pgcp'));
    EXPECT_EQ(reply.what, uint32('okok'));
    // Starts as something other than the expected empty string, so the check passes only if the
    // reply really carried one.
    const char* name = "x";
    ASSERT_EQ(reply.FindString("printer_name", &name), Y_OK);
    EXPECT_STREQ(name, "");
    // Unknown requests get no answer of the server's own.
    for (uint32 what : {uint32('pstj'), uint32('pcnt'), uint32('pdnt')}) {
        // Ask still expects the sending to succeed, so an answer does arrive; it just must not
        // look like the server's own yes ('okok') or no ('stop').
        YMessage answer = Ask(YMessage(what));
        EXPECT_NE(answer.what, uint32('okok'));
        EXPECT_NE(answer.what, uint32('stop'));
    }
}

TEST_F(SpoolardTest, PageAndJobSetupThroughTheDriver)
{
    make_printer("Test", "print_test_driver");
    set_current_printer("Test");
    StartServer();
    YMessage reply = Ask(YMessage('pgcp'));
    const char* name = nullptr;
    ASSERT_EQ(reply.FindString("printer_name", &name), Y_OK);
    EXPECT_STREQ(name, "Test");

    YPrintJob job("setup");
    ASSERT_EQ(job.ConfigPage(), Y_OK);
    // Settings() hands over a message that the test deletes, here and after each later call.
    YMessage* settings = job.Settings();
    const char* which = nullptr;
    EXPECT_EQ(settings->FindString("test:config", &which), Y_OK);
    EXPECT_STREQ(which, "page");
    // The server's handle is a small number, not an address, and the job
    // drops it.
    int32 handle = 0;
    EXPECT_EQ(settings->FindInt32("test:printer_handle", &handle), Y_OK);
    EXPECT_GT(handle, 0);
    EXPECT_LT(handle, 1000);
    EXPECT_FALSE(settings->HasData("printer"));
    delete settings;

    ASSERT_EQ(job.ConfigJob(), Y_OK);
    settings = job.Settings();
    // Index 1, because the job setup starts from the settings the page setup left: "page" is still
    // at index 0 and the driver adds "job" behind it.
    EXPECT_EQ(settings->FindString("test:config", 1, &which), Y_OK);
    EXPECT_STREQ(which, "job");
    delete settings;

    // Cancel: 'stop', and the job keeps its settings.
    YMessage cancel(0);
    cancel.AddBool("test:cancel", true);
    job.SetSettings(&cancel);
    EXPECT_EQ(job.ConfigPage(), Y_CANCELED);
    EXPECT_EQ(job.ConfigJob(), Y_CANCELED);
    settings = job.Settings();
    // The mark set before the two calls is still there, so a cancelled dialog replaced nothing.
    EXPECT_TRUE(settings->HasData("test:cancel"));
    delete settings;
}

TEST_F(SpoolardTest, SetupWithoutUsablePrinterStops)
{
    StartServer();
    // The selection window comes first; with no printer, only Cancel ends it.
    YPrintJob job("no printer");
    // ConfigPage returns only when the window is closed, so it runs on a thread of its own while
    // this one works the window.
    auto result = std::async(std::launch::async, [&] { return job.ConfigPage(); });
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Select Printer", 30000000, &window), Y_OK);
    ASSERT_NO_FATAL_FAILURE(click_view(fControl, window, "cancel"));
    EXPECT_EQ(result.get(), Y_CANCELED);
}

// Select makes the chosen row the current printer; Cancel keeps the current
// one even with another row selected.
TEST_F(SpoolardTest, SelectionWindowChoosesOnSelectAndKeepsOnCancel)
{
    make_printer("Keep", "print_test_driver");
    make_printer("Other", "print_test_driver");
    set_current_printer("Keep");
    StartServer();
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false);
    // Cancel has to come first: it expects "Keep" to be still current, and the round with the
    // "default" button makes "Other" current for good.
    for (const char* button : {"cancel", "default"}) {
        SCOPED_TRACE(button);
        auto reply = std::async(std::launch::async, [&] { return Ask(YMessage('psel')); });
        WindowInfo window;
        ASSERT_EQ(fControl.WaitForWindow("Select Printer", 30000000, &window), Y_OK);
        ASSERT_NO_FATAL_FAILURE(select_list_row(fControl, window, "list", "Other"));
        ASSERT_NO_FATAL_FAILURE(click_view(fControl, window, button));
        YMessage answer = reply.get();
        const char* name = nullptr;
        ASSERT_EQ(answer.FindString("printer_name", &name), Y_OK);
        std::string expected = strcmp(button, "cancel") == 0 ? "Keep" : "Other";
        EXPECT_EQ(std::string(name), expected);
        // The file is 256 bytes with zeros at the end; going through c_str() cuts it at the first
        // zero so that it compares equal to the plain name.
        EXPECT_EQ(std::string(read_file(folder + "/printer_data").c_str()), expected);
        // The old window must be gone before the next round, or WaitForWindow could find it
        // instead of the new one.
        ASSERT_TRUE(wait_until([&] { return team_windows(fServices.SpoolardTeam()) == 0; }, 30000000));
    }
}

// The server killed as it saves a newly chosen printer (the machine
// stops): "printer_data" still names the printer chosen before, whole.
TEST_F(SpoolardTest, AChoiceCutShortWhileItIsSavedKeepsThePrinterBefore)
{
    make_printer("Keep", "print_test_driver");
    make_printer("Other", "print_test_driver");
    set_current_printer("Keep");
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false);
    const std::string before = read_file(folder + "/printer_data");
    // Guards the comparison at the end: an empty or short file before and after would also be
    // equal.
    ASSERT_EQ(before.size(), 256u);
    {
        // In force only while the server is started, and set after the test has written the file
        // itself. The kill comes later, when the server begins to write a file whose name holds
        // "printer_data".
        verdan_test::KillAtWrite kill("printer_data");
        StartServer();
    }
    // Sends directly instead of through Ask, which expects success: here the server dies before it
    // replies, and the failed send is the wanted result.
    auto reply = std::async(std::launch::async, [] {
        YMessage request('psel'), answer;
        return YMessenger(kSignature).SendMessage(&request, &answer);
    });
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Select Printer", 30000000, &window), Y_OK);
    ASSERT_NO_FATAL_FAILURE(select_list_row(fControl, window, "list", "Other"));
    ASSERT_NO_FATAL_FAILURE(click_view(fControl, window, "default"));
    EXPECT_NE(reply.get(), Y_OK) << "the server was not killed as it saved";
    team_info info;
    EXPECT_TRUE(wait_until([&] { return get_team_info(fServices.SpoolardTeam(), &info) != Y_OK; }, 30000000));
    // Compares all 256 bytes, so a file cut short or partly overwritten fails even if the name in
    // front is still readable.
    EXPECT_EQ(read_file(folder + "/printer_data"), before);
}

TEST_F(SpoolardTest, DeletedCurrentPrinterAlertsAndStops)
{
    // Names a printer that was never made, which to the server is the same as one deleted since it
    // was chosen.
    set_current_printer("Gone");
    StartServer();
    YPrintJob job("gone");
    auto result = std::async(std::launch::async, [&] { return job.ConfigPage(); });
    // One alert, in front of the selection window; Cancel then ends that.
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Select Printer", 30000000, &window), Y_OK);
    // Two windows mean the alert has come up as well. The Enter key goes to whatever is in front,
    // so pressing it earlier could reach the selection window.
    ASSERT_TRUE(wait_until([this] { return team_windows(fServices.SpoolardTeam()) == 2; }, 20000000));
    ASSERT_EQ(fControl.PressKey(0x47 /* Enter */), Y_OK);
    // The click on Cancel has to wait until the alert is closed and the selection window is the
    // only one left.
    ASSERT_TRUE(wait_until([this] { return team_windows(fServices.SpoolardTeam()) == 1; }, 20000000));
    ASSERT_NO_FATAL_FAILURE(click_view(fControl, window, "cancel"));
    EXPECT_EQ(result.get(), Y_CANCELED);
    // The name is forgotten in memory.
    YMessage reply = Ask(YMessage('pgcp'));
    const char* name = "x";
    reply.FindString("printer_name", &name);
    EXPECT_STREQ(name, "");
    // "printer_data" is not rewritten.
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false);
    EXPECT_EQ(std::string(read_file(folder + "/printer_data").c_str()), "Gone");
}

TEST_F(SpoolardTest, ScanHandsJobsToTheDriver)
{
    make_printer("One", "print_test_driver");
    make_printer("Two", "print_test_driver");
    StartServer();
    // Two pages with one record each, which the driver logs as records=1,1.
    std::string first = spool_job("One", 2);
    std::string second = spool_job("Two");
    // Waits for the second job's line only; the first job was spooled earlier and its line is
    // expected to be there by then. Each scan hands over one job and scans are three seconds
    // apart, hence the long limit.
    ASSERT_TRUE(wait_until([] { return driver_log().find("job Two") != std::string::npos; }, 30000000))
        << driver_log();
    EXPECT_NE(driver_log().find("job One pages=2 records=1,1 result=okok"), std::string::npos) << driver_log();
    EXPECT_NE(driver_log().find("job Two pages=1 records=1 result=okok"), std::string::npos);
    // Done jobs leave the spool folder; the printers are free again.
    EXPECT_TRUE(wait_until([] { return spool_entries().empty(); }, 10000000));
    // Waited for separately from the empty folder, as the file's removal and the printer's release
    // are two steps and a test may look between them.
    EXPECT_TRUE(wait_until(
        [] { return attr(printing::printer_folder() + "/Two", "state") == "free"; }, 10000000));
    EXPECT_EQ(attr(printing::printer_folder() + "/One", "state"), "free");
}

TEST_F(SpoolardTest, BusyPrinterWaits)
{
    make_printer("Held", "print_test_driver", "/boot/var/tmp/release");
    StartServer();
    std::string first = spool_job("Held");
    // "xaiting" marks a job that was handed to a driver. The second job is spooled only after
    // this, so the printer is certain to be busy when the server sees it.
    ASSERT_TRUE(wait_until([&] { return attr(first, "_spool/Status") == "xaiting"; }, 20000000));
    EXPECT_EQ(attr(printing::printer_folder() + "/Held", "state"), "busy");
    std::string second = spool_job("Held");
    // Two pulses later the second job still waits for the printer.
    snooze(7000000);
    EXPECT_EQ(attr(second, "_spool/Status"), "waiting");
    // The file stays after this, so the second job finds it at once and is not held.
    std::ofstream(system_path("/boot/var/tmp/release")) << "go";
    ASSERT_TRUE(wait_until([] { return spool_entries().empty(); }, 30000000));
    std::string log = driver_log();
    // The driver writes one line per job: two lines for two jobs mean that neither was lost and
    // neither was printed twice.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

TEST_F(SpoolardTest, BadPrintersAndDriversFail)
{
    make_printer("NoDriver", "missing_driver");
    // The driver's name is a path that climbs out of the driver folder; it must not load a library
    // from elsewhere.
    make_printer("Escape", "../../../../lib/libyeb.so");
    StartServer();
    std::string unknown = spool_job("Nobody");
    // As a path this reaches the NoDriver printer, which exists, but a printer's name may not
    // contain folders, so the job fails like the one for an unknown printer.
    std::string hostile = spool_job("../printers/NoDriver");
    std::string missing = spool_job("NoDriver");
    std::string escape = spool_job("Escape");
    // The scan takes one job every three seconds, so the fourth is not reached before several
    // scans have passed.
    for (const std::string& path : {unknown, hostile, missing, escape})
        EXPECT_TRUE(wait_until([&] { return attr(path, "_spool/Status") == "failed"; }, 40000000)) << path;
    // The jobs whose driver did not load stay, printers free, one alert each.
    EXPECT_EQ(spool_entries().size(), 4u);
    EXPECT_EQ(attr(printing::printer_folder() + "/NoDriver", "state"), "free");
    EXPECT_EQ(attr(printing::printer_folder() + "/Escape", "state"), "free");
    // One alert each for NoDriver and Escape, whose drivers did not load. The two jobs without a
    // usable printer fail without a window.
    EXPECT_TRUE(wait_until([this] { return team_windows(fServices.SpoolardTeam()) == 2; }, 20000000));
    EXPECT_TRUE(driver_log().empty());
}

TEST_F(SpoolardTest, StartMarksInterruptedJobsFailedAndPrintersFree)
{
    make_printer("Crashed", "print_test_driver");
    {
        YNode node((printing::printer_folder() + "/Crashed").c_str());
        // Together with the job's "xaiting" below, this is the state a server leaves behind when
        // it stops in the middle of a job. Left alone, the printer would look busy forever.
        printing::write_string_attr(&node, "state", "busy");
    }
    std::string path = spool_job("Crashed");
    {
        YNode node(path.c_str());
        printing::write_string_attr(&node, "_spool/Status", "xaiting");
    }
    StartServer();
    // Read without waiting: the recovery has to be complete by the time the server answers its
    // first request, which is what StartServer waits for. The job is marked failed rather than
    // waiting, so it is not printed a second time.
    EXPECT_EQ(attr(path, "_spool/Status"), "failed");
    EXPECT_EQ(attr(printing::printer_folder() + "/Crashed", "state"), "free");
}

TEST_F(SpoolardTest, QuitOnlyFromAnotherTeam)
{
    StartServer();
    team_id team = fServices.SpoolardTeam();
    // A negative id would mean that no server was started for this test, and the wait below would
    // have nothing to wait for.
    ASSERT_GE(team, 0);
    // This comes from the test's own team, not the server's, so the server must accept it and end.
    YMessenger(kSignature).SendMessage(Y_QUIT_REQUESTED);
    EXPECT_EQ(wait_team(team, 20000000), Y_OK);
}
