// The inkjet driver's page setup and add-printer dialogs: the page
// rectangles they compute, the dialogs driven on a headless display, and
// both across processes through the print server (printctl's add flow, a
// print job of this test program, the stand-alone program editing a
// printer), the printed ESC/P pages read back at the parallel port.

#include "AddPrinter.h"
#include "DialogBase.h"
#include "Driver.h"
#include "Entries.h"
#include "IEApplication.h"
#include "Generator.h"
#include "PageSetup.h"

#include "PrintDriver.h"

#include "InkaraSupport.h"

#include "../../tests/EscpDecoder.h"

#include "Install.h"

#include "File.h"
#include "MimeType.h"
#include "NodeInfo.h"
#include "PrintJob.h"
#include "YMessage.h"

#include <testing/KillAtWrite.h>
#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <png.h>

using namespace verdan_test;
using namespace inkara;
using namespace inkara_test;
using yeb::display::DisplayControl;
using yeb::display::MenuItemInfo;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

namespace {

// The tests climb from plain functions, through dialogs in this process, to dialogs run by the
// print server and the stand-alone program. The fixtures are layered the same way:
// InkaraSetupWindows reads and works views, InkaraSetupSpooler adds installed programs, a print
// server and started teams, and the classes derived from it change only what the root holds or how
// the server starts. A dialog blocks until it is answered, so it runs on another thread or in
// another process while the test clicks. Expected rectangles in the dialog tests come from
// store_page_setup, which the model tests check against fixed numbers.
constexpr bigtime_t kWait = 30000000;

// The format of the test model at index 1: 120/2640/120 across and
// 120/3600/240 down, a paper of 2880 x 3960 (8 x 11 inches).
const PageFormatRecord kMemo = {"Memo", 120, 2640, 120, 120, 3600, 240};
// Must agree with the test model's own A4 record, since expected rectangles are computed from it.
// Across it is 54 + 2868 + 54 = 2976 units, at 360 an inch 8.27 inches or 21.0 cm; down it is 54 +
// 3993 + 162 = 4209 units, or 29.7 cm, which are the figures in the menu label.
const PageFormatRecord kA4 = {"A4", 54, 2868, 54, 54, 3993, 162};

// A missing field is reported under its name but does not end the test, so the remaining
// rectangles are still compared.
YRect rect_of(const YMessage& message, const char* name)
{
    YRect rect;
    EXPECT_EQ(message.FindRect(name, &rect), Y_OK) << name;
    return rect;
}

// The value starts at -1, which none of the tests expects, so a field that was never stored does
// not pass for a 0.
int32 int_of(const YMessage& message, const char* name)
{
    int32 value = -1;
    EXPECT_EQ(message.FindInt32(name, &value), Y_OK) << name;
    return value;
}

std::string common_settings()
{
    std::string folder;
    find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true);
    return folder;
}

// Reads at most 299 bytes, which leaves a closing zero in the buffer. strnlen drops the terminator
// that is stored with the text, so the result compares equal to a plain literal. An attribute
// holding only the terminator gives an empty string, while a missing or unreadable one gives
// "(none)".
std::string cstring_attr(const std::string& path, const char* name)
{
    YNode node(path.c_str());
    char text[300] = {};
    ssize_t got = node.ReadAttr(name, 'CSTR', 0, text, sizeof(text) - 1);
    return got > 0 ? std::string(text, strnlen(text, size_t(got))) : "(none)";
}

// The terminating zero is written too, so "cm" takes three bytes. The old attribute is removed
// first, so nothing of a longer earlier value can remain behind the new one.
void write_cstring_attr(YNode* node, const char* name, const std::string& value)
{
    node->RemoveAttr(name);
    node->WriteAttr(name, 'CSTR', 0, value.c_str(), value.size() + 1);
}

// Starts from all bits set because 0 is a real answer for "_printer_output"; a missing attribute
// must not look like a parallel port.
uint32 ulong_attr(const std::string& path, const char* name)
{
    YNode node(path.c_str());
    uint32 value = 0xFFFFFFFF;
    node.ReadAttr(name, 'ULNG', 0, &value, 4);
    return value;
}

// A black bar of 200 x 20 pixels in a PNG, for printctl.
std::string write_bar()
{
    // Three zero bytes a pixel, 12000 in all, make every pixel black.
    std::vector<uint8_t> pixels(200 * 20 * 3, 0);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 200;
    image.height = 20;
    image.format = PNG_FORMAT_RGB;
    std::string path = root_path() + "/bar.png";
    // A row stride of 0 tells libpng that the rows follow each other without padding, 600 bytes
    // each, which is how the vector is laid out.
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    return path;
}

// The rows and columns that the inked dots of a page span.
std::pair<int64_t, int64_t> page_extent(const escp_test::Page& page)
{
    // The limits start the wrong way round, so the first dot found sets all four of them.
    int64_t top = INT64_MAX, bottom = INT64_MIN, left = INT64_MAX, right = INT64_MIN;
    for (const auto& [colour, dots] : page.dots)
        for (const auto& [row, column] : dots) {
            top = std::min(top, row);
            bottom = std::max(bottom, row);
            left = std::min(left, column);
            right = std::max(right, column);
        }
    // Without a dot the limits are still crossed, and subtracting them would overflow. A blank
    // page gives {0, 0}, which also fails the callers' test that rows exceed three times the
    // columns, as 0 > 0 is false.
    if (top > bottom)
        return {0, 0};
    // Both end dots count: dots in rows 10 and 12 span 3 rows.
    return {bottom - top + 1, right - left + 1};
}

// ---- the page rectangles and the values behind the controls

TEST(InkaraSetupModel, LabelOfAFormatInCentimetres)
{
    // 2880 units at 360 an inch are 8 inches; times the unit factor 2.54 that is 20.32, shown with
    // one decimal and padded to five characters. The 3960 units down are 11 inches, or 27.94 cm.
    EXPECT_EQ(page_format_label(kMemo, 2.54f, "cm"), "Memo ( 20.3 x  27.9 cm\xC2\xB2)");
    EXPECT_EQ(page_format_label(kMemo, 1.0f, "in"), "Memo (  8.0 x  11.0 in\xC2\xB2)");
}

