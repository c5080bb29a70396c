// Minesweeper's looks, pixel for pixel: the mine field new, with a chord
// held, lost and paused, and the "Fast Times" and "Best Times" windows'
// views, drawn into 8-bit and 32-bit bitmaps and compared with the goldens.

#include "MinesSettings.h"
#include "TBestView.h"
#include "TBestWindow.h"
#include "TFastView.h"
#include "TFastWindow.h"
#include "TMinesFieldView.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

struct Depth {
    color_space space;
    const char* suffix;
};
const Depth kDepths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};

// A known Beginner board: mines on the diagonal from the top right and two
// more, so that a first press at the top left opens a flood (and no mine
// has to move).
std::vector<bool> KnownMines()
{
    std::vector<bool> mines(64, false);
    for (int i = 0; i < 8; i++)
        mines[size_t(i * 8 + 7 - i)] = true;
    mines[size_t(7 * 8 + 7)] = true;
    mines[size_t(6 * 8 + 6)] = true;
    return mines;
}

// Draws `view` (set up by `state` once it stands in the bitmap) and
// compares it with the golden of that name.
void ExpectGolden(const std::string& name, YRect frame, const std::function<YView*()>& make,
    const std::function<void(YView*)>& state = nullptr)
{
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(name + " " + depth.suffix);
        YBitmap bitmap(frame.OffsetToCopy(0, 0), Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        YView* view = make();
        bitmap.AddChild(view);
        ASSERT_TRUE(bitmap.Lock());
        view->AttachedToWindow();
        if (state)
            state(view);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, "mines_" + name + "_" + depth.suffix));
    }
}

YRect FieldFrame()
{
    return YRect(0, 0, 16 * 8 + 21, 16 * 8 + 63);
}

YView* NewField()
{
    auto* view = new TMinesFieldView(FieldFrame());
    view->SetMines(KnownMines());
    return view;
}

TMinesFieldView* Field(YView* view)
{
    return static_cast<TMinesFieldView*>(view);
}

void Open(TMinesFieldView* view, int column, int row)
{
    uint8 prior[9];
    view->BlockImages(column, row, prior);
    view->ResolvePress(column, row, TMinesView::Press::Single, prior);
}

TEST(MinesGoldenTest, FieldNewPressedLostAndPaused)
{
    ExpectGolden("new", FieldFrame(), NewField);
    ExpectGolden("pressed", FieldFrame(), NewField, [](YView* v) {
        // A flood opened, a flag and a question mark set, then a chord held
        // on a covered cell: its covered neighbours look pressed, the face
        // is surprised.
        Open(Field(v), 0, 0);
        Field(v)->MarkCycle(7, 0);
        Field(v)->MarkCycle(5, 4);
        Field(v)->MarkCycle(5, 4);
        uint8 prior[9];
        Field(v)->BlockImages(4, 4, prior);
        Field(v)->PressLook(4, 4, true, prior);
        Field(v)->SetFace(TMinesView::kSurprised);
    });
    ExpectGolden("lost", FieldFrame(), NewField, [](YView* v) {
        // A wrong flag and a right one, then the mine at (7, 0) opened.
        Open(Field(v), 0, 0);
        Field(v)->MarkCycle(6, 1);
        Field(v)->MarkCycle(6, 2);
        Open(Field(v), 7, 0);
        ASSERT_EQ(Field(v)->FaceShown(), TMinesView::kLost);
    });
    ExpectGolden("paused", FieldFrame(), NewField, [](YView* v) {
        Open(Field(v), 0, 0);
        Field(v)->TogglePause();
        ASSERT_EQ(Field(v)->GameState(), TMinesView::kPaused);
    });
}

TEST(MinesGoldenTest, CountersOfNegativeMinesLeft)
{
    // Fifteen flags on ten mines: the minus sign, 0 and 5.
    ExpectGolden("minus", FieldFrame(), NewField, [](YView* v) {
        for (int i = 0; i < 15; i++)
            Field(v)->MarkCycle(i % 8, i / 8);
        ASSERT_EQ(Field(v)->MinesLeft(), -5);
    });
}

TEST(MinesGoldenTest, RecordWindows)
{
    MinesSettings settings;   // the file the records are attributes of
    ASSERT_TRUE(settings.IsOpen());
    YRect fast(0, 0, 200, 114);
    ExpectGolden("fast_times", fast, [&] { return TFastWindow::MakeContents(fast, 2, "Anonymous"); });
    char name[256] = {};
    strcpy(name, "Ada");
    write_record(name, 42, 1);
    strcpy(name, "Grace Hopper");
    write_record(name, 311, 3);
    YRect best(0, 0, 380, 145);
    ExpectGolden("best_times", best, [&] { return TBestWindow::MakeContents(best); });
    reset_records();
    ExpectGolden("best_times_reset", best, [&] { return TBestWindow::MakeContents(best); });
}

}   // namespace
