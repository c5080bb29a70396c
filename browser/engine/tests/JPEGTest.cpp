// The JPEG decoder against libjpeg-turbo: files made here with cjpeg and
// jpegtran, decoded whole and in chunks, within 30 dB PSNR of djpeg; the
// kinds the decoder refuses give their error codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "image/Pixels.h"
#include "jpeg/JPEGDecoder.h"


using enginetest::ShellQuote;

namespace {

// Builds a set of JPEG files with command line tools, decodes them with the engine and compares
// the pixels with what djpeg makes of the same files. DecodeJPEG drives the decoder through
// JPEGWrite; DrawBand, called back for each band, draws into the bitmap held by Owner, and
// Snapshot copies that bitmap into an Image that PSNR can compare. The fixture has to create its
// directory and files before a test reads them. The last tests need no files: they check the
// inverse transform against the direct formula and its vector form against its scalar form.
struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples; // row by row, `channels` bytes a pixel
};

// Reads a binary PPM (P6) or PGM (P5).
Image ReadPNM(const std::string& data)
{
    Image image;
    int maxval = 0;
    char magic[3] = {};
    int offset = 0;
    // %n stores how many characters were read but is not counted in the result, so a full header
    // gives 4, not 5.
    if (sscanf(data.c_str(), "%2s %d %d %d%n", magic, &image.width, &image.height, &maxval, &offset) != 4)
        return image;
    image.channels = magic[1] == '6' ? 3 : 1;
    size_t size = size_t(image.width) * size_t(image.height) * size_t(image.channels);
    // Exactly one whitespace byte separates the maximum value from the samples. Skipping more
    // could swallow a first sample that happens to look like a blank.
    size_t start = size_t(offset) + 1;
    // Truncated data leaves the samples empty while the size stays set, and PSNR then answers 0 if
    // the image is its first argument.
    if (data.size() >= start + size)
        image.samples.assign(data.begin() + long(start), data.begin() + long(start + size));
    return image;
}

struct Owner {
    std::unique_ptr<Pixels> pixels;
    // Counts the drawn bands, so DecodeJPEG can tell whether a call to JPEGWrite drew anything.
    int bands = 0;
    int drawStatus = 0;
};

int32_t DrawBand(JPEGDecoder* d)
{
    auto* owner = static_cast<Owner*>(d->owner);
    if (!owner->pixels) {
        owner->pixels = std::make_unique<Pixels>();
        // The bitmap covers whole MCUs, not just the frame: at 16 by 16 pixels an MCU, a 203x141
        // picture needs 13 * 16 = 208 by 9 * 16 = 144. Snapshot crops the excess.
        if (!owner->pixels->Create(d->WidthMCU * d->mcuOutWidth, d->HeightMCU * d->mcuOutHeight, 32))
            return 1;
    }
    int32_t status = JPEGDrawRows(d, owner->pixels.get(), d->mcuRow * d->mcuOutHeight, d->WidthMCU * d->mcuOutWidth,
        d->mcuOutHeight);
    // A drawing error is kept aside and decoding goes on, so a file can report a result of 0
    // together with a failed draw status. The chroma21.jpg check depends on telling the two apart.
    if (status != 0)
        owner->drawStatus = status;
    owner->bands++;
    return 0;
}

struct Decoded {
    int32_t result = 0; // the first negative answer of JPEGWrite, or 0
    int32_t drawStatus = 0;
    int width = 0, height = 0, components = 0;
    Image image;                // RGB, cropped to the frame
    std::vector<Image> scans;   // the picture after each finished scan
};

Image Snapshot(const Owner& owner, int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    if (!owner.pixels)
        return image;
    for (int y = 0; y < height; y++) {
        const uint8_t* row = owner.pixels->GetRow(y);
        // A missing row or a bitmap narrower than the frame ends the copy early and leaves fewer
        // samples than the size promises.
        if (!row || width > owner.pixels->Width())
            break;
        // A pixel takes four bytes, and the three colour bytes follow an unused first one, hence
        // the range from 1 up to 4.
        for (int x = 0; x < width; x++)
            image.samples.insert(image.samples.end(), row + 4 * x + 1, row + 4 * x + 4);
    }
    return image;
}

