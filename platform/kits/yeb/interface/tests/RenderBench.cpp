// Renderer speed against plain memory operations in the same run: solid
// fills and copy blits of 1000 x 1000 pixels (goal: within 2x of memset and
// memcpy of the same bytes), and glyphs drawn per second. Regions of text
// lines, as a selection down a long page is (a rectangle a line), built and
// then inverted through as the clipping of a screenful: the cost a line at
// 100,000 lines against that at 1,000 (goal: within 2x, a cost that grows
// with the lines and not with their square).

#include <Bitmap.h>
#include <DrawingContext.h>
#include <Font.h>
#include <Region.h>

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const YRect kFrame(0, 0, 999, 999);

// Each case over a bitmap of the given colour space; the BM_ functions
// below name the spaces the ratios compare.
void MemsetBaseline(benchmark::State& state, color_space space, size_t bytesPerPixel)
{
    YBitmap b(kFrame, space);
    uint8 value = 0;
    for (auto _ : state) {
        // One row at a time, as the renderer has to.
        for (int32 y = 0; y < b.Height(); y++)
            std::memset(b.RowAt(y), value, size_t(b.Width()) * bytesPerPixel);
        value++;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(b.BitsLength()));
}

void FillRect(benchmark::State& state, color_space space)
{
    YBitmap b(kFrame, space);
    YDrawingContext c(&b);
    uint8 value = 0;
    for (auto _ : state) {
        c.SetHighColor(value, value, value);
        c.FillRect(kFrame);
        value++;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(b.BitsLength()));
}

void MemcpyBaseline(benchmark::State& state, color_space space, size_t bytesPerPixel)
{
    YBitmap source(kFrame, space), b(kFrame, space);
    for (auto _ : state) {
        for (int32 y = 0; y < b.Height(); y++)
            std::memcpy(b.RowAt(y), source.RowAt(y), size_t(b.Width()) * bytesPerPixel);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(b.BitsLength()));
}