// printer_rect is in units of 360 an inch, while paper_rect and printable_rect are in units of 72,
// so five of the former make one of the latter. For the upright sheet 2880 / 5 = 576 and 3960 / 5
// = 792 give the paper; the left margin 120 / 5 = 24, the right edge (120 + 2640) / 5 = 552 and
// the lower edge (120 + 3600) / 5 = 744 give the printable area.
TEST(InkaraSetupModel, RectanglesOfPortraitCentredAndLandscape)
{
    // Centring gives the top the larger bottom margin: 240 units, or 48, so the area runs from 240
    // to 3720 on a sheet 3960 long, with equal strips above and below. Landscape swaps the sides
    // of the paper and printable rectangles only; printer_rect stays in the direction of the sheet
    // and is the same as for the upright page.
    struct Case {
        const char* what;
        int32 orientation, centred;
        YRect paper, printable, printer;
    } cases[] = {
        {"portrait, maximum", 0, 0, YRect(0, 0, 576, 792), YRect(24, 24, 552, 744), YRect(120, 120, 2760, 3720)},
        {"portrait, centred", 0, 1, YRect(0, 0, 576, 792), YRect(24, 48, 552, 744), YRect(120, 240, 2760, 3720)},
        {"landscape, maximum", 1, 0, YRect(0, 0, 792, 576), YRect(24, 24, 744, 552), YRect(120, 120, 2760, 3720)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        YMessage settings('_RRC');
        // A field the page setup knows nothing about, put in beforehand to see that storing twice
        // leaves it alone.
        settings.AddFloat("scale", 80);
        PageChoice choice;
        choice.orientation = c.orientation;
        choice.centred = c.centred;
        choice.pageIndex = 1;
        choice.copies = 3;
        choice.pageOrder = 2;
        // Stored twice: each field is replaced, not added.
        store_page_setup(&settings, choice, kMemo);
        store_page_setup(&settings, choice, kMemo);
        EXPECT_EQ(rect_of(settings, "paper_rect"), c.paper);
        EXPECT_EQ(rect_of(settings, "printable_rect"), c.printable);
        EXPECT_EQ(rect_of(settings, "printer_rect"), c.printer);
        type_code type;
        int32 count = 0;
        ASSERT_EQ(settings.GetInfo("paper_rect", &type, &count), Y_OK);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(int_of(settings, "copies"), 3);
        EXPECT_EQ(int_of(settings, "idx_page"), 1);
        EXPECT_EQ(int_of(settings, "orientation"), c.orientation);
        EXPECT_EQ(int_of(settings, "page_order"), 2);
        EXPECT_EQ(int_of(settings, "centered"), c.centred);
        float dpi = 0, scale = 0;
        EXPECT_EQ(settings.FindFloat("page_settings_dpi", &dpi), Y_OK);
        EXPECT_EQ(dpi, 72.0f);
        EXPECT_EQ(settings.FindFloat("printer_settings_dpi", &dpi), Y_OK);
        EXPECT_EQ(dpi, 360.0f);
        // What the page setup does not set is kept.
        EXPECT_EQ(settings.FindFloat("scale", &scale), Y_OK);
        EXPECT_EQ(scale, 80.0f);
        EXPECT_EQ(settings.what, uint32('_RRC'));
    }
}

// Seven fields of four bytes each: the name's place, sent as zero, and the six measures. The width
// is the third field, so it begins at byte 8 with its low byte first: 1000 is 0x3E8, giving 0xE8
// and then 0x03.
TEST(InkaraSetupModel, UserPageRecordTravelsAsTwentyEightBytes)
{
    PageFormatRecord page = {"User Defined page format", 54, 1000, 54, 54, 2000, 162};
    std::string bytes = page_format_bytes(page);
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));   // no pointer on the wire
    EXPECT_EQ(uint8(bytes[8]), 1000 & 0xFF);
    EXPECT_EQ(uint8(bytes[9]), 1000 >> 8);
    PageFormatRecord back {};
    ASSERT_TRUE(page_format_from_bytes(bytes.data(), ssize_t(bytes.size()), &back));
    EXPECT_EQ(back.width, 1000u);
    EXPECT_EQ(back.height, 2000u);
    EXPECT_EQ(back.bottom, 162u);
    // One byte too few and a null buffer are both refused by the return value, so a caller has to
    // look at it before using the record.
    EXPECT_FALSE(page_format_from_bytes(bytes.data(), 27, &back));
    EXPECT_FALSE(page_format_from_bytes(nullptr, 28, &back));
}

// The shares 4, 5 and 10 sit at 0, 50 and 100 on the slider. Positions between them snap to one of
// the three: 20 still gives 4, 40 already gives 5 and 90 gives 10. Saving and reopening a dialog
// may therefore move the thumb to its share's position.
TEST(InkaraSetupModel, ProcessorShareAndNumberKeys)
{
    for (auto [value, usage] : {std::pair {0, 4u}, {20, 4u}, {40, 5u}, {50, 5u}, {90, 10u}, {100, 10u}})
        EXPECT_EQ(cpu_usage_for_slider(value), usage) << value;
    EXPECT_EQ(slider_for_cpu_usage(10), 100);
    EXPECT_EQ(slider_for_cpu_usage(4), 0);
    EXPECT_EQ(slider_for_cpu_usage(5), 50);
    // point says whether the field takes a decimal point, passes what the filter should answer.
    // Digits pass, as do space, Tab, Enter and the editing keys listed; a letter passes only with
    // the command key, so shortcuts keep working in a number field. The minus sign is refused even
    // where a point is allowed.
    struct Key {
        const char* bytes;
        int32 modifiers;
        bool point, passes;
    } keys[] = {{"7", 0, false, true}, {"x", 0, false, false}, {"x", Y_COMMAND_KEY, false, true},
        {".", 0, false, false}, {".", 0, true, true}, {"\t", 0, false, true}, {"\n", 0, false, true},
        {"\x08", 0, false, true}, {"\x1c", 0, false, true}, {" ", 0, false, true}, {"\x7f", 0, false, true},
        {"-", 0, true, false}, {nullptr, 0, false, true}};
    for (const Key& key : keys) {
        YMessage down(Y_KEY_DOWN);
        // For the null entry the field is left out altogether: a key-down message without "bytes"
        // has to be let through, not only one with an empty string.
        if (key.bytes != nullptr)
            down.AddString("bytes", key.bytes);
        down.AddInt32("modifiers", key.modifiers);
        EXPECT_EQ(number_key_passes(&down, key.point), key.passes) << (key.bytes ? key.bytes : "(none)");
    }
}

// ---- the dialogs on a headless display, in this process

class InkaraSetupWindows : public DialogTest {
protected:
    // The hook gathers the texts of this process's alerts. Its lambda captures nothing and so
    // writes to a static vector, which outlives the fixture and has to be emptied for each test.
    void SetUp() override
    {
        DialogTest::SetUp();
        sAlertHook = [](const std::string& text) { sAlerts.push_back(text); };
        sAlerts.clear();
    }
    // The hook is taken away while the fixture is still whole, before the base class ends its
    // services.
    void TearDown() override
    {
        sAlertHook = nullptr;
        DialogTest::TearDown();
    }
    // Looks the view up afresh on each call, so it can be polled inside wait_until while the
    // dialog changes. A missing view reads "(none)", which differs from an empty field.
    std::string Text(const WindowInfo& window, const char* name)
    {
        fControl.Sync(window);
        ViewInfo view;
        return find_view(fControl, window, name, &view) ? view.text : "(none)";
    }
    // Reads a control's state as text: "1" or "0" for a radio button, the position such as "50"
    // for a slider.
    std::string Value(const WindowInfo& window, const char* name)
    {
        fControl.Sync(window);
        ViewInfo view;
        return find_view(fControl, window, name, &view) ? view.value : "(none)";
    }
    // Replaces a text field's text by typing.
    void TypeInto(const WindowInfo& window, const char* name, const char* text)
    {
        ViewInfo view;
        ASSERT_TRUE(find_view(fControl, window, name, &view)) << name;
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        // The view's frame is relative to the window, so the window's own position is added to get
        // a screen point. That makes the caller's WindowInfo matter: after a window has grown or
        // moved it must be fetched again. The triple click selects the whole text, and the typing
        // then replaces it.
        ASSERT_EQ(fControl.Click(YPoint(window.frame.left + view.frame.right - 6,
                      window.frame.top + (view.frame.top + view.frame.bottom) / 2), 1, 3),
            Y_OK);
        // Leaves time for the selection to be made before the first key arrives; keys that came
        // earlier would be added to the old text.
        snooze(200000);
        ASSERT_EQ(fControl.Type(text), Y_OK);
    }
    // Flattens a menu into strings that can be compared in one go: a separator becomes "-" and the
    // marked item gets a "*" in front, as in "*Memo ( ...". When the menu cannot be read the list
    // is empty, so callers check its size before they index it.
    std::vector<std::string> Labels(const WindowInfo& window, const char* field)
    {
        std::vector<MenuItemInfo> items;
        std::vector<std::string> labels;
        if (menu_field_items(fControl, window, field, &items))
            for (const MenuItemInfo& item : items)
                labels.push_back(item.separator ? "-" : (item.marked ? "*" : "") + item.label);
        return labels;
    }
    static inline std::vector<std::string> sAlerts;
};

