// The inkjet driver's windows: its own controls, the frame its windows are
// built on (archives scaled to the font, BMP pictures, the view
// operations), and the maintenance windows driven through the display
// server, whose printer actions are read back at the parallel port as the
// generator's bytes.

#include "Controls.h"
#include "DialogBase.h"
#include "Driver.h"
#include "Entries.h"
#include "Generator.h"
#include "Maintenance.h"

#include "InkaraSupport.h"

#include "../../tests/EscpDecoder.h"

#include "testing/PngGolden.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "StringView.h"
#include "TextControl.h"
#include "Window.h"
#include "YMallocIO.h"
#include "YMessage.h"

#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <ground/Kernel.h>

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace verdan_test;
using namespace inkara;
using namespace inkara_test;
using yeb::display::DisplayControl;
using yeb::display::Screenshot;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

namespace {

// ---- sliders' texts

TEST(InkaraControls, SliderValueTexts)
{
    // ValueText pads the number to three places before the percent sign, so each text is four
    // characters long: 7 gives two spaces, "7" and "%", while 100 needs no padding.
    SSlider slider(YRect(0, 0, 100, 30), "s", "Ink", nullptr, 0, 100);
    struct Case {
        int32 value;
        const char* text;
    } cases[] = {{10, " 10%"}, {100, "100%"}, {50, " 50%"}, {0, "  0%"}, {7, "  7%"}};
    for (const Case& c : cases) {
        slider.SetValue(c.value);
        EXPECT_STREQ(slider.ValueText(), c.text) << c.value;
    }
    // No range is passed in: the control sets -25 to 25 itself. Its ValueText is null rather than
    // an empty string, so a caller must check before using it.
    ColorSlider colour(nullptr, make_color(0, 255, 255));
    int32 low = 0, high = 0;
    colour.GetLimits(&low, &high);
    EXPECT_EQ(low, -25);
    EXPECT_EQ(high, 25);
    EXPECT_EQ(colour.ValueText(), nullptr);
    EXPECT_EQ(colour.Style(), Y_TRIANGLE_THUMB);
    EXPECT_EQ(colour.ResizingMode(), kSliderResizing);
    EXPECT_EQ(colour.BarColor().green, 255);
}

// ---- archives, pictures

TEST(InkaraDialogBase, ArchivesScaleToThePlainFont)
{
    // Builds a window holding a child holding a grandchild, so that scaling has to go down two
    // levels of "_views". A design of 0 leaves the "designfsize" field out altogether.
    auto archive = [](float design) {
        YMessage window;
        if (design > 0)
            window.AddFloat("designfsize", design);
        window.AddRect("_frame", YRect(10, 20, 110, 60));
        YMessage child, grandchild;
        grandchild.AddRect("_frame", YRect(1, 2, 3, 4));
        child.AddRect("_frame", YRect(4, 4, 40, 20));
        child.AddMessage("_views", &grandchild);
        window.AddMessage("_views", &child);
        return window;
    };
    // Reads the three frames back from the outside in: index 0 is the window, 1 the child, 2 the
    // grandchild.
    auto frames = [](const YMessage& window) {
        YMessage child, grandchild;
        window.FindMessage("_views", 0, &child);
        child.FindMessage("_views", 0, &grandchild);
        YRect a, b, c;
        window.FindRect("_frame", &a);
        child.FindRect("_frame", &b);
        grandchild.FindRect("_frame", &c);
        return std::vector<YRect> {a, b, c};
    };
    // Laid out for 12 under 12: unchanged.
    YMessage same = archive(12);
    scale_archive(&same, 12);
    EXPECT_EQ(frames(same), frames(archive(12)));
    // Under 15: 1.25 x 1.02 = 1.275, rounded by adding a half.
    YMessage bigger = archive(12);
    scale_archive(&bigger, 15);
    std::vector<YRect> got = frames(bigger);
    EXPECT_EQ(got[0], YRect(13, 26, 140, 77));   // 12.75 -> 13, 25.5 -> 26, 140.25, 76.5 -> 77
    // Each edge is scaled by itself: 4 gives 5.1 and so 5, 40 gives 51, 20 gives 25.5 and so 26.
    // For the grandchild below, 1.275 falls to 1, 2.55 goes up to 3, 3.825 to 4 and 5.1 to 5.
    EXPECT_EQ(got[1], YRect(5, 5, 51, 26));
    EXPECT_EQ(got[2], YRect(1, 3, 4, 5));
    // Without "designfsize" the archive was made for 11.9873046875; within 1 % is left alone.
    YMessage plain = archive(0);
    // 12.05 / 11.9873 is about 1.005, half a percent off, so not even the extra factor of 1.02 is
    // applied.
    scale_archive(&plain, 12.05f);
    EXPECT_EQ(frames(plain), frames(archive(0)));
}

TEST(InkaraDialogBase, ResourcesThatDoNotOpenAreTold)
{
    // Static, so the lambda below can reach it without a capture.
    static std::vector<std::string> alerts;
    sAlertHook = [](const std::string& text) { alerts.push_back(text); };
    {
        // The failed open shows in InitCheck, and a lookup on such a holder still answers, with
        // null. The inner block ends the holder's life before the alerts are counted.
        ResourceHolder missing(system_path("/boot/home/no-such-driver").c_str());
        EXPECT_EQ(missing.InitCheck(), -1);
        EXPECT_EQ(missing.FindResource("w:utils", 'ARCV'), nullptr);
    }
    // Exactly one alert for the holder's whole life: the lookup that failed afterwards adds none.
    EXPECT_EQ(alerts, std::vector<std::string> {"Resource file open error!\n"});
    // The library's own resources: every window and picture the windows name.
    ResourceHolder own;
    // Asserted rather than expected, because the lookups that follow mean nothing if the holder
    // did not open.
    ASSERT_EQ(own.InitCheck(), 0);
    for (const char* name : {"w:utils", "w:nozzle_check", "w:nozzle_clean", "w:set_alignment", "w:set_pattern",
             "w:monitor", "v:preview"})
        EXPECT_NE(own.FindResource(name, 'ARCV'), nullptr) << name;
    for (const char* name : {"bmp2025", "bmp2027", "bmp2028", "bmp2030", "bmp2031", "bmp2033", "bmp2034", "bmp2036",
             "bmp16000", "bmp16002", "bmp16003", "bmp16004", "bmp16005", "bmp16006"}) {
        // decode_bmp needs the length to notice a picture cut short, so the size is fetched with
        // the data. The bitmap it returns belongs to the caller, hence the unique_ptr.
        size_t size = 0;
        const void* data = own.FindResource(name, 'bits', &size);
        ASSERT_NE(data, nullptr) << name;
        std::unique_ptr<YBitmap> bitmap(decode_bmp(data, size));
        EXPECT_NE(bitmap, nullptr) << name;
    }
    size_t size = 0;
    EXPECT_NE(own.FindResource("icn:printer_small", 'MICN', &size), nullptr);
    EXPECT_EQ(size, 256u);
    // Takes the hook away again, so that alerts raised by later tests do not land in this list.
    sAlertHook = nullptr;
}

TEST(InkaraDialogBase, VersionVarieties)
{
    // The names are compared letter for letter with what variety_name returns. Values past the
    // last named one, here 6 and 9, give "/".
    const char* names[] = {"Devoloppement", "Alpha", "Beta", "Gamma", "Golden Master", "Release", "/", "/"};
    const uint32 varieties[] = {0, 1, 2, 3, 4, 5, 6, 9};
    for (size_t i = 0; i < 8; i++)
        EXPECT_STREQ(variety_name(varieties[i]), names[i]) << varieties[i];
}

std::string bmp(int depth, int width, int height, const std::vector<uint8>& palette, const std::vector<uint8>& rows)
{
    // 54 bytes are the 14 of the file header and the 40 of the info header. Only the fields put
    // below are filled in; the rest stay zero, among them the offset of the pixels at byte 10, so
    // the decoder has to manage without them. The palette follows at once, then the rows, which
    // the caller has already padded.
    std::string out(54, '\0');
    out[0] = 'B';
    out[1] = 'M';
    // Writes the low n bytes of v, lowest first, as BMP headers want them: a width of 3 in four
    // bytes becomes 03 00 00 00.
    auto put = [&out](size_t at, uint32 v, int n) {
        for (int i = 0; i < n; i++)
            out[at + size_t(i)] = char(v >> (8 * i));
    };
    put(18, uint32(width), 4);
    put(22, uint32(height), 4);
    put(28, uint32(depth), 2);
    put(50, uint32(palette.size() / 4), 2);
    out.append(palette.begin(), palette.end());
    out.append(rows.begin(), rows.end());
    return out;
}

TEST(InkaraDialogBase, BmpRowsPaddedToFourBytesFromTheBottomUp)
{
    // Palette: 0 black, 1 red, 2 white (blue, green, red, reserved).
    const std::vector<uint8> palette = {0, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0};
    // The decoded bitmap is Y_CMAP8, so its rows hold indexes into the system's palette and not
    // the file's own. The expected pixels therefore go through index_for_color.
    const uint8 black = index_for_color(0, 0, 0), red = index_for_color(255, 0, 0), white = index_for_color(255, 255, 255);
    // 4 bits, 3 pixels wide: two bytes of pixels and two of padding a row.
    // The bottom row comes first.
    std::string four = bmp(4, 3, 2, palette, {0x12, 0x00, 0xEE, 0xEE, 0x01, 0x20, 0xEE, 0xEE});
    std::unique_ptr<YBitmap> a(decode_bmp(four.data(), four.size()));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Bounds(), YRect(0, 0, 2, 1));
    EXPECT_EQ(a->ColorSpace(), Y_CMAP8);
    // The high half of a byte is the left pixel. The second row in the data, 01 20, reads as 0, 1,
    // 2 and lands on top; the first, 12 00, reads as 1, 2, 0 and lands below. The EE bytes are
    // padding: taken for pixels they would give index 14, past the three colours of the palette.
    EXPECT_EQ(std::vector<uint8>(a->RowAt(0), a->RowAt(0) + 3), (std::vector<uint8> {black, red, white}));
    EXPECT_EQ(std::vector<uint8>(a->RowAt(1), a->RowAt(1) + 3), (std::vector<uint8> {red, white, black}));
    // 8 bits, 5 pixels wide: eight bytes a row.
    std::string eight = bmp(8, 5, 2, palette, {2, 2, 2, 2, 1, 9, 9, 9, 0, 1, 2, 0, 1, 9, 9, 9});
    std::unique_ptr<YBitmap> b(decode_bmp(eight.data(), eight.size()));
    ASSERT_NE(b, nullptr);
    // Five pixels leave three bytes of padding, the 9s, again an index outside the palette. The
    // top row comes from the second group of eight, which starts 0, 1, 2, 0, 1.
    EXPECT_EQ(std::vector<uint8>(b->RowAt(0), b->RowAt(0) + 5), (std::vector<uint8> {black, red, white, black, red}));
    EXPECT_EQ(std::vector<uint8>(b->RowAt(1), b->RowAt(1) + 5), (std::vector<uint8> {white, white, white, white, red}));
    // Not a BMP, or cut short: none.
    std::string wrong = eight;
    // Only the first letter of the "BM" signature is spoilt; the rest is the picture that has just
    // decoded.
    wrong[0] = 'X';
    EXPECT_EQ(decode_bmp(wrong.data(), wrong.size()), nullptr);
    // The three bytes left off are just the padding of the last row. All the pixels are there, yet
    // the picture is refused: the decoder wants full padded rows.
    EXPECT_EQ(decode_bmp(eight.data(), eight.size() - 3), nullptr);
}

