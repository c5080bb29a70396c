// Page flow layout on a port of fixed metrics: characters 6 pixels wide,
// ascent 10, descent 2, empty lines 14.

#include <gtest/gtest.h>

#include <memory>

#include "page/BulletGlyph.h"
#include "page/MarginGlyph.h"
#include "page/RuleGlyph.h"
#include "tests/FakePort.h"
#include "tests/LayoutHelpers.h"

using namespace enginetest;

namespace {

// Lays out small glyph trees and compares the resulting geometry with numbers worked out by hand.
// A test appends glyphs in document order, then LayOut runs the layout and prints the page's
// spatial children in tree order, which need not be their order on screen. Tests with a second
// case reset the page but go on using the same port and text. The page is declared last and so
// destroyed first, while the bucket behind its text runs still exists. The bullet tests at the end
// manage without the fixture.
class PageLayoutTest : public ::testing::Test {
protected:
    FakePort port;
    Text text;
    std::unique_ptr<PageGlyph> page{NewPage(100)};

    std::string LayOut()
    {
        page->Layout(&port);
        return Geometry(page.get());
    }
};

LineBreakGlyph* Break(BreakType type)
{
    auto* glyph = new LineBreakGlyph;
    glyph->SetBreakType(type);
    return glyph;
}

} // namespace

TEST_F(PageLayoutTest, TextWrapsAtTheLastPieceThatFits)
{
    // The 19 characters need 114 pixels of the 100 available. The split falls after the third
    // space, and that space counts towards the 90.
    text.Add(page.get(), "aaaa bbbb cccc dddd");
    EXPECT_EQ("0,0 90x12 \"aaaa bbbb cccc \"\n"
              "0,12 24x12 \"dddd\"\n",
        LayOut());
    EXPECT_EQ(24, page->GetHeight());
    EXPECT_EQ(90, page->GetContentWidth());
    // A second layout joins the split run first and gives the same lines.
    EXPECT_EQ("0,0 90x12 \"aaaa bbbb cccc \"\n"
              "0,12 24x12 \"dddd\"\n",
        LayOut());
}

TEST_F(PageLayoutTest, HardBreaksAndParagraphs)
{
    // The tops add up as 0, then 12, then 24 + 14 = 38, then 50 + 14 = 64.
    text.Add(page.get(), "ab");
    page->AddChild(Break(kHard));
    text.Add(page.get(), "cd");
    page->AddChild(Break(kHard));
    page->AddChild(Break(kHard));
    text.Add(page.get(), "ef");
    page->AddChild(Break(kParagraph));
    text.Add(page.get(), "gh");
    // One BR ends the line; the second BR adds an empty line of 14; a
    // paragraph break always adds one.
    EXPECT_EQ("0,0 12x12 \"ab\"\n"
              "0,12 12x12 \"cd\"\n"
              "0,38 12x12 \"ef\"\n"
              "0,64 12x12 \"gh\"\n",
        LayOut());
}

TEST_F(PageLayoutTest, LongWordsBreakOnlyOnAnEmptyLine)
{
    // Sixteen letters take 96 pixels and a seventeenth would need 102, so five letters are left
    // for the second line.
    text.Add(page.get(), "abcdefghijklmnopqrstu");
    EXPECT_EQ("0,0 96x12 \"abcdefghijklmnop\"\n"
              "0,12 30x12 \"qrstu\"\n",
        LayOut());

    page.reset(NewPage(100));
    text.Add(page.get(), "xy ");
    // After "xy " there are 82 pixels left, room for 13 letters, but a word is not cut on a line
    // that already holds something. It is cut only on the next line, after 16 letters.
    text.Add(page.get(), "abcdefghijklmnopqrs");
    // The run moves to the next line whole: an empty first part stays.
    EXPECT_EQ("0,0 18x12 \"xy \"\n"
              "18,0 0x12 \"\"\n"
              "0,12 96x12 \"abcdefghijklmnop\"\n"
              "0,24 18x12 \"qrs\"\n",
        LayOut());
}

TEST_F(PageLayoutTest, NoWrapRunsOverflow)
{
    text.Add(page.get(), "aaaa bbbb cccc dddd", kStyleNoWrap);
    EXPECT_EQ("0,0 114x12 \"aaaa bbbb cccc dddd\"\n", LayOut());
}

