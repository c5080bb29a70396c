// Ravev's parts in one process: the meters' arithmetic and segments, the
// model names, the view's layout for one and for two processors (goldens
// at 8 and 32 bits), and the CPUButton's archive and switching.

#include "CPUButton.h"
#include "RavevImages.h"
#include "TProgressBar.h"
#include "TPulseView.h"

#include "Bitmap.h"
#include "Dragger.h"
#include "Gallery.h"
#include "testing/PngGolden.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

using namespace verdan_test;

namespace {

struct Depth {
    color_space space;
    const char* suffix;
};
const Depth kDepths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};

// Describes a machine with that many processors and switches each one on, so that a test does not
// start from a state another has left. It must run before the view is built, which takes its
// layout from the processor count.
void Processors(int32 count, const char* extra = "")
{
    add_machine_devices("processors cpus count=" + std::to_string(count) + " clock=166400000 " + extra + "\n");
    for (int32 i = 0; i < count; i++)
        _kset_cpu_state_(i, true);
}

// The view drawn into a bitmap, with `state` run once it is attached.
std::unique_ptr<YBitmap> Drawn(color_space space, const std::function<void(TPulseView*)>& state)
{
    system_info info;
    get_system_info(&info);
    YRect frame(0, 0, 263, TPulseView::HeightFor(info.cpu_count));
    auto bitmap = std::make_unique<YBitmap>(frame, Y_BITMAP_ACCEPTS_VIEWS, space);
    auto* view = new TPulseView(frame);
    bitmap->AddChild(view);
    bitmap->Lock();
    // The hooks are called here by hand, the view's before its children's, and `state` runs last,
    // so that what it sets is what gets drawn.
    view->AttachedToWindow();
    for (int32 i = 0; i < view->CountChildren(); i++)
        view->ChildAt(i)->AttachedToWindow();
    if (state)
        state(view);
    bitmap->Unlock();
    gallery::DrawOffscreen(bitmap.get());
    return bitmap;
}

}   // namespace

TEST(RavevMeter, LoadsLightSegments)
{
    const struct {
        int32 load;
        // The cases fit one segment for every 4.9 per cent, truncated: 97 gives 19.8 and lights
        // 19, 98 gives 20. Loads outside 0 to 100 stop at none or at all 20.
        int16 lit;
    } cases[] = {{0, 0}, {4, 0}, {5, 1}, {49, 10}, {97, 19}, {98, 20}, {100, 20}, {250, 20}, {-3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TProgressBar::LitFor(c.load), c.lit) << c.load;
    // 4.8 per cent (4 once truncated) lights none; a negative difference is 0.
    EXPECT_EQ(TPulseView::LoadOf(1048, 1000, 2000, 1000), 4);
    EXPECT_EQ(TPulseView::LoadOf(900, 1000, 2000, 1000), 0);
    EXPECT_EQ(TPulseView::LoadOf(2000, 1000, 2000, 1000), 100);
    // No time between the samples gives 0 instead of a division by zero.
    EXPECT_EQ(TPulseView::LoadOf(2000, 1000, 1000, 1000), 0);
}

TEST(RavevMeter, SegmentsSpanTheMeter)
{
    TProgressBar bar(YRect(101, 18, 247, 38), "CPU Progress Bar");
    // Segments are 7 pixels apart and 5 wide, so the last begins at 4 + 19 * 7 = 137 and ends at
    // 142. That leaves 4 pixels free at the right of the 146 wide meter, as at the left.
    EXPECT_EQ(bar.SegmentRect(0), YRect(4, 4, 9, 16));
    EXPECT_EQ(bar.SegmentRect(19), YRect(137, 4, 142, 16));
    // Green fits a rise of 8.8 a segment from 80: 80 + 88 = 168 at segment 10, and 80 + 167.2 cut
    // to 247 at the last.
    EXPECT_EQ(bar.SegmentGreen(0), 80);
    EXPECT_EQ(bar.SegmentGreen(10), 168);
    EXPECT_EQ(bar.SegmentGreen(19), 247);
}

TEST(RavevView, ModelAndMakerNames)
{
    // The byte above the lowest picks the maker: 0x10 has none, 0x11 is AMD, 0x12 CYRIX, 0x13
    // reads Unknown. Neighbours such as 0x1153 and 0x1154 mark where a model name ends.
    const struct {
        int32 type;
        const char* model;
        const char* maker;
    } cases[] = {{0x000F, "unknown x86", nullptr}, {0x1000, "unknown", nullptr}, {0x1052, "Pentium", nullptr},
        {0x1055, "Pentium 486 Overdrive", nullptr}, {0x1054, "Pentium MMX", nullptr},
        {0x1061, "Pentium Pro", nullptr}, {0x1065, "Pentium II", nullptr}, {0x1150, "K5", "AMD"},
        {0x1153, "K5", "AMD"}, {0x1154, "unknown", "AMD"}, {0x1159, "K6", "AMD"}, {0x1254, "GXm", "CYRIX"},
        {0x1260, "6x86MX", "CYRIX"}, {0x1300, "unknown", "Unknown"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(TPulseView::ModelName(c.type), c.model) << c.type;
        EXPECT_STREQ(TPulseView::MakerName(c.type), c.maker) << c.type;
    }
}

TEST(RavevView, ButtonFacesCarryTheProcessorsDigit)
{
    std::vector<uint8> face = ravev::ButtonPixels(true, 7);
    ASSERT_EQ(face.size(), 18u * 18u);
    std::vector<uint8> plain = ravev::ButtonPixels(true, 0);
    for (int32 row = 0; row < 6; row++)
        for (int32 column = 0; column < 4; column++) {
            // The digit's cell is 4 by 6 pixels from column 5, row 5 of the 18 wide face, so the
            // index runs from 95 to 188. Set bits must be 0 there, and the rest must equal the
            // face made for processor 0.
            size_t at = size_t((5 + row) * 18 + 5 + column);
            if (ravev::DigitBit(7, column, row))
                EXPECT_EQ(face[at], 0);
            else
                EXPECT_EQ(face[at], plain[at]);
        }
    EXPECT_EQ(ravev::LogoPixels(0).size(), size_t(64 * 63));
    EXPECT_NE(ravev::LogoPixels(0), ravev::LogoPixels(1));
}

TEST(RavevView, TwoProcessorsGolden)
{
    Processors(2, "type=0x1156");
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.suffix);
        auto bitmap = Drawn(depth.space, [](TPulseView* view) {
            ASSERT_EQ(view->CountProcessors(), 2);
            // Set by hand rather than through Sample, so the picture does not hang on a measured
            // load.
            view->Meter(0)->Set(50);
            view->Meter(1)->Set(100);
        });
        EXPECT_EQ(bitmap->Bounds().Height(), 82);
        EXPECT_TRUE(CompareWithGolden(*bitmap, std::string("ravev_two_") + depth.suffix));
    }
}

