// Speed of the engine's tokenizer and image decoders, each against a baseline
// in the same run: a plain byte scan of the page, giflib, and libjpeg-turbo
// with its SIMD code turned off (JSIMD_FORCENONE=1). Ends with the ratios.
//
// The page is ccache's manual (a real page that Debian ships), repeated to
// 4 MB; LBENGINE_BENCH_HTML names another. The images are made with
// ImageMagick and cjpeg at start.

#include <benchmark/benchmark.h>

#include <gif_lib.h>
#include <jpeglib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "builder/DocumentBuilder.h"
#include "gif/CGIF.h"
#include "image/Pixels.h"
#include "jpeg/JPEGDecoder.h"
#include "parser/Parser.h"
#include "parser/Tag.h"

namespace {

// Filled once by Prepare and only read afterwards, so the timed loops work from memory and no file
// access is measured.
std::string gPage, gGIF, gJPEG;

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string here, not an error; Prepare tests for
    // emptiness to notice the failure.
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Has to succeed before the globals are used. Both main and the child run in TimeLibjpegWithSimd
// call it, because a new process starts with empty globals.
bool Prepare()
{
    const char* page = getenv("LBENGINE_BENCH_HTML");
    std::string one = ReadFile(page ? page : "/usr/share/doc/ccache/manual.html");
    if (one.empty()) {
        fprintf(stderr, "no HTML page: install ccache or set LBENGINE_BENCH_HTML\n");
        return false;
    }
    // Appends whole copies until the size reaches 4,194,304 bytes, so the page ends a little over
    // that: a page of 300,000 bytes is added 14 times and gives 4,200,000. The check for an empty
    // page above also keeps this loop finite.
    while (gPage.size() < (4u << 20))
        gPage += one;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/engine-bench-XXXXXX";
    if (!mkdtemp(dir))
        return false;
    std::string d = dir;
    // The GIF and the JPEG come from the same picture, and the fixed seed asks for the same plasma
    // on each run. The && chain stops at the first tool that fails, which makes the status tested
    // below nonzero.
    std::string commands =
        "/usr/bin/convert -seed 11 -size 1024x768 plasma: -blur 0x1 " + d + "/src.ppm && "
        "/usr/bin/convert " + d + "/src.ppm -colors 256 " + d + "/bench.gif && "
        "/usr/bin/cjpeg -quality 85 -outfile " + d + "/bench.jpg " + d + "/src.ppm";
    if (system(commands.c_str()) != 0) {
        fprintf(stderr, "could not make the images: install imagemagick and libjpeg-turbo-progs\n");
        return false;
    }
    // Both files are read before the directory is removed; after that only the strings remain.
    gGIF = ReadFile(d + "/bench.gif");
    gJPEG = ReadFile(d + "/bench.jpg");
    system(("rm -rf " + d).c_str());
    return !gGIF.empty() && !gJPEG.empty();
}

// Takes the tokenizer's output and does next to no work with it, so that the time measured is the
// parser's. The counts give the benchmark a result to hand to DoNotOptimize.
class CountingBuilder : public DocumentBuilder {
public:
    void AddTag(int32_t, Tag*) override { tags++; }
    void AddText(const char*, int32_t count) override { text += count; }
    long tags = 0;
    long text = 0;
};

void BM_TokenizePage(benchmark::State& state)
{
    for (auto _ : state) {
        // A new parser and builder in each iteration, so no tokenizer state carries over from the
        // end of one page to the start of the next.
        Parser parser;
        auto* builder = new CountingBuilder;
        parser.SetBuilder(builder);
        const auto* data = reinterpret_cast<const uint8_t*>(gPage.data());
        // The page goes in as pieces of 4096 bytes, and the min cuts the last one: 4,200,000 bytes
        // make 1025 full pieces and one of 1600. Tags that straddle two pieces are therefore part
        // of what is timed.
        for (size_t at = 0; at < gPage.size(); at += 4096)
            parser.Write(data + at, int32_t(std::min<size_t>(4096, gPage.size() - at)));
        benchmark::DoNotOptimize(builder->tags);
    }
    // Total bytes over all iterations, from which the library prints a throughput that can be
    // compared with the byte scan's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gPage.size()));
}

void BM_ByteScanPage(benchmark::State& state)
{
    // Looks at every byte once, as a tokenizer must, counting the tag openers.
    for (auto _ : state) {
        long tags = 0;
        // Volatile forces one real load per byte. Without it the compiler could turn the loop into
        // vector code, and the baseline would no longer be a plain scan.
        const auto* data = reinterpret_cast<const volatile uint8_t*>(gPage.data());
        for (size_t i = 0; i < gPage.size(); i++)
            tags += data[i] == '<';
        benchmark::DoNotOptimize(tags);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gPage.size()));
}

