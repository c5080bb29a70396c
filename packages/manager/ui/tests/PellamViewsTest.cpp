// Pellam's window models as tables (the package list's texts, the cut of
// long texts, the latest-only filter, the URLs the store button opens) and
// its looks as goldens (the main window's buttons up and pressed, the
// column header, the package rows), drawn into 8-bit and 32-bit bitmaps.

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"
#include "Picture.h"
#include "PictureButton.h"
#include "TextView.h"
#include "Window.h"
#include "YMessenger.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "installer/PackageFile.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include "manager/DownloadWindow.h"
#include "manager/LogWindow.h"
#include "manager/TabView.h"
#include "manager/UpdateWindow.h"
#include "manager/ManagerListView.h"
#include "manager/PackFilePanel.h"
#include "manager/ProgressBar.h"
#include "manager/ManagerWindow.h"
#include "manager/PellamDefs.h"
#include "manager/PellamWindow.h"
#include "manager/SetupWindow.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

using namespace pellam;
using installer::PackageItem;

namespace {

TEST(PackageList, RowTexts)
{
    EXPECT_EQ(SizeText(1023), "1023 bytes");
    // 1536 bytes are 1.5 K, so the text rounds up to a whole K instead of cutting the fraction
    // off.
    EXPECT_EQ(SizeText(1536), "2 K");
    EXPECT_EQ(SizeText(1048576), "1.00 MB");
    // MB is the largest unit, so 3 GB stays in MB. The LL matters: the product is 3221225472, more
    // than a 32-bit int holds.
    EXPECT_EQ(SizeText(3LL * 1024 * 1048576), "3072.00 MB");
    const char* const types[] = {"Commercial", "Trialware", "Freeware", "Shareware", "Beta"};
    for (int32 i = 0; i < 5; i++)
        EXPECT_STREQ(SoftTypeText(i), types[i]);
    // 5 and -1 lie just outside the table on either side, and both must give an empty text instead
    // of reading past it.
    EXPECT_STREQ(SoftTypeText(5), "");
    EXPECT_STREQ(SoftTypeText(-1), "");
    EXPECT_STREQ(RegisteredText(1), "Yes");
    EXPECT_STREQ(RegisteredText(0), "No");
    EXPECT_STREQ(RegisteredText(2), "Waiting");
}

// Every byte one pixel wide, "..." three.
float ByteWidth(const char*, size_t bytes, void*)
{
    return (float)bytes;
}

TEST(PackageList, TruncationKeepsCharactersWhole)
{
    struct Case {
        const char* text;
        float width;
        size_t shown;
    };
    // The expected counts are bytes. A character that begins before the limit is kept whole even
    // if it ends beyond it: with width 6 the limit is 3, the second two-byte character begins at
    // 2, and so 4 bytes are shown. With width 1 the limit is negative and nothing is.
    const Case cases[] = {
        {"short", 20, 5},
        {"abcdefghij", 8, 5},         // limit 8 - 3: five one-byte characters
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 6, 4},   // two-byte characters stay whole
        {"\xe2\x82\xac\xe2\x82\xac", 4, 3},           // one three-byte character
        {"abc", 1, 0},                // no room at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t shown = TruncatedLength(c.text, 0, c.width, ByteWidth, nullptr);
        EXPECT_EQ(shown, c.shown);
        // In UTF-8 a byte of the form 10xxxxxx continues a character, so the first byte left out
        // must not be one. An uncut text has no such byte to look at.
        if (shown < strlen(c.text)) {
            EXPECT_NE((uint8)c.text[shown] & 0xC0, 0x80) << "cut inside a character";
        }
    }
}

// A long text drawn cut in one size, then another, then the first again:
// each time the cut and its "..." are where the font's own widths put
// them (what the list keeps measured follows the font).
TEST(PackageList, CutTextFollowsTheFont)
{
    const char* text = "A package with a description far too long for its column";
    // Has the same shape as ByteWidth: it captures nothing and gets the font through the data
    // pointer.
    auto width = [](const char* t, size_t bytes, void* data) {
        return static_cast<YFont*>(data)->StringWidth(t, (int32)bytes);
    };
    for (float size : {9.f, 14.f, 9.f}) {
        SCOPED_TRACE(size);
        // With cut set, the code under test draws the text; without it, the same picture is put
        // together by hand from the font's widths.
        auto draw = [&](bool cut) {
            auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, 199, 29), Y_BITMAP_ACCEPTS_VIEWS,
                Y_CMAP8);
            auto* view = new YView(bitmap->Bounds(), "", Y_FOLLOW_ALL, Y_WILL_DRAW);
            bitmap->AddChild(view);
            bitmap->Lock();
            view->SetFontSize(size);
            // Both bitmaps get the same background first, so that the comparison of all their
            // bytes depends on the text alone.
            view->FillRect(view->Bounds(), Y_SOLID_LOW);
            if (cut) {
                DrawTruncatedString(view, text, YPoint(4, 20), 120);
            } else {
                YFont font;
                view->GetFont(&font);
                // 4 and 120 repeat the starting point and the limit given to DrawTruncatedString
                // above.
                size_t shown = TruncatedLength(text, 4, 120, width, &font);
                // If the whole text fitted at some size, nothing would be cut and the comparison
                // would say nothing about cutting.
                EXPECT_LT(shown, strlen(text));
                view->DrawString(text, (int32)shown, YPoint(4, 20));
                view->DrawString("...", YPoint(4 + font.StringWidth(text, (int32)shown), 20));
            }
            // Drawing may still be on its way to the bitmap; Sync waits for it before the bits are
            // read.
            view->Sync();
            bitmap->Unlock();
            return bitmap;
        };
        std::unique_ptr<YBitmap> cut = draw(true), want = draw(false);
        EXPECT_EQ(std::memcmp(cut->Bits(), want->Bits(), want->BitsLength()), 0);
    }
}

