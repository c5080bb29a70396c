// The laser driver: PackBits, dithering, the pages it sends (read back with
// the tests' PCL reader, itself checked on ghostscript's ljet2p output), the
// port it prints on and its failures.

#include "TonerlyDialogs.h"
#include "PackBits.h"
#include "PclJob.h"

#include "../../tests/PclDecoder.h"

#include "DisplayControl.h"
#include "File.h"
#include "GraphicsDefs.h"
#include "PrintJob.h"
#include "View.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace verdan_test;

// Declared by hand with C linkage, which has to match the definition in the driver's entry points.
extern "C" YMessage* take_job(YFile* spoolFile, YNode* printer, YMessage* job);

namespace {

std::vector<uint8_t> pack(const std::vector<uint8_t>& row)
{
    // The buffer starts at the largest size a row may pack to and is then cut to the length
    // compress_row returns.
    std::vector<uint8_t> out(tonerly::packbits_bound(row.size()));
    out.resize(tonerly::compress_row(row.data(), row.size(), out.data()));
    return out;
}

// Collects what a job sends, page by page.
class MemoryOutput : public tonerly::PclOutput {
public:
    status_t Open() override
    {
        if (fFail)
            return Y_IO_ERROR;
        fOpen++;
        return Y_OK;
    }
    status_t Write(const void* data, size_t size) override
    {
        // Pages are appended one after another, so the decoder later sees the whole job as one
        // stream.
        fBytes.append(static_cast<const char*>(data), size);
        return Y_OK;
    }
    void Close() override { fClosed++; }
    std::string fBytes;
    int fOpen = 0;
    int fClosed = 0;
    bool fFail = false;
};

class BoxView : public YView {
public:
    BoxView(YRect box, rgb_color color)
        : YView(YRect(0, 0, 611, 791), "box", 0, Y_WILL_DRAW), fBox(box), fColor(color)
    {
    }
    void Draw(YRect) override
    {
        SetHighColor(fColor);
        FillRect(fBox);
    }

private:
    YRect fBox;
    rgb_color fColor;
};

// A spool file with the pages given as lists of boxes in page units (both
// edges inclusive, as rectangles are drawn).
std::string spool(const std::vector<std::vector<YRect>>& pages, rgb_color color = make_color(0, 0, 0))
{
    YPrintJob job("pcl");
    job.SetPrinter("Laser");
    job.BeginJob();
    for (const auto& boxes : pages) {
        for (const YRect& box : boxes) {
            // Each box gets a view with its own origin and is placed by its left top corner. The
            // box 36, 36, 135, 135 is drawn as 0, 0, 99, 99 and put at 36, 36.
            BoxView view(YRect(0, 0, box.Width(), box.Height()), color);
            job.DrawView(&view, YRect(0, 0, box.Width(), box.Height()), box.LeftTop());
        }
        // This runs for an empty list too, which is how the tests get a blank page.
        job.SpoolPage();
    }
    job.CommitJob();
    EXPECT_EQ(job.InitCheck(), Y_OK);
    return job.SpoolPath();
}

uint32 print(const std::string& path, MemoryOutput* output, bool* printerFailed = nullptr)
{
    YFile file(path.c_str(), Y_READ_WRITE);
    tonerly::PclJob job(output);
    return job.Print(&file, printerFailed);
}

}   // namespace