TEST(RavevView, OneProcessorShowsNoButtonAndALowerMeter)
{
    Processors(1);
    EXPECT_EQ(TPulseView::HeightFor(1), 82);
    // Rows of 27 on a base of 28: 3 * 27 + 28 = 109. Two rows give 82, and a single processor
    // keeps that height.
    EXPECT_EQ(TPulseView::HeightFor(3), 109);
    TPulseView view(YRect(0, 0, 263, 82));
    ASSERT_EQ(view.CountProcessors(), 1);
    // The button is made even here and only hidden, so Button(0) stays valid.
    EXPECT_TRUE(view.Button(0)->IsHidden());
    EXPECT_EQ(view.Meter(0)->Frame(), YRect(98, 30, 244, 50));
    for (int32 i = 0; i < view.CountChildren(); i++)
        EXPECT_EQ(dynamic_cast<YDragger*>(view.ChildAt(i)), nullptr);
    auto bitmap = Drawn(Y_RGB32, nullptr);
    EXPECT_TRUE(CompareWithGolden(*bitmap, "ravev_one_32"));
}

TEST(RavevButton, ArchiveNamesRavevAndItsProcessor)
{
    Processors(2);
    TPulseView view(YRect(0, 0, 263, 82));
    YMessage archive;
    ASSERT_EQ(view.Button(1)->Archive(&archive, true), Y_OK);
    const char* addOn = nullptr;
    ASSERT_EQ(archive.FindString("add_on", &addOn), Y_OK);
    EXPECT_STREQ(addOn, "application/x-vnd.Yeb-VODU");
    int32 cpu = -1;
    ASSERT_EQ(archive.FindInt32("cpu", &cpu), Y_OK);
    EXPECT_EQ(cpu, 1);

    std::unique_ptr<CPUButton> copy(static_cast<CPUButton*>(CPUButton::Instantiate(&archive)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Processor(), 1);
    EXPECT_NE(copy->EnabledOn(), nullptr);

    // A processor the machine does not have, or another class, is refused.
    YMessage beyond(archive);
    // Two processors make 0 and 1 the valid numbers; 2 is the first past them. Changing a copy
    // leaves `archive` whole for the class check below.
    beyond.ReplaceInt32("cpu", 2);
    EXPECT_EQ(CPUButton::Instantiate(&beyond), nullptr);
    beyond.ReplaceInt32("cpu", -1);
    EXPECT_EQ(CPUButton::Instantiate(&beyond), nullptr);
    YMessage other(archive);
    other.RemoveName("class");
    other.AddString("class", "YView");
    EXPECT_EQ(CPUButton::Instantiate(&other), nullptr);
}

TEST(RavevButton, SwitchesOtherProcessorsButNeverTheLast)
{
    Processors(2);
    TPulseView view(YRect(0, 0, 263, 82));
    YMessage push(kCPUButtonPush);
    view.Button(1)->MessageReceived(&push);
    EXPECT_FALSE(_kget_cpu_state_(1));
    EXPECT_FALSE(view.Button(1)->ProcessorEnabled());
    EXPECT_TRUE(_kget_cpu_state_(0));
    // The kernel refuses as well, whoever asks.
    EXPECT_EQ(_kset_cpu_state_(0, false), Y_NOT_ALLOWED);
    // Each push turns the state over, so the same message that switched the processor off now
    // switches it on.
    view.Button(1)->MessageReceived(&push);
    EXPECT_TRUE(_kget_cpu_state_(1));
    // The button follows the kernel at its pulse.
    ASSERT_EQ(_kset_cpu_state_(1, false), Y_OK);
    view.Button(1)->Pulse();
    EXPECT_EQ(view.Button(1)->Value(), 0);
    ASSERT_EQ(_kset_cpu_state_(1, true), Y_OK);
    view.Button(1)->Pulse();
    EXPECT_EQ(view.Button(1)->Value(), 1);
}