// A record's field replaced (a new item holds the record's defaults).
template <typename Add>
void Set(PackageItem* item, const char* field, Add add)
{
    // Without this the new value would be appended as a second one under the name, and a plain
    // lookup would still find the default.
    item->record.RemoveName(field);
    add(item->record);
}

std::unique_ptr<PackageItem> Package(const char* name, int32 release)
{
    auto item = std::make_unique<PackageItem>();
    Set(item.get(), "package", [&](YMessage& m) { m.AddString("package", name); });
    Set(item.get(), "releasedate", [&](YMessage& m) { m.AddInt32("releasedate", release); });
    return item;
}

TEST(PackageList, LatestOnlyKeepsTheLatestOfEachName)
{
    // The three Alphas differ in case only, so the grouping has to ignore case while the items
    // themselves stay distinct.
    auto a1 = Package("Alpha", 10);
    auto b = Package("Beta", 5);
    auto a2 = Package("ALPHA", 20);
    auto a3 = Package("alpha", 20);
    auto c = Package("Gamma", 1);
    std::vector<PackageItem*> all = {a1.get(), b.get(), a2.get(), a3.get(), c.get()};
    // The result holds pointers to the same items, so the comparison below is by identity and can
    // tell a2 from a3 although their dates are equal.
    std::vector<PackageItem*> shown = ManagerView::LatestOnly(all);
    // The later Alpha takes the first one's place; an equal date keeps it.
    EXPECT_EQ(shown, (std::vector<PackageItem*>{a2.get(), b.get(), c.get()}));
}

TEST(StoreButton, OnlyCheckedURLsOpen)
{
    struct Case {
        const char* given;
        const char* opened;
    };
    const Case cases[] = {
        {"localhost:8000/pellam.asp", "http://localhost:8000/pellam.asp"},
        {"https://store.example/pellam.asp", "https://store.example/pellam.asp"},
        {"ftp://files.example/x", "ftp://files.example/x"},
        {"file:///etc/passwd", ""},
        {"-e /bin/sh", ""},
        {"javascript:alert(1)", ""},
        {"http://", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(CheckedURL(c.given), c.opened);
    }
}

// The suffix ends the golden's name, so each depth has its own reference picture, such as
// pellam_button_up_8 and pellam_button_up_32.
struct Depth {
    color_space space;
    const char* suffix;
};
const Depth kDepths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};

TEST(PellamGoldens, MainButtonUpAndPressed)
{
    installer::LoadMainBitmaps();
    // Stops the test here if the bitmap did not load, before the null pointer would be handed to
    // MakeButtonPicture.
    ASSERT_NE(installer::gMainButtons[2], nullptr);
    for (const Depth& depth : kDepths) {
        for (bool pressed : {false, true}) {
            SCOPED_TRACE(std::string(depth.suffix) + (pressed ? " pressed" : " up"));
            YRect frame(0, 0, 159, 51);
            YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
            auto* view = new YView(frame, "top", Y_FOLLOW_ALL, Y_WILL_DRAW);
            // The view has to sit in the locked bitmap before it can record the picture and draw
            // it.
            bitmap.AddChild(view);
            bitmap.Lock();
            std::unique_ptr<YPicture> picture(
                MakeButtonPicture(view, installer::gMainButtons[2], pressed));
            view->DrawPicture(picture.get(), YPoint(0, 0));
            view->Sync();
            bitmap.Unlock();
            EXPECT_TRUE(CompareWithGolden(bitmap, std::string("pellam_button_")
                + (pressed ? "pressed_" : "up_") + depth.suffix));
        }
    }
}

