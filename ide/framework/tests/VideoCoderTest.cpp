// The About box's animation format: the header checks, key and delta rows,
// the refused chunks (larger than the work buffer, runs past a row), and
// frames written by the encoder read back equal.
#include "VideoCoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Big-endian: shifting by 24, 16, 8 and 0 puts the most significant byte first, so 12 goes out as
// 00 00 00 0C.
void Put32(std::vector<uint8>* out, uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(uint8(value >> shift));
}

// The size field of 12 covers just the three 32-bit values after it, not the tag or itself. The
// signed arguments go through uint32, so a width of -3 is stored as FF FF FF FD and lets a test
// present a negative size. The tag must have at least four characters.
std::vector<uint8> Head(int32 width, int32 height, int32 version = 100, const char* tag = "head")
{
    std::vector<uint8> out(tag, tag + 4);
    Put32(&out, 12);
    Put32(&out, uint32(version));
    Put32(&out, uint32(width));
    Put32(&out, uint32(height));
    return out;
}

// The stored size leaves out the eight bytes of tag and size, and nothing is padded, so an odd
// payload is followed directly by the next tag.
void Chunk(std::vector<uint8>* out, const char* tag, const std::vector<uint8>& payload)
{
    out->insert(out->end(), tag, tag + 4);
    Put32(out, uint32(payload.size()));
    out->insert(out->end(), payload.begin(), payload.end());
}

// The extra byte keeps the request above zero for an empty vector, where malloc may return null.
// The caller owns the returned reader.
VMemoryReader* Reader(const std::vector<uint8>& bytes)
{
    void* copy = std::malloc(bytes.size() + 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    return new VMemoryReader(copy, bytes.size());
}

struct Decoded {
    status_t status;
    std::vector<uint8> frame;   // width × height
};

// Decodes every frame of `stream` and returns the last status and frame.
std::vector<Decoded> DecodeAll(const std::vector<uint8>& stream, int32 width, int32 height)
{
    // Declared before the coder, which gets the raw pointer, so the reader is destroyed after it.
    std::unique_ptr<VMemoryReader> reader(Reader(stream));
    VideoCoder coder(reader.get());
    std::vector<Decoded> frames;
    // A refused header still yields one entry, with an empty frame, so callers can take back() in
    // every case.
    if (coder.InitCheck() != Y_OK) {
        frames.push_back({coder.InitCheck(), {}});
        return frames;
    }
    // The loop leaves on the first status other than Y_OK, kVideoEnd included. A stream of n good
    // frames therefore gives n + 1 entries, the last one holding the reason for stopping.
    for (;;) {
        // The 0xEE fill tells a pixel that was never written from one the coder cleared to 0.
        Decoded d{Y_OK, std::vector<uint8>(size_t(width) * size_t(height), 0xEE)};
        d.status = coder.DecodeFrame(d.frame.data(), width);
        frames.push_back(d);
        if (d.status != Y_OK)
            return frames;
    }
}

} // namespace

TEST(VideoCoder, HeaderMustBeHeadVersion100WithASize)
{
    // Each header is wrong in one way: version, tag, zero width, zero height, negative width.
    for (const auto& bad : {Head(4, 1, 99), Head(4, 1, 100, "rle "), Head(0, 1), Head(4, 0), Head(-3, 2)}) {
        std::unique_ptr<VMemoryReader> reader(Reader(bad));
        VideoCoder coder(reader.get());
        EXPECT_NE(coder.InitCheck(), Y_OK);
    }
    std::unique_ptr<VMemoryReader> reader(Reader(Head(9, 2)));
    VideoCoder coder(reader.get());
    ASSERT_EQ(coder.InitCheck(), Y_OK);
    EXPECT_EQ(coder.Width(), 9);
    EXPECT_EQ(coder.Height(), 2);
    // Nine pixels rounded up to a multiple of eight.
    EXPECT_EQ(coder.Stride(), 16);
    VMemoryReader none(nullptr, 10);
    EXPECT_EQ(none.InitCheck(), Y_BAD_VALUE);
    char byte;
    EXPECT_EQ(none.Read(&byte, 1), -1);
    EXPECT_LT(none.Write(&byte, 1), 0);
}

struct RowCase {
    const char* name;
    int32 width;
    std::vector<uint8> key;     // payload of the "rle " chunk (one row)
    std::vector<uint8> delta;   // payload of a following "delt" (may be empty: none)
    status_t status;            // of the last chunk
    std::vector<uint8> row;     // the row after the last good chunk
};

