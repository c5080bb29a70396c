// The GIF decoder against giflib: files made here with ImageMagick and
// giflib-tools, decoded whole and in chunks, frame by frame.

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "TestSupport.h"
#include "base/Debug.h"
#include "gif/CGIF.h"
#include "image/Pixels.h"
#include "platform/Platform.h"


using enginetest::ShellQuote;

namespace {

// Time stands still until a test adds to fNow, in milliseconds, so frame delays pass at once and
// can be counted exactly.
class FakeClock : public Platform {
public:
    int32_t GetTime() override { return fNow; }
    int32_t fNow = 1000;
};

// The common form to which both the engine's output and giflib's are brought, so that frames can
// be compared field by field.
struct Frame {
    std::vector<uint8_t> indices; // screen-sized, row by row
    std::vector<uint8_t> table;   // 768 bytes
    bool transparent = false;
    // Has a meaning only while transparent is true.
    int transparentIndex = 0;
    int waited = 0; // hundredths of a second waited before the frame
};

// Listens in on the decoder's calls to its Pixels: EndRow gives the order in which rows arrive,
// SetComplete the moment at which a frame is whole. Both call the base class first, so it behaves
// as it would without the recording.
class RecordingPixels : public Pixels {
public:
    void EndRow(int32_t y) override
    {
        Pixels::EndRow(y);
        rows.push_back(y);
    }
    void SetComplete() override
    {
        // The frame is copied out here because the next one is drawn into the same buffer.
        Pixels::SetComplete();
        Frame frame;
        // Goes through GetRow for each row and takes Width bytes, so the copy is tightly packed
        // whatever the layout of the buffer.
        for (int32_t y = 0; y < Height(); y++)
            frame.indices.insert(frame.indices.end(), GetRow(y), GetRow(y) + Width());
        const uint8_t* table = GetColorTable();
        // A frame without a colour table is recorded as 768 zeros, the same as ReadWithGiflib
        // gives for a file without a map.
        frame.table.assign(768, 0);
        if (table)
            frame.table.assign(table, table + 768);
        frame.transparent = HasTransparency();
        frame.transparentIndex = TransparentIndex();
        frames.push_back(frame);
    }
    std::vector<Frame> frames;
    std::vector<int32_t> rows;
};

// What one DecodeGIF run leaves behind. A refusal shows in result, a decoder that stops making
// progress in stalled; a test checks these before it trusts the frames.
struct Decoded {
    int result = 0; // -1 when the decoder refused the data
    bool stalled = false;
    int width = 0, height = 0;
    std::vector<Frame> frames;
    std::vector<int32_t> rows;
    bool looping = false;
    int loopCount = 0;      // after the trailer
    int firstLoopCount = 0; // when the first frame was shown
    bool shouldLoop = false;
};

// Feeds `data` the way a consumer does: the bytes arrive `chunk` at a time and
// everything not yet taken is offered again; waiting for a frame's delay
// advances the fake clock by 10 ms.
Decoded DecodeGIF(const std::string& data, size_t chunk, FakeClock& clock)
{
    Decoded out;
    CGIF gif;
    RecordingPixels pixels;
    size_t taken = 0;
    size_t available = std::min(chunk, data.size());
    int waited = 0;
    int stall = 0;
    auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    // The turn limit is a last resort against a loop without end; normal runs leave through one of
    // the breaks.
    for (long turns = 0; turns < 50000000; turns++) {
        int32_t n = gif.Write(bytes + taken, int32_t(available - taken), &pixels);
        if (n < 0) {
            out.result = -1;
            break;
        }
        if (n > 0) {
            taken += size_t(n);
            stall = 0;
            // Read as soon as the first frame is there, because the trailer lowers the count
            // later. Zero marks that it has not been read yet.
            if (pixels.frames.size() == 1 && out.firstLoopCount == 0)
                out.firstLoopCount = gif.LoopCount();
            continue;
        }
        // A frame's end answers 0 once.
        n = gif.Write(bytes + taken, int32_t(available - taken), &pixels);
        if (n < 0) {
            out.result = -1;
            break;
        }
        if (n > 0) {
            taken += size_t(n);
            continue;
        }
        // Reached only after two calls in a row took nothing. New bytes are tried before time is
        // moved on, so the clock stands still until the whole file has been offered.
        if (available < data.size()) {
            available = std::min(data.size(), available + chunk);
            continue;
        }
        // After the trailer the decoder is back in its header phase. Together with no bytes left
        // over, that marks a complete decode; bytes used up in another phase may still mean a
        // pending delay.
        if (taken == data.size() && gif.Phase() == CGIF::kPhaseHeader)
            break;
        // 70000 turns of 10 ms are 700 s. The longest delay a GIF can state is 65535 hundredths,
        // or 655.35 s, so a decoder still idle after this is stuck and not waiting.
        if (++stall > 70000) {
            out.stalled = true;
            break;
        }
        clock.fNow += 10;
        waited++;
        size_t framesBefore = pixels.frames.size();
        (void)framesBefore;
    }
    out.frames = pixels.frames;
    out.rows = pixels.rows;
    OrdRect bounds;
    gif.GetBounds(&bounds);
    out.width = bounds.Width();
    out.height = bounds.Height();
    out.looping = gif.IsLooping();
    out.loopCount = gif.LoopCount();
    out.shouldLoop = gif.ShouldLoop();
    // Waits are told per frame by the fake clock's history below.
    (void)waited;
    return out;
}

// The same run, recording the hundredths waited before each frame completes.
std::vector<int> WaitsPerFrame(const std::string& data, FakeClock& clock)
{
    // The whole file is offered from the start, so a turn without progress can only be a wait. One
    // turn is 10 ms, a hundredth of a second, which makes the counts directly comparable with
    // giflib's DelayTime.
    CGIF gif;
    RecordingPixels pixels;
    std::vector<int> waits;
    int current = 0;
    size_t taken = 0;
    auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    for (long turns = 0; turns < 10000000; turns++) {
        int32_t n = gif.Write(bytes + taken, int32_t(data.size() - taken), &pixels);
        if (n < 0)
            break;
        // Asks again at once, so that the single 0 at a frame's end is not counted as a hundredth
        // of waiting.
        if (n == 0)
            n = gif.Write(bytes + taken, int32_t(data.size() - taken), &pixels);
        if (n < 0)
            break;
        // A new frame closes the count and starts the next at 0. For delays of 7, 20, 0 and 50 the
        // result is exactly those four numbers.
        if (pixels.frames.size() > waits.size()) {
            waits.push_back(current);
            current = 0;
        }
        if (n > 0) {
            taken += size_t(n);
            continue;
        }
        if (taken == data.size() && gif.Phase() == CGIF::kPhaseHeader)
            break;
        clock.fNow += 10;
        current++;
        if (current > 70000)
            break;
    }
    return waits;
}

// The reference side of the comparison, built by ReadWithGiflib. It stays at its defaults, without
// frames, when giflib cannot read the file.
struct Expected {
    int width = 0, height = 0;
    std::vector<Frame> frames;
    std::vector<int> delays;
    bool looping = false;
    int loopCount = 0;
};

// What giflib reads from the file, composed the way the engine draws frames:
// each over the last in one buffer, the first over the erased background.
Expected ReadWithGiflib(const std::string& path)
{
    Expected out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    // Records a test failure but returns normally, so the caller goes on with an empty result and
    // must check sizes before indexing.
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read " << path;
        if (gif)
            DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    std::vector<uint8_t> screen(size_t(out.width) * size_t(out.height), 0);
    // These two live outside the loop on purpose: a frame without a graphic control block keeps
    // the transparency of the frame before it.
    bool transparent = false;
    int transparentIndex = 0;
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        int delay = 0;
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            transparent = gcb.TransparentColor != NO_TRANSPARENT_COLOR;
            // A frame that is not transparent leaves the old index in place.
            if (transparent)
                transparentIndex = gcb.TransparentColor;
            delay = gcb.DelayTime;
        }
        out.delays.push_back(delay);
        // Only the first frame clears the screen, to the transparent index if it has one and
        // otherwise to the background colour. Later frames draw over what is there.
        if (i == 0)
            std::fill(screen.begin(), screen.end(), uint8_t(transparent ? transparentIndex : gif->SBackGroundColor));
        const GifImageDesc& d = image.ImageDesc;
        // A frame that sticks out past the right or bottom edge is moved back until it fits: on a
        // screen 30 wide, a frame 12 wide at 20 would end at 32, so it is placed at 18.
        int left = d.Left + d.Width > out.width ? out.width - d.Width : d.Left;
        int top = d.Top + d.Height > out.height ? out.height - d.Height : d.Top;
        // Copies indices without looking at transparency, so transparent pixels replace what lay
        // below them. DGifSlurp has already put interlaced rows in screen order.
        for (int y = 0; y < d.Height; y++)
            for (int x = 0; x < d.Width; x++)
                screen[size_t(top + y) * size_t(out.width) + size_t(left + x)] =
                    image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
        Frame frame;
        frame.indices = screen;
        frame.table.assign(768, 0);
        // A frame's own map wins over the global one. Entries past ColorCount, or all of them when
        // there is no map, stay zero.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int c = 0; map && c < map->ColorCount; c++) {
            frame.table[size_t(3 * c)] = map->Colors[c].Red;
            frame.table[size_t(3 * c + 1)] = map->Colors[c].Green;
            frame.table[size_t(3 * c + 2)] = map->Colors[c].Blue;
        }
        frame.transparent = transparent;
        frame.transparentIndex = transparentIndex;
        out.frames.push_back(frame);
    }
    const SavedImage& first = gif->SavedImages[0];
    // giflib keeps the application name and the data that follows it as two neighbouring blocks,
    // so the search stops one short of the end to keep e + 1 in range.
    for (int e = 0; e + 1 < first.ExtensionBlockCount; e++) {
        const ExtensionBlock& block = first.ExtensionBlocks[e];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            memcmp(block.Bytes, "NETSCAPE", 8) == 0) {
            out.looping = true;
            const ExtensionBlock& data = first.ExtensionBlocks[e + 1];
            // The count is stored low byte first: bytes 44 and 1 give 44 + 256 = 300. A block of
            // another shape leaves the count at 0.
            if (data.ByteCount == 3 && data.Bytes[0] == 1)
                out.loopCount = data.Bytes[1] | data.Bytes[2] << 8;
        }
    }
    DGifCloseFile(gif, &error);
    return out;
}

