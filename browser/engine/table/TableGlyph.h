#pragma once
// An HTML table: collects its cells row by row while the page is parsed,
// stays closed to layout until /TABLE, then sizes columns from the cells'
// minimum and natural widths, rows from the laid-out cells, and draws the
// borders, backgrounds and cell contents.

#include <cstdint>
#include <vector>

#include "page/PageGlyph.h"

class CellGlyph;

class TableGlyph : public PageGlyph {
public:
    TableGlyph();
    ~TableGlyph() override;

    void GetInfo(CString& info) override;
    int32_t GetWidth() override;
    int32_t GetMaxWidth(DrawPort* port) override;
    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    bool IsTable() override;
    void SetAttribute(int32_t attribute, int32_t value, bool isPercent) override;
    void AddChild(Glyph* child) override;
    virtual bool HasOpenCell();
    virtual bool HasOpenRow();

    TableGlyph* GetEnclosingTable() const { return fEnclosing; }
    void SetEnclosingTable(TableGlyph* table) { fEnclosing = table; }
    // How many tables enclose this one (0 for an outermost table).
    int32_t NestingDepth() const;

    void StartRow();
    CellGlyph* NewCell(bool isHeader);
    void AddCell(CellGlyph* cell);
    void EndCell();
    void EndRow();
    void EndTable();
    void SetCaption(CellGlyph* cell);
    CellGlyph* OpenCell() const { return fOpenCell; }

    int32_t Rows() const { return fRows; }
    int32_t Columns() const { return fColumns; }
    int16_t Border() const { return fBorder; }
    int16_t CellBorder() const { return fCellBorder; }
    int16_t CellSpacing() const { return fSpacing; }
    int16_t CellPadding() const { return fPadding; }
    int32_t MinimumWidth() const { return fMinWidth; }

    // Deeper tables are not opened by the document builder.
    static constexpr int32_t kMaxNesting = 16;

    // How many cells were laid out to be drawn, and how many only measured
    // for their widths, in this thread so far: the layout's work.
    static int64_t CellLayouts();
    static int64_t CellMeasures();

private:
    void LayoutColumns(DrawPort* port, bool measuring);
    void LayoutRows(DrawPort* port);
    void LayoutCaption(DrawPort* port);
    int32_t AvailableWidth();
    std::vector<CellGlyph*> Cells();

    TableGlyph* fEnclosing = nullptr;
    int32_t fRows = 0;
    int32_t fColumns = 0;
    int32_t fCurrentColumn = 0;
    bool fRowOpen = false;
    CellGlyph* fOpenCell = nullptr;
    int16_t fSpacing = 2;
    int16_t fPadding = 1;
    int16_t fCellBorder = 0;
    int16_t fBorder = 0;
    // The border, spacing and padding as given: a table too narrow for them
    // gives some up in one layout, and each layout starts from these.
    bool fGivenKept = false;
    int16_t fGivenBorder = 0;
    int16_t fGivenCellBorder = 0;
    int16_t fGivenSpacing = 0;
    int16_t fGivenPadding = 0;
    int16_t fRowVAlign;
    CellGlyph* fCaption = nullptr;
    int16_t fCaptionSide = 0;
    int32_t fSpecWidth = 0;
    bool fSpecWidthIsPercent = false;
    int32_t fMinWidth = 0;
    // Cells of earlier rows that reach into later rows, for AddCell.
    std::vector<CellGlyph*> fSpanningCells;
    std::vector<CellGlyph*> fRowCells;
};