// Two rows of the package list: short texts, and texts too long for their
// columns.
std::vector<std::unique_ptr<PackageItem>> ListRows()
{
    std::vector<std::unique_ptr<PackageItem>> items;
    // The second row also takes a softtype outside the five known ones. By size the rows cover
    // both units: 6144 bytes are 6 K and 3145728 are 3 MB.
    const struct {
        const char* name;
        const char* developer;
        const char* version;
        int32 softtype;
        int64 size;
        int32 registered;
        const char* description;
    } rows[] = {
        {"Hello", "Glenvar", "1.0", 2, 6144, 0, "Says hello."},
        {"A package with a very long name", "Somebody Else Entirely", "12.4.1", 9, 3145728, 1,
            "A description far longer than its column can show in the list"},
    };
    for (const auto& row : rows) {
        auto item = std::make_unique<PackageItem>();
        // Stays valid after the unique_ptr is moved into the vector, because the item itself does
        // not move.
        PackageItem* p = item.get();
        Set(p, "package", [&](YMessage& m) { m.AddString("package", row.name); });
        Set(p, "developer", [&](YMessage& m) { m.AddString("developer", row.developer); });
        Set(p, "version", [&](YMessage& m) { m.AddString("version", row.version); });
        Set(p, "softtype", [&](YMessage& m) { m.AddInt32("softtype", row.softtype); });
        Set(p, "installsize", [&](YMessage& m) { m.AddInt64("installsize", row.size); });
        Set(p, "registered", [&](YMessage& m) { m.AddInt32("registered", row.registered); });
        Set(p, "description", [&](YMessage& m) { m.AddString("description", row.description); });
        items.push_back(std::move(item));
    }
    return items;
}

TEST(PellamGoldens, HeaderAndRows)
{
    installer::LoadMainBitmaps();
    std::vector<std::unique_ptr<PackageItem>> items = ListRows();
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.suffix);
        // 19 pixels for the header and 70 for two rows of 35.
        YRect frame(0, 0, 449, 19 + 70);
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        auto* holder = new YView(frame, "holder", Y_FOLLOW_ALL, Y_WILL_DRAW);
        holder->SetViewColor(220, 220, 255);
        auto* list = new ManagerListView(YRect(0, 19, 449, 19 + 69), nullptr);
        // The header stands in the list's grandparent.
        auto* middle = new YView(YRect(0, 19, 449, 19 + 69), "scroller", Y_FOLLOW_ALL, 0);
        // The list was made with its place in the holder; inside the middle view, which now has
        // that place, it belongs at the origin.
        list->MoveTo(0, 0);
        middle->AddChild(list);
        holder->AddChild(middle);
        for (const auto& item : items)
            list->Rows()->AddItem(static_cast<installer::ListItem*>(item.get()));
        items[1]->selected = true;
        // The tree is joined to the bitmap only when complete, so the list already has its
        // grandparent when it is attached.
        bitmap.AddChild(holder);
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("pellam_list_") + depth.suffix));
        items[1]->selected = false;
    }
}