// ---- windows on the headless display

// The windows on a headless display, with the resources and, when asked
// for, a driver of the test model.
using InkaraWindows = DialogTest;

// A window of the controls under test, which notes what they send.
class ControlsWindow : public YWindow, public QualityFollower {
public:
    ControlsWindow() : YWindow(YRect(100, 100, 359, 219), "Controls", Y_TITLED_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL, 0)
    {
        auto* background = new YView(Bounds(), "background", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
        background->SetViewColor(216, 216, 216);
        AddChild(background);
        // The 'spin' and 'link' messages are the ones MessageReceived notes. The 'qual' message of
        // the slider below goes on to YWindow, since the test follows the slider through
        // QualityChanged.
        fSpin = new MSpinButton(YRect(10, 10, 150, 26), "spin", "Advanced", new YMessage('spin'));
        background->AddChild(fSpin);
        fLink = new StringControl(YRect(10, 40, 150, 56), "link", "www.example.org", new YMessage('link'));
        background->AddChild(fLink);
        fQuality = new QSlider(YRect(10, 64, 240, 110), "quality", "Quality", new YMessage('qual'), 0, 3);
        background->AddChild(fQuality);
    }
    void MessageReceived(YMessage* message) override
    {
        // Messages are handled on the window's thread while the test polls Sent() from its own, so
        // both sides take fLock around fSent.
        std::lock_guard<std::mutex> locked(fLock);
        int32 value = -1;
        message->FindInt32("value", &value);
        if (message->what == 'spin' || message->what == 'link')
            fSent.push_back({message->what, value});
        else
            YWindow::MessageReceived(message);
    }
    // fQualities is not covered by fLock. The test clears and reads it with the window locked, and
    // any new use has to do the same.
    void QualityChanged(int32 value) override { fQualities.push_back(value); }
    // Hands out a copy, so the caller can compare it at leisure while more messages come in.
    std::vector<std::pair<uint32, int32>> Sent()
    {
        std::lock_guard<std::mutex> locked(fLock);
        return fSent;
    }

    // Public so that tests can work the controls directly, which they do with the window locked.
    MSpinButton* fSpin;
    StringControl* fLink;
    QSlider* fQuality;
    std::vector<int32> fQualities;

private:
    std::mutex fLock;
    std::vector<std::pair<uint32, int32>> fSent;
};

TEST_F(InkaraWindows, SpinButtonTurnsAndSendsItsValue)
{
    auto* window = new ControlsWindow;
    window->Show();
    WindowInfo info = Wait("Controls");
    YPoint spin = view_middle(fControl, info, "spin");
    ASSERT_EQ(fControl.Click(spin), Y_OK);
    // The message is the sign to wait for: the frames and angles are read only once it has
    // arrived.
    ASSERT_TRUE(wait_until([&] { return window->Sent().size() == 1; }, 20000000));
    ASSERT_TRUE(window->Lock());
    // Opened: from 0 degrees in 100 steps of 0.9 to 90 (pointing down), the focus on it.
    EXPECT_EQ(window->fSpin->Frames(), 100);
    EXPECT_FLOAT_EQ(window->fSpin->FirstAngle(), 0);
    EXPECT_NEAR(window->fSpin->LastAngle(), 90, 0.01);
    EXPECT_EQ(window->fSpin->Value(), 1);
    EXPECT_TRUE(window->fSpin->IsFocus());
    // The triangle points down: its first vertex below the centre.
    YPoint down[3];
    // With the control 16 high, the centre is at 8.5 and the first vertex at 8.5 + 4 = 12.5,
    // straight below it; the width comes to 17.6.
    window->fSpin->TriangleAt(90, down);
    const float size = window->fSpin->Bounds().Height();
    EXPECT_NEAR(down[0].x, size * 0.5f + 0.5f, 0.01);
    EXPECT_NEAR(down[0].y, size * 0.5f + 0.5f + size * 0.25f, 0.01);
    EXPECT_FLOAT_EQ(window->fSpin->TriangleWidth(), size * 1.1f);
    window->Unlock();
    ASSERT_EQ(fControl.Click(spin), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Sent().size() == 2; }, 20000000));
    // The second click takes the value back from 1 to 0, and the messages arrive in the order of
    // the clicks.
    EXPECT_EQ(window->Sent(), (std::vector<std::pair<uint32, int32>> {{'spin', 1}, {'spin', 0}}));
    ASSERT_TRUE(window->Lock());
    EXPECT_NEAR(window->fSpin->LastAngle(), 0, 0.01);
    // Its current value again: no turn, no message.
    window->fSpin->SetValue(0);
    EXPECT_NEAR(window->fSpin->LastAngle(), 0, 0.01);
    window->Unlock();
    // A message that must not come cannot be waited for, so the test gives a stray one time to
    // arrive and then counts again.
    snooze(300000);
    EXPECT_EQ(window->Sent().size(), 2u);
    // A window moves with its quality slider.
    ASSERT_TRUE(window->Lock());
    // Drops whatever was noted before, so that only the two changes made here are compared.
    window->fQualities.clear();
    window->fQuality->SetValue(2);
    window->fQuality->SetValue(3);
    // Read straight after SetValue with the lock still held: the follower is called from inside
    // SetValue, not by a message handled later.
    EXPECT_EQ(window->fQualities, (std::vector<int32> {2, 3}));
    window->fQualities.clear();
    window->fQuality->SetValue(3);   // no change, no call
    EXPECT_TRUE(window->fQualities.empty());
    // Quit is called with the window locked, and the window is not touched after it.
    window->Quit();
}