Decoded DecodeJPEG(const std::string& data, size_t chunk, bool eighthScale = false)
{
    Decoded out;
    Owner owner;
    JPEGDecoder* d = JPEGNew(OrdRect(0, 0, 32000, 32000), eighthScale, DrawBand, nullptr);
    if (!d) {
        out.result = kJPEGNoMemory;
        return out;
    }
    d->owner = &owner;
    auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    size_t taken = 0;
    // Marks the end of the bytes offered so far, counted from the start of the file. With chunks
    // of 333, if the decoder stops after 300 bytes, the next offer runs from 300 to 666, so the 33
    // unread bytes are seen again along with the new ones.
    size_t available = std::min(chunk, data.size());
    int lastBands = 0;
    // The limit on turns ends the test even if the decoder keeps answering without reaching an
    // end.
    for (long turns = 0; turns < 10000000; turns++) {
        int32_t n = JPEGWrite(d, bytes + taken, int32_t(available - taken));
        if (n < 0) {
            out.result = n;
            break;
        }
        taken += size_t(n);
        // Takes a picture only when this very call drew a band and stopped between scans;
        // otherwise the same picture could be stored twice.
        if (d->state == kJPEGBetweenScans && owner.bands > lastBands && owner.pixels && !eighthScale)
            out.scans.push_back(Snapshot(owner, d->width, d->Height));
        lastBands = owner.bands;
        if (d->state == kJPEGDone)
            break;
        // Zero asks for more input. Once the whole file has been offered there is none, so a
        // truncated file ends here with result 0 instead of looping.
        if (n == 0) {
            if (available == data.size())
                break;
            available = std::min(data.size(), available + chunk);
        }
    }
    out.width = d->width;
    out.height = d->Height;
    out.components = d->CompInFrame;
    out.drawStatus = owner.drawStatus;
    if (owner.pixels) {
        // Eighth scale rounds up, as djpeg does: 203x141 becomes 26x18. Rounding down would make
        // the sizes differ and PSNR return 0.
        if (eighthScale)
            out.image = Snapshot(owner, (d->width + 7) / 8, (d->Height + 7) / 8);
        else
            out.image = Snapshot(owner, d->width, d->Height);
    }
    JPEGDispose(d);
    return out;
}

double PSNR(const Image& a, const Image& b)
{
    // A mismatch in size or an empty first picture counts as the worst score, so it fails a
    // minimum of 30 dB rather than passing unnoticed.
    if (a.width != b.width || a.height != b.height || a.samples.empty())
        return 0;
    // Grey references are compared on every channel of the decoded picture.
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            for (int c = 0; c < 3; c++) {
                int va = a.samples[(size_t(y) * size_t(a.width) + size_t(x)) * size_t(a.channels) + size_t(a.channels == 3 ? c : 0)];
                int vb = b.samples[(size_t(y) * size_t(b.width) + size_t(x)) * size_t(b.channels) + size_t(b.channels == 3 ? c : 0)];
                sum += double(va - vb) * double(va - vb);
                n++;
            }
        }
    }
    double mse = sum / double(n);
    // Identical pictures would divide by zero, so they get a fixed high score. For scale, 30 dB is
    // a mean squared error of 65025 / 1000, about 65, or roughly 8 levels of 255 per sample.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class JPEGFiles : public testing::Test {