// The list draws only the part of a row that can show: drawn in strips, or
// narrower and scrolled sideways, its pixels are those of the whole rows.
TEST(PackageList, PartsOfRowsDrawnAsTheWholeRows)
{
    installer::LoadMainBitmaps();
    std::vector<std::unique_ptr<PackageItem>> items = ListRows();
    items[1]->selected = true;
    // Two rows of 35 pixels and some space below them, so that drawing outside the rows is
    // compared as well.
    const float height = 2 * 35 + 9;
    // Draws the list into the bitmap by calling its Draw directly, once for the full bounds when
    // no strips are given, otherwise once for each strip from its first to its last column.
    auto draw = [&](YBitmap* bitmap, float width, float scrollX,
                    const std::vector<std::pair<float, float>>& strips) {
        auto* list = new ManagerListView(YRect(0, 0, width, height), nullptr);
        for (const auto& item : items)
            list->Rows()->AddItem(static_cast<installer::ListItem*>(item.get()));
        bitmap->AddChild(list);
        bitmap->Lock();
        // What is not drawn keeps a colour no row has.
        list->SetLowColor(0, 255, 0);
        list->FillRect(list->Bounds(), Y_SOLID_LOW);
        list->SetLowColor(255, 255, 255);
        list->ScrollTo(YPoint(scrollX, 0));
        if (strips.empty())
            list->Draw(list->Bounds());
        for (const auto& [from, to] : strips)
            list->Draw(YRect(from, 0, to, height));
        list->Sync();
        bitmap->Unlock();
    };
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.suffix);
        YRect whole(0, 0, 799, height);
        YBitmap reference(whole, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        draw(&reference, 799, 0, {});
        YBitmap strips(whole, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        // Rectangles include both edges, so each strip starts one pixel after the last one ends
        // and together they cover 0 to 799 without gap or overlap. The strip from 151 to 151 is a
        // single pixel wide.
        draw(&strips, 799, 0, {{0, 20}, {21, 150}, {151, 151}, {152, 420}, {421, 799}});
        EXPECT_EQ(memcmp(reference.Bits(), strips.Bits(), reference.BitsLength()), 0);
        const int32 bpp = depth.space == Y_CMAP8 ? 1 : 4;
        // At 500 the 300 visible columns are 500 to 799 of the reference, which is as far as it
        // reaches.
        for (float scrollX : {0.0f, 37.0f, 150.0f, 500.0f}) {
            SCOPED_TRACE(scrollX);
            YRect part(0, 0, 299, height);
            YBitmap scrolled(part, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
            draw(&scrolled, 299, scrollX, {});
            bool same = true;
            // Compared line by line because the two bitmaps differ in width and so in bytes per
            // row. The reference pointer is moved right by the scrolled pixels, at 1 or 4 bytes
            // each.
            for (int32 y = 0; y <= (int32)height; y++) {
                const uint8* want = (const uint8*)reference.Bits() + y * reference.BytesPerRow()
                    + (int32)scrollX * bpp;
                const uint8* got = (const uint8*)scrolled.Bits() + y * scrolled.BytesPerRow();
                same = same && memcmp(want, got, 300 * bpp) == 0;
            }
            EXPECT_TRUE(same);
        }
    }
}

// The manager changes records in place (a registration, a record read
// again over the one shown): a row drawn again shows the record as it is
// then, as a list that never drew it before shows it.
TEST(PackageList, ARecordChangedInPlaceShowsWhenItsRowIsDrawnAgain)
{
    installer::LoadMainBitmaps();
    // The last line of two rows of 35, counted from 0, so the bitmap holds just the rows.
    const float height = 2 * 35 - 1;
    // A list of the rows in a bitmap of its own, drawn whole.
    struct Drawn {
        std::unique_ptr<YBitmap> bitmap;
        ManagerListView* list;
    };
    auto make = [&](const std::vector<std::unique_ptr<PackageItem>>& items) {
        Drawn drawn{std::make_unique<YBitmap>(YRect(0, 0, 799, height), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32),
            new ManagerListView(YRect(0, 0, 799, height), nullptr)};
        for (const auto& item : items)
            drawn.list->Rows()->AddItem(static_cast<installer::ListItem*>(item.get()));
        drawn.bitmap->AddChild(drawn.list);
        return drawn;
    };
    auto draw = [](Drawn& drawn) {
        drawn.bitmap->Lock();
        drawn.list->Draw(drawn.list->Bounds());
        drawn.list->Sync();
        drawn.bitmap->Unlock();
        const auto* bits = static_cast<const uint8*>(drawn.bitmap->Bits());
        // A copy, since the next draw writes over the same bits.
        return std::vector<uint8>(bits, bits + drawn.bitmap->BitsLength());
    };
    const struct {
        const char* what;
        std::function<void(PackageItem*)> change;
    } changes[] = {
        {"registered", [](PackageItem* p) {
            p->record.RemoveName("registered");
            p->record.AddInt32("registered", 1);
        }},
        {"renamed", [](PackageItem* p) { p->record.ReplaceString("package", "Renamed"); }},
        {"a new size", [](PackageItem* p) { p->record.ReplaceInt64("installsize", 1048576); }},
        {"the description gone", [](PackageItem* p) { p->record.RemoveName("description"); }},
        {"read again", [](PackageItem* p) {
            // Replaces the whole item and not one field, while the list goes on holding the same
            // pointer.
            PackageItem read;
            read.record.AddString("package", "Read again");
            read.record.AddString("version", "2.0");
            *p = read;
        }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        std::vector<std::unique_ptr<PackageItem>> items = ListRows();
        Drawn shown = make(items);
        std::vector<uint8> before = draw(shown);
        // Shows that drawing twice gives the same pixels, so a difference after the change comes
        // from the change itself.
        EXPECT_EQ(draw(shown), before);   // drawn again unchanged: the same
        change.change(items[0].get());
        std::vector<uint8> after = draw(shown);
        // Without this a change that shows nowhere in the row would pass the comparison with the
        // fresh list below.
        EXPECT_NE(after, before);
        // This list has not drawn the items before, so it can hold nothing measured or remembered
        // from the old record.
        Drawn fresh = make(items);
        EXPECT_TRUE(after == draw(fresh));
    }
}

}   // namespace

namespace {

// pellamctl's set and records, as the window tests use them.
TEST(Pellamctl, SetKeepsEachSettingsType)
{
    std::string pellamctl = verdan_test::bin_path("pellamctl");
    struct Case {
        const char* key;
        const char* value;
        int status;
    };
    // The status is the command's exit code: 1 for a value that does not fit the setting's type,
    // such as a point with one coordinate, and for a key that does not exist.
    const Case cases[] = {
        {"install/preview", "false", 0},
        {"install/preview", "maybe", 1},
        {"install/path", "/boot/home", 0},
        {"general/manwindow", "10,30", 0},
        {"general/manwindow", "10", 1},
        {"no/such/setting", "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        // Starts as neither expected code, so a status that is not filled in fails the case.
        int status = -1;
        std::string output = verdan_test::run_command(pellamctl + " set '" + c.key + "' '"
            + c.value + "'", &status);
        EXPECT_EQ(status, c.status) << output;
    }
    // Reads the values back from the settings. The refused "maybe" and "10" came after the
    // accepted values, so finding false and 10,30 also shows that a refusal changes nothing.
    installer::SettingsFile settings(true);
    // Starts as the opposite of the expected value, so the lookup has to have written it.
    bool preview = true;
    EXPECT_EQ(settings.settings.FindBool("install/preview", &preview), Y_OK);
    EXPECT_FALSE(preview);
    const char* path = nullptr;
    EXPECT_EQ(settings.settings.FindString("install/path", &path), Y_OK);
    EXPECT_STREQ(path, "/boot/home");
    YPoint where;
    EXPECT_EQ(settings.settings.FindPoint("general/manwindow", &where), Y_OK);
    EXPECT_EQ(where, YPoint(10, 30));
}

TEST(Pellamctl, RecordsListsNameVersionAndFile)
{
    installer::PackageItem item;
    // ReplaceString needs a value to replace, and the defaults of a new item supply one.
    item.record.ReplaceString("package", "Listed");
    item.record.ReplaceString("version", "2.5");
    installer::PackageRoster roster;
    ASSERT_EQ(roster.CreateRecord(&item), Y_OK);
    int status = -1;
    std::string output = verdan_test::run_command(verdan_test::bin_path("pellamctl") + " records",
        &status);
    EXPECT_EQ(status, 0);
    // The slash is the start of the file's path, which follows the name and version on the line.
    EXPECT_NE(output.find("Listed 2.5 /"), std::string::npos) << output;
}

}   // namespace

namespace {

// The column resize cursor, from its picture: X black (image and mask),
// o white (mask only), - transparent.
TEST(PackageList, ResizeCursorBytes)
{
    const char* const rows[16] = {
        "----------------", "-----oXoXo------", "-----oXoXo------", "-----oXoXo------",
        "---o-oXoXo-o----", "--oXooXoXooXo---", "-oXXooXoXooXXo--", "oXXXXXXoXXXXXXo-",
        "XXXXXXXoXXXXXXXo", "oXXXXXXoXXXXXXo-", "-oXXooXoXooXXo--", "--oXooXoXooXo---",
        "---o-oXoXo-o----", "-----oXoXo------", "-----oXoXo------", "-----oXoXo------",
    };
    // 4 bytes of header (size 16, depth 1, hot spot 7,7), then 32 bytes of image from index 4 and
    // 32 of mask from index 36, 68 in all.
    uint8 expected[68] = {16, 1, 7, 7};
    for (int y = 0; y < 16; y++) {
        uint16 image = 0, mask = 0;
        // The leftmost pixel is the highest bit. In "-----oXoXo------" the X at 6 and 8 give the
        // image 0x0280, and columns 5 to 9 give the mask 0x07C0.
        for (int x = 0; x < 16; x++) {
            if (rows[y][x] == 'X')
                image |= (uint16)(0x8000 >> x);
            if (rows[y][x] != '-')
                mask |= (uint16)(0x8000 >> x);
        }
        // Each row is stored high byte first, whatever the byte order of the machine.
        expected[4 + y * 2] = (uint8)(image >> 8);
        expected[5 + y * 2] = (uint8)image;
        expected[36 + y * 2] = (uint8)(mask >> 8);
        expected[37 + y * 2] = (uint8)mask;
    }
    EXPECT_EQ(memcmp(kResizeCursor, expected, sizeof(expected)), 0);
}

TEST(PackageList, ColumnEdgesAndTheLastVisibleColumn)
{
    ManagerListView list(YRect(0, 0, 400, 100), nullptr);
    ColLabelView header(YRect(0, 0, 400, 18), "collabel", Y_FOLLOW_NONE, 0);
    // The header reads the list's own columns through this pointer. The list is declared first and
    // so is destroyed last.
    header.SetColumns(&list.Columns());
    float start = -1;
    // The icon column ends at 39, the name column at 147.
    EXPECT_EQ(header.EdgeAt(38, &start), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(header.EdgeAt(146, &start), 1);
    EXPECT_EQ(start, 40);
    // 90 is well inside the name column, so no edge is found; the start may be null when it is not
    // wanted.
    EXPECT_EQ(header.EdgeAt(90, nullptr), -1);
    // Hiding every column but one: the last cannot be hidden.
    for (int32 i = 0; i < 6; i++) {
        YMessage hide(kMsgColumn);
        hide.AddInt32("index", i);
        // Called directly, since the list is in no window that could deliver the message.
        list.MessageReceived(&hide);
    }
    int32 visible = 0;
    for (const Column& column : list.Columns())
        visible += column.hidden ? 0 : 1;
    EXPECT_EQ(visible, 1);
    // The columns are hidden in order from 0, so the request for 5 is the one that meets the last
    // visible column and is ignored.
    EXPECT_FALSE(list.Columns()[5].hidden);
}

}   // namespace

namespace {

TEST(DownloadRows, TimeLeftTexts)
{
    const struct {
        int64 seconds;
        const char* text;
    } cases[] = {
        {7200, "ETA: 2 hr"},
        {7500, "ETA: 2 hr 5 min"},
        {3600, "ETA: 60 min"},
        {3601, "ETA: 1 hr"},
        {45, "ETA: < 1 min"},
        {60, "ETA: 1 min"},
        {0, "ETA: < 1 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(EtaText(c.seconds), c.text);
    }
}

TEST(DownloadRows, ReportedStatesAndOutOfRangeStatus)
{
    DlListItem row(3);
    YMessage report('Stat');
    report.AddInt32("id", 3);
    report.AddString("name", "x.pkg");
    entry_ref ref(1, 2, "x.pkg");
    report.AddRef("refs", &ref);
    report.AddInt32("status", 1);
    report.AddInt64("totalbytes", 1000);
    report.AddInt64("bytesdone", 100);
    report.AddInt64("bytesdown", 100);
    report.AddFloat("time", 5.0f);
    row.SetFrom(&report, 0);
    // 900 bytes at 100 bytes in 5 seconds: 45 seconds.
    EXPECT_EQ(row.ReportedText(), "x.pkg  Downloading...  ETA: < 1 min");
    // A state of 9 is drawn as an error and kept as one.
    YMessage odd('Stat');
    // This report has no name, yet the expected text still shows "x.pkg": a field that is absent
    // keeps what the earlier report set. The time left is gone because the state is no longer a
    // download.
    odd.AddInt32("id", 3);
    odd.AddInt32("status", 9);
    row.SetFrom(&odd, 0);
    EXPECT_EQ(row.ReportedText(), "x.pkg  Error");
    YBitmap bitmap(YRect(0, 0, 400, 31), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* view = new YView(bitmap.Bounds(), "v", Y_FOLLOW_ALL, Y_WILL_DRAW);
    bitmap.AddChild(view);
    bitmap.Lock();
    row.DrawItem(view, bitmap.Bounds(), true);
    view->Sync();
    bitmap.Unlock();
    // 9 has been turned into 6, the error state, and drawing the row did not change it.
    EXPECT_EQ(row.Status(), 6);
}

// The bar at 0, one half and full, and with empty parts of one, two and
// three pixels (n of 0, 1 and 2 in the edge rules) and a filled part of
// three pixels (the right end only).
TEST(PellamGoldens, ProgressBar)
{
    ProgressBar bar;
    // Inside the frame 100 pixels: a fraction f fills 100 f.
    const float fractions[] = {0.0f, 0.5f, 1.0f, 0.99f, 0.98f, 0.97f, 0.03f};
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.suffix);
        YRect frame(0, 0, 109, 7 * 16 + 3);
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        auto* view = new YView(frame, "bars", Y_FOLLOW_ALL, Y_WILL_DRAW);
        view->SetViewColor(230, 230, 230);
        bitmap.AddChild(view);
        // Comes before the bars, which are drawn by hand on top of what it leaves.
        gallery::DrawOffscreen(&bitmap);
        bitmap.Lock();
        float top = 2;
        for (float fraction : fractions) {
            // 4 to 105 is 102 pixels with both edges counted; a frame of one pixel on each side
            // leaves the 100 that the fractions fill, so 0.97 leaves three empty.
            bar.Draw(view, YRect(4, top, 105, top + 11), fraction);
            top += 16;
        }
        view->Sync();
        bitmap.Unlock();
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("pellam_progress_") + depth.suffix));
    }
}

// A downloading row, selected, with its bar and time left; a completed one.
TEST(PellamGoldens, DownloadRows)
{
    installer::LoadMainBitmaps();
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.suffix);
        // Two rows of 32 pixels and one line below them.
        YRect frame(0, 0, 509, 64);
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        auto* view = new YView(frame, "rows", Y_FOLLOW_ALL, Y_WILL_DRAW);
        view->SetViewColor(255, 255, 255);
        bitmap.AddChild(view);
        gallery::DrawOffscreen(&bitmap);
        bitmap.Lock();
        // The first row has 400 of 1000 bytes after 1000 seconds, so the 600 left need 600 * 1000
        // / 400 = 1500 seconds, or 25 minutes.
        const struct {
            const char* name;
            int32 status;
            int64 done;
            bool selected;
        } rows[] = {
            {"A package with a long name.pkg", 1, 400, true},
            {"Done.pkg", 4, 1000, false},
        };
        float top = 0;
        for (const auto& r : rows) {
            DlListItem row(0);
            YMessage report('Stat');
            entry_ref ref(1, 2, r.name);
            report.AddRef("refs", &ref);
            report.AddInt32("status", r.status);
            report.AddInt64("totalbytes", 1000);
            report.AddInt64("bytesdone", r.done);
            report.AddInt64("bytesdown", r.done);
            report.AddFloat("time", 1000.0f);
            row.SetFrom(&report, 0);
            if (r.selected)
                row.Select();
            // Set again for each row, so that a low colour left behind by the selected row cannot
            // reach the next one.
            view->SetLowColor(255, 255, 255);
            row.DrawItem(view, YRect(0, top, 509, top + 31), true);
            top += 32;
        }
        view->Sync();
        bitmap.Unlock();
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("pellam_download_rows_") + depth.suffix));
    }
}

}   // namespace