// A first byte n up to 127 announces n + 1 literal bytes, and a higher one 257 - n copies of the
// next byte. So 0xF9 (249) means 8 copies. The 200 sevens split into 0x82, 127 copies, and 0xB8,
// 73 copies, which shows that the encoder ends a run at 127. A pair at the start of a row becomes
// a run, but a pair after a literal stays inside it, as in 1, 2, 2.
TEST(PackBitsTest, TheExamples)
{
    struct Case {
        std::vector<uint8_t> in, out;
    } cases[] = {
        {std::vector<uint8_t>(8, 0), {0xF9, 0x00}},
        {{1, 2, 3}, {0x02, 1, 2, 3}},
        {{0, 0}, {0xFF, 0x00}},
        {{0, 0, 0x11, 0x11, 0x22, 0x22, 0x22}, {0xFF, 0x00, 0xFF, 0x11, 0xFE, 0x22}},
        {{1, 2, 2, 3, 3, 3}, {0x02, 1, 2, 2, 0xFE, 3}},
        {std::vector<uint8_t>(200, 7), {0x82, 7, 0xB8, 7}},
        {{9}, {0x00, 9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack(c.in), c.out);
        std::vector<uint8_t> back;
        // The expected bytes are unpacked as well, so a mistake in the table itself would show.
        ASSERT_TRUE(pcl_test::unpack_bits(c.out.data(), c.out.size(), &back));
        EXPECT_EQ(back, c.in);
    }
    // 300 bytes without repeats: literals of 127, 127 and 46.
    std::vector<uint8_t> row(300);
    // Even places count up from 0 and odd places down from 255, giving 0, 255, 1, 254 and so on.
    for (size_t i = 0; i < row.size(); i++)
        row[i] = uint8_t(i % 2 == 0 ? i / 2 : 255 - i / 2);
    std::vector<uint8_t> packed = pack(row);
    // Three header bytes and 300 data bytes make 303. A full literal takes 128 bytes with its
    // header, so headers stand at 0, 128 and 256, each holding its length less one.
    ASSERT_EQ(packed.size(), 303u);
    EXPECT_EQ(packed[0], 126);
    EXPECT_EQ(packed[128], 126);
    EXPECT_EQ(packed[256], 45);
}

TEST(PackBitsTest, RoundTripsRandomRows)
{
    // The fixed seed gives the same rows on each run with the same C library, so a failure can be
    // repeated.
    srand(7);
    for (int n = 0; n < 500; n++) {
        std::vector<uint8_t> row(size_t(1 + rand() % 400));
        // About a third of the bytes are random, a sixth are 0xAA and half are 0. That mixes runs
        // with literals, and rows of up to 400 bytes can pass the limit of 127.
        for (auto& b : row)
            b = uint8_t(rand() % 3 == 0 ? rand() : (rand() % 4 == 0 ? 0xAA : 0));
        std::vector<uint8_t> packed = pack(row), back;
        ASSERT_LE(packed.size(), tonerly::packbits_bound(row.size()));
        ASSERT_TRUE(pcl_test::unpack_bits(packed.data(), packed.size(), &back));
        ASSERT_EQ(back, row);
    }
}

TEST(DitherTest, ThresholdsAndPhases)
{
    // Find palette entries by their sum of red, green and blue.
    const color_map* map = system_colors();
    // The sum runs from 0 for black to 765, three times 255, for white.
    auto sum = [map](int i) {
        return map->color_list[i].red + map->color_list[i].green + map->color_list[i].blue;
    };
    int black = -1, white = -1;
    for (int i = 0; i < 256; i++) {
        if (sum(i) == 0 && black < 0)
            black = i;
        if (sum(i) == 765 && white < 0)
            white = i;
    }
    ASSERT_GE(black, 0);
    ASSERT_GE(white, 0);
    // One bit comes out for each pixel, so 2400 pixels fill 300 bytes; a set bit is a black dot.
    std::vector<uint8_t> pixels(2400, uint8_t(white)), out(300);
    tonerly::dither_row(pixels.data(), 0, out.data());
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 300);
    std::fill(pixels.begin(), pixels.end(), uint8_t(black));
    tonerly::dither_row(pixels.data(), 0, out.data());
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xFF), 300);
    // A grey whose sum lies between the thresholds of columns phases 1 and
    // 2 of row phase 0 (262 and 375): the first pixel (phase 1) stays white,
    // the second (phase 2) turns black, the fourth (phase 0, 37) white.
    int grey = -1;
    for (int i = 0; i < 256; i++)
        if (sum(i) >= 262 && sum(i) < 375)
            grey = i;
    ASSERT_GE(grey, 0);
    std::fill(pixels.begin(), pixels.end(), uint8_t(grey));
    tonerly::dither_row(pixels.data(), 0, out.data());
    // The leftmost pixel is the top bit, so 0x80, 0x40 and 0x10 are pixels 0, 1 and 3. A dot is
    // black when the sum is below its threshold: 300 is not below 262, is below 375 and is not
    // below 37.
    EXPECT_EQ(out[0] & 0x80, 0);
    EXPECT_EQ(out[0] & 0x40, 0x40);
    EXPECT_EQ(out[0] & 0x10, 0);
    // A sum exactly at a threshold stays white.
    for (int i = 0; i < 256; i++) {
        // Only sums that occur in the system palette are tried; the others are passed over without
        // a failure.
        if (sum(i) == 450 || sum(i) == 525 || sum(i) == 300 || sum(i) == 75) {
            std::fill(pixels.begin(), pixels.end(), uint8_t(i));
            // Sums 450 and 525 are the thresholds of row phase 1, and 300 and 75 those of row
            // phase 2, for column phases 0 and 1 in turn.
            int row = sum(i) == 300 || sum(i) == 75 ? 2 : 1;
            int phase = sum(i) == 450 || sum(i) == 300 ? 0 : 1;
            tonerly::dither_row(pixels.data(), row, out.data());
            // Pixel 3 has column phase 0, pixel 0 phase 1.
            int bit = phase == 0 ? 3 : 0;
            EXPECT_EQ(out[0] & (0x80 >> bit), 0) << "sum " << sum(i);
        }
    }
}