void DrawBitmap(benchmark::State& state, color_space from, color_space to)
{
    YBitmap source(kFrame, from), b(kFrame, to);
    YDrawingContext c(&b);
    for (auto _ : state) {
        c.DrawBitmap(&source, YPoint(0, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(b.BitsLength()));
}

// Glyphs per second: lines of 60 characters in the plain font.
void Glyphs(benchmark::State& state, color_space space, drawing_mode mode)
{
    YBitmap b(YRect(0, 0, 499, 299), space);
    YDrawingContext c(&b);
    c.SetDrawingMode(mode);
    const char* line = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEF";
    int32 glyphs = int32(std::strlen(line));
    for (auto _ : state) {
        for (int i = 0; i < 20; i++)
            c.DrawString(line, YPoint(2, float(12 + i * 14)));
        benchmark::ClobberMemory();
    }
    state.counters["glyphs"] = benchmark::Counter(double(state.iterations()) * glyphs * 20,
        benchmark::Counter::kIsRate);
}

// `lines` lines of text 20 pixels high, 29 apart, one under the other,
// each in three pieces side by side (runs of plain text and a link).
YRegion LinesRegion(int64 lines)
{
    YRegion region;
    for (int64 i = 0; i < lines; i++) {
        const int32 top = int32(i * 29 + 5), bottom = top + 19;
        region.Include(clipping_rect{8, top, 120, bottom});
        region.Include(clipping_rect{121, top, 200, bottom});
        region.Include(clipping_rect{201, top, 560, bottom});
    }
    return region;
}

void BM_RegionOfLines(benchmark::State& state)
{
    for (auto _ : state) {
        YRegion region = LinesRegion(state.range(0));
        benchmark::DoNotOptimize(region.CountRects());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegionOfLines)->Arg(1000)->Arg(100000);

// The region as a view's clipping, a screenful of it inverted, as a page
// draws its selection.
void BM_InvertThroughLines(benchmark::State& state)
{
    const YRegion region = LinesRegion(state.range(0));
    YBitmap b(YRect(0, 0, 599, 599), Y_RGB32);
    YDrawingContext c(&b);
    for (auto _ : state) {
        c.ConstrainClippingRegion(&region);
        c.InvertRect(YRect(0, 0, 599, 599));
        c.ConstrainClippingRegion(nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InvertThroughLines)->Arg(1000)->Arg(100000);

void BM_MemsetBaseline32(benchmark::State& state) { MemsetBaseline(state, Y_RGB32, 4); }
BENCHMARK(BM_MemsetBaseline32);
void BM_FillRect32(benchmark::State& state) { FillRect(state, Y_RGB32); }
BENCHMARK(BM_FillRect32);
void BM_MemsetBaseline8(benchmark::State& state) { MemsetBaseline(state, Y_CMAP8, 1); }
BENCHMARK(BM_MemsetBaseline8);
void BM_FillRect8(benchmark::State& state) { FillRect(state, Y_CMAP8); }
BENCHMARK(BM_FillRect8);
void BM_MemcpyBaseline32(benchmark::State& state) { MemcpyBaseline(state, Y_RGB32, 4); }
BENCHMARK(BM_MemcpyBaseline32);
void BM_DrawBitmapCopy32(benchmark::State& state) { DrawBitmap(state, Y_RGB32, Y_RGB32); }
BENCHMARK(BM_DrawBitmapCopy32);
void BM_MemcpyBaseline8(benchmark::State& state) { MemcpyBaseline(state, Y_CMAP8, 1); }
BENCHMARK(BM_MemcpyBaseline8);
void BM_DrawBitmapCopy8(benchmark::State& state) { DrawBitmap(state, Y_CMAP8, Y_CMAP8); }
BENCHMARK(BM_DrawBitmapCopy8);
void BM_DrawBitmap8To32(benchmark::State& state) { DrawBitmap(state, Y_CMAP8, Y_RGB32); }
BENCHMARK(BM_DrawBitmap8To32);
// 32-bit glyphs over each mode given as the argument; 8-bit ones over Y_OP_OVER.
void BM_Glyphs32(benchmark::State& state) { Glyphs(state, Y_RGB32, drawing_mode(state.range(0))); }
BENCHMARK(BM_Glyphs32)->Arg(Y_OP_OVER)->Arg(Y_OP_COPY);
void BM_Glyphs8(benchmark::State& state) { Glyphs(state, Y_CMAP8, Y_OP_OVER); }
BENCHMARK(BM_Glyphs8);

}   // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Each renderer case as a ratio of its baseline from the same run.
    std::printf("\nRatio to the baseline (goal for fills and copy blits: 2.0 or less)\n");
    reporter.PrintRatio("  fill, 32 bits", "BM_FillRect32", "BM_MemsetBaseline32", "goal: 2.0 or less");
    reporter.PrintRatio("  fill, 8 bits", "BM_FillRect8", "BM_MemsetBaseline8", "goal: 2.0 or less");
    reporter.PrintRatio("  copy blit, 32 bits", "BM_DrawBitmapCopy32", "BM_MemcpyBaseline32", "goal: 2.0 or less");
    reporter.PrintRatio("  copy blit, 8 bits", "BM_DrawBitmapCopy8", "BM_MemcpyBaseline8", "goal: 2.0 or less");
    reporter.PrintRatio("  8 to 32 bits", "BM_DrawBitmap8To32", "BM_MemcpyBaseline32", "a conversion, no goal");
    // Per line: the time of the run over its lines.
    auto perLine = [&](const char* name, double lines) { return reporter.Time(name) / lines; };
    const struct {
        const char* label;
        const char* many;
        const char* few;
    } lines[] = {
        {"  a region of lines, built", "BM_RegionOfLines/100000", "BM_RegionOfLines/1000"},
        {"  inverted through a region of lines", "BM_InvertThroughLines/100000", "BM_InvertThroughLines/1000"},
    };
    for (const auto& line : lines)
        if (reporter.Time(line.many) >= 0 && reporter.Time(line.few) > 0)
            std::printf("%s: %.2fx a line's time at 100,000 lines against 1,000 (goal: 2.0 or less)\n", line.label,
                perLine(line.many, 100000) / perLine(line.few, 1000));
    return 0;
}