protected:
    // Runs once for each suite, so JPEGFiles and JPEGFileTest each build a set of files of their
    // own. It returns early without the tools, and SetUp then checks for them before each test.
    static void SetUpTestSuite()
    {
        sDir = new enginetest::TempDir;
        if (!enginetest::HaveTool("/usr/bin/cjpeg") || !enginetest::HaveTool("/usr/bin/convert"))
            return;
        auto path = [](const char* name) { return ShellQuote(sDir->Path(name)); };
        // A photograph-like source: a smooth plasma with some detail, odd-sized
        // so that the last MCU row and column are partial.
        enginetest::Run("/usr/bin/convert -seed 7 -size 203x141 plasma:grey40-tan -blur 0x1 " + path("source.ppm"));
        enginetest::Run("/usr/bin/convert -size 64x48 gradient:navy-orange " + path("gradient.ppm"));
        // A second -quality among a file's own options replaces this one, since cjpeg lets the
        // later switch win.
        std::string cjpeg = "/usr/bin/cjpeg -quality 90 ";
        // Not every file here is meant to decode: sample440, sample411 and arithmetic are expected
        // to be refused, and chroma21 to decode but fail to draw. Those four stay out of the
        // parameter list below.
        struct {
            const char* name;
            const char* options;
            const char* source;
        } files[] = {
            {"baseline420.jpg", "", "source.ppm"},
            {"baseline444.jpg", "-sample 1x1", "source.ppm"},
            {"baseline422.jpg", "-sample 2x1", "source.ppm"},
            {"gray.jpg", "-grayscale", "source.ppm"},
            {"progressive420.jpg", "-progressive", "source.ppm"},
            {"progressive444.jpg", "-progressive -sample 1x1", "source.ppm"},
            {"progressivegray.jpg", "-progressive -grayscale", "source.ppm"},
            {"restartrows.jpg", "-restart 1", "source.ppm"},
            {"restartblocks.jpg", "-restart 5B -sample 1x1", "source.ppm"},
            {"optimized.jpg", "-optimize -sample 2x1", "gradient.ppm"},
            {"quality30.jpg", "-quality 30", "source.ppm"},
            {"sample440.jpg", "-sample 1x2", "source.ppm"},
            {"sample411.jpg", "-sample 4x1", "source.ppm"},
            {"arithmetic.jpg", "-arithmetic", "source.ppm"},
            {"chroma21.jpg", "-sample 2x1,2x1,1x1", "source.ppm"},
            {"rgb.jpg", "-rgb", "source.ppm"},
            {"rgbprogressive.jpg", "-rgb -progressive", "gradient.ppm"},
            {"quality1.jpg", "-quality 1", "source.ppm"},
            {"quality3.jpg", "-quality 3 -sample 1x1", "gradient.ppm"},
        };
        for (auto& f : files)
            enginetest::Run(cjpeg + f.options + " -outfile " + path(f.name) + " " + path(f.source));
        // Sequential, with each component in a scan of its own.
        enginetest::WriteFile(sDir->Path("scans.txt"), "0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n");
        enginetest::Run(cjpeg + "-scans " + path("scans.txt") + " -outfile " + path("multiscan420.jpg") + " " + path("source.ppm"));
        enginetest::Run(cjpeg + "-scans " + path("scans.txt") + " -sample 1x1 -outfile " + path("multiscan444.jpg") + " " +
            path("source.ppm"));
        // jpegtran rearranges the coded coefficients without decoding to pixels, so these files
        // hold the same picture as their source in another coding.
        enginetest::Run("/usr/bin/jpegtran -progressive -outfile " + path("tranprogressive.jpg") + " " + path("baseline420.jpg"));
        enginetest::Run("/usr/bin/jpegtran -restart 3B -outfile " + path("tranrestart.jpg") + " " + path("progressive444.jpg"));
        enginetest::Run("/usr/bin/convert " + path("baseline444.jpg") + " -colorspace CMYK " + path("cmyk.jpg"));
        // RGB told only by the component names 'R', 'G', 'B' (no Adobe
        // segment), and by the Adobe segment alone (components 1, 2, 3).
        const std::string rgb = enginetest::ReadFile(sDir->Path("rgb.jpg"));
        const size_t adobe = rgb.find("\xFF\xEE");
        const size_t sof = rgb.find("\xFF\xC0");
        // In a frame header the marker and length take 4 bytes, precision 1, height and width 4
        // and the count 1, which puts the first component's identifier at offset 10.
        if (adobe != std::string::npos && sof != std::string::npos && rgb[sof + 10] == 'R') {
            std::string named = rgb;
            // A segment's length includes its own two bytes but not the marker, hence the extra 2.
            named.erase(adobe, 2 + ((uint8_t(rgb[adobe + 2]) << 8) | uint8_t(rgb[adobe + 3])));
            enginetest::WriteFile(sDir->Path("rgbnamed.jpg"), named);
            std::string numbered = rgb;
            const size_t sos = rgb.find("\xFF\xDA", sof);
            // The frame and scan headers must name the same identifiers. Frame entries are 3 bytes
            // apart from offset 10, scan entries 2 bytes apart from offset 5, so component 2 is
            // patched at 16 and 9.
            for (int i = 0; i < 3; i++) {
                numbered[sof + 10 + 3 * i] = char(1 + i);
                if (sos != std::string::npos)
                    numbered[sos + 5 + 2 * i] = char(1 + i);
            }
            enginetest::WriteFile(sDir->Path("rgbadobe.jpg"), numbered);
        }
    }
    static void TearDownTestSuite()
    {
        delete sDir;
        sDir = nullptr;
    }
    void SetUp() override
    {
        REQUIRE_TOOL("/usr/bin/cjpeg", "libjpeg-turbo-progs");
        REQUIRE_TOOL("/usr/bin/djpeg", "libjpeg-turbo-progs");
        REQUIRE_TOOL("/usr/bin/jpegtran", "libjpeg-turbo-progs");
        REQUIRE_TOOL("/usr/bin/convert", "imagemagick");
    }
    static std::string FilePath(const std::string& name) { return sDir->Path(name); }
    // Decodes a file with djpeg and reads its output as the reference. Greyscale files come back
    // as PGM with one channel, which the callers recognise by channels == 1.
    static Image Djpeg(const std::string& name, const std::string& options = "")
    {
        return ReadPNM(enginetest::Run("/usr/bin/djpeg -pnm " + options + " " + ShellQuote(FilePath(name))));
    }
    // Static because the suite's set-up is static and its tests share the files.
    static enginetest::TempDir* sDir;
};