// The other tests rely on this decoder, so it is measured here against an independent pair: the
// same PostScript page rendered by ghostscript once as PCL and once as a plain bitmap.
TEST(PclDecoderTest, ReadsGhostscriptLjet2pLikeItsBitmap)
{
    // A missing tool fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    if (access("/usr/bin/gs", X_OK) != 0)
        FAIL() << "ghostscript is missing: install the Debian package ghostscript";
    const std::string folder = root_path();
    std::ofstream(folder + "/page.ps") << "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                                          "0 setgray 72 600 100 100 rectfill\n"
                                          "200 500 moveto 400 300 lineto 10 setlinewidth stroke\n"
                                          "0 setgray 300 100 150 3 rectfill\nshowpage\n"
                                          "100 100 moveto 500 700 lineto 4 setlinewidth stroke\nshowpage\n";
    int status = -1;
    run_command("gs -q -dNOPAUSE -dBATCH -sDEVICE=ljet2p -r300 -sOutputFile=" + folder + "/page.pcl " + folder
            + "/page.ps",
        &status);
    ASSERT_EQ(status, 0);
    run_command("gs -q -dNOPAUSE -dBATCH -sDEVICE=pbmraw -r300 -sOutputFile=" + folder + "/page%d.pbm " + folder
            + "/page.ps",
        &status);
    ASSERT_EQ(status, 0);
    pcl_test::Document document = pcl_test::decode(read_file(folder + "/page.pcl"));
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 2u);
    // Method 2 is PackBits. Finding the command shows that the sample really takes the decoder
    // through its unpacking.
    EXPECT_NE(std::find(document.commands.begin(), document.commands.end(), "*b2M"), document.commands.end());
    for (size_t p = 0; p < 2; p++) {
        const pcl_test::Page& page = document.pages[p];
        EXPECT_EQ(page.resolution, 300);
        std::string pbm = read_file(folder + "/page" + std::to_string(p + 1) + ".pbm");
        // "P4\n2550 3300\n" then packed rows.
        int width = 0, height = 0, offset = 0;
        size_t start = 3;
        // Comment lines may stand between the "P4" mark and the size, and each is skipped up to
        // its line end.
        while (start < pbm.size() && pbm[start] == '#')
            start = pbm.find('\n', start) + 1;
        ASSERT_EQ(sscanf(pbm.c_str() + start, "%d %d\n%n", &width, &height, &offset), 2);
        // %n counted from `start`, so `start` is added to get the place of the first row in the
        // file.
        offset += int(start);
        // Rows are padded to whole bytes: 2550 dots take 319.
        size_t rowBytes = size_t(width + 7) / 8;
        auto pbm_dot = [&](size_t y, size_t x) {
            // The leftmost dot is the highest bit of its byte, and 1 means black.
            return (uint8_t(pbm[size_t(offset) + y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
        };
        // Black bounding boxes of both, then the same dots inside them.
        auto box = [](size_t rows, size_t cols, auto dot, size_t* top, size_t* left, size_t* bottom, size_t* right) {
            *top = *left = SIZE_MAX;
            *bottom = *right = 0;
            // Every black dot widens the box. With no black dot at all, top keeps its starting
            // value SIZE_MAX, which is what the assertion after the two calls looks for.
            for (size_t y = 0; y < rows; y++)
                for (size_t x = 0; x < cols; x++)
                    if (dot(y, x)) {
                        *top = std::min(*top, y);
                        *bottom = std::max(*bottom, y);
                        *left = std::min(*left, x);
                        *right = std::max(*right, x);
                    }
        };
        size_t t1, l1, b1, r1, t2, l2, b2, r2;
        box(size_t(height), size_t(width), pbm_dot, &t1, &l1, &b1, &r1);
        box(page.rows.size(), page.Width(), [&](size_t y, size_t x) { return page.Dot(y, x); }, &t2, &l2, &b2,
            &r2);
        ASSERT_NE(t1, SIZE_MAX);
        // Only the sizes of the boxes are compared, not their places, because the two formats need
        // not start the page at the same dot.
        ASSERT_EQ(b1 - t1, b2 - t2);
        ASSERT_EQ(r1 - l1, r2 - l2);
        size_t differ = 0, black = 0;
        for (size_t y = 0; y <= b1 - t1; y++)
            for (size_t x = 0; x <= r1 - l1; x++) {
                // Both reads are taken relative to the corner of their own box, which lines the
                // two pictures up.
                bool a = pbm_dot(t1 + y, l1 + x), b = page.Dot(t2 + y, l2 + x);
                differ += a != b;
                black += a;
            }
        EXPECT_EQ(differ, 0u) << "page " << p << " of " << black << " black dots";
    }
}

TEST(PclJobTest, BlackSquareAtTheMargin)
{
    // The numbers below fit four dots to a page unit: 36 * 4 = 144 for the first dot, and as the
    // edge 135 is included, 136 * 4 - 1 = 543 for the last.
    std::string path = spool({{YRect(36, 36, 135, 135)}});
    MemoryOutput output;
    EXPECT_EQ(print(path, &output), uint32('okok'));
    EXPECT_EQ(output.fOpen, 1);
    EXPECT_EQ(output.fClosed, 1);
    pcl_test::Document document = pcl_test::decode(output.fBytes);
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 1u);
    const pcl_test::Page& page = document.pages[0];
    EXPECT_EQ(page.resolution, 300);
    ASSERT_EQ(page.rows.size(), 3000u);
    // The first commands and the end of the page.
    ASSERT_GE(document.commands.size(), 4u);
    // Resolution, start of raster and compression method must come in this order before any row;
    // the end of raster and a reset close the page.
    EXPECT_EQ(document.commands[0], "*t300R");
    EXPECT_EQ(document.commands[1], "*r0A");
    EXPECT_EQ(document.commands[2], "*b2M");
    EXPECT_EQ(document.commands[document.commands.size() - 2], "*rB");
    EXPECT_EQ(document.commands.back(), "E");
    EXPECT_EQ(std::count(document.commands.begin(), document.commands.end(), "*b2M"), 3);
    // Black from dot 144 to 543 on rows 144 to 543, a dot either way at the
    // edges; white elsewhere.
    for (size_t row : {size_t(146), size_t(300), size_t(541)}) {
        EXPECT_FALSE(page.Dot(row, 142)) << row;
        for (size_t dot = 145; dot <= 542; dot++)
            ASSERT_TRUE(page.Dot(row, dot)) << row << " " << dot;
        EXPECT_FALSE(page.Dot(row, 545)) << row;
    }
    // Besides the first and last row, this takes the rows just clear of the square's top and
    // bottom.
    for (size_t row : {size_t(0), size_t(142), size_t(546), size_t(2999)})
        for (size_t dot = 0; dot < 2400; dot++)
            ASSERT_FALSE(page.Dot(row, dot)) << row << " " << dot;
}

TEST(PclJobTest, BlankPagesAndNoPages)
{
    std::string path = spool({{}, {}});
    MemoryOutput output;
    EXPECT_EQ(print(path, &output), uint32('okok'));
    pcl_test::Document document = pcl_test::decode(output.fBytes);
    ASSERT_EQ(document.pages.size(), 2u);
    for (const auto& page : document.pages) {
        ASSERT_EQ(page.rows.size(), 3000u);
        // The decoder keeps a row as long as it was sent. Two zero bytes are enough for a white
        // row, as the rest of the line stays blank.
        for (const auto& r : page.rows)
            ASSERT_EQ(r, std::vector<uint8_t>(2, 0));
    }
    // Every row of a blank page is "ESC*b2W" followed by 0xFF 0x00.
    std::string row = "\x1b*b2W\xff";
    // The zero is added apart because a NUL inside the literal would end the string there; 0xFF
    // then means two copies of it.
    row += '\0';
    size_t count = 0;
    for (size_t at = output.fBytes.find(row); at != std::string::npos; at = output.fBytes.find(row, at + 1))
        count++;
    // Two pages of 3000 rows each.
    EXPECT_EQ(count, 6000u);
    EXPECT_EQ(std::count(document.commands.begin(), document.commands.end(), "E"), 2);

    MemoryOutput none;
    // A job without pages succeeds, yet the output is never opened, so no empty page or stray
    // reset is sent.
    EXPECT_EQ(print(spool({}), &none), uint32('okok'));
    EXPECT_TRUE(none.fBytes.empty());
    EXPECT_EQ(none.fOpen, 0);
}

TEST(PclJobTest, DamagedSpoolFileFails)
{
    std::string path = spool({{YRect(10, 10, 20, 20)}, {YRect(10, 10, 20, 20)}});
    std::string bytes = read_file(path);
    // Cutting the end damages the second page and leaves the first readable.
    bytes.resize(bytes.size() - 10);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    MemoryOutput output;
    // Starting from true shows that Print clears the flag itself and does not merely leave it
    // alone.
    bool printerFailed = true;
    EXPECT_EQ(print(path, &output, &printerFailed), uint32('baad'));
    // A bad spool file is not a printer failure. take_job shows its alert on this flag alone, so
    // the two must stay apart.
    EXPECT_FALSE(printerFailed);
    EXPECT_EQ(output.fOpen, 1);   // the first page went out
}

TEST(PclJobTest, TwoJobsDoNotInterleavePages)
{
    // Each output checks that no other job's page is open meanwhile.
    static std::atomic<int> open {0};
    static std::atomic<int> overlaps {0};
    class Exclusive : public MemoryOutput {
    public:
        status_t Open() override
        {
            // The increment returns the old value, so anything but 0 means that another page was
            // open at that moment.
            if (open++ != 0)
                overlaps++;
            return MemoryOutput::Open();
        }
        void Close() override
        {
            // The count drops before the base class closes, while this job still has its page.
            open--;
            MemoryOutput::Close();
        }
    };
    std::string a = spool({{YRect(0, 0, 50, 50)}, {YRect(0, 0, 50, 50)}});
    std::string b = spool({{YRect(0, 0, 50, 50)}, {YRect(0, 0, 50, 50)}});
    // Each job has its own output, so nothing here keeps them apart; the exclusion has to come
    // from PclJob.
    Exclusive outA, outB;
    uint32 resultA = 0, resultB = 0;
    std::thread first([&] { resultA = print(a, &outA); });
    std::thread second([&] { resultB = print(b, &outB); });
    first.join();
    second.join();
    EXPECT_EQ(resultA, uint32('okok'));
    EXPECT_EQ(resultB, uint32('okok'));
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(TonerlyTest, UnpluggedPrinterGivesBaadAndOneAlert)
{
    // take_job puts up an alert when the printer fails, so a running display is needed.
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    int status = -1;
    run_command(bin_path("hwctl") + " set /dev/parallel/parallel1 printer-state unplugged", &status);
    ASSERT_EQ(status, 0);
    std::string path = spool({{YRect(36, 36, 135, 135)}, {YRect(36, 36, 135, 135)}});
    YFile file(path.c_str(), Y_READ_WRITE);
    YMessage job('_RRC');
    std::atomic<uint32> result {0};
    // take_job waits inside the alert until it is dismissed. It runs on a thread of its own so
    // that this one can look at the alert and close it.
    std::thread printing([&] {
        YMessage* reply = take_job(&file, nullptr, &job);
        result = reply->what;
        delete reply;
    });
    yeb::display::DisplayControl control;
    yeb::display::WindowInfo alert;
    ASSERT_EQ(control.WaitForWindow("Error", 20000000, &alert), Y_OK);
    // The initial 0 is still there, which shows that the reply is held back while the alert is up.
    EXPECT_EQ(result.load(), 0u);   // it waits for the alert
    std::vector<yeb::display::WindowInfo> windows;
    ASSERT_EQ(control.ListWindows(&windows), Y_OK);
    // The job has two pages, but the failure is reported once and not once a page.
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [](const auto& w) { return w.title == "Error"; }), 1);
    // Return presses the alert's only button and lets take_job go on.
    control.Type("\n");
    // The result is final only after the join.
    printing.join();
    EXPECT_EQ(result.load(), uint32('baad'));
    // Nothing of either page may have reached the port.
    EXPECT_TRUE(read_file(system_path("/var/parallel/parallel1")).empty());
}