TEST_F(InkaraWindows, StringControlLightsUnderThePointer)
{
    auto* window = new ControlsWindow;
    window->Show();
    WindowInfo info = Wait("Controls");
    // Takes and drops the window's lock itself, so that wait_until can call it over and over while
    // the window goes on handling pointer moves in between.
    auto colour = [&] {
        window->Lock();
        rgb_color c = window->fLink->HighColor();
        window->Unlock();
        return std::tuple(c.red, c.green, c.blue);
    };
    EXPECT_EQ(colour(), std::tuple(0, 0, 0));
    ASSERT_EQ(fControl.MovePointer(view_middle(fControl, info, "link")), Y_OK);
    ASSERT_TRUE(wait_until([&] { return colour() == std::tuple(0, 100, 255); }, 20000000));
    // A spot to the right of the link, which ends at 150, and above the quality slider: the
    // pointer leaves the control but stays in the window.
    ASSERT_EQ(fControl.MovePointer(YPoint(info.frame.left + 200, info.frame.top + 30)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return colour() == std::tuple(0, 0, 0); }, 20000000));
    // A click sends its message.
    ASSERT_EQ(fControl.Click(view_middle(fControl, info, "link")), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Sent().size() == 1 && window->Sent()[0].first == 'link'; }, 20000000));
    // With the focus it stays lit when the pointer leaves.
    ASSERT_TRUE(window->Lock());
    window->fLink->MakeFocus(true);
    window->Unlock();
    ASSERT_EQ(fControl.MovePointer(view_middle(fControl, info, "link")), Y_OK);
    // The link may be lit already, so there is no change of colour to wait for; a pause lets the
    // move be handled. The same holds after the next move, where nothing is to change.
    snooze(200000);
    ASSERT_EQ(fControl.MovePointer(YPoint(info.frame.left + 200, info.frame.top + 30)), Y_OK);
    snooze(300000);
    EXPECT_EQ(colour(), std::tuple(0, 100, 255));
    // Disabled, it takes no notice of the pointer; enabled again, it is plain.
    ASSERT_TRUE(window->Lock());
    // The focus has to go first, as by itself it would keep the link lit.
    window->fLink->MakeFocus(false);
    window->fLink->SetEnabled(false);
    window->Unlock();
    ASSERT_EQ(fControl.MovePointer(view_middle(fControl, info, "link")), Y_OK);
    snooze(300000);
    EXPECT_EQ(colour(), std::tuple(0, 0, 0));
    ASSERT_TRUE(window->Lock());
    window->fLink->SetEnabled(true);
    // The pointer still lies over the link here, so enabling alone does not light it.
    rgb_color c = window->fLink->HighColor();
    EXPECT_EQ(std::tuple(c.red, c.green, c.blue), std::tuple(0, 0, 0));
    window->Quit();
}