class VideoCoderRows : public testing::TestWithParam<RowCase> {};

TEST_P(VideoCoderRows, DecodeAsTheFormatSays)
{
    const RowCase& c = GetParam();
    std::vector<uint8> stream = Head(c.width, 1);
    Chunk(&stream, "rle ", c.key);
    if (!c.delta.empty())
        Chunk(&stream, "delt", c.delta);
    // With this chunk in place, a case whose chunks are all good must finish with kVideoEnd rather
    // than a data error.
    Chunk(&stream, "end ", {});
    std::vector<Decoded> frames = DecodeAll(stream, c.width, 1);
    // DecodeAll stops at the first failure, so a key that is refused leaves no entry for the
    // delta; the assertion on the size guards the indexing below.
    const size_t last = c.delta.empty() ? 0 : 1;
    ASSERT_GT(frames.size(), last);
    EXPECT_EQ(frames[last].status, c.status);
    // The frame as the coder holds it: the last good frame, seen through a
    // delta that changes nothing.
    if (c.status == Y_OK) {
        EXPECT_EQ(frames[last].frame, c.row);
        EXPECT_EQ(frames.back().status, kVideoEnd);
    }
}

// A control byte from 1 to 127 is a count of literals, and 0 ends the row. Read as a signed n
// below zero, it repeats the next byte 2 - n times in a key: 0xFF is -1 and gives 3, 0x80 is -128
// and gives 130. In the deltas here it skips 1 - n pixels: 0xFE passes 3, and 0xFC would pass 5 in
// a row of 4. The key of the skip case is a lone 0, a valid cleared row, so the failure falls on
// the delta.
INSTANTIATE_TEST_SUITE_P(Rows, VideoCoderRows,
    testing::Values(RowCase{"literals", 2, {0x02, 0x0A, 0x0B, 0x00}, {}, Y_OK, {0x0A, 0x0B}},
        RowCase{"repeat_then_cleared", 4, {0xFF, 0x07, 0x00}, {}, Y_OK, {7, 7, 7, 0}},
        RowCase{"longest_repeat", 130, {0x80, 0x05, 0x00}, {}, Y_OK, std::vector<uint8>(130, 5)},
        RowCase{"delta_skips_three", 4, {0x04, 1, 2, 3, 4, 0x00}, {0xFE, 0x01, 0x09, 0x00}, Y_OK, {1, 2, 3, 9}},
        RowCase{"literal_past_the_row", 2, {0x03, 1, 2, 3, 0x00}, {}, Y_BAD_DATA, {}},
        RowCase{"repeat_past_the_row", 2, {0xFF, 0x07, 0x00}, {}, Y_BAD_DATA, {}},
        RowCase{"skip_past_the_row", 4, {0x00}, {0xFC, 0x00}, Y_BAD_DATA, {}},
        RowCase{"literal_past_the_chunk", 8, {0x05, 1, 2}, {}, Y_BAD_DATA, {}},
        RowCase{"row_without_its_end", 2, {0x02, 1, 2}, {}, Y_BAD_DATA, {}}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(VideoCoder, RefusesAChunkLargerThanTheWorkBufferAndKeepsTheFrame)
{
    std::vector<uint8> stream = Head(4, 1);
    Chunk(&stream, "rle ", {0x04, 1, 2, 3, 4, 0x00});
    // Rounds up to a multiple of eight, as 9 would become 16 while 16 stays 16. One byte more is
    // the smallest chunk that must be refused.
    const size_t work = (VideoCoder::MaxChunkSize(4, 1) + 7) & ~size_t(7);
    std::vector<uint8> huge(work + 1, 0);
    Chunk(&stream, "rle ", huge);
    std::vector<Decoded> frames = DecodeAll(stream, 4, 1);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].status, Y_OK);
    EXPECT_EQ(frames[1].status, Y_BAD_DATA);
    // A refused delta leaves the frame as it was for the next one.
    stream = Head(4, 1);
    Chunk(&stream, "rle ", {0x04, 1, 2, 3, 4, 0x00});
    // The first literal fits, and the next four would make 1 + 4 = 5 pixels in a row of 4. The
    // error thus comes after a pixel has already been accepted.
    Chunk(&stream, "delt", {0x01, 9, 0x04, 5, 5, 5, 5, 0x00});
    Chunk(&stream, "delt", {0xFE, 0x01, 8, 0x00});
    // The coder is driven by hand because DecodeAll would stop at the refused delta and never
    // reach the third chunk.
    std::unique_ptr<VMemoryReader> reader(Reader(stream));
    VideoCoder coder(reader.get());
    std::vector<uint8> frame(4);
    EXPECT_EQ(coder.DecodeFrame(frame.data(), 4), Y_OK);
    EXPECT_EQ(coder.DecodeFrame(frame.data(), 4), Y_BAD_DATA);
    EXPECT_EQ(coder.DecodeFrame(frame.data(), 4), Y_OK);
    // The leading 1 proves that the 9 from the refused delta did not stay in the frame.
    EXPECT_EQ(frame, (std::vector<uint8>{1, 2, 3, 8}));
    // An unknown tag or a cut stream ends the animation with an error.
    stream = Head(4, 1);
    Chunk(&stream, "jpeg", {0});
    EXPECT_EQ(DecodeAll(stream, 4, 1).back().status, Y_BAD_DATA);
    stream = Head(4, 1);
    // A header with no chunk after it is an error; only an "end " chunk gives kVideoEnd.
    EXPECT_EQ(DecodeAll(stream, 4, 1).back().status, Y_BAD_DATA);
}