TEST(TonerlyTest, PrintsOnTheFirstParallelPort)
{
    std::string path = spool({{YRect(36, 36, 135, 135)}});
    YFile file(path.c_str(), Y_READ_WRITE);
    YMessage job('_RRC');
    // No thread is needed here, because with a working printer there is no alert to wait for.
    YMessage* reply = take_job(&file, nullptr, &job);
    EXPECT_EQ(reply->what, uint32('okok'));
    delete reply;
    pcl_test::Document document = pcl_test::decode(read_file(system_path("/var/parallel/parallel1")));
    ASSERT_EQ(document.pages.size(), 1u);
    EXPECT_EQ(document.pages[0].rows.size(), 3000u);
    // Dot 300 on row 300 lies well inside the square, which covers 144 to 543 both ways.
    EXPECT_TRUE(document.pages[0].Dot(300, 300));
}

namespace {

void le16(std::string* s, uint16_t v)
{
    // The cast to char keeps the low byte, so the low half goes first; le32 does the same over
    // four bytes.
    s->push_back(char(v));
    s->push_back(char(v >> 8));
}

void le32(std::string* s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s->push_back(char(v >> (8 * i)));
}

// A grey TIFF of the rows, one PackBits strip a row, from our encoder.
std::string packbits_tiff(const std::vector<std::vector<uint8_t>>& rows)
{
    // The rows must not be empty and must share the width of the first, which goes into the header
    // for all.
    const uint32_t width = uint32_t(rows[0].size()), height = uint32_t(rows.size());
    std::string strips;
    std::vector<uint32_t> offsets, counts;
    // The file is laid out as header, directory, strip offsets, strip sizes and strips. The
    // directory takes 2 + 9 * 12 + 4 = 114 bytes, so the arrays start at 122. Each row needs 4
    // bytes in either array, so with 66 rows the data starts at 122 + 528 = 650.
    const uint32_t entries = 9, ifdSize = 2 + entries * 12 + 4;
    const uint32_t arrays = 8 + ifdSize, dataStart = arrays + 8 * height;
    for (const auto& row : rows) {
        std::vector<uint8_t> packed = pack(row);
        offsets.push_back(dataStart + uint32_t(strips.size()));
        counts.push_back(uint32_t(packed.size()));
        strips.append(packed.begin(), packed.end());
    }
    // "II" means little-endian, and '*' with the zero after it is the number 42 that marks a TIFF.
    std::string t = "II*";
    t.push_back('\0');
    le32(&t, 8);
    le16(&t, uint16_t(entries));
    auto entry = [&t](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        le16(&t, tag);
        le16(&t, type);
        le32(&t, count);
        // A 16-bit value may be written as 32 bits, because in little-endian order its bytes still
        // come first in the field.
        le32(&t, value);
    };
    // TIFF wants the tags in ascending order, so a new entry has to go in at its place and be
    // counted in `entries`.
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 32773);
    entry(262, 3, 1, 1);
    // Value is a file offset here, which holds only from two rows up; a single 4-byte value would
    // be read from the entry itself.
    entry(273, 4, height, arrays);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, 1);
    entry(279, 4, height, arrays + 4 * height);
    // A next directory offset of 0 ends the list: the file has one image.
    le32(&t, 0);
    for (uint32_t o : offsets)
        le32(&t, o);
    for (uint32_t c : counts)
        le32(&t, c);
    return t + strips;
}

