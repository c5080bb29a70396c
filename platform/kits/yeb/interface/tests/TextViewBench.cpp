// One keystroke in a 10 MB styled text view (typing a character in the
// middle, then taking it back, each with the relayout it causes) against
// the baseline: a full layout of the same text in the same view, wrapped at
// the same width. Goal: a keystroke under 1% of the full layout.

#include <TextView.h>

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

const YRect kFrame(0, 0, 599, 399);
const YRect kTextRect(4, 4, 595, 395);

std::string MakeText(size_t bytes)
{
    const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
        "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore",
        "magna", "aliqua", "é", "日本語"};
    std::string text;
    text.reserve(bytes + 64);
    uint32 seed = 1;
    size_t paragraph = 0;
    while (text.size() < bytes) {
        seed = seed * 1103515245 + 12345;
        text += words[(seed >> 16) % std::size(words)];
        paragraph++;
        text += paragraph % 60 == 0 ? '\n' : ' ';
    }
    return text;
}

std::unique_ptr<YTextView> MakeView()
{
    static const std::string text = MakeText(10 * 1024 * 1024);
    auto view = std::make_unique<YTextView>(kFrame, "bench", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
    view->SetStylable(true);
    view->SetText(text.data(), int32(text.size()));
    YFont bold(*yeb_bold_font);
    rgb_color red = make_color(200, 0, 0);
    // A few runs across the text, as a styled document has.
    for (int32 at = 1000; at + 100 < view->TextLength(); at += 997 * 1024)
        view->SetFontAndColor(at, at + 100, &bold, Y_FONT_ALL, &red);
    return view;
}

void BM_FullLayout10MB(benchmark::State& state)
{
    auto view = MakeView();
    for (auto _ : state) {
        // Setting the text rect lays the whole text out again.
        view->SetTextRect(kTextRect);
        benchmark::DoNotOptimize(view->CountLines());
    }
    state.counters["lines"] = view->CountLines();
}
BENCHMARK(BM_FullLayout10MB)->Unit(benchmark::kMillisecond);

void BM_Keystroke10MB(benchmark::State& state)
{
    auto view = MakeView();
    int32 middle = view->TextLength() / 2;
    while ((view->ByteAt(middle) & 0xc0) == 0x80)
        middle++;
    view->Select(middle, middle);
    bool type = true;
    for (auto _ : state) {
        // Typing a letter and taking it back are one keystroke each.
        if (type)
            view->KeyDown("x", 1);
        else
            view->KeyDown("\x08", 1);
        type = !type;
        benchmark::DoNotOptimize(view->TextLength());
    }
}
BENCHMARK(BM_Keystroke10MB)->Unit(benchmark::kMicrosecond);

}   // namespace


int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double key = reporter.Time("BM_Keystroke10MB"), full = reporter.Time("BM_FullLayout10MB");
    if (key >= 0 && full > 0)
        std::printf("\nOne keystroke's relayout against the baseline, a full layout of the same\n"
                    "10 MB text (BM_FullLayout10MB): %.4f%% (goal: under 1%%)\n",
            100.0 * key / full);
    return 0;
}
