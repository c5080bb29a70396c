// Movies made by ffmpeg, played by lbmovie and compared with ffmpeg's own
// decoding of the same files; damaged movies refused without a crash.

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include "YebPlatform.h"
#include "movie/QTStore.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Dir()
{
    return verdan_test::root_path();
}

std::string ReadFile(const std::string& path)
{
    return verdan_test::read_file(path);
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

// A Cinepak movie of `frames` frames from ffmpeg's test pattern.
std::string MakeMovie(const std::string& name, int width, int height, int strips, int frames, bool sound = false)
{
    std::string out = Dir() + "/" + name + ".mov";
    std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x"
        + std::to_string(height) + ":rate=10";
    if (sound)
        command += " -f lavfi -i sine=frequency=440:sample_rate=22050 -c:a adpcm_ima_qt -shortest";
    command += " -frames:v " + std::to_string(frames) + " -c:v cinepak -min_strips " + std::to_string(strips)
        + " -max_strips " + std::to_string(strips) + " -f mov " + out;
    int status = -1;
    verdan_test::run_command(command, &status);
    EXPECT_EQ(status, 0);
    return out;
}


std::string FfmpegFrames(const std::string& movie)
{
    std::string out = movie + ".ffmpeg.rgb";
    int status = -1;
    verdan_test::run_command("ffmpeg -nostdin -v error -y -threads 1 -i " + movie
            + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 " + out, &status);
    EXPECT_EQ(status, 0);
    return ReadFile(out);
}

// lbmovie's exit status (-1 for a crash) and its rgb24 frames.
int Lbmovie(const std::string& movie, int depth, std::string* frames, std::string* pcm = nullptr)
{
    std::string out = movie + ".lbmovie." + std::to_string(depth) + ".rgb";
    std::string sound = movie + ".lbmovie.pcm";
    std::remove(out.c_str());
    int status = -1;
    verdan_test::run_command(verdan_test::bin_path("lbmovie") + " " + movie + " --depth " + std::to_string(depth)
            + " --rgb " + out + " --pcm " + sound + " 2>/dev/null", &status);
    if (frames)
        *frames = ReadFile(out);
    if (pcm)
        *pcm = ReadFile(sound);
    return status;
}

// Peak signal to noise ratio of two rgb24 pictures of frames of
// width x height, after averaging each over 4 x 4 blocks.
double BlockPSNR(const std::string& a, const std::string& b, int width, int height)
{
    size_t frameBytes = size_t(width) * height * 3;
    double squares = 0;
    size_t count = 0;
    for (size_t f = 0; f + frameBytes <= a.size(); f += frameBytes)
        for (int by = 0; by + 4 <= height; by += 4)
            for (int bx = 0; bx + 4 <= width; bx += 4)
                for (int c = 0; c < 3; c++) {
                    double sa = 0, sb = 0;
                    for (int y = by; y < by + 4; y++)
                        for (int x = bx; x < bx + 4; x++) {
                            size_t i = f + (size_t(y) * width + x) * 3 + c;
                            sa += uint8_t(a[i]);
                            sb += uint8_t(b[i]);
                        }
                    double d = (sa - sb) / 16;
                    squares += d * d;
                    count++;
                }
    if (count == 0)
        return 0;
    double mse = squares / double(count);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct CodecCase {
    int width, height, strips, frames;
};

// 32-bit frames equal ffmpeg's decoding byte for byte (the conversion from
// the codebooks' YUV form is the same integer one); 8-bit frames are
// dithered into the palette, so they are compared after 4 x 4 averaging.
TEST(LbMovie, CinepakMatchesFfmpeg)
{
    const CodecCase cases[] = {{160, 120, 1, 12}, {320, 240, 3, 8}, {640, 480, 2, 4}, {240, 180, 5, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " strips "
            + std::to_string(c.strips));
        std::string movie = MakeMovie("cvid" + std::to_string(c.width) + "s" + std::to_string(c.strips),
            c.width, c.height, c.strips, c.frames);
        std::string reference = FfmpegFrames(movie);
        ASSERT_EQ(reference.size(), size_t(c.width) * c.height * 3 * c.frames);
        std::string frames;
        ASSERT_EQ(Lbmovie(movie, 32, &frames), 0);
        ASSERT_EQ(frames.size(), reference.size());
        if (c.strips <= 4) {
            EXPECT_TRUE(frames == reference);
            std::string dithered;
            ASSERT_EQ(Lbmovie(movie, 8, &dithered), 0);
            ASSERT_EQ(dithered.size(), reference.size());
            EXPECT_GE(BlockPSNR(dithered, reference, c.width, c.height), 30.0);
            continue;
        }
        // Only four strips are decoded: the rows of the first four equal
        // ffmpeg's in every frame, those of the fifth stay black (the
        // previous frame's, which never had any).
        size_t frameBytes = size_t(c.width) * c.height * 3;
        size_t shown = frameBytes * 4 / c.strips;
        for (int f = 0; f < c.frames; f++) {
            EXPECT_EQ(frames.compare(f * frameBytes, shown, reference, f * frameBytes, shown), 0) << f;
            auto begin = frames.begin() + long(f * frameBytes);
            EXPECT_TRUE(std::all_of(begin + long(shown), begin + long(frameBytes), [](char b) { return b == 0; })) << f;
        }
    }
}

// A 162 x 122 movie (ffmpeg's 164 x 124 one with its sample description and
// track header rewritten) decodes into a 164 x 124 frame buffer; lbmovie
// writes the movie's own 162 x 122, the top-left of ffmpeg's frames.
TEST(LbMovie, SizeRoundedUpToBlocks)
{
    std::string original = MakeMovie("odd", 164, 124, 1, 4);
    std::string reference = FfmpegFrames(original);
    std::string data = ReadFile(original);
    auto put16 = [&](size_t at, uint32_t value) {
        data[at] = char(value >> 8);
        data[at + 1] = char(value);
    };
    size_t entry = data.rfind("cvid");
    ASSERT_NE(entry, std::string::npos);
    entry -= 4;
    put16(entry + 32, 162);
    put16(entry + 34, 122);
    size_t header = data.rfind("tkhd");
    ASSERT_NE(header, std::string::npos);
    put16(header + 4 + 76, 162);
    put16(header + 4 + 80, 122);
    std::string movie = Dir() + "/odd162.mov";
    WriteFile(movie, data);
    std::string frames;
    ASSERT_EQ(Lbmovie(movie, 32, &frames), 0);
    ASSERT_EQ(frames.size(), size_t(162) * 122 * 3 * 4);
    for (int f = 0; f < 4; f++)
        for (int y = 0; y < 122; y++)
            ASSERT_EQ(frames.compare((size_t(f) * 122 + y) * 162 * 3, 162 * 3, reference,
                          (size_t(f) * 124 + y) * 164 * 3, 162 * 3), 0)
                << "frame " << f << " row " << y;
}

// A sound track played half a second ahead, and ending before the video,
// leaves every frame as it is.
TEST(LbMovie, SoundTrackBesideVideo)
{
    std::string movie = MakeMovie("withsound", 160, 120, 1, 10, true);
    std::string reference = FfmpegFrames(movie);
    std::string frames, pcm;
    ASSERT_EQ(Lbmovie(movie, 32, &frames, &pcm), 0);
    EXPECT_TRUE(frames == reference);
}

// Damaged and foreign movies: refused with an error, or played blank, but
// never a crash.
TEST(LbMovie, DamagedMoviesRefused)
{
    std::string good = ReadFile(MakeMovie("damage", 160, 120, 1, 3));
    size_t moov = good.find("moov");
    ASSERT_NE(moov, std::string::npos);
    moov -= 4;
    auto at = [&](const std::string& tag) {
        size_t i = good.find(tag, moov);
        EXPECT_NE(i, std::string::npos) << tag;
        return i - 4;
    };
    auto setSize = [](std::string data, size_t at, uint32_t size) {
        data[at] = char(size >> 24), data[at + 1] = char(size >> 16), data[at + 2] = char(size >> 8), data[at + 3] = char(size);
        return data;
    };
    std::string foreign = good;
    foreign.replace(good.find("cvid"), 4, "xxxx");
    struct Case {
        const char* name;
        std::string data;
        int status; // 0 plays, 1 refused
        bool blank;
    } cases[] = {
        {"empty", "", 1, false},
        {"no movie atom", good.substr(0, moov), 1, false},
        {"truncated movie atom", good.substr(0, moov + 200), 1, false},
        {"movie data cut short", good.substr(0, 2000) + good.substr(moov), 1, false},
        {"top atom past the end", setSize(good, moov, 0x7fffff00), 1, false},
        {"zero-size top atom", setSize(good, 0, 0), 1, false},
        {"track past its parent", setSize(good, at("trak"), 0x00ffffff), 1, false},
        {"zero-size sample table", setSize(good, at("stbl"), 0), 1, false},
        {"sample sizes past their atom", setSize(good, at("stsz") + 16, 0x40000000), 0, false},
        {"chunk offsets past the file", setSize(good, at("stco") + 16, 0x7ffffff0), 0, false},
        {"unknown codec", foreign, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Dir() + "/bad.mov";
        WriteFile(path, c.data);
        std::string frames;
        EXPECT_EQ(Lbmovie(path, 32, &frames), c.status);
        if (c.blank) {
            EXPECT_EQ(frames.size(), size_t(160) * 120 * 3 * 3);
            EXPECT_EQ(frames.find_first_not_of('\0'), std::string::npos);
        }
    }
}

// ffmpeg's IMA4 sound as it writes it (a version-1 description, a table
// sample per 34-byte packet) plays whole and equals ffmpeg's own decoding
// within 127: ffmpeg carries its predictor over from the previous packet
// when the packet's own differs from it by less than 128, the player
// always starts a packet from its header. Stereo comes out interleaved.
TEST(MovieSound, Ima4MatchesFfmpeg)
{
    struct Case {
        int rate, channels;
    } cases[] = {{22050, 1}, {44100, 2}, {11025, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        std::string movie = Dir() + "/sound" + std::to_string(c.rate) + ".mov";
        int status = -1;
        // A rising tone on the left, a lower one on the right.
        std::string source = c.channels == 1 ? "sine=frequency=440:sample_rate=" + std::to_string(c.rate)
                                             : "aevalsrc=0.6*sin(2*PI*(300+200*t)*t)|0.4*sin(2*PI*150*t):s=" + std::to_string(c.rate);
        verdan_test::run_command("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i '"
                + source + "' -frames:v 20 -c:v cinepak -c:a adpcm_ima_qt -t 2 -f mov " + movie, &status);
        ASSERT_EQ(status, 0);
        verdan_test::run_command("ffmpeg -nostdin -v error -y -threads 1 -i " + movie + " -map 0:a -f s16le -c:a pcm_s16le "
                + movie + ".ffmpeg.pcm", &status);
        ASSERT_EQ(status, 0);
        std::string reference = ReadFile(movie + ".ffmpeg.pcm"), pcm;
        ASSERT_EQ(Lbmovie(movie, 32, nullptr, &pcm), 0);
        ASSERT_GT(reference.size(), size_t(c.rate));
        ASSERT_EQ(pcm.size(), reference.size());
        int worst = 0;
        int64_t energy = 0;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
            int a = int16_t(uint8_t(pcm[i]) | uint8_t(pcm[i + 1]) << 8);
            int b = int16_t(uint8_t(reference[i]) | uint8_t(reference[i + 1]) << 8);
            worst = std::max(worst, std::abs(a - b));
            energy += std::abs(a);
        }
        EXPECT_LE(worst, 127);
        // Not silence.
        EXPECT_GT(energy / int64_t(pcm.size() / 2), 1000);
    }
}

// Uncompressed sound in each stored form ('twos' 16 bits big-endian, 'sowt'
// little-endian, 'raw ' 8 bits unsigned) comes out as ffmpeg decodes it,
// exactly.
TEST(MovieSound, UncompressedFormsMatchFfmpeg)
{
    struct Case {
        const char* codec;
        const char* source;
    } cases[] = {
        {"pcm_s16be", "aevalsrc=0.7*sin(2*PI*440*t)|0.3*sin(2*PI*220*t):s=22050"},
        {"pcm_s16le", "sine=frequency=300:sample_rate=22050"},
        {"pcm_u8", "sine=frequency=300:sample_rate=11025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        std::string movie = Dir() + "/" + c.codec + ".mov";
        int status = -1;
        verdan_test::run_command(std::string("ffmpeg -nostdin -v error -y -f lavfi -i '") + c.source + "' -t 1 -c:a " + c.codec
                + " -f mov " + movie, &status);
        ASSERT_EQ(status, 0);
        verdan_test::run_command("ffmpeg -nostdin -v error -y -i " + movie + " -f s16le -c:a pcm_s16le " + movie + ".ffmpeg.pcm",
            &status);
        ASSERT_EQ(status, 0);
        std::string pcm;
        ASSERT_EQ(Lbmovie(movie, 32, nullptr, &pcm), 0);
        std::string reference = ReadFile(movie + ".ffmpeg.pcm");
        EXPECT_GT(reference.size(), size_t(10000));
        EXPECT_TRUE(pcm == reference) << pcm.size() << " against " << reference.size();
    }
}

// A 5 MB movie's bytes: every position's value is known.
uint8_t PatternAt(int64_t i)
{
    return uint8_t((i * 7 + (i >> 12)) & 0xff);
}

// In memory, or in a file (a store that only reads in turn).
QTStore* PatternStore(int32_t length, bool inFile)
{
    std::string data(size_t(length), '\0');
    for (int32_t i = 0; i < length; i++)
        data[size_t(i)] = char(PatternAt(i));
    if (inFile) {
        std::string path = Dir() + "/pattern.mov";
        WriteFile(path, data);
        return new QTStore(new YFileStore(path.c_str()));
    }
    auto* bytes = new BucketStore;
    bytes->Write(data.data(), length);
    return new QTStore(bytes);
}

bool HoldsPattern(const void* data, int32_t position, int32_t count)
{
    if (!data)
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    for (int32_t i = 0; i < count; i++)
        if (p[i] != PatternAt(int64_t(position) + i))
            return false;
    return true;
}

// Read from the start, a 5 MB movie goes through the 640 KB ring once;
// ranges over the ring's end come out whole; large and far ranges use a
// temporary buffer; a jump back starts over from the beginning.
class MovieStore : public testing::TestWithParam<bool> {};

TEST_P(MovieStore, ReadAheadRingOverFiveMegabytes)
{
    const int32_t length = 5 * 1024 * 1024 + 1234;
    std::unique_ptr<QTStore> store(PatternStore(length, GetParam()));
    EXPECT_EQ(store->GetLength(), length);
    // Forward in odd steps, so that ranges cross block and ring ends.
    for (int32_t at = 0; at < length;) {
        int32_t count = std::min(5000, length - at);
        const void* data = store->GetData(at, count);
        ASSERT_TRUE(HoldsPattern(data, at, count)) << at;
        store->ReleaseData(data, count);
        EXPECT_LE(store->ReadEnd() - store->WindowStart(), QTStore::kWindow);
        at += count;
    }
    EXPECT_EQ(store->BytesRead(), length);
    EXPECT_GT(store->WindowStart(), length - QTStore::kWindow - QTStore::kBlockSize);

    struct Case {
        const char* name;
        int32_t position, count;
        bool found;
        int64_t reads; // bytes read from the underlying store for it
    } cases[] = {
        {"inside the window", length - 100000, 4000, true, 0},
        {"running past the end", length - 10, 11, false, 0},
        {"starting past the end", length + 1, 1, false, 0},
        {"negative", -1, 10, false, 0},
        {"larger than a block", length - 200000, 70000, true, 70000},
        {"back to the start", 10, 100, true, QTStore::kBlockSize},
        {"over the ring's end", QTStore::kWindow - 50, 100, true, QTStore::kWindow},
        {"more than a window ahead", 4 * 1024 * 1024, 100, true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t before = store->BytesRead();
        const void* data = store->GetData(c.position, c.count);
        EXPECT_EQ(data != nullptr, c.found);
        if (data) {
            EXPECT_TRUE(HoldsPattern(data, c.position, c.count));
            store->ReleaseData(data, c.count);
        }
        EXPECT_EQ(store->BytesRead() - before, c.reads);
    }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, MovieStore, testing::Values(false, true));

TEST(LbMovie, ClearErrors)
{
    int status = -1;
    std::string out = verdan_test::run_command(verdan_test::bin_path("lbmovie") + " " + Dir() + "/missing.mov 2>&1", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("can't open"), std::string::npos) << out;
    verdan_test::run_command(verdan_test::bin_path("lbmovie") + " 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}

} // namespace