TEST_F(InkaraSetupWindows, ResourceApplicationQuitsOnItsMessageAndTakesTheResources)
{
    // Made with new because the application takes the holder over and deletes it; one on the stack
    // would be deleted twice.
    auto* resources = new ResourceHolder;
    ASSERT_EQ(resources->InitCheck(), 0);
    ASSERT_EQ(ResourceHolder::Current(), resources);
    {
        IEApplication application("application/x-vnd.test-inkara-setup", resources);
        // Posted before Run(), the message waits in the queue, so the loop finds it at once and
        // the test cannot hang for want of a sender.
        application.PostMessage(kShutDown);
        application.Run();   // returns once 'IEsd' made it quit
    }
    // The application deleted the holder with it.
    EXPECT_EQ(ResourceHolder::Current(), nullptr);
}

// Runs the dialog on a thread of its own and yields what Go() returns: a message the caller owns,
// or null after Cancel. Only the pointer to settings is captured, so the message must outlive the
// dialog; unit lives inside the thread's function and lasts as long as Go() does.
std::future<YMessage*> open_page_setup(YMessage* settings)
{
    return std::async(std::launch::async, [settings] {
        YMessage unit;
        unit.AddFloat("unit", 2.54f);
        unit.AddString("unit_name", "cm");
        return (new WPageFormat(settings, &unit, true))->Go();
    });
}

TEST_F(InkaraSetupWindows, WithoutAPrinterModelNoPageSetupOpens)
{
    YMessage settings('_RRC'), unit;
    // The constructor itself throws, before Go() could show anything. C++ releases the memory of
    // an object whose constructor throws, so there is nothing to delete.
    try {
        new WPageFormat(&settings, &unit, true);
        FAIL() << "a page setup without a printer model";
    } catch (const DriverError& error) {
        EXPECT_STREQ(error.what(), "Spoolard:\nNo Printer Selected!");
    }
}

// Takes each control of the dialog through a change and then compares the message that OK returns.
// The two copies put in settings show that the dialog starts from what it is given; the 3 copies,
// A4, landscape and centred in the result show that it reports what was chosen.
TEST_F(InkaraSetupWindows, FormatsOrientationAreaAndCopiesMakeTheResult)
{
    StartDriver();
    YMessage settings('_RRC');
    settings.AddInt32("copies", 2);
    auto result = open_page_setup(&settings);
    WindowInfo setup = Wait("Page Setup");
    // The default format is marked; the user page stands first, named
    // after format 0, with the default format's size.
    EXPECT_EQ(Labels(setup, "mf:size"), (std::vector<std::string> {"User defined ( 20.3 x  27.9 cm\xC2\xB2)", "-",
                                            "*Memo ( 20.3 x  27.9 cm\xC2\xB2)", "A4 ( 21.0 x  29.7 cm\xC2\xB2)"}));
    EXPECT_EQ(Labels(setup, "mf:logic_size").size(), 4u);
    EXPECT_EQ(Value(setup, "rb:portrait"), "1");
    EXPECT_EQ(Value(setup, "rb:maximum"), "1");
    // The advanced panel (copies, order) opens in steps below the rest.
    const float closed = setup.frame.Height();
    click_view(fControl, setup, "bc:advanced_options");
    ASSERT_TRUE(wait_until([&] {
        // The frame is read again on every round, with a timeout of one second for each, because
        // the panel opens in steps. The last reading stays in setup, and the typing and clicks
        // below are placed by it.
        fControl.WaitForWindow("Page Setup", 1000000, &setup);
        return setup.frame.Height() > closed + 80;
    }, kWait));
    EXPECT_EQ(Text(setup, "tc:copies"), "2");
    // Letters are swallowed; a 0 becomes 1 at Tab.
    TypeInto(setup, "tc:copies", "0x");
    // The 0 is corrected only when the field is left, so the Tab is part of the check; the "x" was
    // refused while typing.
    ASSERT_EQ(fControl.PressKey(0x26 /* Tab */), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Text(setup, "tc:copies") == "1"; }, kWait)) << Text(setup, "tc:copies");
    TypeInto(setup, "tc:copies", "3");
    // Both boxes are ticked, and together they make the page_order of 3 expected below.
    click_view(fControl, setup, "cb:assembled");
    click_view(fControl, setup, "cb:order");
    click_view(fControl, setup, "rb:landscape");
    click_view(fControl, setup, "rb:centered");
    std::vector<MenuItemInfo> items;
    ASSERT_TRUE(menu_field_items(fControl, setup, "mf:size", &items, "A4 ( 21.0 x  29.7 cm\xC2\xB2)"));
    // The clicks are handled in the dialog's process of events, not at the moment they are sent,
    // so the choice is awaited before OK collects the values.
    EXPECT_TRUE(wait_until([&] { return Value(setup, "rb:centered") == "1"; }, kWait));
    click_view(fControl, setup, "bt:ok");
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::unique_ptr<YMessage> accepted(result.get());
    ASSERT_NE(accepted, nullptr);
    EXPECT_TRUE(Gone("Page Setup"));
    EXPECT_EQ(accepted->what, uint32('_RRC'));
    EXPECT_EQ(int_of(*accepted, "copies"), 3);
    // Separators are not counted in the index: the user page is 0, Memo 1 and A4 2, although A4
    // stands in the fourth row of the menu.
    EXPECT_EQ(int_of(*accepted, "idx_page"), 2);
    EXPECT_EQ(int_of(*accepted, "orientation"), 1);
    EXPECT_EQ(int_of(*accepted, "centered"), 1);
    EXPECT_EQ(int_of(*accepted, "page_order"), 3);
    YMessage expected;
    // In this order: 3 copies, page order 3, then landscape, format index 2 and centred, matching
    // the values checked one by one above.
    PageChoice choice {3, 3, 1, 2, 1};
    store_page_setup(&expected, choice, kA4);
    for (const char* name : {"paper_rect", "printable_rect", "printer_rect"})
        EXPECT_EQ(rect_of(*accepted, name), rect_of(expected, name)) << name;
}

