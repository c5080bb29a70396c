// Quillpad's keystroke-to-screen time: one typed character in the middle
// of a 10 MB document with 100,000 style runs, the view then drawn as the
// window draws it, against the same in a 1 KB document with a few runs,
// both in the same editing view and bitmap.

#include "CTextView.h"

#include "Bitmap.h"
#include "Font.h"
#include "Gallery.h"
#include "TextRunArray.h"

#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A document in an offscreen bitmap, filled and drawn once on construction. The benchmarks build
// it before their timed loop, so only keystrokes are measured.
struct Document {
    std::unique_ptr<YBitmap> bitmap;
    CTextView* view;

    Document(size_t bytes, int32 runs)
    {
        YRect frame(0, 0, 599, 399);
        bitmap = std::make_unique<YBitmap>(frame, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
        view = new CTextView(frame, "text", frame.InsetByCopy(3, 3));
        view->SetStylable(true);
        bitmap->AddChild(view);
        bitmap->Lock();
        view->AttachedToWindow();
        std::string text;
        const char* words = "the quick brown fox jumps over the lazy dog ";
        // The sentence is 44 bytes long, so its steps cannot jump over the 44-byte window after
        // each multiple of 4000. From 3960 the text reaches 4004, where line breaks follow one by
        // one up to 4044. Paragraphs thus stay near 4000 bytes.
        while (text.size() < bytes)
            text += (text.size() % 4000 < 44) ? "\n" : words;
        text.resize(bytes);
        text_run_array* array = YTextView::AllocRunArray(runs);
        const rgb_color colours[3] = {{0, 0, 0, 255}, {200, 0, 0, 255}, {0, 0, 200, 255}};
        for (int32 i = 0; i < runs; i++) {
            // Whole-number division gives runs of 104 bytes in the 10 MB document and 102 in the 1
            // KB one, so the two differ in the number of runs, hardly in their length. The last
            // run takes the remainder.
            array->runs[i].offset = int32(bytes / size_t(runs) * size_t(i));
            array->runs[i].font = *yeb_plain_font;
            // Sizes alternate by two and colours by three, so neighbouring runs always differ and
            // the pattern repeats after six.
            array->runs[i].font.SetSize(i % 2 == 0 ? 12 : 14);
            array->runs[i].color = colours[i % 3];
        }
        view->SetText(text.c_str(), int32(text.size()), array);
        YTextView::FreeRunArray(array);
        int32 middle = int32(bytes / 2);
        view->Select(middle, middle);
        view->ScrollToSelection();
        view->MakeFocus(true);
        bitmap->Unlock();
        // The first full drawing is done here, so that the first timed keystroke does not pay for
        // it.
        gallery::DrawOffscreen(bitmap.get());
    }

    // The character stays in the text, so the document grows by one byte with each iteration.
    void Keystroke()
    {
        bitmap->Lock();
        view->KeyDown("a", 1);
        bitmap->Unlock();
        gallery::DrawOffscreen(bitmap.get());
    }
};

void Keystroke_10MB_100000Runs(benchmark::State& state)
{
    Document document(10 * 1024 * 1024, 100000);
    for (auto _ : state)
        document.Keystroke();
}

void Baseline_Keystroke_1KB(benchmark::State& state)
{
    Document document(1024, 10);
    for (auto _ : state)
        document.Keystroke();
}

}   // namespace

// Wall-clock time is used, so waiting and work on other threads count too.
BENCHMARK(Keystroke_10MB_100000Runs)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);
BENCHMARK(Baseline_Keystroke_1KB)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv)
{
    std::string root = std::filesystem::temp_directory_path().string() + "/quillpad-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(root);
    // Set before any benchmark builds a view. The process id in the path keeps runs at the same
    // time apart.
    setenv("VERDAN_ROOT", root.c_str(), 1);
    verdan_test::remove_root_after_exit(root);
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    printf("\nbaseline: the same keystroke and drawing in a 1 KB document with 10 runs, same view and bitmap\n");
    // The two names must match the registered benchmark functions. The goal is only printed: main
    // returns 0 whatever the ratio.
    times.PrintRatio("keystroke to screen in 10 MB with 100,000 runs", "Keystroke_10MB_100000Runs",
        "Baseline_Keystroke_1KB", "goal: within 1.5x");
    return 0;
}