namespace {

// The tab strip with the second of three tabs selected, over its panel
// frame; the hit zones follow the labels' widths.
TEST(PellamGoldens, TabStrip)
{
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.suffix);
        YRect frame(0, 0, 299, 59);
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        auto* tabs = new pellam::TTabView(frame, "tabview", Y_FOLLOW_ALL, Y_WILL_DRAW);
        tabs->SetViewColor(210, 210, 210);
        bitmap.AddChild(tabs);
        for (const char* label : {"Download", "Communication", "Install"}) {
            // The panel's own name serves as the tab's label, as AddTab is given nothing else.
            auto* panel = new YView(frame, label, Y_FOLLOW_ALL, Y_WILL_DRAW);
            panel->SetViewColor(230, 230, 230);
            tabs->AddTab(panel);
        }
        bitmap.Lock();
        // Selecting changes the view tree of the bitmap, so it is done under the bitmap's lock.
        tabs->Select(1);
        bitmap.Unlock();
        EXPECT_EQ(tabs->CurrentIndex(), 1);
        // An index that names no tab changes nothing.
        bitmap.Lock();
        tabs->Select(7);
        float first = tabs->StringWidth("Download");
        bitmap.Unlock();
        EXPECT_EQ(tabs->CurrentIndex(), 1);
        EXPECT_EQ(tabs->TabAt(YPoint(5, 10)), 0);
        // The first tab is as wide as its label plus 15, so 3 pixels more lie in the second. The
        // point at a height of 30 is below the strip and hits no tab.
        EXPECT_EQ(tabs->TabAt(YPoint(first + 15 + 3, 10)), 1);
        EXPECT_EQ(tabs->TabAt(YPoint(5, 30)), -1);
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("pellam_tabs_") + depth.suffix));
    }
}

