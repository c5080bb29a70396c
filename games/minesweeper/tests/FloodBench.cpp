// The flood fill's drawing: opening an empty Expert board from one cell,
// each of its 480 cells redrawn through the view as the flood opens it,
// against the baseline of one full Draw of the same view (bevels, face,
// counters and every cell), both into the same 32-bit bitmap.

#include "TMinesFieldView.h"

#include "Bitmap.h"

#include <testing/BenchRatio.h>

#include <cstdio>
#include <memory>

namespace {

// The field without the best-times check of a won game, which would read
// and write a settings file.
class BenchView : public TMinesFieldView {
public:
    using TMinesFieldView::TMinesFieldView;

protected:
    void RecordCheck() override {}
};

struct Field {
    std::unique_ptr<YBitmap> bitmap;
    TMinesFieldView* view;

    Field()
    {
        gLevelColumns = 30;
        gLevelRows = 16;
        gLevelMines = 99;
        YRect frame(0, 0, 16 * 30 + 21, 16 * 16 + 63);
        bitmap = std::make_unique<YBitmap>(frame, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
        view = new BenchView(frame);
        bitmap->AddChild(view);
        bitmap->Lock();
        view->AttachedToWindow();
        view->Draw(view->Bounds());
    }
    ~Field() { bitmap->Unlock(); }

    // A new game without mines: every cell covered again.
    void Empty()
    {
        view->NewGame();
        view->SetMines(std::vector<bool>(480, false));
    }
};

void FloodOpening(benchmark::State& state)
{
    Field field;
    for (auto _ : state) {
        state.PauseTiming();
        field.Empty();
        state.ResumeTiming();
        uint8 prior[9];
        field.view->BlockImages(15, 8, prior);
        field.view->ResolvePress(15, 8, TMinesView::Press::Single, prior);
    }
    if (field.view->GameState() != TMinesView::kOver)
        state.SkipWithError("the flood did not open the whole board");
}

void Baseline_FullDraw(benchmark::State& state)
{
    Field field;
    uint8 prior[9];
    field.view->BlockImages(15, 8, prior);
    field.Empty();
    field.view->ResolvePress(15, 8, TMinesView::Press::Single, prior);
    for (auto _ : state)
        field.view->Draw(field.view->Bounds());
}

}   // namespace

BENCHMARK(FloodOpening)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Baseline_FullDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    printf("\nbaseline: one full Draw of the Expert field view (every cell and the frame) into the same bitmap\n");
    times.PrintRatio("flood opening of an empty Expert board, its cells drawn one by one", "FloodOpening",
        "Baseline_FullDraw", "goal: not slower, at most 1x");
    return 0;
}
