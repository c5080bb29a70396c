// Glyph base classes, line breaking and the drawing interfaces' shared parts.

#include <gtest/gtest.h>

#include "base/CBucket.h"
#include "draw/Region.h"
#include "glyph/Glyph.h"
#include "glyph/LineBreak.h"
#include "glyph/TextGlyph.h"
#include "tests/FakePort.h"

using enginetest::FakePort;

namespace {

// Checks line breaking on raw UTF-8, the measuring and splitting of text glyphs, the parent and
// child links of composite glyphs, and how a port draws bevels and region highlights. TextRun puts
// a string into a bucket and points a glyph at it, while Pieces cuts a string by calling
// PieceLength again from where the last piece ended. FakePort takes the place of a screen: it
// gives six pixels to a character, the source of the widths expected below, and records drawing
// calls in order as strings.
struct TextRun {
    // Declared before the glyph, which is given its address, so the bucket is built first and
    // destroyed last.
    CBucket bucket;
    TextGlyph glyph;
    explicit TextRun(const std::string& text, uint32_t styleBits = 0)
    {
        bucket.AddData(text.data(), int32_t(text.size()));
        Style style;
        style.bits = styleBits;
        glyph.SetText(&bucket, 0, int32_t(text.size()), style);
    }
};

std::vector<std::string> Pieces(const std::string& text)
{
    std::vector<std::string> out;
    for (int32_t s = 0; s < int32_t(text.size());) {
        int32_t n = PieceLength(text.data(), int32_t(text.size()), s);
        out.push_back(text.substr(size_t(s), size_t(n)));
        // Relies on PieceLength answering at least 1; a zero would repeat the same piece forever.
        s += n;
    }
    return out;
}

} // namespace

TEST(LineBreakTest, BreakOpportunities)
{
    struct Case {
        std::string text;
        // A byte index, not a character index: 3 is where the second character starts after a
        // three-byte ideograph.
        int32_t position;
        bool expected;
    } cases[] = {
        {"a b", 1, true},
        {"a-b", 1, true},
        {"a/b", 1, true},
        {"a.b", 1, false},
        {"abc", 1, false},
        {"a\xC2\xA0" "b", 1, false},                  // no-break space
        {"\xE4\xB8\x80\xE3\x80\x82x", 0, false},       // ideograph before U+3002
        {"\xE4\xB8\x80\xE3\x80\x82x", 3, true},        // after the full stop
        {"\xE4\xB8\x80\xE4\xB8\x80", 0, true},         // between ideographs
        {"\xE3\x80\x8C\xE4\xB8\x80", 0, false},        // opening bracket never ends a line
        {"a\xE4\xB8", 1, true},                        // cut by the end of the run
        {"\xC3\xA9\xE4\xB8\x80", 0, false},            // a two-byte letter before an ideograph
        {"a\xC3", 1, true},                            // a two-byte letter cut by the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.position));
        EXPECT_EQ(c.expected, CanBreakAfter(c.position, c.text.data(), int32_t(c.text.size())));
    }
    // The bytes fill the word from the top, so a three-byte character leaves the lowest byte zero.
    EXPECT_EQ(0xE3808100u, PackUTF8("\xE3\x80\x81", 3));
    // A stray continuation byte counts as one byte long, so a scan can still step over it.
    EXPECT_EQ(1, UTF8CharLength(0x80));
    EXPECT_EQ(2, UTF8CharLength(0xC3));
    EXPECT_EQ(4, UTF8CharLength(0xF0));
    EXPECT_FALSE(IsUTF8LeadByte(0x80));
}

TEST(LineBreakTest, PiecesEndAfterSpacesAndAroundPunctuation)
{
    EXPECT_EQ((std::vector<std::string>{"ab", "-", "cd ", "ef"}), Pieces("ab-cd ef"));
    EXPECT_EQ((std::vector<std::string>{"ab  ", "cd"}), Pieces("ab  cd"));
    EXPECT_EQ((std::vector<std::string>{"a\xC2\xA0" "b"}), Pieces("a\xC2\xA0" "b"));
    // The second ideograph keeps U+3002 because no break is allowed before the full stop; the
    // first ideograph stands alone.
    EXPECT_EQ((std::vector<std::string>{"\xE4\xB8\x80", "\xE4\xB8\x80\xE3\x80\x82", "x"}),
        Pieces("\xE4\xB8\x80\xE4\xB8\x80\xE3\x80\x82x"));
}

TEST(TextGlyphTest, MinimumWidthIsTheWidestPiece)
{
    FakePort port;
    TextRun hyphen("ab-cd efg");
    EXPECT_EQ(18, hyphen.glyph.GetMaxWidth(&port)); // efg; neither "-" nor the blank counts
    TextRun nbsp("ab\xC2\xA0" "cd");
    // Five characters in six bytes give 5 * 6 = 30: the no-break space takes two bytes but one
    // width, and does not split the run.
    EXPECT_EQ(30, nbsp.glyph.GetMaxWidth(&port));
}

TEST(TextGlyphTest, FindBreak)
{
    FakePort port;
    TextRun run("abc def");
    // "abc " is 24 pixels: a sum equal to the maximum does not fit.
    EXPECT_EQ(0, run.glyph.FindBreak(24, true, &port));
    EXPECT_EQ(4, run.glyph.FindBreak(25, true, &port));
    EXPECT_EQ(7, run.glyph.FindBreak(100, true, &port));
    // An empty line breaks inside the word, at least one character.
    TextRun word("abcdefgh");
    // Three characters take 18 of the 20 pixels and a fourth would need 24.
    EXPECT_EQ(3, word.glyph.FindBreak(20, false, &port));
    EXPECT_EQ(1, word.glyph.FindBreak(2, false, &port));
    TextRun noWrap("abc def ghi", kStyleNoWrap);
    // Without wrapping the whole length comes back, although 11 characters need far more than 10
    // pixels.
    EXPECT_EQ(11, noWrap.glyph.FindBreak(10, true, &port));
}