void BM_GIFEngine(benchmark::State& state)
{
    for (auto _ : state) {
        CGIF gif;
        Pixels pixels;
        const auto* data = reinterpret_cast<const uint8_t*>(gGIF.data());
        size_t taken = 0;
        // Write returns the bytes it took, or a negative number on failure. A single 0 does not
        // end the loop, since the decoder may answer 0 once and then go on; two in a row do.
        // Progress sets the count back to 0.
        for (int zeros = 0; zeros < 2 && taken < gGIF.size();) {
            int32_t n = gif.Write(data + taken, int32_t(gGIF.size() - taken), &pixels);
            if (n < 0)
                break;
            zeros = n == 0 ? zeros + 1 : 0;
            taken += size_t(n);
        }
        benchmark::DoNotOptimize(pixels.GetRow(0));
    }
}

// A read position in a string it does not own. The string must outlive the giflib handle that
// reads through it.
struct MemoryReader {
    const std::string* data;
    size_t at;
};

// giflib's input callback. It hands out at most what is left, so near the end the count returned
// is smaller than n, and at the end it is 0, which giflib takes as a failed read.
int ReadMemory(GifFileType* gif, GifByteType* out, int n)
{
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    size_t left = reader->data->size() - reader->at;
    size_t count = std::min<size_t>(size_t(n), left);
    memcpy(out, reader->data->data() + reader->at, count);
    reader->at += count;
    return int(count);
}

void BM_GIFGiflib(benchmark::State& state)
{
    for (auto _ : state) {
        MemoryReader reader{&gGIF, 0};
        int error = 0;
        // giflib keeps the first argument as UserData, which is how ReadMemory finds its reader.
        // The reader is a local of the same iteration and lives until after DGifCloseFile.
        GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
        DGifSlurp(gif);
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        DGifCloseFile(gif, &error);
    }
}

// Reached from DrawBand through the decoder's owner pointer. It holds the picture, which is freed
// when the iteration ends.
struct JPEGOwner {
    std::unique_ptr<Pixels> pixels;
};

// Called by the decoder for a finished row of MCUs. The pixels are created on the first call,
// because the size is taken from the decoder's own fields. Width and height are whole numbers of
// MCUs: with 16 x 16 output blocks, 1024 x 768 is 64 by 48 MCUs, and MCU row 3 is drawn from y =
// 48.
int32_t DrawBand(JPEGDecoder* d)
{
    auto* owner = static_cast<JPEGOwner*>(d->owner);
    if (!owner->pixels) {
        owner->pixels = std::make_unique<Pixels>();
        owner->pixels->Create(d->WidthMCU * d->mcuOutWidth, d->HeightMCU * d->mcuOutHeight, 32);
    }
    JPEGDrawRows(d, owner->pixels.get(), d->mcuRow * d->mcuOutHeight, d->WidthMCU * d->mcuOutWidth, d->mcuOutHeight);
    return 0;
}

void BM_JPEGEngine(benchmark::State& state)
{
    for (auto _ : state) {
        JPEGOwner owner;
        JPEGDecoder* d = JPEGNew(OrdRect(0, 0, 32000, 32000), false, DrawBand, nullptr);
        // Must be set before the first JPEGWrite, since DrawBand follows this pointer without
        // testing it.
        d->owner = &owner;
        const auto* data = reinterpret_cast<const uint8_t*>(gJPEG.data());
        size_t taken = 0;
        // Ends when the decoder reports that it is done, when the bytes run out, or when a call
        // takes nothing or fails. Stopping at n <= 0 keeps a stuck decoder from looping here for
        // ever.
        while (taken < gJPEG.size() && d->state != kJPEGDone) {
            int32_t n = JPEGWrite(d, data + taken, int32_t(gJPEG.size() - taken));
            if (n <= 0)
                break;
            taken += size_t(n);
        }
        benchmark::DoNotOptimize(owner.pixels->GetRow(0));
        JPEGDispose(d);
    }
}

void BM_JPEGLibjpeg(benchmark::State& state)
{
    // Never holds pixels: only its size is used, as the number of bytes in one output row.
    std::vector<uint8_t> row;
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error manager has to be in place before jpeg_create_decompress, which may already
        // report through it. The standard one ends the process on a fatal error, so no return
        // codes are tested below.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(gJPEG.data()), gJPEG.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        row.resize(size_t(info.output_width) * size_t(info.output_components));
        // Allocated inside the timed loop, as the engine's Pixels are, so both sides pay for their
        // output buffer.
        std::vector<uint8_t> image(row.size() * info.output_height);
        // jpeg_read_scanlines advances output_scanline, which moves both the loop and the target
        // address. With 1024 pixels of 3 bytes a row is 3072 bytes, and scanline 2 goes to offset
        // 6144.
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {image.data() + size_t(info.output_scanline) * row.size()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(image.data());
    }
}