TEST_F(InkaraSetupWindows, UserPageWithinTheLimitsAndCancel)
{
    StartDriver();
    YMessage settings('_RRC');
    settings.AddInt32("idx_page", 0);   // a user page is not kept
    auto result = open_page_setup(&settings);
    WindowInfo setup = Wait("Page Setup");
    std::vector<std::string> labels = Labels(setup, "mf:size");
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[2], "*Memo ( 20.3 x  27.9 cm\xC2\xB2)");
    std::vector<MenuItemInfo> items;
    // Choosing the first row does not just mark it but opens a second dialog, filled in with the
    // size that the row showed.
    ASSERT_TRUE(menu_field_items(fControl, setup, "mf:size", &items, labels[0]));
    WindowInfo user = Wait("User Defined Page");
    EXPECT_EQ(Text(user, "tc:width"), " 20.3");
    EXPECT_EQ(Text(user, "tc:height"), " 27.9");
    EXPECT_EQ(Text(user, "sv:unit_w"), "cm");
    // The limits are 2 x 4 inches and 16 x 22 inches, shown in the dialog's unit: 2 x 2.54 = 5.08
    // and 22 x 2.54 = 55.88.
    EXPECT_EQ(Text(user, "sv:min_size"), "min:   5.1 x  10.2 cm\xC2\xB2");
    EXPECT_EQ(Text(user, "sv:max_size"), "max:  40.6 x  55.9 cm\xC2\xB2");
    // Too narrow: the dialog stays.
    TypeInto(user, "tc:width", "2a.5");
    // The size fields take a decimal point where the copies field does not; only the "a" is
    // dropped. The remaining 2.5 is below the smallest width of 5.1, so the OK that follows has to
    // be refused.
    EXPECT_TRUE(wait_until([&] { return Text(user, "tc:width") == "2.5"; }, kWait)) << Text(user, "tc:width");
    click_view(fControl, user, "bt:ok");
    // That a window does not close cannot be awaited as a condition, so it gets half a second in
    // which it could have gone.
    snooze(500000);
    EXPECT_TRUE(window_shown(fControl, "User Defined Page"));
    TypeInto(user, "tc:width", "10");
    TypeInto(user, "tc:height", "15");
    click_view(fControl, user, "bt:ok");
    EXPECT_TRUE(Gone("User Defined Page"));
    // 10 cm is 1417 units: the smallest page's margins (108) off it.
    EXPECT_TRUE(wait_until([&] {
        // labels is kept outside the lambda so that the failure message can show the last menu
        // read. The star shows that accepting the size also selects the user page.
        labels = Labels(setup, "mf:size");
        return !labels.empty() && labels[0] == "*User defined ( 10.0 x  15.0 cm\xC2\xB2)";
    }, kWait)) << (labels.empty() ? "" : labels[0]);
    click_view(fControl, setup, "bt:cancel");
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), nullptr);
    EXPECT_TRUE(Gone("Page Setup"));
}

// The parameter is the screen mode. Screen() is asked for it when the display starts, so the whole
// test runs once on each screen and compares pictures made for that mode.
class InkaraSetupGoldens : public InkaraSetupWindows, public ::testing::WithParamInterface<const char*> {
protected:
    const char* Screen() const override { return GetParam(); }
};

TEST_P(InkaraSetupGoldens, PageSetupUserPageAndAddPrinter)
{
    StartDriver();
    YMessage settings('_RRC');
    auto result = open_page_setup(&settings);
    WindowInfo setup = Wait("Page Setup");
    Golden(setup, "inkara_page_setup");
    std::vector<MenuItemInfo> items;
    std::vector<std::string> labels = Labels(setup, "mf:size");
    ASSERT_FALSE(labels.empty());
    // The first label belongs to the user page, so choosing it opens the size dialog for the
    // second picture.
    ASSERT_TRUE(menu_field_items(fControl, setup, "mf:size", &items, labels[0]));
    WindowInfo user = Wait("User Defined Page");
    Golden(user, "inkara_user_page");
    click_view(fControl, user, "bt:cancel");
    EXPECT_TRUE(Gone("User Defined Page"));
    // Landscape, centred, with the advanced options open.
    click_view(fControl, setup, "rb:landscape");
    click_view(fControl, setup, "rb:centered");
    const float closed = setup.frame.Height();
    click_view(fControl, setup, "bc:advanced_options");
    ASSERT_TRUE(wait_until([&] {
        fControl.WaitForWindow("Page Setup", 1000000, &setup);
        return setup.frame.Height() > closed + 80;
    }, kWait));
    // The picture must not be taken before the click has reached the radio button, or it would
    // show the earlier choice.
    EXPECT_TRUE(wait_until([&] { return Value(setup, "rb:centered") == "1"; }, kWait));
    Golden(setup, "inkara_page_setup_advanced");
    click_view(fControl, setup, "bt:cancel");
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), nullptr);

    std::filesystem::copy_file(add_on_path("test_printer_model"), model_folder() + "/Model A");
    auto added = std::async(std::launch::async, [] { return (new WAddPrinter(Y_MODAL_APP_WINDOW_FEEL))->Go("Inkara"); });
    WindowInfo add = Wait("Inkara");
    Golden(add, "inkara_add_printer");
    click_view(fControl, add, "bt:cancel");
    ASSERT_EQ(added.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(added.get(), nullptr);
}

// With no printer model installed the list is empty and Add waits, as it
// does for a model to be chosen; it was offered and did nothing when
// clicked.
TEST_F(InkaraSetupWindows, WithoutPrinterModelsAddIsNotOffered)
{
    // Removes the folder itself and not only the models in it, so the dialog also has to cope with
    // a folder that is not there.
    std::filesystem::remove_all(model_folder());
    auto added = std::async(std::launch::async, [] { return (new WAddPrinter(Y_MODAL_APP_WINDOW_FEEL))->Go("Inkara"); });
    WindowInfo add = Wait("Inkara");
    fControl.Sync(add);
    ViewInfo button;
    ASSERT_TRUE(find_view(fControl, add, "bt:add", &button));
    EXPECT_TRUE(button.disabled);
    click_view(fControl, add, "bt:cancel");
    ASSERT_EQ(added.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(added.get(), nullptr);
}


// ---- across processes: printctl, the print server, the stand-alone program

class InkaraSetupSpooler : public InkaraSetupWindows {
protected:
    // The order matters. The models and whatever PrepareRoot() adds are on disk before any program
    // can look for them; then the base class brings up the display, and the print server starts
    // last because its dialogs need one. The alert hook set by the base class is cleared again,
    // since these tests look for real alert windows and click their buttons through Answer().
    void SetUp() override
    {
        // The models the add-printer dialog lists, the second parallel
        // port's capture emptied.
        std::filesystem::create_directories(model_folder());
        std::filesystem::copy_file(add_on_path("test_printer_model"), model_folder() + "/Model A",
            std::filesystem::copy_options::overwrite_existing);
        PrepareRoot();
        // The file manager, launched by signature when told to show a
        // folder (installed before the print server puts its drivers in).
        std::vector<InstallEntry> entries = read_install_manifest(std::string(VERDAN_BINARY_DIR) + "/install-manifest.txt");
        install_entries(entries);
        InkaraSetupWindows::SetUp();
        sAlertHook = nullptr;
        // An ASSERT inside StartServer() returns only from that function; this wrapper makes a
        // failed start end SetUp() as well.
        ASSERT_NO_FATAL_FAILURE(StartServer());
        std::vector<InstallEntry> navora;
        for (const InstallEntry& entry : entries)
            if (entry.signature == "application/x-vnd.Yeb-NAVR")
                navora.push_back(entry);
        // Exactly one program must carry the file manager's signature; FolderShown() later relies
        // on it to show the printers folder.
        ASSERT_EQ(navora.size(), 1u);
        type_installed_entries(navora);
    }
    // What the root holds before the print server starts (it reads the
    // current printer once).
    virtual void PrepareRoot() {}
    // Virtual so that a derived fixture can start the server under conditions of its own, as
    // InkaraSetupCutShort does.
    virtual void StartServer() { ASSERT_EQ(fServices.StartSpoolard(), Y_OK); }
    // Ends the programs that a failed test left running, before the display they are connected to
    // goes away. WaitEnd() takes ended teams off the list, so after a complete test there is none
    // to kill.
    void TearDown() override
    {
        for (team_id team : fTeams)
            kill_team(team);
        InkaraSetupWindows::TearDown();
    }
    // The program runs under a shell so that its output and its errors both land in the log, which
    // is emptied at each start. Each argument is wrapped in single quotes: spaces are kept, as in
    // "Model A", but an argument must not contain a single quote itself. The team returned is the
    // shell's.
    team_id Start(const std::string& program, const std::vector<std::string>& args, const std::string& log)
    {
        std::string command = "'" + program + "'";
        for (const std::string& arg : args)
            command += " '" + arg + "'";
        team_id team = start_team("/bin/sh", {"-c", command + " > '" + log + "' 2>&1"});
        EXPECT_GE(team, 0);
        fTeams.push_back(team);
        return team;
    }
    // The exit value starts at -1, so a wait that fails is not taken for a program that ended
    // well. The team is dropped from fTeams so that TearDown() does not kill its number later.
    int32 WaitEnd(team_id team)
    {
        status_t exit = -1;
        EXPECT_EQ(wait_team(team, 60000000, &exit), Y_OK);
        std::erase(fTeams, team);
        return exit;
    }
    // The driver's dialog of a new printer, from the print server's "Add
    // New Printer" window.
    WindowInfo OpenAddPrinter(team_id* printctl, const std::string& log)
    {
        *printctl = Start(bin_path("printctl"), {"-a", "Inkara"}, log);
        // Two windows come one after the other: the print server's own, where the driver is picked
        // from a list, and then the driver's dialog, which carries the driver's name as its title.
        WindowInfo create = Wait("Add New Printer");
        select_list_row(fControl, create, "list", "Inkara");
        click_view(fControl, create, "default");
        return Wait("Inkara");
    }
    // Another program's window (the file manager's) may come in front of
    // the alert: it is brought back first.
    void Answer(const std::string& text, const char* button)
    {
        WindowInfo alert;
        ASSERT_TRUE(window_showing(fControl, text, kWait, false, &alert)) << text;
        EXPECT_EQ(fControl.Activate(alert), Y_OK);
        EXPECT_TRUE(answer_alert(fControl, text, button, kWait)) << text;
    }
    // Searches every window on the display, since the folder is shown by another program. The file
    // manager puts the path in the title, so its end is enough to recognise the folder wherever
    // the test root lies.
    bool FolderShown()
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title.ends_with("/settings/printers") && !w.hidden)
                    return true;
            return false;
        }, kWait);
    }
    std::string Printers() { return common_settings() + "/printers"; }

    // Teams started and not yet waited for; Start() adds them and WaitEnd() removes them.
    std::vector<team_id> fTeams;
};