TEST(TextGlyphTest, LayoutSplitAndOffsets)
{
    FakePort port;
    TextRun run("abc def");
    run.glyph.Layout(&port);
    EXPECT_EQ(42, run.glyph.GetWidth());
    EXPECT_EQ(-10, run.glyph.GetTop());
    EXPECT_EQ(12, run.glyph.GetHeight());

    run.glyph.SetLeft(100);
    EXPECT_EQ(0, run.glyph.OffsetAtX(99, &port));
    EXPECT_EQ(0, run.glyph.OffsetAtX(103, &port)); // half way: the earlier edge
    EXPECT_EQ(1, run.glyph.OffsetAtX(104, &port));
    // The right edge is 100 + 42 = 142, which maps to the offset after the last character.
    EXPECT_EQ(7, run.glyph.OffsetAtX(142, &port));
    EXPECT_EQ(124, run.glyph.XAtOffset(4, &port));

    TextGlyph* rest = run.glyph.Split(4, &port);
    EXPECT_EQ(kSoft, rest->GetBreakType());
    EXPECT_EQ(4, run.glyph.GetLength());
    EXPECT_EQ(24, run.glyph.GetWidth());
    EXPECT_EQ(18, rest->GetWidth());
    EXPECT_EQ(std::string("def"), std::string(rest->GetText(), size_t(rest->GetLength())));
    // LocalOffset takes an offset in the whole text: the rest starts at 4, so 5 becomes 1, and 3
    // lies before it and gives -1.
    EXPECT_EQ(1, rest->LocalOffset(5));
    EXPECT_EQ(-1, rest->LocalOffset(3));
    EXPECT_TRUE(rest->CanBreakBefore()); // the byte before it is a blank
    run.glyph.Append(rest);
    EXPECT_EQ(7, run.glyph.GetLength());
    // Append takes back the length but not the object, so the caller still deletes it.
    delete rest;
}

TEST(GlyphTest, InfoAndBreakNames)
{
    Glyph glyph;
    CString info;
    // A value without a break name, to reach the fallback text.
    glyph.SetBreakType(9);
    glyph.GetInfo(info);
    EXPECT_STREQ("No Object Info BAD BREAK ", info.mStr);
    TextRun run("hi");
    run.glyph.SetTop(5);
    CString text;
    run.glyph.GetInfo(text);
    EXPECT_STREQ("No Object Info [  5,  0]  \"hi\"", text.mStr);
    EXPECT_TRUE(LineBreakGlyph().IsHardBreak());
    EXPECT_FALSE(AlignmentGlyph().IsHardBreak());
    EXPECT_TRUE(AlignmentGlyph().IsBreak());
}

TEST(GlyphTest, CompositeMovesAndOwnsChildren)
{
    CompositeGlyph parent;
    auto* a = new CompositeGlyph;
    a->SetTop(10);
    a->SetLeft(20);
    parent.AddChild(a);
    EXPECT_EQ(&parent, a->GetParent());
    parent.SetTop(5);
    parent.SetLeft(7);
    // Moving a parent shifts its children by the same distance: 10 + 5 here, and 20 + 7 for the
    // left side.
    EXPECT_EQ(15, a->GetTop());
    EXPECT_EQ(27, a->GetLeft());
    auto* b = new AlignmentGlyph;
    parent.AddChildAfter(b, a);
    EXPECT_EQ(b, parent.GetLastChild());
    b->SetAlign(7);
    b->Layout(nullptr);
    // Laying out the alignment glyph passes its value up to the parent.
    EXPECT_EQ(7, parent.GetAlign());
    parent.DeleteChild(a);
    EXPECT_EQ(b, parent.GetChildren());
}

TEST(DrawPortTest, BevelGreysFollowTheBackground)
{
    FakePort white;
    white.SetColors(0, 0xFFFFFF, 0xFF, 0xFF, 0xFF);
    white.DrawBevel(OrdRect(0, 0, 10, 5));
    // Right and bottom are exclusive, so a 10 by 5 rectangle has its last pixel at 9,4. The upper
    // left sides take the darker grey.
    EXPECT_EQ((std::vector<std::string>{"move 0,4", "line 0,0 #B0B0B0", "line 9,0 #B0B0B0", "line 9,4 #E8E8E8",
                  "line 0,4 #E8E8E8"}),
        white.calls);
    FakePort grey;
    // One step off pure white is enough to select the other pair of greys.
    grey.SetColors(0, 0xFFFFFE, 0xFF, 0xFF, 0xFF);
    grey.DrawBevel(OrdRect(0, 0, 10, 5));
    EXPECT_EQ("line 0,0 #808080", grey.calls[1]);
    EXPECT_EQ("line 9,4 #F0F0F0", grey.calls[3]);
    // The bevel's greys must not remain as the port's foreground colour.
    EXPECT_EQ(0u, grey.fFore);
    EXPECT_EQ(0xC0C0C0u, grey.DefaultBackgroundColor());
}

TEST(DrawPortTest, RegionHiliteInvertsOnChange)
{
    FakePort port;
    enginetest::RectRegion region;
    region.SetHilite(&port, 0);
    EXPECT_TRUE(port.calls.empty());
    region.SetHilite(&port, 1);
    EXPECT_EQ(1u, port.calls.size());
    // -1 draws once more but leaves the stored state at 1.
    region.SetHilite(&port, -1);
    EXPECT_EQ(2u, port.calls.size());
    EXPECT_EQ(1, region.Hilite());
}
