#include "selection/TextDrawPort.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TextDrawPort::TextDrawPort(int32_t firstRow, int32_t rowCount, int32_t columns) : fColumns(std::max(columns, 0))
{
    fFontAscent = 10;
    fFontDescent = 2;
    Resize(firstRow, rowCount);
}

void TextDrawPort::Resize(int32_t firstRow, int32_t rowCount)
{
    free(fGrid);
    fGrid = nullptr;
    fFirstRow = firstRow;
    fRowCount = std::max(rowCount, 0);
    fLastRow = -1;
    size_t size = size_t(fRowCount) * size_t(fColumns);
    if (size > 0 && size < (size_t(1) << 31)) {
        fGrid = static_cast<char*>(malloc(size));
        if (fGrid)
            memset(fGrid, ' ', size);
    }
    if (!fGrid)
        fRowCount = 0;
}

TextDrawPort::~TextDrawPort()
{
    free(fGrid);
}

void TextDrawPort::DrawRule(const OrdRect& rect, bool)
{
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
    if (!fGrid)
        return;
    int32_t column = (x - 8) / 8;
    int32_t row = y / 12;
    if (y < 0 || row < fFirstRow || row >= fFirstRow + fRowCount)
        return;
    if (column < 0) {
        // Text left of the first column is not written.
        int32_t skip = -column;
        if (x - 8 < 0 && (x - 8) % 8 != 0)
            skip = (8 - x + 7) / 8;
        if (skip >= count)
            return;
        text += skip;
        count -= skip;
        column = 0;
    }
    count = std::min(count, fColumns - column);
    if (count <= 0)
        return;
    fLastRow = std::max(fLastRow, row - fFirstRow);
    memcpy(fGrid + size_t(row - fFirstRow) * size_t(fColumns) + size_t(column), text, size_t(count));
}

void TextDrawPort::Reserved1() {}
void TextDrawPort::Reserved2() {}

int32_t TextDrawPort::GetLineHeight()
{
    return 12;
}

const char* TextDrawPort::Row(int32_t row) const
{
    if (!fGrid || row < 0 || row >= fRowCount)
        return nullptr;
    return fGrid + size_t(row) * size_t(fColumns);
}

std::string TextDrawPort::Text() const
{
    std::string out;
    for (int32_t r = 0; r <= fLastRow; r++) {
        const char* row = Row(r);
        int32_t n = fColumns;
        while (n > 0 && row[n - 1] == ' ')
            n--;
        out.append(row, size_t(n));
        out += '\n';
    }
    return out;
}