// Makes the GIF files once for the suite and puts a fresh fake clock behind gPlatform for each
// test. The directory is shared, so tests only read from it.
class GIFFiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sDir = new enginetest::TempDir;
        // Without the tools no files are made, and SetUp's REQUIRE_TOOL deals with that for each
        // test.
        if (!enginetest::HaveTool("/usr/bin/convert") || !enginetest::HaveTool("/usr/bin/gifbuild"))
            return;
        // Quotes the path because the commands are shell lines; one below uses pipes and a
        // redirection.
        auto path = [](const char* name) { return ShellQuote(sDir->Path(name)); };
        std::string im = "/usr/bin/convert ";
        // Fixed seeds ask for the same pictures on each run. The set covers plain, interlaced,
        // large and transparent images.
        enginetest::Run(im + "-seed 1 -size 37x23 plasma: -colors 50 " + path("plain.gif"));
        enginetest::Run(im + "-seed 2 -size 61x45 plasma: -colors 200 -interlace GIF " + path("interlaced.gif"));
        enginetest::Run(im + "-seed 3 -size 300x200 plasma: -colors 256 " + path("large.gif"));
        enginetest::Run(im + "-size 21x17 xc:none -fill red -draw 'circle 10,8 10,3' -fill blue -draw 'rectangle 0,0 4,4' " +
            path("transparent.gif"));
        // The parts of the animations. Their sizes differ, so that the later frames cover only a
        // part of the 30 x 20 screen.
        enginetest::Run(im + "-seed 4 -size 30x20 plasma: -colors 40 " + path("f1.gif"));
        enginetest::Run(im + "-size 12x8 xc:blue -fill yellow -draw 'point 3,3' " + path("f2.gif"));
        enginetest::Run(im + "-size 30x20 gradient:green-white -colors 16 " + path("f3.gif"));
        enginetest::Run(im + "-size 9x9 xc:none -fill red -draw 'point 4,4' " + path("f4.gif"));
        // Each -delay and -page applies to the images named after it, which gives delays of 7, 20,
        // 0 and 50 hundredths. The zero checks a frame without a wait, the offsets check
        // placement: the 9 x 9 frame at 20,10 ends at 29,19, just inside the screen.
        enginetest::Run(im + "-delay 7 -loop 3 " + path("f1.gif") + " -delay 20 -page +5+4 " + path("f2.gif") +
            " -delay 0 -page +0+0 " + path("f3.gif") + " -delay 50 -page +20+10 " + path("f4.gif") + " " +
            path("anim-loop.gif"));
        enginetest::Run(im + "-delay 3 -loop 0 " + path("f3.gif") + " " + path("f1.gif") + " " + path("anim-forever.gif"));
        // giflib's own tools rebuild the animation without its loop extension.
        enginetest::Run("/usr/bin/gifbuild -d " + path("anim-loop.gif") + " | grep -v '^netscape loop' | /usr/bin/gifbuild > " +
            path("anim-noloop.gif"));
    }
    static void TearDownTestSuite()
    {
        delete sDir;
        sDir = nullptr;
    }
    void SetUp() override
    {
        REQUIRE_TOOL("/usr/bin/convert", "imagemagick");
        REQUIRE_TOOL("/usr/bin/gifbuild", "giflib-tools");
        // The old platform is put back in TearDown; otherwise gPlatform would point to the clock
        // of a fixture that is gone.
        fSaved = gPlatform;
        gPlatform = &fClock;
    }
    void TearDown() override { gPlatform = fSaved; }

    static std::string FilePath(const std::string& name) { return sDir->Path(name); }

    static enginetest::TempDir* sDir;
    FakeClock fClock;
    Platform* fSaved = nullptr;
};

