// Table layout on the port of fixed metrics. The expected geometry is worked
// out by hand from the column and row rules (see each case).

#include <gtest/gtest.h>

#include <memory>

#include "table/CellGlyph.h"
#include "table/TableGlyph.h"
#include "tests/FakePort.h"
#include "tests/LayoutHelpers.h"

using namespace enginetest;

namespace {

class TableTest : public ::testing::Test {
protected:
    FakePort port;
    Text text;
    std::unique_ptr<PageGlyph> page{NewPage(600)};
    TableGlyph* table = new TableGlyph;

    CellGlyph* Cell(const std::string& content, bool header = false)
    {
        CellGlyph* cell = table->NewCell(header);
        table->AddCell(cell);
        if (!content.empty())
            text.Add(cell, content);
        return cell;
    }
    void Finish()
    {
        table->EndTable();
        page->AddChild(table);
        page->Layout(&port);
    }
    static std::string Box(Glyph* g)
    {
        return std::to_string(g->GetLeft()) + "," + std::to_string(g->GetTop()) + " " + std::to_string(g->GetWidth())
            + "x" + std::to_string(g->GetHeight());
    }
};

} // namespace

TEST_F(TableTest, BorderAttribute)
{
    table->SetAttribute(A_BORDER, -1, false); // BORDER without a value
    EXPECT_EQ(1, table->Border());
    EXPECT_EQ(1, table->CellBorder());
    TableGlyph none;
    none.SetAttribute(A_BORDER, 0, false);
    EXPECT_EQ(0, none.Border());
    EXPECT_EQ(0, none.CellBorder());
    delete table;
    table = nullptr;
}

TEST_F(TableTest, AutomaticWidthKeepsTheNaturalWidth)
{
    CellGlyph* cell = Cell("abcd");
    Finish();
    // x starts at spacing 2 + padding 1; the column is the text's 24; then
    // spacing and padding on both sides: 2 + (2 + 24 + 2) + 2 - 2 = 30.
    EXPECT_EQ("3,3 24x12", Box(cell));
    EXPECT_EQ("0,0 30x18", Box(table));
}

TEST_F(TableTest, PercentagesAreRescaled)
{
    table->SetAttribute(A_WIDTH, 400, false);
    table->StartRow();
    CellGlyph* a = Cell("ab");
    a->SetAttribute(A_WIDTH, 50, true);
    CellGlyph* b = Cell("ab");
    b->SetAttribute(A_WIDTH, 25, true);
    Finish();
    // 50% and 25% become 66% and 33%: asked widths 257 and 129 of the 390 pixels
    // left after padding and spacing; low 200 (half the table) and 129; the
    // 4 pixels beyond M = 396 are shared: 259 and 131.
    EXPECT_EQ("3,3 259x12", Box(a));
    EXPECT_EQ("266,3 131x12", Box(b));
    EXPECT_EQ(400, table->GetWidth());
    // The rescaling is the layout's own: the cells keep their given widths,
    // and laying the table out again gives the same boxes.
    EXPECT_EQ(50, a->SpecifiedWidth());
    EXPECT_EQ(25, b->SpecifiedWidth());
    page->ForgetLayout();
    page->Layout(&port);
    EXPECT_EQ("3,3 259x12", Box(a));
    EXPECT_EQ("266,3 131x12", Box(b));
}

// A fixed width among the percentages, and a cell wider than the page: each
// layout starts from the given percentages and padding, so relayouts (a
// window resized and back) give the same columns.
TEST_F(TableTest, RelayoutsGiveTheSameColumns)
{
    table->SetAttribute(A_WIDTH, 400, false);
    table->SetAttribute(A_CELLPADDING, 30, false);
    table->StartRow();
    CellGlyph* a = Cell("ab");
    a->SetAttribute(A_WIDTH, 50, true);
    CellGlyph* b = Cell("ab");
    b->SetAttribute(A_WIDTH, 100, false);
    CellGlyph* c = Cell(std::string(110, 'x')); // wider than the page: the padding gives way
    c->SetAttribute(A_WIDTH, 20, true);
    Finish();
    std::string first = Box(a) + " " + Box(b) + " " + Box(c) + " " + Box(table);
    int16_t padding = table->CellPadding();
    for (int i = 0; i < 3; i++) {
        page->ForgetLayout();
        page->Layout(&port);
        EXPECT_EQ(first, Box(a) + " " + Box(b) + " " + Box(c) + " " + Box(table)) << i;
        EXPECT_EQ(padding, table->CellPadding()) << i;
    }
}

