// Bitmaps in areas that views draw with DrawBitmapAsync: the display server
// copies them into the window from the bitmap's own pixels. A window drawn
// that way must look, on the screen and in its back buffer, exactly like a
// window drawing a private copy of the same pixels with DrawBitmap, through
// clipping, later drawing over them, updates and changes of the bitmap after
// Sync; at 8 and 32 bits a pixel, on screens of both depths.

#include "DisplayControl.h"
#include "DisplayLaunch.h"
#include "Bitmap.h"
#include "View.h"
#include "Window.h"

#include "PrivateDisplayTest.h"

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

using namespace yeb::display;

namespace {

// Draws its bitmap in Draw, through the server (async) or by itself.
class PictureView : public YView {
public:
    PictureView(YRect frame, const YBitmap* bitmap, bool async)
        : YView(frame, "picture", Y_FOLLOW_NONE, Y_WILL_DRAW), fBitmap(bitmap), fAsync(async)
    {
        SetViewColor(make_color(90, 160, 30));
    }
    void Draw(YRect) override
    {
        fDraws++;
        // Part of the bitmap, partly outside the view on the left and below.
        YRect source(2, 1, 37, 28);
        YRect destination = source.OffsetToCopy(-4, 20);
        if (fAsync)
            DrawBitmapAsync(fBitmap, source, destination);
        else
            DrawBitmap(fBitmap, source, destination);
        // The whole bitmap again, unclipped.
        if (fAsync)
            DrawBitmapAsync(fBitmap, YPoint(30, 2));
        else
            DrawBitmap(fBitmap, YPoint(30, 2));
    }

    std::atomic<int32> fDraws {0};

private:
    const YBitmap* fBitmap;
    bool fAsync;
};

void Paint(YBitmap* bitmap, int32 seed)
{
    for (int32 y = 0; y < bitmap->Height(); y++) {
        uint8* row = bitmap->RowAt(y);
        for (int32 x = 0; x < bitmap->Width(); x++) {
            uint32 v = uint32(x * 37 + y * 11 + seed * 101);
            if (bitmap->ColorSpace() == Y_CMAP8) {
                row[x] = uint8(v * 7);   // every index, the transparent one too
            } else {
                uint32 word = (v * 2654435761u) & 0x00ffffffu;
                memcpy(row + x * 4, &word, 4);
            }
        }
    }
}

struct Case {
    const char* screen;
    color_space space;
};

class ServerBitmapTest : public PrivateDisplayTest<testing::TestWithParam<Case>> {
protected:
    void SetUp() override { StartDisplay("--screen", GetParam().screen); }

    YWindow* Open(const char* title, YRect frame, YView* view)
    {
        auto* window = new YWindow(frame, title, Y_TITLED_WINDOW, 0);
        window->AddChild(view);
        window->Show();
        fWindows.push_back(window);
        EXPECT_EQ(fControl.WaitForWindow(title, 20000000, nullptr), Y_OK);
        return window;
    }

    // Our window, its view drawing `shared` through the server, and theirs,
    // its view drawing `own` itself, side by side and drawn once.
    std::pair<PictureView*, PictureView*> OpenPair(
        const char* ourTitle, const char* theirTitle, const YBitmap* shared, const YBitmap* own)
    {
        auto* ourView = new PictureView(YRect(0, 0, 79, 44), shared, true);
        auto* theirView = new PictureView(YRect(0, 0, 79, 44), own, false);
        Open(ourTitle, YRect(20, 30, 119, 89), ourView);
        Open(theirTitle, YRect(200, 30, 299, 89), theirView);
        WaitForDraws(1);
        return {ourView, theirView};
    }