TEST(VideoCoder, CopiesOutRowByRowWhenTheRowLengthDiffers)
{
    std::vector<uint8> stream = Head(3, 2);
    // Row one is three literals, row two is 4 repeated 2 + 1 = 3 times, each closed by its own 0.
    Chunk(&stream, "rle ", {0x03, 1, 2, 3, 0x00, 0xFF, 4, 0x00});
    std::unique_ptr<VMemoryReader> reader(Reader(stream));
    VideoCoder coder(reader.get());
    ASSERT_EQ(coder.InitCheck(), Y_OK);
    std::vector<uint8> wide(2 * 12, 0xEE);
    ASSERT_EQ(coder.DecodeFrame(wide.data(), 12), Y_OK);
    EXPECT_EQ(std::vector<uint8>(wide.begin(), wide.begin() + 3), (std::vector<uint8>{1, 2, 3}));
    // The copy covers the whole stride of 8, so the five bytes after the three pixels arrive as 0.
    EXPECT_EQ(std::vector<uint8>(wide.begin() + 3, wide.begin() + 8), std::vector<uint8>(5, 0));
    EXPECT_EQ(wide[8], 0xEE);   // past the stride: untouched
    EXPECT_EQ(std::vector<uint8>(wide.begin() + 12, wide.begin() + 15), (std::vector<uint8>{4, 4, 4}));
}

TEST(VideoCoder, EncodedFramesReadBackEqual)
{
    // The width exceeds 130, the longest repeat, so a row of one value needs more than one control
    // byte.
    const int32 width = 150, height = 7;
    // The fixed seed gives the same frames on every run.
    std::mt19937 random(33);
    std::vector<std::vector<uint8>> frames;
    VideoEncoder encoder(width, height);
    // Kept across the loop, so each frame is the previous one with some runs painted over, which
    // leaves unchanged stretches between frames.
    std::vector<uint8> frame(size_t(width) * height, 0);
    for (int f = 0; f < 12; ++f) {
        for (int i = 0; i < 200; ++i) {
            const size_t at = random() % frame.size();
            // Clamped to the end of the frame. A run may be empty or cross from one row into the
            // next.
            const size_t run = std::min<size_t>(random() % 140, frame.size() - at);
            // Three runs in four use a value from 0 to 2, which makes neighbouring and repeated
            // equal pixels common; the rest take any byte.
            std::fill_n(frame.begin() + long(at), run, uint8(random() % 4 == 0 ? random() : random() % 3));
        }
        frames.push_back(frame);
        encoder.AddFrame(frame.data());
    }
    std::vector<Decoded> decoded = DecodeAll(encoder.Finish(), width, height);
    // One entry more than the frames, for the end of the stream. It must hold before the loop
    // indexes decoded.
    ASSERT_EQ(decoded.size(), frames.size() + 1);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(decoded[i].status, Y_OK) << i;
        EXPECT_EQ(decoded[i].frame, frames[i]) << i;
    }
    EXPECT_EQ(decoded.back().status, kVideoEnd);
}