TEST_F(InkaraWindows, MissingArchiveAndTheViewOperations)
{
    // A name without an archive still gives a window, whose title tells what was not found.
    auto* missing = new XIEWindow("w:nothing");
    missing->Show();
    Wait("Window \"w:nothing\" not found in resources!");
    ASSERT_TRUE(missing->Lock());
    missing->Quit();

    auto* window = new XIEWindow("w:set_pattern");
    window->Show();
    WindowInfo info = Wait("Alignment Pattern");
    // Centred on the 640 x 480 screen.
    EXPECT_NEAR(info.frame.left + info.frame.Width() / 2, 320, 1);
    EXPECT_NEAR(info.frame.top + info.frame.Height() / 2, 240, 1);
    auto size = [&] {
        window->Lock();
        YRect frame = window->FindView("sv:pattern")->Frame();
        window->Unlock();
        return frame;
    };
    YRect before = size();
    window->SetText("sv:pattern", "Pattern #1");   // the text it shows: nothing changes
    EXPECT_EQ(size(), before);
    window->SetText("sv:pattern", "Pattern #2 of four");
    EXPECT_EQ(ViewText(info, "sv:pattern"), "Pattern #2 of four");
    // The text is longer than before, yet the view gets narrower. Setting the same text left the
    // frame as the archive laid it out, wider than its text; only a real change fits the width.
    EXPECT_LT(size().Width(), before.Width());   // sized to the text
    EXPECT_EQ(size().Height(), before.Height());
    // More than a signed 32-bit number holds: treated as one, it would show as -294967296.
    window->SetNumber("tc:value", 4000000000u);
    EXPECT_EQ(ViewText(info, "tc:value"), "4000000000");
    window->ShowView("bt:send", false);
    ViewInfo send;
    // A hidden view is still listed by the display, with its flag set, so it can be told from a
    // view that does not exist.
    ASSERT_TRUE(find_view(fControl, info, "bt:send", &send));
    EXPECT_TRUE(send.hidden);
    // Missing views: nothing happens.
    window->SetText("sv:none", "x");
    window->SetValue("cb:none", 1);
    EXPECT_EQ(window->ReplaceView("none", new YView(YRect(0, 0, 0, 0), "x", 0, 0)), -1);
    // FindArchive gives the caller a message to delete. For an unknown name it is an empty message
    // and not null, so the test to make is IsEmpty.
    std::unique_ptr<YMessage> strip(window->FindArchive("v:preview"));
    EXPECT_FALSE(strip->IsEmpty());
    std::unique_ptr<YMessage> none(window->FindArchive("v:none"));
    EXPECT_TRUE(none->IsEmpty());
    ASSERT_TRUE(window->Lock());
    window->Quit();
    // Both windows left the holder's register.
    EXPECT_TRUE(wait_until([&] { return fHolder->CountWindows() == 0; }, 10000000));
}

