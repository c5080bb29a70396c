#pragma once
// One table cell (TD, TH) or the caption: a page of its own width, placed by
// its table.

#include <cstdint>

#include "page/PageGlyph.h"

class CellGlyph : public PageGlyph {
public:
    CellGlyph();
    ~CellGlyph() override;

    void GetInfo(CString& info) override;
    bool IsCell() override;
    void SetAttribute(int32_t attribute, int32_t value, bool isPercent) override;

    void SetPosition(int16_t row, int16_t column)
    {
        fRow = row;
        fColumn = column;
    }
    int16_t Row() const { return fRow; }
    int16_t Column() const { return fColumn; }
    int16_t RowSpan() const { return fRowSpan; }
    int16_t ColSpan() const { return fColSpan; }
    void SetRowSpan(int16_t span) { fRowSpan = span; }
    void SetColSpan(int16_t span) { fColSpan = span; }
    int16_t VerticalAlign() const { return fVAlign; }
    void SetVerticalAlign(int16_t align) { fVAlign = align; }
    int32_t SpecifiedWidth() const { return fSpecWidth; }
    bool WidthIsPercent() const { return fSpecWidthIsPercent; }
    void SetSpecifiedWidth(int32_t width, bool isPercent)
    {
        fSpecWidth = width;
        fSpecWidthIsPercent = isPercent;
    }
    int32_t SpecifiedHeight() const { return fSpecHeight; }
    int32_t GetBackColor() const { return fBackColor; }
    // Gives the cell the height and moves its content for its VALIGN.
    void VAlign(int32_t height);

    static constexpr int32_t kMaxSpan = 1000;

private:
    int16_t fRow = 0;
    int16_t fColumn = 0;
    int16_t fRowSpan = 1;
    int16_t fColSpan = 1;
    int16_t fVAlign;
    int32_t fSpecWidth = 0;
    bool fSpecWidthIsPercent = false;
    int32_t fSpecHeight = 0;
    int32_t fBackColor = -1;
};