TEST_F(PageLayoutTest, FloatsAndClear)
{
    page->AddChild(new BoxGlyph(40, 50, AV_LEFT, true));
    text.Add(page.get(), "ab");
    // The break moves down to the float's bottom at 50 instead of the line's bottom at 12.
    auto* clear = Break(kHardAll);
    page->AddChild(clear);
    text.Add(page.get(), "cd");
    EXPECT_EQ("0,0 40x50\n"
              "40,0 12x12 \"ab\"\n"
              "0,50 12x12 \"cd\"\n",
        LayOut());
    // The float's 50 plus one text line of 12.
    EXPECT_EQ(62, page->GetHeight());

    // With no float beside the line CLEAR adds nothing.
    page.reset(NewPage(100));
    text.Add(page.get(), "ab");
    page->AddChild(Break(kHardAll));
    text.Add(page.get(), "cd");
    EXPECT_EQ("0,0 12x12 \"ab\"\n"
              "0,12 12x12 \"cd\"\n",
        LayOut());
}

TEST_F(PageLayoutTest, LeftFloatAfterTextWaitsForTheNextLine)
{
    text.Add(page.get(), "ab ");
    // The line already holds 18 pixels of text, so the float goes to top 12 and "cd" carries on at
    // 18. Only "ef", on the float's own line, is pushed right to 30.
    page->AddChild(new BoxGlyph(30, 20, AV_LEFT, true));
    text.Add(page.get(), "cd");
    page->AddChild(Break(kHard));
    text.Add(page.get(), "ef");
    EXPECT_EQ("0,0 18x12 \"ab \"\n"
              "0,12 30x20\n"
              "18,0 12x12 \"cd\"\n"
              "30,12 12x12 \"ef\"\n",
        LayOut());
}

TEST_F(PageLayoutTest, RightFloatNarrowsTheLines)
{
    page->AddChild(new BoxGlyph(40, 20, AV_RIGHT, true));
    // The second line starts at 12, still beside the float that ends at 20, so it also has 60
    // pixels; "bbbb cccc" needs 54.
    text.Add(page.get(), "aaaa bbbb cccc");
    // "aaaa bbbb " would fill the 60 pixels exactly, which does not fit.
    EXPECT_EQ("60,0 40x20\n"
              "0,0 30x12 \"aaaa \"\n"
              "0,12 54x12 \"bbbb cccc\"\n",
        LayOut());
}

TEST_F(PageLayoutTest, VerticalAlignment)
{
    // Half of 40 puts the baseline at 20, and an ascent of 10 puts the top of the text at 10.
    page->AddChild(new BoxGlyph(20, 40, AV_MIDDLE));
    text.Add(page.get(), "ab");
    // The image's centre is on the text baseline.
    EXPECT_EQ("0,0 20x40\n"
              "20,10 12x12 \"ab\"\n",
        LayOut());
    EXPECT_EQ(40, page->GetHeight());

    page.reset(NewPage(100));
    text.Add(page.get(), "ab");
    // This box is the tallest thing above the baseline and sets it at 30, so the text runs from 20
    // to 32. The line is therefore 32 high, and the box aligned to its bottom starts at 32 - 8 =
    // 24.
    page->AddChild(new BoxGlyph(20, 30, AV_BASELINE));
    page->AddChild(new BoxGlyph(10, 5, AV_TOP));
    page->AddChild(new BoxGlyph(10, 8, AV_ABSBOTTOM));
    EXPECT_EQ("0,20 12x12 \"ab\"\n"
              "12,0 20x30\n"
              "32,0 10x5\n"
              "42,24 10x8\n",
        LayOut());
}

TEST_F(PageLayoutTest, CentredAndRightAlignedLines)
{
    auto* center = new AlignmentGlyph;
    center->SetAlign(AV_CENTER);
    page->AddChild(center);
    text.Add(page.get(), "ab");
    // No break is added here: the change of alignment itself starts the second line. The offsets
    // are (100 - 12) / 2 = 44 and 100 - 12 = 88.
    auto* right = new AlignmentGlyph;
    right->SetAlign(AV_RIGHT);
    page->AddChild(right);
    text.Add(page.get(), "cd");
    EXPECT_EQ("44,0 12x12 \"ab\"\n"
              "88,12 12x12 \"cd\"\n",
        LayOut());
}

TEST_F(PageLayoutTest, MarginsIndentByFortyPixelsALevel)
{
    // The margin glyph is spatial but has no size, so it prints as 0x0 at the baseline, 10. The
    // indent leaves 60 pixels, which "aaaa bbbb " would fill exactly, so the line breaks one word
    // earlier.
    auto* margin = new MarginGlyph;
    margin->SetLevel(1);
    page->AddChild(margin);
    text.Add(page.get(), "aaaa bbbb cccc");
    EXPECT_EQ("40,10 0x0\n"
              "40,0 30x12 \"aaaa \"\n"
              "40,12 54x12 \"bbbb cccc\"\n",
        LayOut());
}