// What a maintenance action sends, made on a generator of its own.
std::string expected(MDefinePrinter* model, const std::function<void(MPrinter&)>& work)
{
    // The model is the one the driver was started with, so both streams are made from the same
    // printer definition.
    YMallocIO* io = new YMallocIO;
    MPrinter printer(model, io);
    work(printer);
    // Copied while the printer still exists, and by length, because the stream holds zero bytes
    // that would end a C string early.
    return std::string(static_cast<const char*>(io->Buffer()), io->BufferLength());
}

// The port is a file that keeps growing. fSeen marks how far it has been read, and each call of
// Printed consumes what it returns, so a test has to account for the bytes in the order they were
// sent.
class InkaraMaintenance : public InkaraWindows {
protected:
    void SetUp() override
    {
        InkaraWindows::SetUp();
        Printed();   // what earlier tests printed
    }
    // The bytes the port took since the last call.
    std::string Printed()
    {
        std::string all = read_file(system_path("/var/parallel/parallel1"));
        // If the file is shorter than fSeen, substr would throw; the smaller of the two gives an
        // empty string instead. With 100 seen and 130 there, 30 bytes come back; with only 40
        // there, none, and counting goes on from 40.
        std::string fresh = all.substr(std::min(fSeen, all.size()));
        fSeen = all.size();
        return fresh;
    }
    // Waits until the port took `bytes` more.
    ::testing::AssertionResult PrintedNext(const std::string& bytes)
    {
        // A job may reach the port in pieces, and Printed gives each piece only once, so they are
        // gathered here. The wait ends on length alone; the comparison after it catches wrong or
        // surplus bytes.
        std::string got;
        wait_until([&] {
            got += Printed();
            return got.size() >= bytes.size();
        }, 30000000);
        if (got == bytes)
            return ::testing::AssertionSuccess();
        // The raw bytes would be unreadable in a failure message, so it lists the decoded commands
        // instead.
        escp_test::Document d = escp_test::decode(got);
        std::string commands;
        for (const std::string& c : d.commands)
            commands += c + " ";
        return ::testing::AssertionFailure() << got.size() << " bytes, not the " << bytes.size()
                                             << " expected; commands " << commands;
    }
    size_t fSeen = 0;
};