// Two rows of the log viewer: a registration with two detail lines and a
// download with a third line that is not drawn.
TEST(PellamGoldens, LogRows)
{
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(depth.suffix);
        YRect frame(0, 0, 419, 99);
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        auto* view = new YView(frame, "rows", Y_FOLLOW_ALL, Y_WILL_DRAW);
        view->SetViewColor(255, 255, 255);
        bitmap.AddChild(view);
        gallery::DrawOffscreen(&bitmap);
        bitmap.Lock();
        // The kind becomes the message's what code, and each line a further value of "strings" in
        // the order given; null lines are left out and not added as empty ones.
        const struct {
            int32 kind;
            const char* lines[3];
        } rows[] = {
            {8, {"Registration Successful", nullptr, nullptr}},
            {9, {"Size: 2048", "Download Successful", "not drawn"}},
        };
        float top = 0;
        for (const auto& r : rows) {
            auto entry = std::make_unique<YMessage>((uint32)r.kind);
            entry->AddString("timestamp", "Sun Dec 27 04:05:06 PM");
            entry->AddString("pkgname", "Hello");
            for (const char* line : r.lines)
                if (line != nullptr)
                    entry->AddString("strings", line);
            pellam::LogEntry row;
            // The row takes over the message, so entry is empty from here on.
            row.SetMessage(std::move(entry));
            row.DrawItem(view, YRect(0, top, 419, top + 49), true);
            top += 50;
        }
        view->Sync();
        bitmap.Unlock();
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("pellam_log_rows_") + depth.suffix));
    }
}

}   // namespace