// The image bytes of an uncompressed little-endian TIFF, strips in order.
std::string tiff_pixels(const std::string& t)
{
    // The bytes pass through uint8_t because a plain char may be signed and would spread its sign
    // over the upper bits.
    auto u16 = [&t](size_t at) { return uint32_t(uint8_t(t[at])) | uint32_t(uint8_t(t[at + 1])) << 8; };
    auto u32 = [&t, &u16](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (t.size() < 8 || t.compare(0, 2, "II") != 0)
        return std::string();
    size_t ifd = u32(4);
    uint32_t n = u16(ifd);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < n; i++) {
        size_t e = ifd + 2 + 12 * i;
        uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        if (tag != 273 && tag != 279)
            continue;
        size_t size = type == 3 ? 2 : 4;
        // Values of up to 4 bytes in total stand in the entry itself, longer lists at the offset
        // it gives. One 32-bit strip offset is inline, while two are not.
        size_t at = count * size <= 4 ? e + 8 : u32(e + 8);
        std::vector<uint32_t>& out = tag == 273 ? offsets : counts;
        for (uint32_t k = 0; k < count; k++)
            out.push_back(size == 2 ? u16(at + 2 * k) : u32(at + 4 * k));
    }
    std::string pixels;
    // The strips are joined as they are, without a look at the compression tag, so the input has
    // to be uncompressed.
    for (size_t i = 0; i < offsets.size() && i < counts.size(); i++)
        pixels += t.substr(offsets[i], counts[i]);
    return pixels;
}

}   // namespace