enginetest::TempDir* JPEGFiles::sDir = nullptr;

class JPEGFileTest : public JPEGFiles, public testing::WithParamInterface<const char*> {};

TEST_P(JPEGFileTest, WithinPSNROfDjpeg)
{
    std::string data = enginetest::ReadFile(FilePath(GetParam()));
    ASSERT_FALSE(data.empty());
    Image reference = Djpeg(GetParam());
    ASSERT_GT(reference.width, 0);
    // A chunk as large as the file offers everything in the first call.
    Decoded decoded = DecodeJPEG(data, data.size());
    ASSERT_EQ(decoded.result, 0);
    ASSERT_EQ(decoded.drawStatus, 0);
    EXPECT_EQ(decoded.width, reference.width);
    EXPECT_EQ(decoded.height, reference.height);
    double psnr = PSNR(decoded.image, reference);
    RecordProperty("psnr", std::to_string(psnr));
    EXPECT_GE(psnr, 30.0);
    // A grey file must give equal red, green and blue exactly; the PSNR limit alone would let a
    // slight tint through.
    if (reference.channels == 1) {
        for (size_t i = 0; i + 2 < decoded.image.samples.size(); i += 3) {
            ASSERT_EQ(decoded.image.samples[i], decoded.image.samples[i + 1]);
            ASSERT_EQ(decoded.image.samples[i], decoded.image.samples[i + 2]);
        }
    }
}

TEST_P(JPEGFileTest, ChunkedFeedingGivesTheSamePixels)
{
    std::string data = enginetest::ReadFile(FilePath(GetParam()));
    Decoded whole = DecodeJPEG(data, data.size());
    // Single bytes force the decoder to stop and resume at every possible place, while the larger
    // sizes cut the data at arbitrary points inside markers and coded data. The pixels must match
    // exactly, not just closely.
    for (size_t chunk : {1, 333, 4096}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        Decoded parts = DecodeJPEG(data, chunk);
        ASSERT_EQ(parts.result, 0);
        EXPECT_TRUE(parts.image.samples == whole.image.samples);
    }
}