    // Two shared bitmaps painted with `first` and `second`, a private copy
    // of the second, and the pair of windows (titled `title` and "Own
    // bitmap") showing the second.
    struct Replacing {
        std::unique_ptr<YBitmap> sharedA, sharedB, ownB;
        PictureView* ourView;
        PictureView* theirView;
    };
    Replacing OpenReplacing(const char* title, int32 first, int32 second)
    {
        color_space space = GetParam().space;
        Replacing r;
        r.sharedA = std::make_unique<YBitmap>(YRect(0, 0, 39, 29), Y_BITMAP_IS_AREA, space);
        r.sharedB = std::make_unique<YBitmap>(YRect(0, 0, 39, 29), Y_BITMAP_IS_AREA, space);
        r.ownB = std::make_unique<YBitmap>(YRect(0, 0, 39, 29), 0, space);
        Paint(r.sharedA.get(), first);
        Paint(r.sharedB.get(), second);
        Paint(r.ownB.get(), second);
        std::tie(r.ourView, r.theirView) = OpenPair(title, "Own bitmap", r.sharedB.get(), r.ownB.get());
        return r;
    }

    // The content of window `index` on the screen (the titles differ).
    std::vector<uint8> Content(size_t index)
    {
        Screenshot shot;
        std::vector<uint8> pixels;
        if (fControl.TakeScreenshot(-1, &shot) != Y_OK)
            return pixels;
        YRect frame = fWindows[index]->Frame();
        for (int32 y = int32(frame.top); y <= int32(frame.bottom); y++) {
            const uint8* row = shot.pixels.data() + (size_t(y) * shot.width + size_t(frame.left)) * 4;
            pixels.insert(pixels.end(), row, row + size_t(frame.IntegerWidth() + 1) * 4);
        }
        return pixels;
    }

    // Waits until both views have drawn `count` times and what they drew
    // is on the screen.
    void WaitForDraws(int32 count)
    {
        for (YWindow* window : fWindows) {
            auto* view = static_cast<PictureView*>(window->ChildAt(0));
            EXPECT_TRUE(verdan_test::wait_until([&] { return view->fDraws >= count; }, 20000000));
            ASSERT_TRUE(window->Lock());
            window->Sync();
            window->Unlock();
        }
    }