// An outside program unpacks our rows, so an error shared by the encoder and the tests' own
// decoder would still be found.
TEST(PackBitsTest, TiffcpReadsWhatWeWrite)
{
    if (access("/usr/bin/tiffcp", X_OK) != 0)
        FAIL() << "tiffcp is missing: install the Debian package libtiff-tools";
    srand(11);
    std::vector<std::vector<uint8_t>> rows;
    for (int r = 0; r < 64; r++) {
        std::vector<uint8_t> row(300);
        for (auto& b : row)
            b = uint8_t(rand() % 3 == 0 ? rand() : (rand() % 5 == 0 ? 0xF0 : 0));
        rows.push_back(row);
    }
    // The random rows hold few long runs; these two are a single value throughout and pass the run
    // limit.
    rows.push_back(std::vector<uint8_t>(300, 0));
    rows.push_back(std::vector<uint8_t>(300, 0x55));
    const std::string in = root_path() + "/packbits.tif", out = root_path() + "/plain.tif";
    std::string tiff = packbits_tiff(rows);
    std::ofstream(in, std::ios::binary).write(tiff.data(), tiff.size());
    int status = -1;
    std::string output = run_command("tiffcp -c none " + in + " " + out, &status);
    ASSERT_EQ(status, 0) << output;
    std::string expected;
    for (const auto& row : rows)
        expected.append(row.begin(), row.end());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings, 19800 bytes of
    // binary each.
    EXPECT_TRUE(tiff_pixels(read_file(out)) == expected);
}

// ---- the dialogs' numbers

namespace {

TEST(TonerlyFormatTest, NumbersKeepOneDecimal)
{
    // Whole numbers keep one zero after the point, which is the form the setup fields show.
    EXPECT_EQ(tonerly::FormatFloat(8.5f), "8.5");
    EXPECT_EQ(tonerly::FormatFloat(11), "11.0");
    EXPECT_EQ(tonerly::FormatFloat(100), "100.0");
    EXPECT_EQ(tonerly::PaperCode(8.5f, 11), 100);
    // No row has 8.5 x 12, so the code of "Other" comes back.
    EXPECT_EQ(tonerly::PaperCode(8.5f, 12), 107);
}

}   // namespace
