#pragma once
// A drawing port that renders a page as characters into a grid of cells,
// 8 by 12 pixels each: text export and text dumps of pages. Rows hold only
// what was written, so a tall page with long gaps costs no memory for them.

#include <cstdint>
#include <map>
#include <string>

#include "draw/DrawPort.h"

class TextDrawPort : public DrawPort {
public:
    TextDrawPort(int32_t firstRow, int32_t rowCount, int32_t columns);
    ~TextDrawPort() override;

    void DrawRule(const OrdRect& rect, bool noShade) override;
    void SetStyle(const Style& style) override;
    int32_t TextWidth(const char* text, int32_t count) override;
    void DrawText(int32_t x, int32_t y, const char* text, int32_t count, bool overBackgroundImage) override;
    void Reserved1() override;
    void Reserved2() override;
    int32_t GetLineHeight() override;

    int32_t FirstRow() const { return fFirstRow; }
    int32_t RowCount() const { return fRowCount; }
    int32_t Columns() const { return fColumns; }
    // Highest row written, relative to the first row; -1 when none.
    int32_t LastRow() const { return fLastRow; }
    // The row's cells: at least Columns() of them (more where text was kept
    // beyond the last column).
    const char* Row(int32_t row) const;
    // Gives the grid new rows (blank); what was drawn is dropped.
    void Resize(int32_t firstRow, int32_t rowCount);
    // Keeps text drawn right of the last column (a preformatted line or a
    // table wider than the grid) instead of cutting it; Text() then wraps
    // such rows at the last column, at a blank where there is one.
    void SetWrap(bool wrap) { fWrap = wrap; }
    // The written rows, trailing blanks cut, one line each.
    std::string Text() const;

private:
    void AppendWrapped(std::string& out, const std::string& row, size_t length) const;

    int32_t fFirstRow = 0;
    int32_t fRowCount = 0;
    int32_t fColumns;
    int32_t fLastRow = -1;
    bool fWrap = false;
    std::map<int32_t, std::string> fRows;
    std::string fBlank;
};