TEST_F(InkaraSetupSpooler, AddsAPrinterThatPrintsOnItsPort)
{
    team_id printctl;
    const std::string log = root_path() + "/add.log";
    WindowInfo add = OpenAddPrinter(&printctl, log);
    // The file, then the two parallel ports, then the serial ports; a new
    // printer goes to the second parallel port.
    std::vector<std::string> outputs = Labels(add, "mf:output");
    // Five fixed rows and at least one serial port. This has to be an ASSERT, because the next
    // step takes five elements from the front.
    ASSERT_GE(outputs.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(outputs.begin(), outputs.begin() + 5),
        (std::vector<std::string> {"File", "-", "parallel1: (Parallel port)", "*parallel2: (Parallel port)", "-"}));
    for (size_t i = 5; i < outputs.size(); i++)
        EXPECT_TRUE(outputs[i].starts_with("serial") && outputs[i].ends_with(": (Serial port)")) << outputs[i];
    // Add waits for a model; choosing one names the printer after it.
    EXPECT_EQ(Value(add, "bt:add"), "0");
    select_list_row(fControl, add, "bl:printers", "Model A");
    // Choosing a model fills in the name by itself. Typing has to wait for that, or the automatic
    // name could replace the one typed.
    EXPECT_TRUE(wait_until([&] { return Text(add, "tc:printer_name") == "Model A"; }, kWait));
    TypeInto(add, "tc:printer_name", "Office");
    click_view(fControl, add, "tv:comments");
    ASSERT_EQ(fControl.Type("Second floor"), Y_OK);
    click_view(fControl, add, "rb:inch");
    // The name is checked once more after the comment and the unit, which shows that the keys
    // typed for the comment went to the comment field.
    EXPECT_TRUE(wait_until([&] { return Text(add, "tc:printer_name") == "Office"; }, kWait));
    click_view(fControl, add, "bt:add");
    // The file manager shows the printers folder (titled with its path).
    EXPECT_TRUE(FolderShown());
    Answer("Would you like make Office the default printer?", "Yes");
    EXPECT_EQ(WaitEnd(printctl), 0) << read_file(log);
    EXPECT_EQ(read_file(log), "Office\n");

    const std::string node = Printers() + "/Office";
    EXPECT_EQ(cstring_attr(node, "Driver Name"), "Inkara");
    EXPECT_EQ(cstring_attr(node, "Printer Name"), "Office");
    EXPECT_EQ(cstring_attr(node, "Comments"), "Second floor");
    EXPECT_EQ(cstring_attr(node, "Output"), "parallel2");
    EXPECT_EQ(cstring_attr(node, "status"), "free");
    // The kind of output goes with the name in "Output": 0 stands for a parallel port, while 1 is
    // used for a serial port further down.
    EXPECT_EQ(ulong_attr(node, "_printer_output"), 0u);
    EXPECT_EQ(ulong_attr(node, "_memory_usage"), 15u);
    // The slider was not touched, so this is the default share, which the dialog shows as position
    // 50.
    EXPECT_EQ(ulong_attr(node, "_cpu_usage"), 5u);
    EXPECT_EQ(cstring_attr(node, "_unit_name"), "in");
    EXPECT_EQ(cstring_attr(node, "_addon_path"), common_settings() + "/Epson/Model A");
    {
        YNode printer(node.c_str());
        float unit = 0;
        // ReadAttr answers with the number of bytes read, so 4 means that the whole float was
        // there.
        EXPECT_EQ(printer.ReadAttr("_unit_fact", 'FLOT', 0, &unit, 4), 4);
        EXPECT_EQ(unit, 1.0f);
        YNodeInfo info(&printer);
        char type[256] = {};
        EXPECT_EQ(info.GetType(type), Y_OK);
        EXPECT_STREQ(type, "application/x-printer");
        // Adding the printer also has to register its file type and name a preferred program for
        // it, so that a printer file can be opened for editing.
        YMimeType printerType("application/x-printer");
        EXPECT_TRUE(printerType.IsInstalled());
        char text[256] = {};
        EXPECT_EQ(printerType.GetShortDescription(text), Y_OK);
        EXPECT_STREQ(text, "Printer data");
        EXPECT_EQ(printerType.GetPreferredApp(text), Y_OK);
        EXPECT_STREQ(text, "application/x-qv-epson");
    }

    // The new printer is the current one: a page through its dialogs,
    // landscape, comes out of the second parallel port.
    std::filesystem::remove(system_path("/var/parallel/parallel2"));
    const std::string printLog = root_path() + "/print.log";
    // printctl passes through both dialogs of the driver before it ends: first the page setup,
    // then the job dialog, whose title is the printer's name.
    team_id print = Start(bin_path("printctl"), {"-d", write_bar(), "100", "100"}, printLog);
    WindowInfo setup = Wait("Page Setup");
    // Inches, as the printer was made.
    EXPECT_NE(Text(setup, "mf:size").find(" in\xC2\xB2)"), std::string::npos) << Text(setup, "mf:size");
    click_view(fControl, setup, "rb:landscape");
    EXPECT_TRUE(wait_until([&] { return Value(setup, "rb:landscape") == "1"; }, kWait));
    click_view(fControl, setup, "bt:ok");
    WindowInfo job = Wait("Office");
    click_view(fControl, job, "bt:print");
    EXPECT_EQ(WaitEnd(print), 0) << read_file(printLog);
    escp_test::Document document = escp_test::decode(read_file(system_path("/var/parallel/parallel2")));
    ASSERT_EQ(document.error, "");
    ASSERT_EQ(document.pages.size(), 1u);
    // A bar wider than high is printed turned: longer down than across.
    auto [rows, columns] = page_extent(document.pages[0]);
    // The bar is ten times as wide as high, so once turned it is far longer down the page. Three
    // is a loose bound that the spread of the printed dots cannot upset, while an unturned bar
    // fails it clearly.
    EXPECT_GT(rows, 3 * columns) << rows << " rows, " << columns << " columns";
}

