// The browser windows' own views, pixel for pixel: the location strip with
// its picture buttons, the status strip in its phases, the dragger and the
// resizer, drawn into 8-bit and 32-bit bitmaps and compared with goldens.

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <functional>
#include <memory>

#include <Bitmap.h>
#include <YMessage.h>

#include "Gallery.h"
#include "LBBaseView.h"
#include "LumbraCommands.h"
#include "testing/PngGolden.h"
#include "ProgressView.h"
#include "TBitmapButton.h"
#include "URLView.h"
#include "YebPlatform.h"

namespace {

struct Depth {
    color_space space;
    const char* suffix;
};
const Depth kDepths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};

class LumbraGoldenTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetApplicationFile(LUMBRA_RESOURCES);
        sPlatform = new YebPlatform;
    }
    static void TearDownTestSuite()
    {
        delete sPlatform;
        sPlatform = nullptr;
        SetApplicationFile(nullptr);
    }

    // Draws the view made by `make` (put into `state` once it stands in the
    // bitmap) and compares it with the golden of that name.
    void ExpectGolden(const std::string& name, YRect frame, const std::function<YView*(YRect)>& make,
        const std::function<void(YView*)>& state = nullptr)
    {
        for (const Depth& depth : kDepths) {
            SCOPED_TRACE(name + " " + depth.suffix);
            YBitmap bitmap(frame.OffsetToCopy(0, 0), Y_BITMAP_ACCEPTS_VIEWS, depth.space);
            ASSERT_TRUE(bitmap.IsValid());
            YView* view = make(frame.OffsetToCopy(0, 0));
            bitmap.AddChild(view);
            ASSERT_TRUE(bitmap.Lock());
            if (state)
                state(view);
            bitmap.Unlock();
            gallery::DrawOffscreen(&bitmap);
            EXPECT_TRUE(CompareWithGolden(bitmap, "lumbra_" + name + "_" + depth.suffix));
        }
    }

    static YebPlatform* sPlatform;
};

YebPlatform* LumbraGoldenTest::sPlatform = nullptr;

} // namespace

TEST_F(LumbraGoldenTest, LocationStrip)
{
    auto make = [](YRect frame) { return new URLView(frame, "URLView"); };
    ExpectGolden("strip", YRect(0, 0, 600, 27), make);
    // Back and reload enabled, the field showing a URL.
    ExpectGolden("strip_enabled", YRect(0, 0, 600, 27), make, [](YView* view) {
        auto* strip = static_cast<URLView*>(view);
        strip->SetButtonEnabled(0, true);
        strip->SetButtonEnabled(3, true);
        YMessage text(kMsgSetURLText);
        text.AddString("url", "http://127.0.0.1/index.html");
        strip->FindView("url")->MessageReceived(&text);
    });
}

TEST_F(LumbraGoldenTest, Buttons)
{
    for (int32 type = 0; type < 4; type++) {
        ExpectGolden("button" + std::to_string(type), YRect(0, 0, 35, 19), [type](YRect frame) {
            auto* button = new TBitmapButton(frame, "b", type, new YMessage(kMsgBack), Y_FOLLOW_NONE);
            return button;
        });
    }
    // Disabled: the washed-out look.
    ExpectGolden("button_disabled", YRect(0, 0, 35, 19), [](YRect frame) {
        auto* button = new TBitmapButton(frame, "b", 2, new YMessage(kMsgForward), Y_FOLLOW_NONE);
        button->SetEnabled(false);
        return button;
    });
}

TEST_F(LumbraGoldenTest, StatusStripPhases)
{
    struct Phase {
        const char* name;
        StoreStatus status;
        int32 done, expected;
        const char* text; // 'prgs' after the report, or null
    };
    const Phase phases[] = {
        {"looking_up", kStoreLookingUp, 0, 0, nullptr},
        {"loading", kStoreLoadingText, 20480, 40960, nullptr},
        {"images", kStoreLoadingImages, 5000, 0, nullptr},
        {"link", kStoreComplete, 0, 0, "http://127.0.0.1/two.html"},
    };
    for (const Phase& phase : phases) {
        ExpectGolden(std::string("status_") + phase.name, YRect(0, 0, 400, 13),
            [](YRect frame) { return new ProgressView(frame, "Progress", Y_FOLLOW_NONE); },
            [&](YView* view) {
                YMessage report(kMsgProgress);
                report.AddInt32("status", phase.status);
                report.AddInt32("done", phase.done);
                report.AddInt32("of", phase.expected);
                view->MessageReceived(&report);
                if (phase.text) {
                    YMessage text(kMsgProgressText);
                    text.AddString("str", phase.text);
                    view->MessageReceived(&text);
                }
            });
    }
}

TEST_F(LumbraGoldenTest, DraggerAndResizer)
{
    ExpectGolden("dragger", YRect(0, 0, 7, 13), [](YRect frame) {
        auto* target = new YView(frame, "target", Y_FOLLOW_NONE, 0);
        target->AddChild(new TDragger(frame, target, Y_FOLLOW_NONE, Y_WILL_DRAW));
        return target;
    });
    ExpectGolden("resizer", YRect(0, 0, 14, 14),
        [](YRect frame) { return new TResizer(frame, nullptr, Y_FOLLOW_NONE, Y_WILL_DRAW); });
}