TEST_P(JPEGFileTest, EighthScaleWithinPSNROfDjpeg)
{
    std::string data = enginetest::ReadFile(FilePath(GetParam()));
    // Box upsampling, as the engine does at this scale.
    Image reference = Djpeg(GetParam(), "-scale 1/8 -nosmooth");
    Decoded decoded = DecodeJPEG(data, data.size(), true);
    ASSERT_EQ(decoded.result, 0);
    double psnr = PSNR(decoded.image, reference);
    RecordProperty("psnr", std::to_string(psnr));
    EXPECT_GE(psnr, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Files, JPEGFileTest,
    testing::Values("baseline420.jpg", "baseline444.jpg", "baseline422.jpg", "gray.jpg", "progressive420.jpg",
        "progressive444.jpg", "progressivegray.jpg", "restartrows.jpg", "restartblocks.jpg", "optimized.jpg",
        "quality30.jpg", "tranprogressive.jpg", "tranrestart.jpg", "multiscan420.jpg", "multiscan444.jpg", "rgb.jpg",
        "rgbprogressive.jpg", "rgbnamed.jpg", "rgbadobe.jpg", "quality1.jpg", "quality3.jpg"),
    [](const testing::TestParamInfo<const char*>& info) {
        // Test names may not contain a dot, so baseline420.jpg becomes baseline420.
        std::string name = info.param;
        return name.substr(0, name.find('.'));
    });

// The test files must be what their names say: RGB coded, and 16-bit tables.
TEST_F(JPEGFiles, FixturesHaveTheirCoding)
{
    const std::string rgb = enginetest::ReadFile(FilePath("rgbnamed.jpg"));
    EXPECT_EQ(rgb.find("\xFF\xEE"), std::string::npos);
    EXPECT_NE(enginetest::ReadFile(FilePath("rgbadobe.jpg")).find("\xFF\xEE\x00\x0E" "Adobe"), std::string::npos);
    const std::string low = enginetest::ReadFile(FilePath("quality1.jpg"));
    const size_t dqt = low.find("\xFF\xDB");
    ASSERT_NE(dqt, std::string::npos);
    // The table's first byte follows the marker and the length, and its high four bits give the
    // precision: 0 for 8-bit entries, 1 for 16-bit ones.
    EXPECT_EQ(uint8_t(low[dqt + 4]) >> 4, 1) << "quality 1 should give a 16-bit table";
}

TEST_F(JPEGFiles, ProgressiveScansSharpen)
{
    Image reference = Djpeg("progressive420.jpg");
    Decoded decoded = DecodeJPEG(enginetest::ReadFile(FilePath("progressive420.jpg")), 1 << 20);
    // Needs several pictures, as the first and last are compared below; front() on an empty list
    // would be undefined.
    ASSERT_GE(decoded.scans.size(), 3u);
    double first = PSNR(decoded.scans.front(), reference);
    double last = PSNR(decoded.scans.back(), reference);
    EXPECT_LT(first, 30.0); // coarse after the DC scan
    EXPECT_GE(last, 30.0);
    // A margin of 5 dB, so that a tiny gain does not count as sharpening.
    EXPECT_GT(last, first + 5);
}

TEST_F(JPEGFiles, RefusedKindsGiveTheirErrors)
{
    std::string baseline = enginetest::ReadFile(FilePath("baseline444.jpg"));
    size_t sof = baseline.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    std::string twelveBit = baseline;
    // Offset 4 holds the sample precision, normally 8. The other edits use the same layout: offset
    // 1 is the marker code, 5 and 6 the height, 7 and 8 the width.
    twelveBit[sof + 4] = 12;
    std::string lossless = baseline;
    lossless[sof + 1] = char(0xC3);
    std::string noHeight = baseline;
    noHeight[sof + 5] = noHeight[sof + 6] = 0;
    std::string hierarchical = baseline;
    hierarchical[sof + 1] = char(0xC5);
    std::string huge = baseline;
    // Both dimensions become 0xFFFF, or 65535, the largest values their two-byte fields can hold.
    huge[sof + 5] = huge[sof + 6] = huge[sof + 7] = huge[sof + 8] = char(0xFF);
    struct {
        const char* name;
        std::string data;
        int32_t error;
    } cases[] = {
        {"not SOI", "GIF89a" + baseline.substr(6), kJPEGNoSOI},
        {"12-bit", twelveBit, kJPEGBadFrame},
        {"DNL height", noHeight, kJPEGBadFrame},
        {"CMYK", enginetest::ReadFile(FilePath("cmyk.jpg")), kJPEGBadFrame},
        {"too large", huge, kJPEGBadFrame},
        {"lossless", lossless, kJPEGBadMarker},
        {"hierarchical", hierarchical, kJPEGBadMarker},
        {"arithmetic", enginetest::ReadFile(FilePath("arithmetic.jpg")), kJPEGBadMarker},
        {"luminance 1x2", enginetest::ReadFile(FilePath("sample440.jpg")), kJPEGBadMarker},
        {"luminance 4x1", enginetest::ReadFile(FilePath("sample411.jpg")), kJPEGBadMarker},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Catches a file that was not created: empty data would end with result 0 and hide the
        // real cause.
        ASSERT_GT(c.data.size(), 100u);
        EXPECT_EQ(DecodeJPEG(c.data, c.data.size()).result, c.error);
    }
    // Subsampled chroma decodes but cannot be drawn.
    Decoded chroma = DecodeJPEG(enginetest::ReadFile(FilePath("chroma21.jpg")), 1 << 20);
    EXPECT_EQ(chroma.result, 0);
    EXPECT_EQ(chroma.drawStatus, kJPEGBadMarker);
}

TEST_F(JPEGFiles, DamagedRestartIntervalResumesWithTheNext)
{
    std::string data = enginetest::ReadFile(FilePath("restartrows.jpg"));
    Image reference = Djpeg("restartrows.jpg");
    // Cut bytes out of the middle of the third interval: its restart marker comes early.
    auto isRestart = [&data](size_t at) {
        // Restart markers run from 0xD0 to 0xD7, so masking off the low three bits leaves 0xD0. A
        // 0xFF within coded data is followed by a zero byte and does not match.
        return uint8_t(data[at]) == 0xFF && (uint8_t(data[at + 1]) & 0xF8) == 0xD0;
    };
    std::vector<size_t> restarts;
    for (size_t at = 0; at + 1 < data.size(); at++)
        if (isRestart(at))
            restarts.push_back(at);
    ASSERT_GE(restarts.size(), 5u);
    // The third interval lies between the second and third markers, at indexes 1 and 2.
    size_t previous = restarts[1];
    size_t rst = restarts[2];
    // Keeps the marker and half of the distance after it, then continues at the next marker. With
    // markers at 1000 and 1400, bytes up to 1201 stay and 1202 to 1399 are dropped.
    std::string damaged = data.substr(0, previous + 2 + (rst - previous) / 2) + data.substr(rst);
    Decoded decoded = DecodeJPEG(damaged, damaged.size());
    ASSERT_EQ(decoded.result, 0);
    // The rows after the damaged interval decode as in the intact file.
    int mcuHeight = 16;
    int lastRows = decoded.height - 5 * mcuHeight;
    Image tailA, tailB;
    for (const Image* source : {&decoded.image, &reference}) {
        Image& tail = source == &decoded.image ? tailA : tailB;
        tail.width = source->width;
        tail.height = lastRows;
        tail.channels = source->channels;
        size_t start = size_t(source->height - lastRows) * size_t(source->width) * size_t(source->channels);
        tail.samples.assign(source->samples.begin() + long(start), source->samples.end());
    }
    EXPECT_GE(PSNR(tailA, tailB), 30.0);
}

TEST_F(JPEGFiles, HeaderOnlyWithAnEmptyClip)
{
    std::string data = enginetest::ReadFile(FilePath("baseline420.jpg"));
    // With an empty clip the decoder is expected to finish once it has the size, without drawing,
    // which is why no draw callback is given.
    JPEGDecoder* d = JPEGNew(OrdRect(0, 0, 0, 0), false, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    int32_t taken = 0;
    // The limit on calls keeps a decoder that stops making progress from hanging the test; the
    // state check afterwards then fails.
    for (int i = 0; i < 100 && d->state != kJPEGDone; i++) {
        int32_t n = JPEGWrite(d, reinterpret_cast<const uint8_t*>(data.data()) + taken, int32_t(data.size()) - taken);
        ASSERT_GE(n, 0);
        taken += n;
    }
    EXPECT_EQ(d->state, kJPEGDone);
    EXPECT_EQ(d->width, 203);
    EXPECT_EQ(d->Height, 141);
    JPEGDispose(d);
}

TEST(JPEGIDCT, MatchesTheFloatingPointTransform)
{
    // Random blocks in the range real images use, against the direct formula.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 16) & 0x7FFF);
    };
    double s[8];
    s[0] = 1;
    for (int k = 1; k < 8; k++)
        s[k] = std::sqrt(2.0) * std::cos(k * M_PI / 16);
    for (int trial = 0; trial < 200; trial++) {
        double f[64];
        int32_t in[64];
        for (int i = 0; i < 64; i++) {
            int range = i == 0 ? 1024 : (trial % 2 ? 60 : 300);
            // The remainder runs from 0 to 2 * range, so a range of 60 gives -60 to 60.
            f[i] = (next() % (2 * range + 1)) - range;
            // Every third trial leaves only the first eleven coefficients, the sparse kind of
            // block that a transform may treat by a shortcut.
            if (i > 10 && trial % 3 == 0)
                f[i] = 0;
            // Dequantised form: three fractional bits and the AAN scale.
            in[i] = int32_t(std::lround(f[i] * s[i % 8] * s[i / 8] * 8));
        }
        uint8_t out[64];
        JPEGIDCT(in, out, 8);
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                double sum = 0;
                for (int v = 0; v < 8; v++)
                    for (int u = 0; u < 8; u++)
                        sum += (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) * f[v * 8 + u] *
                            std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
                double expected = std::clamp(sum / 4 + 128, 0.0, 255.0);
                ASSERT_NEAR(out[y * 8 + x], expected, 2.0) << "trial " << trial << " at " << x << "," << y;
            }
        }
    }
}

