// Scrolling a list of 1,000,000 rows by one page (the scroll and the
// redraw of the page) against the fair baseline in the same run: the same
// page of rows drawn straight into the same area (a fill and one DrawString
// per row, as a view that knows its rows would draw them). Goal: within 3x.

#include "Bitmap.h"
#include "ListView.h"
#include "StringItem.h"
#include "View.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const YRect kArea(0, 0, 299, 599);
constexpr int32 kRows = 1000000;

struct Fixture {
    Fixture()
        : bitmap(kArea, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32)
    {
        list = new YListView(kArea, "big");
        items.reserve(kRows);
        for (int32 i = 0; i < kRows; i++) {
            items.push_back(std::make_unique<YStringItem>(("Row number " + std::to_string(i)).c_str()));
            list->AddItem(items.back().get());
        }
        bitmap.AddChild(list);
    }
    YBitmap bitmap;
    YListView* list;
    std::vector<std::unique_ptr<YStringItem>> items;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void Redraw(YView* view)
{
    view->SetHighColor(view->ViewColor());
    view->FillRect(view->Bounds());
    view->SetHighColor(0, 0, 0);
    view->Draw(view->Bounds());
}

void BM_ListScrollPage(benchmark::State& state)
{
    Fixture& f = Shared();
    f.bitmap.Lock();
    float page = kArea.Height() + 1;
    float last = f.list->ItemFrame(kRows - 1).bottom - kArea.Height();
    for (auto _ : state) {
        YRect bounds = f.list->Bounds();
        if (bounds.top + page > last)
            f.list->ScrollTo(0, 0);
        else
            f.list->ScrollBy(0, page);
        Redraw(f.list);
        benchmark::ClobberMemory();
    }
    f.bitmap.Unlock();
}
BENCHMARK(BM_ListScrollPage);

// The baseline: the rows of one page drawn by hand into the same area.
class PageView : public YView {
public:
    PageView() : YView(kArea, "page", 0, Y_WILL_DRAW) {}
    void Draw(YRect) override
    {
        int32 first = fFirst;
        float y = 0;
        for (int32 i = 0; y <= kArea.bottom; i++, y += fRow) {
            std::string text = "Row number " + std::to_string(first + i);
            DrawString(text.c_str(), YPoint(4, y + fAscent));
        }
    }
    int32 fFirst = 0;
    float fRow = 0;
    float fAscent = 0;
};

void BM_PageFillBaseline(benchmark::State& state)
{
    YBitmap bitmap(kArea, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* view = new PageView;
    YStringItem sample("Row");
    sample.Update(nullptr, yeb_plain_font);
    view->fRow = sample.Height() + 1;
    font_height height;
    yeb_plain_font->GetHeight(&height);
    view->fAscent = std::ceil(height.ascent);
    bitmap.AddChild(view);
    bitmap.Lock();
    int32 rowsPerPage = static_cast<int32>((kArea.Height() + 1) / view->fRow);
    for (auto _ : state) {
        view->fFirst = (view->fFirst + rowsPerPage) % (kRows - rowsPerPage);
        Redraw(view);
        benchmark::ClobberMemory();
    }
    bitmap.Unlock();
}
BENCHMARK(BM_PageFillBaseline);

}   // namespace


int main(int argc, char** argv)
{
    // The kit reads nothing of a system root here, but is kept off the
    // person's own.
    char root[] = "/tmp/verdan-listbench-XXXXXX";
    if (mkdtemp(root) != nullptr)
        setenv("VERDAN_ROOT", root, 1);
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double scroll = reporter.Time("BM_ListScrollPage"), fill = reporter.Time("BM_PageFillBaseline");
    if (scroll >= 0 && fill > 0) {
        std::printf("\nBaseline: the same page of rows drawn straight into the same %gx%g area\n",
            kArea.Width() + 1, kArea.Height() + 1);
        std::printf("  scroll one page of %d rows / baseline: %.2f (goal: 3.0 or less)\n", kRows, scroll / fill);
    }
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(root);
    return 0;
}