// The unit matters beyond the printout: RatioReporter stores times in it, and main divides the
// JPEG time by a child's result that is in milliseconds.
BENCHMARK(BM_TokenizePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteScanPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGLibjpeg)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The base class still prints the usual table. Runs without iterations are left out, so a
    // benchmark that did not run has no entry and its ratio is skipped. A later run of the same
    // name replaces the earlier time.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

// libjpeg-turbo decides on its SIMD code once per process: the decode with
// SIMD on is timed in a child run of this program, which prints the mean
// time of one decode in milliseconds.
int TimeLibjpegWithSimd()
{
    // The child inherits JSIMD_FORCENONE from main's setenv. It must go before the first decode,
    // after which the choice is fixed.
    unsetenv("JSIMD_FORCENONE");
    if (!Prepare())
        return 1;
    const int rounds = 20;
    // Kept across decodes, so only the first call has to allocate it.
    std::vector<uint8_t> image;
    auto decode = [&] {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(gJPEG.data()), gJPEG.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        size_t rowBytes = size_t(info.output_width) * size_t(info.output_components);
        image.resize(rowBytes * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[1] = {image.data() + size_t(info.output_scanline) * rowBytes};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(image.data());
    };
    // An untimed first decode pays for the SIMD decision and the buffer, so the mean covers only
    // repeated work.
    decode();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        decode();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / rounds;
    // The parent reads this number from the pipe. When Prepare fails nothing is printed, and the
    // parent's fscanf then finds no number.
    printf("%.6f\n", ms);
    return 0;
}

// Starts this same program again with the flag that main tests first, and reads one number from
// its output. Any failure gives -1, which the caller answers by leaving out the SIMD line.
double LibjpegWithSimdMs()
{
    char self[4096];
    // readlink does not add a terminating null; the size less one leaves room for the one written
    // below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    self[n] = '\0';
    // popen runs the command through a shell; the quotes keep a path with spaces in one piece.
    FILE* p = popen(("'" + std::string(self) + "' --libjpeg-simd-time").c_str(), "r");
    if (!p)
        return -1;
    double ms = -1;
    if (fscanf(p, "%lf", &ms) != 1)
        ms = -1;
    pclose(p);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    // Tested before the setenv below and before the benchmark library sees the arguments, so the
    // child neither turns SIMD off nor runs the benchmarks.
    if (argc == 2 && std::string(argv[1]) == "--libjpeg-simd-time")
        return TimeLibjpegWithSimd();
    // libjpeg-turbo reads this when it first sets up its decoder.
    setenv("JSIMD_FORCENONE", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (!Prepare())
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing when either time is missing, as after a run with a benchmark filter. The
    // count test comes first because operator[] would insert a zero entry. A goal of 0 means that
    // none is set. For example, 12 ms against 10 ms prints 1.20x, which meets a goal of 1.5.
    auto ratio = [&](const char* ours, const char* base, const char* what, double goal) {
        if (!reporter.times.count(ours) || !reporter.times.count(base))
            return;
        double r = reporter.times[ours] / reporter.times[base];
        if (goal > 0)
            printf("%-44s %6.2fx %s (goal: within %.1fx)\n", what, r, r <= goal ? "met" : "NOT met", goal);
        else
            printf("%-44s %6.2fx\n", what, r);
    };
    printf("\nRatios (engine time / baseline time):\n");
    ratio("BM_TokenizePage", "BM_ByteScanPage", "tokenizing 4 MB of HTML vs a byte scan", 0);
    ratio("BM_GIFEngine", "BM_GIFGiflib", "GIF decoding vs giflib", 1.5);
    ratio("BM_JPEGEngine", "BM_JPEGLibjpeg", "JPEG decoding vs libjpeg-turbo without SIMD", 2.0);
    // The child prepares its own images and decodes 21 times, so it is started only if there is an
    // engine time to compare with.
    if (reporter.times.count("BM_JPEGEngine")) {
        const double simd = LibjpegWithSimdMs();
        if (simd > 0) {
            // Times are kept in each benchmark's unit, here milliseconds.
            const double r = reporter.times["BM_JPEGEngine"] / simd;
            printf("%-44s %6.2fx %s (goal: within 3.0x; libjpeg-turbo with SIMD %.2f ms)\n",
                "JPEG decoding vs libjpeg-turbo with SIMD", r, r <= 3.0 ? "met" : "NOT met", simd);
        }
    }
    benchmark::Shutdown();
    return 0;
}