    // Both windows' content on the screen, and their back buffers, agree
    // (the windows locked, so that no update runs meanwhile).
    void ExpectSame(const char* when)
    {
        SCOPED_TRACE(when);
        ASSERT_TRUE(fWindows[0]->Lock());
        ASSERT_TRUE(fWindows[1]->Lock());
        fWindows[0]->Sync();
        fWindows[1]->Sync();
        std::vector<uint8> ours = Content(0), theirs = Content(1);
        EXPECT_FALSE(ours.empty());
        EXPECT_TRUE(ours == theirs);
        const YBitmap* a = fWindows[0]->BackBuffer();
        const YBitmap* b = fWindows[1]->BackBuffer();
        EXPECT_EQ(memcmp(a->Bits(), b->Bits(), size_t(a->BitsLength())), 0);
        fWindows[1]->Unlock();
        fWindows[0]->Unlock();
    }
};

TEST_P(ServerBitmapTest, LooksAsTheBitmapDrawnByTheWindow)
{
    color_space space = GetParam().space;
    // Shown 50 pixels wide at its second place: rows of every length the
    // server's copies step by (32, 16 and single pixels).
    YBitmap shared(YRect(0, 0, 55, 29), Y_BITMAP_IS_AREA, space);
    YBitmap own(YRect(0, 0, 55, 29), 0, space);
    ASSERT_GE(shared.Area(), 0);
    ASSERT_LT(own.Area(), 0);
    Paint(&shared, 1);
    Paint(&own, 1);
    // The first update of each draws the picture.
    OpenPair("Server bitmap", "Own bitmap", &shared, &own);
    YWindow* ours = fWindows[0];
    YWindow* theirs = fWindows[1];
    ExpectSame("first update");

    // Drawn outside an update, then Sync: the bitmap may change at once
    // without the screen changing.
    Paint(&shared, 2);
    Paint(&own, 2);
    for (YWindow* window : fWindows) {
        ASSERT_TRUE(window->Lock());
        PictureView* view = static_cast<PictureView*>(window->ChildAt(0));
        view->Draw(view->Bounds());
        view->Sync();
        window->Unlock();
    }
    Paint(&shared, 3);
    ExpectSame("bitmap changed after Sync");
    Paint(&own, 3);

    // Lines over the picture and beside it, drawn by the window itself.
    for (YWindow* window : {ours, theirs}) {
        ASSERT_TRUE(window->Lock());
        YView* view = window->ChildAt(0);
        view->Draw(view->Bounds());
        view->SetHighColor(make_color(250, 10, 10));
        view->StrokeLine(YPoint(0, 0), YPoint(79, 44));
        view->FillRect(YRect(70, 0, 79, 5));
        view->Sync();
        window->Unlock();
    }
    ExpectSame("drawn over");

    // A whole update: the view colour, then the picture.
    Paint(&shared, 4);
    Paint(&own, 4);
    std::vector<uint8> before = Content(0);
    for (YWindow* window : fWindows) {
        ASSERT_TRUE(window->Lock());
        window->ChildAt(0)->Invalidate();
        window->Unlock();
    }
    WaitForDraws(4);
    EXPECT_TRUE(Content(0) != before);
    ExpectSame("updated");
}

// Two bitmaps drawn in turn: once the server has done the first one's
// drawing, the first may change while the second is still on its way, and
// the screen keeps what the first held when it was drawn.
TEST_P(ServerBitmapTest, ABitmapMayChangeOnceItsOwnDrawingIsDone)
{
    color_space space = GetParam().space;
    YBitmap sharedA(YRect(0, 0, 39, 29), Y_BITMAP_IS_AREA, space), sharedB(YRect(0, 0, 39, 29), Y_BITMAP_IS_AREA, space);
    YBitmap ownA(YRect(0, 0, 39, 29), 0, space), ownB(YRect(0, 0, 39, 29), 0, space);
    for (YBitmap* bitmap : {&sharedA, &ownA})
        Paint(bitmap, 5);
    for (YBitmap* bitmap : {&sharedB, &ownB})
        Paint(bitmap, 6);
    auto [ourView, theirView] = OpenPair("Server bitmaps", "Own bitmaps", &sharedA, &ownA);
    YWindow* ours = fWindows[0];
    YWindow* theirs = fWindows[1];

    ASSERT_TRUE(theirs->Lock());
    theirView->DrawBitmap(&ownA, YPoint(40, 10));
    theirView->DrawBitmap(&ownB, YPoint(10, 14));
    theirView->Sync();
    theirs->Unlock();
    ASSERT_TRUE(ours->Lock());
    ourView->DrawBitmapAsync(&sharedA, YPoint(40, 10));
    ourView->DrawBitmapAsync(&sharedB, YPoint(10, 14));
    ours->SyncBitmap(&sharedA);
    Paint(&sharedA, 7);
    // Neither a bitmap never drawn nor one in private memory is waited for.
    YBitmap other(YRect(0, 0, 9, 9), Y_BITMAP_IS_AREA, space);
    ours->SyncBitmap(&other);
    ours->SyncBitmap(&ownA);
    ours->SyncBitmap(nullptr);
    ours->Unlock();
    ExpectSame("the first bitmap changed while the second was drawn");
}

// A bitmap drawn over all of the last one's pixels takes its place: the
// last is no longer read (its own wait ends at once and it may change), and
// the window shows the new one wherever its pixels are composed from, after
// a window over it went away too.
TEST_P(ServerBitmapTest, ABitmapDrawnOverTheLastTakesItsPlace)
{
    Replacing r = OpenReplacing("Replaced bitmap", 8, 9);
    YBitmap &sharedA = *r.sharedA, &sharedB = *r.sharedB, &ownB = *r.ownB;
    PictureView *ourView = r.ourView, *theirView = r.theirView;
    YWindow* ours = fWindows[0];
    YWindow* theirs = fWindows[1];

    ASSERT_TRUE(theirs->Lock());
    theirView->DrawBitmap(&ownB, YPoint(3, 4));
    theirView->Sync();
    theirs->Unlock();
    ASSERT_TRUE(ours->Lock());
    ourView->DrawBitmapAsync(&sharedA, YPoint(3, 4));
    ourView->DrawBitmapAsync(&sharedB, YPoint(3, 4));
    ourView->Flush();
    // Not the 10 s a wait for a drawing never done would take.
    bigtime_t start = system_time();
    ours->SyncBitmap(&sharedA);
    EXPECT_LT(system_time() - start, 5000000);
    Paint(&sharedA, 10);
    ours->Unlock();

    // A window over both, then gone: what was under it composed again.
    auto* cover = new YWindow(YRect(10, 20, 330, 110), "Cover", Y_TITLED_WINDOW, 0);
    auto* plain = new YView(YRect(0, 0, 320, 90), "plain", Y_FOLLOW_ALL, Y_WILL_DRAW);
    plain->SetViewColor(make_color(20, 20, 200));
    cover->AddChild(plain);
    cover->Show();
    ASSERT_EQ(fControl.WaitForWindow("Cover", 20000000, nullptr), Y_OK);
    ASSERT_TRUE(cover->Lock());
    cover->Quit();
    // Gone from the server's list once what it covered is composed again.
    EXPECT_TRUE(verdan_test::wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            if (fControl.ListWindows(&windows) != Y_OK)
                return false;
            return std::none_of(windows.begin(), windows.end(), [](const WindowInfo& w) { return w.title == "Cover"; });
        },
        20000000));
    std::vector<uint8> uncovered = Content(0);
    EXPECT_FALSE(uncovered.empty());
    EXPECT_TRUE(uncovered == Content(1));
    ExpectSame("covered and uncovered");

    // Shown from the new bitmap again, then moved: the window's pixels go
    // with it.
    ASSERT_TRUE(ours->Lock());
    ourView->DrawBitmapAsync(&sharedB, YPoint(3, 4));
    ourView->Flush();
    ours->MoveBy(7, 5);
    ours->Unlock();
    EXPECT_TRUE(verdan_test::wait_until(
        [&] {
            WindowInfo info;
            return fControl.WaitForWindow("Replaced bitmap", 1000000, &info) == Y_OK && info.frame.left == 27;
        },
        20000000));
    std::vector<uint8> moved = Content(0);
    EXPECT_FALSE(moved.empty());
    EXPECT_TRUE(moved == Content(1));
    ExpectSame("moved");
}