enginetest::TempDir* GIFFiles::sDir = nullptr;

class GIFFileTest : public GIFFiles, public testing::WithParamInterface<const char*> {};

TEST_P(GIFFileTest, FramesEqualGiflib)
{
    std::string path = FilePath(GetParam());
    std::string data = enginetest::ReadFile(path);
    // 13 bytes are the 6 of the signature and the 7 of the screen descriptor; a file no longer
    // than that holds no image.
    ASSERT_GT(data.size(), 13u) << path;
    Expected expected = ReadWithGiflib(path);
    Decoded decoded = DecodeGIF(data, data.size(), fClock);
    ASSERT_EQ(decoded.result, 0);
    ASSERT_FALSE(decoded.stalled);
    EXPECT_EQ(decoded.width, expected.width);
    EXPECT_EQ(decoded.height, expected.height);
    // An ASSERT and not an EXPECT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(decoded.frames.size(), expected.frames.size());
    for (size_t i = 0; i < expected.frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_TRUE(decoded.frames[i].indices == expected.frames[i].indices);
        EXPECT_TRUE(decoded.frames[i].table == expected.frames[i].table);
        EXPECT_EQ(decoded.frames[i].transparent, expected.frames[i].transparent);
        // Without transparency the index is left over from an earlier frame or the default, so it
        // is not compared.
        if (expected.frames[i].transparent) {
            EXPECT_EQ(decoded.frames[i].transparentIndex, expected.frames[i].transparentIndex);
        }
    }
    EXPECT_EQ(decoded.looping, expected.looping);
    if (expected.looping) {
        // A count of 0 in the file means for ever, and the decoder reports that as 100. A file
        // that asks for 3 must report 3.
        EXPECT_EQ(decoded.firstLoopCount, expected.loopCount == 0 ? 100 : expected.loopCount);
        // The trailer uses up one play.
        EXPECT_EQ(decoded.loopCount, decoded.firstLoopCount - 1);
    }
    // With the extension the animation should loop even after the trailer; without it, the number
    // of frames decides.
    EXPECT_EQ(decoded.shouldLoop, expected.looping ? true : expected.frames.size() > 1);
}