// The print server, with the driver's dialog in it, killed at a chosen
// write of the attribute store once the new printer's node exists (the
// machine stopping as the printer is made).
class InkaraSetupCutShort : public InkaraSetupSpooler, public testing::WithParamInterface<int> {
protected:
    // Arms the kill at the write number given by the test parameter, tied to the path of the
    // printer about to be made. The inner block ends it as soon as the server has been started,
    // before the test starts any program of its own; started is declared outside the block so that
    // the result can still be checked after it.
    void StartServer() override
    {
        status_t started;
        {
            verdan_test::KillAtWrite kill("boot.db-wal", GetParam(), Printers() + "/" + Name());
            started = fServices.StartSpoolard();
        }
        ASSERT_EQ(started, Y_OK);
    }
    // The tests share one root: a printer of its own for each.
    std::string Name() const { return "Cut" + std::to_string(GetParam()); }
};

// A printer cut short while it is made has all of its attributes or none,
// never some of them.
TEST_P(InkaraSetupCutShort, APrinterHasAllItsAttributesOrNone)
{
    team_id printctl;
    const std::string log = root_path() + "/add.log";
    WindowInfo add = OpenAddPrinter(&printctl, log);
    select_list_row(fControl, add, "bl:printers", "Model A");
    EXPECT_TRUE(wait_until([&] { return Text(add, "tc:printer_name") == "Model A"; }, kWait));
    TypeInto(add, "tc:printer_name", Name().c_str());
    EXPECT_TRUE(wait_until([&] { return Text(add, "tc:printer_name") == Name(); }, kWait));
    click_view(fControl, add, "bt:add");
    team_info info;
    // The kill is noticed by the team's information no longer being available. It must have
    // happened before the attributes are read; otherwise the test would look at a printer still
    // being written, or at one finished without any interruption.
    ASSERT_TRUE(wait_until([&] { return get_team_info(fServices.SpoolardTeam(), &info) != Y_OK; }, kWait))
        << "the print server was not killed as the printer was made";
    // The exit value is ignored on purpose: printctl has lost the server it was waiting for, and
    // how it reports that is not the matter here.
    WaitEnd(printctl);
    const std::string node = Printers() + "/" + Name();
    // The kill is tied to a node that already exists, so "none of the attributes" must mean a bare
    // node and not a printer that was never begun.
    ASSERT_TRUE(std::filesystem::exists(node));
    // The full set that a finished printer carries. An attribute added to the dialog's saving
    // belongs here too, or a printer lacking only that one would still count as complete.
    static const char* const kAttributes[] = {"Driver Name", "Printer Name", "Comments", "Output", "status",
        "_printer_output", "_memory_usage", "_cpu_usage", "_unit_fact", "_unit_name", "_addon_path"};
    YNode printer(node.c_str());
    std::string present;
    size_t count = 0;
    for (const char* name : kAttributes) {
        attr_info attr;
        if (printer.GetAttrInfo(name, &attr) == Y_OK) {
            present += std::string(" \"") + name + "\"";
            count++;
        }
    }
    // With these eleven names only the counts 0 and 11 pass. Anything between fails, and the
    // message lists what was found, which tells how far the writing had come.
    EXPECT_TRUE(count == 0 || count == std::size(kAttributes)) << "the printer has only" << present;
}

// Early in the making of the printer, and later (made one by one, the
// attributes are written by some 110 writes of the store).
INSTANTIATE_TEST_SUITE_P(KillPoints, InkaraSetupCutShort, ::testing::Values(1, 40, 80),
    [](const testing::TestParamInfo<int>& info) { return "AtWrite" + std::to_string(info.param); });