TEST_F(InkaraMaintenance, NozzleCheckAndCleaningReachThePort)
{
    StartDriver();
    MDefinePrinter* model = fLoaded.model;
    // The test keeps no pointer: from here on the window is found and worked through the display,
    // and closed that way at the end.
    new WUtils;
    WindowInfo utils = Wait("Printer Utilities");
    click_view(fControl, utils, "bt:nozzle");
    WindowInfo check = Wait("Nozzle Check");
    click_view(fControl, check, "bt:print");
    std::string nozzle = expected(model, [](MPrinter& p) { p.PrintNozzleCheck(); });
    // Comparing with `expected` shows only that the window and the generator agree, so the command
    // itself is looked for as well. The length of 6 keeps the zero bytes; without it the string
    // would stop after three characters.
    EXPECT_NE(nozzle.find(std::string("NC\x02\x00\x00\x00", 6)), std::string::npos);
    EXPECT_TRUE(PrintedNext(nozzle));
    // It stays open: the check again.
    click_view(fControl, check, "bt:print");
    EXPECT_TRUE(PrintedNext(nozzle));
    // On to the cleaning: the check closes.
    click_view(fControl, check, "bt:cleaning");
    WindowInfo clean = Wait("Head Cleaning");
    EXPECT_TRUE(Gone("Nozzle Check"));
    // Only the second head ticked: selector 2; the window stays.
    click_view(fControl, clean, "cb:color");
    click_view(fControl, clean, "bt:clean");
    std::string second = expected(model, [](MPrinter& p) { p.CleanHeads(2); });
    // The selector is the last byte of the command, here 2.
    EXPECT_NE(second.find(std::string("CH\x02\x00\x00\x02", 6)), std::string::npos);
    EXPECT_TRUE(PrintedNext(second));
    // Both heads: selector 0.
    click_view(fControl, clean, "cb:black");
    click_view(fControl, clean, "bt:clean");
    // 0 stands for both heads and not for none. With nothing ticked, the case below, no command is
    // sent at all.
    EXPECT_TRUE(PrintedNext(expected(model, [](MPrinter& p) { p.CleanHeads(0); })));
    // None: the window just closes.
    click_view(fControl, clean, "cb:black");
    click_view(fControl, clean, "cb:color");
    click_view(fControl, clean, "bt:clean");
    EXPECT_TRUE(Gone("Head Cleaning"));
    // Printed does not wait, so bytes sent late would be missed without this pause.
    snooze(300000);
    EXPECT_EQ(Printed(), "");
    // Closing the maintenance window closes the tools it opened.
    click_view(fControl, utils, "bt:nozzle");
    Wait("Nozzle Check");
    ASSERT_EQ(fControl.Close(utils), Y_OK);
    EXPECT_TRUE(Gone("Nozzle Check"));
    EXPECT_TRUE(Gone("Printer Utilities"));
}