// The vector transform gives the scalar one's bytes for every block: within
// its coefficient range, at the range's edge, past it (where it falls back)
// and with the largest coefficients the decoder lets through.
TEST(JPEGIDCT, VectorAndScalarFormsAgree)
{
    uint32_t seed = 777;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Keeps 24 bits, more than the generator above, because the widest range here needs 2 *
        // 2^18 + 1 = 524289 different values.
        return int32_t(seed >> 8);
    };
    struct Range {
        int32_t dc, ac;
        int sparse; // every coefficient past this index is zero
    };
    // The limits 2999, 3000 and 3001 sit on both sides of the edge, so an off-by-one in choosing
    // the fallback shows up.
    for (Range range : {Range{1024, 60, 64}, Range{1 << 18, 300, 10}, Range{1 << 18, 2999, 64},
             Range{1 << 18, 3000, 64}, Range{1 << 18, 3001, 64}, Range{1 << 18, 1 << 18, 64}, Range{0, 3000, 3}}) {
        for (int trial = 0; trial < 2000; trial++) {
            int32_t in[64];
            for (int i = 0; i < 64; i++) {
                int32_t limit = i == 0 ? range.dc : range.ac;
                in[i] = i >= range.sparse ? 0 : next() % (2 * limit + 1) - limit;
                // The extremes, on every sign.
                if (trial % 7 == 0 && i > 0 && i < range.sparse)
                    in[i] = (next() & 1) ? limit : -limit;
            }
            // Rows are 16 bytes apart but only 8 wide. The filler in the gaps is compared too, so
            // a write past the eighth column by just one of the two forms fails the test.
            uint8_t vector[16 * 8], scalar[16 * 8];
            memset(vector, 0xAA, sizeof(vector));
            memset(scalar, 0xAA, sizeof(scalar));
            JPEGIDCT(in, vector, 16);
            JPEGIDCTScalar(in, scalar, 16);
            ASSERT_EQ(0, memcmp(vector, scalar, sizeof(vector)))
                << "dc " << range.dc << " ac " << range.ac << " trial " << trial;
        }
    }
}

} // namespace