TEST_F(TableTest, FullWidthSharesTheExtraWidth)
{
    table->SetAttribute(A_WIDTH, 100, true);
    CellGlyph* a = Cell("ab");
    CellGlyph* b = Cell("abcd");
    Finish();
    // M = 2 + (2 + 12 + 2) + (2 + 24 + 2) = 46; each column gets (600 - 46) / 2.
    EXPECT_EQ("3,3 289x12", Box(a));
    EXPECT_EQ("296,3 301x12", Box(b));
    EXPECT_EQ(600, table->GetWidth());
}

TEST_F(TableTest, ColumnSpansAreCutToTheTable)
{
    CellGlyph* wide = Cell("ab");
    wide->SetAttribute(A_COLSPAN, 3, false);
    table->StartRow();
    Cell("cd");
    Finish();
    EXPECT_EQ(1, table->Columns());
    EXPECT_EQ(2, table->Rows());
    EXPECT_EQ(1, wide->ColSpan());
}

TEST_F(TableTest, RowSpansTakeTheNextColumns)
{
    CellGlyph* tall = Cell("ab");
    tall->SetAttribute(A_ROWSPAN, 2, false);
    CellGlyph* right = Cell("cd");
    table->StartRow();
    CellGlyph* below = Cell("ef");
    Finish();
    EXPECT_EQ(0, tall->Column());
    EXPECT_EQ(1, right->Column());
    EXPECT_EQ(1, below->Column());
    EXPECT_EQ(1, below->Row());
    // Two rows of 12 with 2 * padding + spacing between them: the tall
    // cell's content sits in the middle of its 28 pixels.
    EXPECT_EQ("3,3 12x28", Box(tall));
    EXPECT_EQ("19,19 12x12", Box(below));
    EXPECT_EQ(3 + 8, static_cast<Glyph*>(tall->GetChildren())->GetTop());
}

TEST_F(TableTest, VerticalAlignmentInARow)
{
    CellGlyph* twoLines = Cell("ab");
    auto* br = new LineBreakGlyph;
    twoLines->AddChild(br);
    text.Add(twoLines, "cd");
    CellGlyph* middle = Cell("x");
    CellGlyph* top = Cell("y");
    top->SetAttribute(A_VALIGN, AV_BASELINE, false);
    CellGlyph* bottom = Cell("z");
    bottom->SetAttribute(A_VALIGN, AV_BOTTOM, false);
    Finish();
    EXPECT_EQ(24, middle->GetHeight());
    EXPECT_EQ(3 + 6, middle->GetChildren()->GetTop());
    EXPECT_EQ(3, top->GetChildren()->GetTop()); // BASELINE behaves as TOP
    EXPECT_EQ(3 + 12, bottom->GetChildren()->GetTop());
}

TEST_F(TableTest, PercentageHeightIsIgnored)
{
    CellGlyph* cell = Cell("ab");
    cell->SetAttribute(A_HEIGHT, 50, true);
    CellGlyph* fixed = Cell("cd");
    fixed->SetAttribute(A_HEIGHT, 40, false);
    Finish();
    EXPECT_EQ(0, cell->SpecifiedHeight());
    EXPECT_EQ(40, cell->GetHeight());
}

TEST_F(TableTest, NarrowLineShrinksColumnsThenBorders)
{
    page.reset(NewPage(50));
    table->SetAttribute(A_BORDER, 3, false);
    table->SetAttribute(A_CELLPADDING, 5, false);
    table->SetAttribute(A_CELLSPACING, 4, false);
    Cell("aaaaa bbbbb");
    Finish();
    EXPECT_EQ(1, table->Border());
    EXPECT_EQ(1, table->CellBorder());
    EXPECT_EQ(1, table->CellPadding());
    EXPECT_EQ(1, table->CellSpacing());
}

TEST_F(TableTest, Captions)
{
    auto* caption = new CellGlyph;
    text.Add(caption, "cap");
    table->SetCaption(caption);
    CellGlyph* cell = Cell("abcdef");
    Finish();
    // Above the table: the rows move down by the caption's 14 pixels.
    EXPECT_EQ(0, caption->GetTop());
    EXPECT_EQ(14 + 3, cell->GetTop());
    EXPECT_EQ(18 + 14, table->GetHeight());

    page.reset(NewPage(600));
    table = new TableGlyph;
    auto* under = new CellGlyph;
    under->SetAttribute(A_ALIGN, AV_BOTTOM, false);
    text.Add(under, "cap");
    table->SetCaption(under);
    CellGlyph* first = Cell("abcdef");
    Finish();
    EXPECT_EQ(3, first->GetTop());
    EXPECT_EQ(18, under->GetTop());
}

TEST_F(TableTest, TextBeforeTheFirstCellGoesToTheParent)
{
    table->SetParent(page.get());
    auto* stray = new LineBreakGlyph;
    table->AddChild(stray);
    EXPECT_EQ(page.get(), stray->GetParent());
    Cell("ab");
    Finish();
}