TEST_F(InkaraMaintenance, AlignmentRowsPatternsAndSave)
{
    StartDriver();
    MDefinePrinter* model = fLoaded.model;
    new WUtils;
    WindowInfo utils = Wait("Printer Utilities");
    click_view(fControl, utils, "bt:alignment");
    WindowInfo alignment = Wait("Head Alignment");
    // Opening prints the sheet of all four rows.
    EXPECT_TRUE(PrintedNext(expected(model, [](MPrinter& p) { p.PrintAlignmentSheet(); })));
    // Rows 1 and 3: the second sheet with mask 5, then Pattern #1.
    click_view(fControl, alignment, "cb:row1");
    click_view(fControl, alignment, "cb:row3");
    click_view(fControl, alignment, "bt:next");
    // Each row has its own bit, counted from the lowest: row 1 gives 1 and row 3 gives 4, together
    // 5.
    EXPECT_TRUE(PrintedNext(expected(model, [](MPrinter& p) { p.PrintAlignmentRows(5); })));
    WindowInfo pattern = Wait("Alignment Pattern");
    EXPECT_EQ(ViewText(pattern, "sv:pattern"), "Pattern #1");
    EXPECT_EQ(ViewText(pattern, "tc:value"), "4");
    // An ASSERT that fails in here leaves only the lambda; the test itself goes on with its next
    // line.
    auto enter = [&](const char* value) {
        // The window is made active first, so that the keys typed below go to it.
        ASSERT_EQ(fControl.Activate(pattern), Y_OK);
        YPoint field = view_middle(fControl, pattern, "tc:value");
        ASSERT_EQ(fControl.Click(field, 1, 3), Y_OK);   // the whole text selected
        snooze(200000);
        ASSERT_EQ(fControl.Type(value), Y_OK);
        // Waits until the field shows the whole value, so that the click on the button cannot send
        // a half-typed one.
        ASSERT_TRUE(wait_until([&] { return ViewText(pattern, "tc:value") == value; }, 20000000));
        click_view(fControl, pattern, "bt:send");
    };
    enter("6");
    // The generator counts rows from 0 while the window's text counts from 1: Pattern #1 is row 0,
    // Pattern #3 is row 2.
    EXPECT_TRUE(PrintedNext(expected(model, [](MPrinter& p) { p.SetAlignment(0, 6); })));
    // Row 2 was not ticked, so the window goes from #1 straight to #3, and the field starts at 4
    // again instead of keeping the 6.
    ASSERT_TRUE(wait_until([&] { return ViewText(pattern, "sv:pattern") == "Pattern #3"; }, 20000000));
    EXPECT_EQ(ViewText(pattern, "tc:value"), "4");
    enter("2");
    // Sending the last ticked row also saves and prints the sheet anew. All three actions run on
    // one MPrinter, in this order, so the result is one unbroken stream to compare.
    EXPECT_TRUE(PrintedNext(expected(model, [](MPrinter& p) {
        p.SetAlignment(2, 2);
        p.SaveAlignment();
        p.PrintAlignmentSheet();
    })));
    EXPECT_TRUE(Gone("Alignment Pattern"));
    // Next with no row ticked closes the alignment window.
    click_view(fControl, alignment, "cb:row1");
    // Both boxes were still ticked from the first round, so these clicks clear them.
    click_view(fControl, alignment, "cb:row3");
    click_view(fControl, alignment, "bt:next");
    EXPECT_TRUE(Gone("Head Alignment"));
    ASSERT_EQ(fControl.Close(utils), Y_OK);
    EXPECT_TRUE(Gone("Printer Utilities"));
}

