/*
 * Turns drawing calls in pixels into characters kept in a map of rows, keyed relative to the first
 * row of the grid. DrawText does the writing, and DrawRule goes through it with dashes. Text()
 * joins the rows into lines, wrapping the long ones when wrapping is on, while Row() gives the raw
 * cells. Resize must come before the drawing it is meant for, as it empties the grid.
 */
#include "selection/TextDrawPort.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TextDrawPort::TextDrawPort(int32_t firstRow, int32_t rowCount, int32_t columns)
    : fColumns(std::max(columns, 0)), fBlank(size_t(std::max(columns, 0)), ' ')
{
    // Ascent and descent add up to 12, the height of a cell and of a line.
    fFontAscent = 10;
    fFontDescent = 2;
    Resize(firstRow, rowCount);
}

void TextDrawPort::Resize(int32_t firstRow, int32_t rowCount)
{
    fRows.clear();
    fFirstRow = firstRow;
    fRowCount = std::max(rowCount, 0);
    fLastRow = -1;
}

TextDrawPort::~TextDrawPort() = default;

void TextDrawPort::DrawRule(const OrdRect& rect, bool)
{
    // One dash for each full 8 pixels: a width of 100 gives 12, a width under 8 gives no rule.
    int32_t count = (rect.right - rect.left) / 8;
    if (count <= 0)
        return;
    std::string dashes(size_t(count), '-');
    DrawText(rect.left, rect.top, dashes.data(), count, false);
}

void TextDrawPort::SetStyle(const Style&) {}

int32_t TextDrawPort::TextWidth(const char*, int32_t count)
{
    return 8 * count;
}

void TextDrawPort::DrawText(int32_t x, int32_t y, const char* text, int32_t count, bool)
{
    if (fColumns == 0 || count <= 0)
        return;
    // Column 0 starts at x 8, so x 24 is column 2. Division rounds towards zero, so x 3 also lands
    // in column 0.
    int32_t column = (x - 8) / 8;
    int32_t row = y / 12;
    // The sum is made in 64 bits so that a large first row cannot overflow it.
    if (y < 0 || row < fFirstRow || int64_t(row) >= int64_t(fFirstRow) + fRowCount)
        return;
    if (column < 0) {
        // Text left of the first column is not written.
        int32_t skip = -column;
        // Rounds up, so a character partly left of the grid goes too: x -4 gives column -1 but
        // skips 2 characters.
        if (x - 8 < 0 && (x - 8) % 8 != 0)
            skip = (8 - x + 7) / 8;
        if (skip >= count)
            return;
        text += skip;
        count -= skip;
        column = 0;
    }
    // A start beyond the last column makes the count negative, which the next test catches.
    if (!fWrap)
        count = std::min(count, fColumns - column);
    if (count <= 0)
        return;
    fLastRow = std::max(fLastRow, row - fFirstRow);
    std::string& cells = fRows[row - fFirstRow];
    // A row is never shorter than the grid, as Row() promises. With 80 columns and wrapping on, 10
    // characters at column 75 make it 85 long.
    size_t end = std::max(size_t(fColumns), size_t(column) + size_t(count));
    if (cells.size() < end)
        cells.resize(end, ' ');
    memcpy(&cells[size_t(column)], text, size_t(count));
}

void TextDrawPort::Reserved1() {}
void TextDrawPort::Reserved2() {}

int32_t TextDrawPort::GetLineHeight()
{
    return 12;
}

const char* TextDrawPort::Row(int32_t row) const
{
    if (row < 0 || row >= fRowCount || fColumns == 0)
        return nullptr;
    auto it = fRows.find(row);
    return it != fRows.end() ? it->second.data() : fBlank.data();
}

// A row longer than the grid is cut into lines of at most Columns() cells,
// each after the last blank that still fits (inside a word longer than a
// line, at the last column), as the layout breaks its lines. The lines after
// the first keep the row's indent when that leaves room for text.
void TextDrawPort::AppendWrapped(std::string& out, const std::string& row, size_t length) const
{
    const size_t columns = size_t(fColumns);
    size_t indent = 0;
    while (indent < length && row[indent] == ' ')
        indent++;
    // Keeps at least half the width for text, so the room on later lines cannot drop to zero.
    if (indent > columns / 2)
        indent = 0;
    size_t at = 0;
    bool first = true;
    while (at < length) {
        size_t room = first ? columns : columns - indent;
        size_t end = at + room;
        size_t next = end;
        if (end >= length) {
            end = next = length;
        } else {
            // The search begins one past the last cell, so a word that exactly fills the line
            // stays whole. With 10 columns, "hello brave world" breaks after "hello", as "brave"
            // would end in the eleventh cell.
            size_t blank = end;
            while (blank > at && row[blank] != ' ')
                blank--;
            if (row[blank] == ' ' && blank > at) {
                end = blank;
                next = blank;
            }
        }
        size_t cut = end;
        while (cut > at && row[cut - 1] == ' ')
            cut--;
        if (!first)
            out.append(indent, ' ');
        out.append(row, at, cut - at);
        out += '\n';
        at = next;
        // Blanks at the break are dropped; the indent is added separately.
        while (at < length && row[at] == ' ')
            at++;
        first = false;
    }
}

std::string TextDrawPort::Text() const
{
    std::string out;
    int32_t next = 0;
    for (const auto& [r, cells] : fRows) {
        if (r > fLastRow)
            break;
        // Rows never written become empty lines: after row 0, row 3 first adds two.
        out.append(size_t(r - next), '\n');
        next = r + 1;
        size_t n = cells.size();
        // Blanks are cut before the length is compared, so they alone do not make a row wrap.
        while (n > 0 && cells[n - 1] == ' ')
            n--;
        if (fWrap && n > size_t(fColumns))
            AppendWrapped(out, cells, n);
        else
            out.append(cells, 0, n) += '\n';
    }
    return out;
}