// The count of drawings the server has done, read from another thread
// while the window is locked: a bitmap drawn over is counted done once the
// server has the next, the last only once the team waits for it, and
// drawings never asked never are.
TEST_P(ServerBitmapTest, ItsDoneDrawingsAreCountedWithoutTheWindowsLock)
{
    Replacing r = OpenReplacing("Counted bitmaps", 11, 12);
    YBitmap &sharedA = *r.sharedA, &sharedB = *r.sharedB;
    PictureView* ourView = r.ourView;
    YWindow* ours = fWindows[0];
    auto doneFromElsewhere = [ours](int64 count) {
        bool done = false;
        std::thread([&] { done = ours->BitmapDrawingsDone(count); }).join();
        return done;
    };

    ASSERT_TRUE(ours->Lock());
    ours->Sync();
    int64 before = ours->BitmapDrawingsAsked();
    EXPECT_TRUE(doneFromElsewhere(before));
    ourView->DrawBitmapAsync(&sharedA, YPoint(3, 4));
    ourView->DrawBitmapAsync(&sharedB, YPoint(3, 4));
    ourView->Flush();
    EXPECT_EQ(ours->BitmapDrawingsAsked(), before + 2);
    EXPECT_TRUE(verdan_test::wait_until([&] { return doneFromElsewhere(before + 1); }, 20000000));
    EXPECT_FALSE(doneFromElsewhere(before + 3));
    ours->SyncBitmap(&sharedB);
    EXPECT_TRUE(doneFromElsewhere(before + 2));
    EXPECT_FALSE(doneFromElsewhere(before + 3));
    ours->Unlock();
}

INSTANTIATE_TEST_SUITE_P(Depths, ServerBitmapTest,
    testing::Values(Case {"480x320x32", Y_CMAP8}, Case {"480x320x32", Y_RGB32}, Case {"480x320x8", Y_CMAP8},
        Case {"480x320x8", Y_RGB32}),
    [](const testing::TestParamInfo<Case>& info) {
        return std::string(std::string(info.param.screen).back() == '8' ? "Screen8" : "Screen32")
            + (info.param.space == Y_CMAP8 ? "Bitmap8" : "Bitmap32");
    });

}   // namespace