namespace {

// The install panel's filter: package files and folders with "Package
// files" chosen, never a partial download; everything with "All files".
TEST(InstallPanel, OnlyPackageFilesShow)
{
    std::string folder = verdan_test::root_path() + "/panel-files";
    std::filesystem::create_directories(folder + "/sub");
    // The length is given because the signature is raw bytes that need not end in a zero. The
    // temporary stream closes at the end of the statement, so the file is complete before the
    // filter reads it.
    std::ofstream(folder + "/good.pkg", std::ios::binary)
        << std::string(reinterpret_cast<const char*>(installer::kPackageSignature), 8) << "rest";
    std::ofstream(folder + "/notes.txt") << "not a package";
    // Three bytes are fewer than the eight of the signature, so the filter has to cope with a
    // short read.
    std::ofstream(folder + "/short.pkg") << "AlB";
    std::filesystem::create_symlink(folder + "/good.pkg", folder + "/link.pkg");
    struct Case {
        const char* name;
        const char* type;
        bool packagesOnly;
        bool shown;
    };
    // With an empty type the content decides, through a link as well. The type can also overrule
    // the content: good.pkg has a valid signature but is hidden when its type marks it as a
    // partial download.
    const Case cases[] = {
        {"good.pkg", "application/x-gvar-UPkg", true, true},
        {"link.pkg", "", true, true},
        {"notes.txt", "text/plain", true, false},
        {"short.pkg", "", true, false},
        {"sub", "application/x-vnd.Yeb-directory", true, true},
        {"good.pkg", "application/x-gvar-VPart", true, false},
        {"notes.txt", "text/plain", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path((folder + "/" + c.name).c_str(), &ref), Y_OK);
        pellam::PRefFilter filter(c.packagesOnly);
        EXPECT_EQ(filter.Filter(&ref, nullptr, nullptr, c.type), c.shown);
    }
}

// The setup window's texts are whole in this system's font: each note's
// wrapped lines fit inside its text area, and the texts, check boxes and
// buttons follow each other down the window without overlapping, all
// inside it.
TEST(SetupWindowLayout, NotesAreWholeAndEverythingFits)
{
    YRect frame(0, 0, 480, 346);
    YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* view = new SetupView(frame);
    bitmap.AddChild(view);
    bitmap.Lock();
    // The area is 8 to 472 across, so the texts and check boxes are those children that end at 298
    // or before.
    YRect inside = view->Bounds().InsetByCopy(8, 8);
    int32 notes = 0;
    std::vector<YRect> column;
    for (int32 i = 0; YView* child = view->ChildAt(i); i++) {
        YRect f = child->Frame();
        EXPECT_TRUE(inside.Contains(f)) << child->Name() << " " << f.left << "," << f.top << "," << f.right << ","
                                        << f.bottom;
        if (auto* label = dynamic_cast<installer::LabelView*>(child)) {
            notes++;
            YRect text = label->TextRect();
            EXPECT_TRUE(label->Bounds().Contains(text)) << label->Text();
            // A rectangle's height is one less than the lines of pixels it covers, hence the 1
            // added.
            EXPECT_LE(label->TextHeight(0, label->CountLines() - 1), text.Height() + 1)
                << label->CountLines() << " lines of " << label->Text();
        }
        // The column of texts and check boxes, left of the picture.
        if (f.right <= inside.right - 174)
            column.push_back(f);
    }
    EXPECT_EQ(notes, 4);
    // Checked first, so that a view missing from the column cannot go unnoticed in the loop below.
    ASSERT_EQ(column.size(), 10u);
    // The children come in the order they were added, so this also requires them to be added from
    // top to bottom.
    for (size_t i = 1; i < column.size(); i++)
        EXPECT_LT(column[i - 1].bottom, column[i].top) << "row " << i;
    bitmap.Unlock();
}

// The report of the last search, kept in the settings file: a package
// without its version, store or package id (a file of another make, or
// written by hand) still shows its page, the missing texts empty. The
// window stopped on the missing version when it wrote its header.
TEST(UpdateReport, APackageWithoutItsVersionOrIdsShowsItsPage)
{
    installer::SettingsFile settings(false);
    installer::SettingsFile* saved = installer::gSettings;
    // Open goes through the global settings, so they point to this test's own file until the end.
    installer::gSettings = &settings;
    YMessage report('Rept');
    report.AddString("package", "Reported");
    // An empty list is enough for a page: the window counts the lists, not the items in them.
    YMessage list;
    report.AddMessage("upgradelist", &list);
    ASSERT_EQ(settings.WriteMessage('Rept', 0, report), Y_OK);
    YMessenger messenger = pellam::UpdateWindow::Open(false);
    ASSERT_TRUE(messenger.IsValid());
    YLooper* looper = nullptr;
    messenger.Target(&looper);
    auto* window = dynamic_cast<YWindow*>(looper);
    ASSERT_NE(window, nullptr);
    auto header = [&] {
        std::string text;
        if (window->Lock()) {
            // Follows the order in which the window adds its views: the background is its first
            // child and the header the background's first.
            YView* background = window->ChildAt(0);
            if (auto* label = dynamic_cast<YTextView*>(background != nullptr ? background->ChildAt(0) : nullptr))
                text = label->Text();
            window->Unlock();
        }
        return text;
    };
    // The page is filled in by a message the window handles in its own thread, so the text has to
    // be waited for. The space before the colon is the one that stands in front of the empty
    // version.
    EXPECT_TRUE(verdan_test::wait_until([&] {
        return header() == "Pellam found the following new software updates to Reported :";
    }, 10000000)) << header();
    // Quit must be called with the window locked, and it deletes the window, so the pointer is not
    // used after it.
    ASSERT_TRUE(window->Lock());
    window->Quit();
    installer::gSettings = saved;
}

}   // namespace
