// A text view stays usable with 50 MB of text: it is set, edited at both
// ends and in the middle, styled, searched by point and drawn in part, and
// each edit lays out only the lines it touched (the same lines as a full
// layout would give).

#include "TextView.h"

#include "Bitmap.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

std::string MakeText(size_t bytes)
{
    std::string line = "The quick brown fox jumps over the lazy dog, é 日本語 0123456789.\n";
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

}   // namespace

TEST(TextViewHuge, FiftyMegabytesStayUsable)
{
    const std::string text = MakeText(50 * 1024 * 1024);
    YBitmap bitmap(YRect(0, 0, 399, 299), Y_RGB32, true);
    auto* view = new YTextView(bitmap.Bounds(), "huge", bitmap.Bounds().InsetByCopy(2, 2),
        Y_FOLLOW_NONE, Y_WILL_DRAW);
    bitmap.AddChild(view);
    view->SetStylable(true);
    // Unwrapped, so that lines are the paragraphs the test counts.
    view->SetWordWrap(false);
    view->SetText(text.data(), int32(text.size()));
    ASSERT_EQ(view->TextLength(), int32(text.size()));
    int32 lines = view->CountLines();
    EXPECT_GT(lines, 700000);
    int32 middle = view->OffsetAt(lines / 2);
    EXPECT_EQ(view->ByteAt(middle - 1), '\n');

    // Typing in the middle and at both ends.
    view->Select(middle, middle);
    for (int i = 0; i < 200; i++)
        view->KeyDown("x", 1);
    view->KeyDown("\n", 1);
    EXPECT_EQ(view->CountLines(), lines + 1);
    EXPECT_EQ(view->OffsetAt(lines / 2 + 1), middle + 201);
    view->Insert(0, "start ", 6);
    view->Insert(view->TextLength(), "end", 3);
    EXPECT_EQ(view->TextLength(), int32(text.size()) + 201 + 9);
    view->Undo(nullptr);   // the typing
    EXPECT_EQ(view->TextLength(), int32(text.size()) + 9);
    YFont bold(*yeb_bold_font);
    view->SetFontAndColor(middle, middle + 5000, &bold, Y_FONT_ALL);
    EXPECT_EQ(view->CountLines(), lines);

    // Points and offsets near the end; drawing the last screenful.
    int32 last = view->CountLines() - 1;
    YPoint point = view->PointAt(view->OffsetAt(last));
    EXPECT_EQ(view->LineAt(point), last);
    view->ScrollTo(YPoint(0, point.y - 200));
    ASSERT_TRUE(bitmap.Lock());
    view->Draw(view->Bounds());
    bitmap.Unlock();

    // Deleting most of it.
    view->Delete(10, view->TextLength() - 10);
    EXPECT_EQ(view->TextLength(), 20);
    EXPECT_LE(view->CountLines(), 3);
}

// An unwrapped line of 5 MB is some 30 million pixels long: its end is
// where the advances of its characters add up to, and scrolled there the
// view shows the line's last characters, ending at that place.
TEST(TextViewHuge, AnUnwrappedLineOfMegabytesEndsWhereItsCharactersAddUpTo)
{
    const std::string unit = "lorem ipsum dolor sit amet ";
    std::string text;
    while (text.size() < 5 * 1024 * 1024)
        text += unit;
    text += "END";
    YBitmap bitmap(YRect(0, 0, 399, 59), Y_RGB32, true);
    auto* view = new YTextView(bitmap.Bounds(), "line", bitmap.Bounds().InsetByCopy(2, 2),
        Y_FOLLOW_NONE, Y_WILL_DRAW);
    bitmap.AddChild(view);
    view->SetWordWrap(false);
    view->SetText(text.data(), int32(text.size()));
    ASSERT_EQ(view->CountLines(), 1);
    YFont font;
    view->GetFontAndColor(0, &font);
    double expected = view->TextRect().left;
    for (char c : text) {
        float escapement = 0;
        font.GetEscapements(&c, 1, &escapement);
        expected += double(escapement * font.Size());
    }
    ASSERT_GT(expected, 2e7);
    const float end = view->PointAt(view->TextLength()).x;
    EXPECT_NEAR(end, expected, 2);
    // The offset nearest the end's place is the end.
    EXPECT_EQ(view->OffsetAt(YPoint(end + 1, 5)), view->TextLength());

    // Scrolled so that the end is 100 pixels left of the right edge.
    const float scroll = end - 300;
    view->ScrollTo(YPoint(scroll, 0));
    const float scrolled = view->Bounds().left;
    ASSERT_TRUE(bitmap.Lock());
    view->Draw(view->Bounds());
    view->Sync();
    bitmap.Unlock();
    const int32 endColumn = int32(std::lround(end - scrolled));
    auto inked = [&](int32 from, int32 to) {
        int32 count = 0;
        for (int32 y = 0; y < 60; y++) {
            for (int32 x = std::max(from, 0); x <= std::min(to, 399); x++) {
                rgb_color pixel = bitmap.ColorAt(x, y);
                count += pixel.red < 128;
            }
        }
        return count;
    };
    EXPECT_GT(inked(endColumn - 30, endColumn), 20) << "the end, \"END\", drawn at " << endColumn;
    EXPECT_EQ(inked(endColumn + 3, 399), 0);
    // Its characters are as far apart as anywhere: some ink every few pixels.
    for (int32 x = 10; x + 12 < endColumn - 30; x += 12)
        EXPECT_GT(inked(x, x + 11), 0) << x;
}