// A chunk of 1 byte splits every multi-byte field and LZW block, so the decoder has to keep its
// place between calls at each point of the stream. The larger sizes cut at other places. The
// whole-file decode is the reference, itself checked by FramesEqualGiflib.
TEST_P(GIFFileTest, ChunkedFeedingGivesTheSameFrames)
{
    std::string data = enginetest::ReadFile(FilePath(GetParam()));
    Decoded whole = DecodeGIF(data, data.size(), fClock);
    for (size_t chunk : {1, 7, 100, 4096}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        Decoded parts = DecodeGIF(data, chunk, fClock);
        ASSERT_EQ(parts.result, 0);
        ASSERT_EQ(parts.frames.size(), whole.frames.size());
        for (size_t i = 0; i < whole.frames.size(); i++)
            EXPECT_TRUE(parts.frames[i].indices == whole.frames[i].indices) << "frame " << i;
    }
}

// Compares the two lists whole, so a missing frame fails as well as a wrong delay.
TEST_P(GIFFileTest, FrameDelaysEqualGiflib)
{
    std::string path = FilePath(GetParam());
    Expected expected = ReadWithGiflib(path);
    std::vector<int> waits = WaitsPerFrame(enginetest::ReadFile(path), fClock);
    EXPECT_EQ(waits, expected.delays);
}