// Runs each picture test once for every screen mode given at the end, with the parameter handed on
// as the mode of the display.
class InkaraGoldens : public InkaraWindows, public ::testing::WithParamInterface<const char*> {
protected:
    const char* Screen() const override { return GetParam(); }
};

TEST_P(InkaraGoldens, MaintenanceWindows)
{
    StartDriver();
    new WUtils;
    WindowInfo utils = Wait("Printer Utilities");
    Golden(utils, "inkara_utils");
    click_view(fControl, utils, "bt:cleaning");
    Golden(Wait("Head Cleaning"), "inkara_cleaning");
    ASSERT_EQ(fControl.Close(utils), Y_OK);
    EXPECT_TRUE(Gone("Printer Utilities"));
}

TEST_P(InkaraGoldens, AboutWindow)
{
    // The text passed in is not the title: the window is found as "About". No driver is started
    // for it.
    new WAbout("About Inkara Printer driver");
    WindowInfo about = Wait("About");
    Golden(about, "inkara_about");
    ASSERT_EQ(fControl.Close(about), Y_OK);
    EXPECT_TRUE(Gone("About"));
}

TEST_P(InkaraGoldens, Controls)
{
    auto* window = new ControlsWindow;
    window->Show();
    WindowInfo info = Wait("Controls");
    ASSERT_TRUE(window->Lock());
    // Puts each control in a state other than its first, so that the picture shows the spin button
    // opened, the slider moved and the link lit.
    window->fSpin->SetValue(1);
    window->fQuality->SetValue(2);
    window->Unlock();
    ASSERT_EQ(fControl.MovePointer(view_middle(fControl, info, "link")), Y_OK);
    // The picture is taken only once the link reports the pointer; earlier it could still show the
    // plain colour.
    ASSERT_TRUE(wait_until([&] {
        window->Lock();
        bool lit = window->fLink->Hovered();
        window->Unlock();
        return lit;
    }, 20000000));
    Golden(info, "inkara_controls");
    ASSERT_TRUE(window->Lock());
    window->Quit();
}

// The names replace the parameters in the test names, where "640x480" would say nothing of the
// depth. Any index but 0 is named "At8Bits", so a third mode needs a name of its own here.
INSTANTIATE_TEST_SUITE_P(InkaraDepths, InkaraGoldens, ::testing::Values("640x480", "640x480x8"),
    [](const auto& info) { return std::string(info.index == 0 ? "At32Bits" : "At8Bits"); });

}   // namespace