TEST_F(PageLayoutTest, DefinitionTermsKeepShortTermsOnTheirLine)
{
    // Five letters take 30 pixels and end before the indent at 40; nine take 54 and pass it, which
    // sends the definition to the next line.
    for (auto [term, sameLine] : {std::pair{std::string("abcde"), true}, std::pair{std::string("abcdefghi"), false}}) {
        SCOPED_TRACE(term);
        page.reset(NewPage(200));
        page->AddChild(Break(kHard));
        text.Add(page.get(), term);
        auto* dd = new DDMarginGlyph;
        dd->SetLevel(1);
        page->AddChild(dd);
        TextGlyph* definition = text.Add(page.get(), "def");
        page->Layout(&port);
        // The longer term's line adds its 12 pixels: 14 + 12 = 26.
        EXPECT_EQ(sameLine ? 14 : 26, definition->GetTop()); // after the first BR's empty line
        EXPECT_EQ(40, definition->GetLeft()); // the indent starts at 40 either way
    }
}

TEST_F(PageLayoutTest, DefinitionAfterAnOverflowingRunStartsANewLine)
{
    // Twenty characters make 120 pixels, beyond both the indent and the page's right edge at 100.
    text.Add(page.get(), "abcdefghijklmnopqrst", kStyleNoWrap);
    auto* dd = new DDMarginGlyph;
    dd->SetLevel(1);
    page->AddChild(dd);
    TextGlyph* definition = text.Add(page.get(), "def");
    page->Layout(&port);
    EXPECT_EQ(12, definition->GetTop());
    EXPECT_EQ(40, definition->GetLeft());
}

TEST_F(PageLayoutTest, RulesSizeFromTheLine)
{
    page.reset(NewPage(400));
    auto* rule = new RuleGlyph;
    // The last argument makes the 50 a percentage, so the rule takes 200 of the page's 400 pixels.
    rule->SetAttribute(A_WIDTH, 50, true);
    page->AddChild(rule);
    EXPECT_EQ("0,0 200x14\n", LayOut());
    page->Draw(&port);
    port.BeginDrawing(nullptr);
    // Calls recorded so far are dropped, so that the first two entries below come from the rule
    // alone.
    port.calls.clear();
    rule->Draw(&port);
    // A default rule is 2 pixels high: the glyph's 14 inset by 6 twice.
    EXPECT_EQ("move 0,7", port.calls[0]);
    EXPECT_EQ("line 0,6 #808080", port.calls[1]);
}

// Letters start over after 26, so 28 gives the same label as 2, while 26 itself is still Z. The
// number 300 is expected as 44, which is 300 - 256. A kind without a label style, such as 'd',
// gives an empty label without even the dot.
TEST(BulletTest, Labels)
{
    struct Case {
        char kind;
        int32_t number;
        const char* label;
    } cases[] = {
        {'A', 28, "B."}, {'A', 2, "B."}, {'A', 26, "Z."}, {'1', 300, "44."}, {'a', 3, "c."},
        {'I', 4, "IV."}, {'i', 8, "iix."}, {'I', 9, "IX."}, {'I', 40, "XL."}, {'d', 1, ""},
    };
    for (const Case& c : cases) {
        BulletGlyph bullet;
        bullet.SetKind(c.kind, c.number);
        EXPECT_EQ(c.label, bullet.Label()) << c.kind << c.number;
    }
    EXPECT_EQ("M", RomanNumeral(5000));
}

TEST(BulletTest, NumbersDrawRightAlignedBeforeTheItem)
{
    FakePort port;
    Text text;
    std::unique_ptr<PageGlyph> page(NewPage(200));
    auto* margin = new MarginGlyph;
    margin->SetLevel(1);
    page->AddChild(margin);
    auto* bullet = new BulletGlyph;
    bullet->SetKind('1', 12);
    page->AddChild(bullet);
    text.Add(page.get(), "item");
    page->Layout(&port);
    EXPECT_EQ(40, bullet->GetLeft());
    EXPECT_EQ(10, bullet->GetTop()); // the baseline
    port.calls.clear();
    bullet->Draw(&port);
    // The label is 18 pixels wide and ends at 32, leaving 8 pixels before the item at 40. Its top
    // is the baseline less the ascent: 10 - 10 = 0.
    EXPECT_EQ((std::vector<std::string>{"text 14,0 \"12.\""}), port.calls);
}