INSTANTIATE_TEST_SUITE_P(Files, GIFFileTest,
    testing::Values("plain.gif", "interlaced.gif", "large.gif", "transparent.gif", "anim-loop.gif",
        "anim-forever.gif", "anim-noloop.gif"),
    [](const testing::TestParamInfo<const char*>& info) {
        // Test names may hold only letters, digits and underscores, so anim-loop.gif becomes
        // anim_loop.
        std::string name = info.param;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(GIFFiles, LoopCountsOfTheAnimations)
{
    // The chunk is capped at the file's size by DecodeGIF, so 1 << 20 simply means a large chunk.
    Decoded loop = DecodeGIF(enginetest::ReadFile(FilePath("anim-loop.gif")), 1 << 20, fClock);
    EXPECT_TRUE(loop.looping);
    Decoded forever = DecodeGIF(enginetest::ReadFile(FilePath("anim-forever.gif")), 1 << 20, fClock);
    EXPECT_TRUE(forever.looping);
    EXPECT_EQ(forever.firstLoopCount, 100);
    Decoded none = DecodeGIF(enginetest::ReadFile(FilePath("anim-noloop.gif")), 1 << 20, fClock);
    EXPECT_FALSE(none.looping);
    EXPECT_TRUE(none.shouldLoop); // an animation without the extension plays for ever
    EXPECT_EQ(none.frames.size(), 4u);
}

// ----- hand-made streams -----

// A GIF of `width` x `height` pixels whose LZW data is `codes` at `codeSize`
// bits, growing as a decoder's table grows.
std::string MakeGIF(int width, int height, int minimumCodeSize, const std::vector<int>& codes, bool interlaced = false)
{
    std::string gif = "GIF89a";
    // Sizes go low byte first: a width of 300 is written as 44, 1.
    gif += char(width & 255);
    gif += char(width >> 8);
    gif += char(height & 255);
    gif += char(height >> 8);
    // The low three bits hold the table size as a power of two less one: 1 stands for 2 << 1 = 4
    // entries. The high bit says that the table is present.
    gif += char(0x80 | 1); // global table of 4 colours
    gif += char(0);
    gif += char(0);
    // Four distinct colours; index 2, for instance, is 120, 60, 135.
    for (int c = 0; c < 4; c++)
        gif += std::string{char(c * 60), char(c * 30), char(255 - c * 60)};
    gif += ',';
    // Left and top are zero, so the frame covers the whole screen.
    gif += std::string(4, '\0');
    gif += char(width & 255);
    gif += char(width >> 8);
    gif += char(height & 255);
    gif += char(height >> 8);
    gif += char(interlaced ? 0x40 : 0);
    gif += char(minimumCodeSize);
    std::string bytes;
    uint32_t buffer = 0;
    int bits = 0;
    // The clear code comes right after the literals, then the end code, then the first free entry.
    // A minimum size of 2 gives 4, 5 and 6, and codes start at 3 bits.
    int clear = 1 << minimumCodeSize;
    int size = minimumCodeSize + 1;
    int nextFree = clear + 2;
    bool first = true;
    for (int code : codes) {
        // Codes are packed from the low bit up and may cross byte borders. At 3 bits, 4, 1, 2 add
        // up to 4 + 8 + 128 = 140, the first byte, with one bit left for the next.
        buffer |= uint32_t(code) << bits;
        bits += size;
        while (bits >= 8) {
            bytes += char(buffer & 255);
            buffer >>= 8;
            bits -= 8;
        }
        // Follow the decoder's table so that the code size grows in step.
        if (code == clear) {
            size = minimumCodeSize + 1;
            nextFree = clear + 2;
            first = true;
        } else if (code != clear + 1) {
            // The first code after a clear adds no entry, and each later one adds one until the
            // table is full at 4096. In 4, 1, 2, 3, 0, 5 the entry count goes from 6 to 7 at the 2
            // and to 8 at the 3, so the 0 and the 5 are written with 4 bits. Sizes stop at 12
            // bits.
            if (!first && nextFree < 4096 && ++nextFree >= (1 << size) && size < 12)
                size++;
            first = false;
        }
    }
    // The last few bits still need a byte of their own; its unused high bits are zero.
    if (bits > 0)
        bytes += char(buffer & 255);
    // Image data travels in blocks of at most 255 bytes, each led by its length: 600 bytes become
    // blocks of 255, 255 and 90. The zero length after the loop ends the data, and the semicolon
    // is the trailer.
    for (size_t at = 0; at < bytes.size(); at += 255) {
        std::string block = bytes.substr(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    gif += ';';
    return gif;
}

TEST_F(GIFFiles, InterlacedRowOrder)
{
    // Ten rows of one pixel; clear, then ten literal indices, then the end code.
    std::vector<int> codes = {4};
    for (int i = 0; i < 10; i++) {
        codes.push_back(i % 4);
        codes.push_back(4); // clear again so the code size stays 3 bits
    }
    codes.push_back(5);
    Decoded decoded = DecodeGIF(MakeGIF(1, 10, 2, codes, true), 1 << 20, fClock);
    ASSERT_EQ(decoded.result, 0);
    // The four passes take every 8th row from 0, every 8th from 4, every 4th from 2 and every 2nd
    // from 1. With ten rows that is 0 8, then 4, then 2 6, then the odd rows.
    EXPECT_EQ(decoded.rows, (std::vector<int32_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    ASSERT_EQ(decoded.frames.size(), 1u);
    // Indices 0 1 2 3 0 1 2 3 0 1 land on rows 0 8 4 2 6 1 3 5 7 9.
    EXPECT_EQ(decoded.frames[0].indices, (std::vector<uint8_t>{0, 1, 3, 2, 2, 3, 0, 0, 1, 1}));
}

// Collect receives nothing but the message, so it needs a list at file level. A test must clear
// the list first, or messages from an earlier decode would satisfy it.
std::vector<std::string> sMessages;
void Collect(const char* message)
{
    sMessages.push_back(message);
}

struct BadCase {
    const char* name;
    std::string data;
    const char* message; // a debug message expected, or ""
};

TEST_F(GIFFiles, MalformedDataGivesTheErrorState)
{
    // A valid 2 x 2 image with the pixels 1, 2, 3, 0, from which the bad streams are made by small
    // changes.
    std::string good = MakeGIF(2, 2, 2, {4, 1, 2, 3, 0, 5});
    std::string tooWide = good;
    tooWide[good.size() - 2 - 6] = 12; // not reached: replaced below
    std::string bigCode = good;
    // 13 bytes of header and screen descriptor, 12 of colour table (4 x 3), and 10 of image
    // separator and descriptor lead to offset 35, the byte with the minimum code size.
    size_t codeSizeAt = 13 + 12 + 10;
    bigCode[codeSizeAt] = 12;
    // Keeps the first 25 bytes, header and colour table, and puts an x where the next block's
    // introducer belongs.
    std::string badBlock = good.substr(0, 25) + "x";
    std::string badSeparator = good;
    // Each case must be refused for its own reason, which the expected message proves; the result
    // alone would be -1 for any of them. The first string gives its length because it contains
    // null bytes, at which a plain literal would end.
    const BadCase cases[] = {
        {"jpeg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20), "(Looks like a JPEG file)"},
        {"signature", "GIF88a" + good.substr(6), "Bad GIF header"},
        {"code size 12", bigCode, "minimum code size"},
        {"block introducer", badBlock, "Bad Extension"},
    };
    // The hook is global to the process, so the previous one is kept and put back after the loop.
    DebugHook previous = SetDebugHook(Collect);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        sMessages.clear();
        Decoded decoded = DecodeGIF(c.data, 1 << 20, fClock);
        EXPECT_EQ(decoded.result, -1);
        bool seen = false;
        // Looks for the expected text anywhere in a message, so that further details around it do
        // not matter.
        for (const std::string& m : sMessages)
            seen = seen || m.find(c.message) != std::string::npos;
        EXPECT_TRUE(seen) << c.message;
    }
    SetDebugHook(previous);
    // The unchanged stream still decodes, which shows that the changes caused the refusals and
    // that a failed decode leaves nothing behind that disturbs the next.
    Decoded ok = DecodeGIF(good, 1 << 20, fClock);
    EXPECT_EQ(ok.result, 0);
    ASSERT_EQ(ok.frames.size(), 1u);
    EXPECT_EQ(ok.frames[0].indices, (std::vector<uint8_t>{1, 2, 3, 0}));
}

TEST_F(GIFFiles, TruncatedDataKeepsTheRowsWritten)
{
    std::string data = enginetest::ReadFile(FilePath("large.gif"));
    Expected expected = ReadWithGiflib(FilePath("large.gif"));
    // Cut at half its bytes, which leaves the image data unfinished: some rows are there, the end
    // is not.
    std::string half = data.substr(0, data.size() / 2);
    CGIF gif;
    RecordingPixels pixels;
    size_t taken = 0;
    for (int turns = 0; turns < 100000; turns++) {
        int32_t n = gif.Write(reinterpret_cast<const uint8_t*>(half.data()) + taken, int32_t(half.size() - taken), &pixels);
        ASSERT_GE(n, 0);
        // Here the first 0 ends the loop: no more bytes will come, and the clock is not moved.
        if (n == 0)
            break;
        taken += size_t(n);
    }
    int rows = gif.RowsDecoded();
    // Both limits matter: enough rows to make the comparison mean something, but fewer than all
    // 200, or the file was not really cut short.
    EXPECT_GT(rows, 10);
    EXPECT_LT(rows, expected.height);
    // The last row counted is left out of the comparison. Expected rows are found by width, as the
    // indices are packed without gaps.
    for (int y = 0; y + 1 < rows; y++)
        ASSERT_EQ(0, memcmp(pixels.GetRow(y), expected.frames[0].indices.data() + y * expected.width, size_t(expected.width)))
            << "row " << y;
}

TEST_F(GIFFiles, DataEndingBeforeTheLastRowEndsTheFrame)
{
    // Two pixels of data for a 4 x 4 frame, then the block terminator: no end code.
    std::string gif = MakeGIF(4, 4, 2, {4, 1, 2});
    // Only the outcome is checked, not the pixels: no refusal, no endless wait, and one completed
    // frame although most of its 16 pixels had no code.
    Decoded decoded = DecodeGIF(gif, 1 << 20, fClock);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_FALSE(decoded.stalled);
    EXPECT_EQ(decoded.frames.size(), 1u);
}

TEST_F(GIFFiles, SelfReferringCodeEndsTheFrame)
{
    // Code 7 is used before it exists twice over, so its table entry comes to
    // name itself as its prefix; reading it then is a circular entry.
    std::string gif = MakeGIF(4, 4, 2, {4, 0, 7, 7, 7, 5});
    DebugHook previous = SetDebugHook(Collect);
    sMessages.clear();
    Decoded decoded = DecodeGIF(gif, 1 << 20, fClock);
    SetDebugHook(previous);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_FALSE(decoded.stalled);
    ASSERT_EQ(decoded.frames.size(), 1u);
    // Compares the whole message, not a part of it. The decoder reports the entry yet returns no
    // error, so the frame still counts as completed.
    EXPECT_NE(std::find(sMessages.begin(), sMessages.end(), "Circular table entry"), sMessages.end());
}

TEST_F(GIFFiles, TrailingNullAfterTheImageIsAccepted)
{
    std::string gif = MakeGIF(2, 2, 2, {4, 1, 2, 3, 0, 5});
    // The position just before the last byte puts the extra null between the terminator of the
    // image data and the trailer.
    gif.insert(gif.size() - 1, 1, '\0');
    Decoded decoded = DecodeGIF(gif, 1 << 20, fClock);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.frames.size(), 1u);
}

TEST_F(GIFFiles, HugeScreenIsRefused)
{
    std::string gif = MakeGIF(2, 2, 2, {4, 1, 2, 3, 0, 5});
    // Bytes 6 to 9 hold the screen's width and height; the frame itself stays 2 x 2. 65535 x 65535
    // is 4,294,836,225 pixels, more than a signed 32-bit number can hold, so the size has to be
    // refused before a buffer is made for it.
    gif[6] = gif[7] = gif[8] = gif[9] = char(0xFF); // 65535 x 65535
    EXPECT_EQ(DecodeGIF(gif, 1 << 20, fClock).result, -1);
}

} // namespace