// Goes through the refusals that leave the dialog open, first for a new printer's name and then
// for an existing printer's port. After each one the same dialog must still accept another answer.
TEST_F(InkaraSetupSpooler, ATakenNameABadNameAndAMissingPortAreTold)
{
    // A printer "Office" exists; its node is never overwritten.
    std::filesystem::create_directories(Printers());
    // A plain file with no printer attributes is enough to take the name, and its text shows
    // afterwards whether anything wrote over it.
    std::ofstream(Printers() + "/Office") << "keep";
    team_id printctl;
    const std::string log = root_path() + "/add.log";
    WindowInfo add = OpenAddPrinter(&printctl, log);
    select_list_row(fControl, add, "bl:printers", "Model A");
    // One name to type and the exact alert expected for it. The dot at the start and the slash
    // share one text, so both rules are covered by two separate names.
    struct Case {
        const char* name;
        const char* told;
    } cases[] = {
        {"Office", "Spoolard:\nA printer named \"Office\" exists already. Please choose another name."},
        {".hidden", "Spoolard:\nA printer name cannot hold \"/\" or start with \".\"."},
        {"up/down", "Spoolard:\nA printer name cannot hold \"/\" or start with \".\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeInto(add, "tc:printer_name", c.name);
        EXPECT_TRUE(wait_until([&] { return Text(add, "tc:printer_name") == c.name; }, kWait));
        click_view(fControl, add, "bt:add");
        Answer(c.told, "OK");
        // The dialog stays for another name.
        EXPECT_TRUE(window_shown(fControl, "Inkara"));
    }
    EXPECT_EQ(read_file(Printers() + "/Office"), "keep");
    EXPECT_FALSE(std::filesystem::exists(Printers() + "/.hidden"));
    click_view(fControl, add, "bt:cancel");
    // The print server's own window answers printctl when it closes.
    WindowInfo create = Wait("Add New Printer");
    click_view(fControl, create, "cancel");
    // printctl ends with 1 when no printer came of it, against 0 after a printer was added.
    EXPECT_EQ(WaitEnd(printctl), 1);
    EXPECT_NE(read_file(log).find("no printer of Inkara was added"), std::string::npos) << read_file(log);

    // A printer whose serial port went away: editing it tells so at Add,
    // and another output is taken.
    const std::string node = make_printer("Desk", model_folder() + "/Model A");
    {
        YNode printer(node.c_str());
        printing::write_string_attr(&printer, "Driver Name", "Inkara");
        // The port's name and its kind are written as a pair, with 1 for serial, as the dialog
        // would have left them while the port was still there.
        write_cstring_attr(&printer, "Output", "serial9");
        uint32 serial = 1;
        printer.WriteAttr("_printer_output", 'ULNG', 0, &serial, 4);
        YNodeInfo(&printer).SetType("application/x-printer");
    }
    const std::string editLog = root_path() + "/edit.log";
    // Given a printer's path, the program opens the editing dialog directly, with no print server
    // window before it, and the title is that printer's name.
    team_id edit = Start(bin_path("Inkara"), {node}, editLog);
    WindowInfo dialog = Wait("Desk");
    // Editing shows only the settings.
    ViewInfo view;
    EXPECT_FALSE(find_view(fControl, dialog, "bl:printers", &view));
    click_view(fControl, dialog, "bt:add");
    Answer("Spoolard:\nThe port \"serial9\" is missing. Please choose another output.", "OK");
    std::vector<MenuItemInfo> items;
    ASSERT_TRUE(menu_field_items(fControl, dialog, "mf:output", &items, "parallel1: (Parallel port)"));
    click_view(fControl, dialog, "bt:add");
    EXPECT_EQ(WaitEnd(edit), 0) << read_file(editLog);
    EXPECT_EQ(cstring_attr(node, "Output"), "parallel1");
    // The kind has to follow the new port, from 1 to 0; if only "Output" changed, the printer
    // would name a parallel port as a serial one.
    EXPECT_EQ(ulong_attr(node, "_printer_output"), 0u);
    // What the editing dialog does not show must survive the saving: the driver, the name and the
    // model's path are still those the printer had.
    EXPECT_EQ(cstring_attr(node, "Driver Name"), "Inkara");
    EXPECT_EQ(cstring_attr(node, "Printer Name"), "Desk");
    EXPECT_EQ(cstring_attr(node, "_addon_path"), model_folder() + "/Model A");
}

// The editing dialog of a printer in inches, driven as a person does: its
// CPU slider's thumb dragged to each end, "cm" chosen, "Options..." opened
// from it and black chosen there. What it saves is what the printer keeps
// and what the dialog shows when opened again.
TEST_F(InkaraSetupSpooler, TheEditDialogsSliderCentimetresAndOptions)
{
    const std::string node = make_printer("Desk", model_folder() + "/Model A");
    {
        YNode printer(node.c_str());
        printing::write_string_attr(&printer, "Driver Name", "Inkara");
        write_cstring_attr(&printer, "Output", "parallel1");
        float inch = 1.0f;
        printer.WriteAttr("_unit_fact", 'FLOT', 0, &inch, 4);
        write_cstring_attr(&printer, "_unit_name", "in");
        YNodeInfo(&printer).SetType("application/x-printer");
    }
    const std::string log = root_path() + "/edit.log";
    team_id edit = Start(bin_path("Inkara"), {node}, log);
    WindowInfo dialog = Wait("Desk");
    EXPECT_EQ(Value(dialog, "rb:inch"), "1");
    EXPECT_EQ(Value(dialog, "rb:cm"), "0");
    ViewInfo cpu;
    // The slider's frame is read once and serves both drags, as the dialog does not change its
    // size between them.
    ASSERT_TRUE(find_view(fControl, dialog, "hslid:cpu", &cpu));
    EXPECT_EQ(cpu.value, "50");   // the default share, 5
    ASSERT_EQ(fControl.Activate(dialog), Y_OK);
    const float y = dialog.frame.top + (cpu.frame.top + cpu.frame.bottom) / 2;
    const float middle = dialog.frame.left + (cpu.frame.left + cpu.frame.right) / 2;
    // The thumb dragged past the left end ("Low"), then past the right end
    // ("High").
    ASSERT_EQ(fControl.Drag(YPoint(middle, y), YPoint(dialog.frame.left + cpu.frame.left - 40, y)), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Value(dialog, "hslid:cpu") == "0"; }, kWait)) << Value(dialog, "hslid:cpu");
    // After the first drag the thumb rests at the left end, so the second must take hold of it
    // there, two pixels inside the frame, and no longer in the middle.
    const float low = dialog.frame.left + cpu.frame.left + 2;
    ASSERT_EQ(fControl.Drag(YPoint(low, y), YPoint(dialog.frame.left + cpu.frame.right + 40, y)), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Value(dialog, "hslid:cpu") == "100"; }, kWait)) << Value(dialog, "hslid:cpu");
    click_view(fControl, dialog, "rb:cm");
    // Both buttons are read, so that choosing one is seen to release the other.
    EXPECT_TRUE(wait_until([&] { return Value(dialog, "rb:cm") == "1" && Value(dialog, "rb:inch") == "0"; }, kWait));

    // "Options...": black, accepted; the dialog goes and its owner stays.
    click_view(fControl, dialog, "bt:options");
    WindowInfo options = Wait("Options");
    EXPECT_EQ(Value(options, "rb:color"), "1");
    click_view(fControl, options, "rb:black");
    EXPECT_TRUE(wait_until([&] { return Value(options, "rb:black") == "1"; }, kWait));
    click_view(fControl, options, "bt:ok");
    // Waits for this very window to go; the editing dialog that opened it is used again straight
    // after.
    EXPECT_TRUE(window_gone(fControl, options, kWait));
    click_view(fControl, dialog, "bt:add");
    EXPECT_EQ(WaitEnd(edit), 0) << read_file(log);

    // Position 100 of the slider is stored as its share, 10, and comes back as 100 when the dialog
    // is opened again.
    EXPECT_EQ(ulong_attr(node, "_cpu_usage"), 10u);
    EXPECT_EQ(cstring_attr(node, "_unit_name"), "cm");
    {
        // Opened as a file and not only as a node, since both the attributes and the contents are
        // needed.
        YFile printer(node.c_str(), Y_READ_ONLY);
        float unit = 0;
        EXPECT_EQ(printer.ReadAttr("_unit_fact", 'FLOT', 0, &unit, 4), 4);
        EXPECT_EQ(unit, 2.54f);
        // The printer's default job settings: black.
        off_t size = 0;
        ASSERT_EQ(printer.GetSize(&size), Y_OK);
        // The printer file's contents are one flattened message, so the buffer takes the full size
        // and a short read is an error.
        std::string bytes(size_t(size), '\0');
        ASSERT_EQ(printer.ReadAt(0, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        YMessage defaults;
        ASSERT_EQ(defaults.Unflatten(bytes.data(), ssize_t(bytes.size())), Y_OK);
        int32 color = -1;
        EXPECT_EQ(defaults.FindInt32("color", &color), Y_OK);
        EXPECT_EQ(color, 1);
    }

    // Opened again, the dialog shows what was saved.
    edit = Start(bin_path("Inkara"), {node}, log);
    dialog = Wait("Desk");
    EXPECT_EQ(Value(dialog, "hslid:cpu"), "100");
    EXPECT_EQ(Value(dialog, "rb:cm"), "1");
    click_view(fControl, dialog, "bt:options");
    options = Wait("Options");
    EXPECT_EQ(Value(options, "rb:black"), "1");
    click_view(fControl, options, "bt:cancel");
    EXPECT_TRUE(window_gone(fControl, options, kWait));
    click_view(fControl, dialog, "bt:cancel");
    EXPECT_EQ(WaitEnd(edit), 0) << read_file(log);
}

// A box of this size drawn in this program's print job.
class Bar : public YView {
public:
    // The edges belong to the rectangle, so 0 to 199 by 0 to 19 is 200 x 20, the same shape as the
    // picture that write_bar() makes for printctl.
    Bar() : YView(YRect(0, 0, 199, 19), "bar", 0, Y_WILL_DRAW) {}
    void Draw(YRect) override
    {
        SetHighColor(0, 0, 0);
        FillRect(Bounds());
    }
};

// The printer "Inkjet" in centimetres, the current printer.
class InkaraSetupCurrentPrinter : public InkaraSetupSpooler {
protected:
    // Builds by hand what the add-printer dialog would have stored, and then names the printer in
    // the file that holds the current one. This runs before the server starts, so the server finds
    // the printer already chosen.
    void PrepareRoot() override
    {
        fNode = make_printer("Inkjet", model_folder() + "/Model A");
        YNode printer(fNode.c_str());
        printing::write_string_attr(&printer, "Driver Name", "Inkara");
        float unit = 2.54f;
        printer.WriteAttr("_unit_fact", 'FLOT', 0, &unit, 4);
        write_cstring_attr(&printer, "_unit_name", "cm");
        YNodeInfo(&printer).SetType("application/x-printer");
        std::ofstream(printing::printer_data_path()) << "Inkjet";
    }
    // The printer's path, set during SetUp() and therefore ready when a test begins.
    std::string fNode;
};

// Follows one choice of page from the dialog to paper, then checks where settings live: a job
// keeps its own, Cancel changes nothing, and a new job begins with the printer's defaults and not
// with the previous job's choices.
TEST_F(InkaraSetupCurrentPrinter, PageSetupReachesTheJobsPagesAndIsKept)
{
    const std::string node = fNode;
    std::filesystem::remove(system_path("/var/parallel/parallel1"));

    // This program's job: A4, landscape, centred.
    YPrintJob job("bar");
    // ConfigPage() blocks while the dialog is open and works on job by reference, so this thread
    // leaves the job alone until the future is ready.
    auto configured = std::async(std::launch::async, [&] { return job.ConfigPage(); });
    WindowInfo setup = Wait("Page Setup");
    EXPECT_EQ(Text(setup, "mf:size"), "Memo ( 20.3 x  27.9 cm\xC2\xB2)");
    std::vector<MenuItemInfo> items;
    ASSERT_TRUE(menu_field_items(fControl, setup, "mf:size", &items, "A4 ( 21.0 x  29.7 cm\xC2\xB2)"));
    click_view(fControl, setup, "rb:landscape");
    click_view(fControl, setup, "rb:centered");
    EXPECT_TRUE(wait_until([&] { return Value(setup, "rb:centered") == "1"; }, kWait));
    click_view(fControl, setup, "bt:ok");
    ASSERT_EQ(configured.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_EQ(configured.get(), Y_OK);
    // Settings() gives the caller a message to delete; each later call is put in the same pointer,
    // which releases the one before.
    std::unique_ptr<YMessage> settings(job.Settings());
    YMessage expected;
    // One copy, page order 0, and the A4 format at index 2, landscape and centred, as chosen in
    // the dialog above.
    store_page_setup(&expected, PageChoice {1, 0, 1, 2, 1}, kA4);
    for (const char* name : {"paper_rect", "printable_rect", "printer_rect"})
        EXPECT_EQ(rect_of(*settings, name), rect_of(expected, name)) << name;
    EXPECT_EQ(job.PaperRect(), rect_of(expected, "paper_rect"));

    // The page printed: the bar, wider than high, turned on the paper.
    job.BeginJob();
    Bar bar;
    job.DrawView(&bar, bar.Bounds(), YPoint(100, 100));
    job.SpoolPage();
    job.CommitJob();
    ASSERT_EQ(job.InitCheck(), Y_OK);
    // The spool file goes away once the server is done with the job, so its path is taken now and
    // its disappearance serves as the sign to look at the port.
    const std::string spooled = job.SpoolPath();
    EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(spooled); }, 120000000));
    escp_test::Document document;
    EXPECT_TRUE(wait_until([&] {
        // Read and decoded anew on each round, since an incomplete capture gives an error or no
        // full page. The document stays outside the lambda for the message and the checks that
        // follow.
        document = escp_test::decode(read_file(system_path("/var/parallel/parallel1")));
        return document.error.empty() && document.pages.size() == 1;
    }, kWait)) << document.error;
    ASSERT_EQ(document.pages.size(), 1u);
    auto [rows, columns] = page_extent(document.pages[0]);
    EXPECT_GT(rows, 3 * columns) << rows << " rows, " << columns << " columns";

    // Opened again on the job's settings: the same choices; Cancel keeps them.
    configured = std::async(std::launch::async, [&] { return job.ConfigPage(); });
    setup = Wait("Page Setup");
    EXPECT_EQ(Text(setup, "mf:size"), "A4 ( 21.0 x  29.7 cm\xC2\xB2)");
    EXPECT_EQ(Value(setup, "rb:landscape"), "1");
    EXPECT_EQ(Value(setup, "rb:centered"), "1");
    click_view(fControl, setup, "bt:cancel");
    ASSERT_EQ(configured.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(configured.get(), Y_CANCELED);
    // Fetched again after the cancelled dialog, so the check is on what the job holds now and not
    // on the copy taken earlier.
    settings.reset(job.Settings());
    EXPECT_EQ(int_of(*settings, "orientation"), 1);

    // The printer's own defaults, set in its editing dialog's page setup,
    // are what a new job starts from.
    const std::string editLog = root_path() + "/edit.log";
    team_id edit = Start(bin_path("Inkara"), {node}, editLog);
    WindowInfo dialog = Wait("Inkjet");
    click_view(fControl, dialog, "bt:page");
    WindowInfo defaults = Wait("Page Setup");
    click_view(fControl, defaults, "rb:landscape");
    EXPECT_TRUE(wait_until([&] { return Value(defaults, "rb:landscape") == "1"; }, kWait));
    click_view(fControl, defaults, "bt:ok");
    EXPECT_TRUE(Gone("Page Setup"));
    click_view(fControl, dialog, "bt:add");
    EXPECT_EQ(WaitEnd(edit), 0) << read_file(editLog);
    // A second job that has never seen a page setup. It must show landscape but not centred: the
    // first comes from the printer's defaults, and the second would only appear if the earlier
    // job's choices had leaked.
    YPrintJob fresh("fresh");
    configured = std::async(std::launch::async, [&] { return fresh.ConfigPage(); });
    setup = Wait("Page Setup");
    EXPECT_EQ(Value(setup, "rb:landscape"), "1");
    EXPECT_EQ(Value(setup, "rb:centered"), "0");
    click_view(fControl, setup, "bt:ok");
    ASSERT_EQ(configured.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(configured.get(), Y_OK);
    settings.reset(fresh.Settings());
    EXPECT_EQ(int_of(*settings, "orientation"), 1);
    // Memo lying on its side, 792 x 576, and not the first job's A4: the format in the printer's
    // defaults was left as it was.
    EXPECT_EQ(rect_of(*settings, "paper_rect"), YRect(0, 0, 792, 576));
}

// The test's name is taken from the position in the list, so the values and the two names have to
// stay in the same order; a third screen mode would need a name of its own.
INSTANTIATE_TEST_SUITE_P(InkaraSetupDepths, InkaraSetupGoldens, ::testing::Values("640x480", "640x480x8"),
    [](const auto& info) { return std::string(info.index == 0 ? "At32Bits" : "At8Bits"); });

}   // namespace
