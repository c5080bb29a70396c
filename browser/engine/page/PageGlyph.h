#pragma once
// A page of flowing content: fills lines from left to right, wraps text at
// break opportunities, places floating glyphs at the edges and flows lines
// around them, indents, and aligns each line vertically and horizontally.
// Layout is incremental: while the page is open (more children to come) it
// keeps its last line open and continues from where it stopped; a closed page
// finishes its last line and starts from scratch on its next Layout.
//
// The document root, every table and every table cell are pages.

#include <cstdint>
#include <vector>

#include "glyph/Glyph.h"

class CList;

class PageGlyph : public CompositeGlyph {
public:
    PageGlyph();
    ~PageGlyph() override;

    void GetInfo(CString& info) override;
    int32_t GetMaxWidth(DrawPort* port) override;
    int32_t GetStackMark3() override;
    int32_t GetStackMark2() override;
    int32_t GetStackMark1() override;
    void SetStackMarks(int32_t mark1, int32_t mark2, int32_t mark3, int32_t mark4) override;
    void GetStackMarks(int32_t* mark1, int32_t* mark2, int32_t* mark3, int32_t* mark4) override;
    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    bool IsPage() override;
    bool IsReady() override;
    void AddChild(Glyph* child) override;
    void SetOpenAnchor(Glyph* anchor) override;
    virtual int32_t LayoutLine(int32_t top, int32_t slack, int16_t alignment, Glyph* first, Glyph* last);
    virtual void PrepareFullLayout(DrawPort* port);

    void SetOpen(bool open) { fOpen = open; }
    bool IsOpen() const { return fOpen; }
    int32_t GetLineWidth() const { return fLineRight - fLineLeft; }
    int32_t GetAvailableWidth() { return GetWidth() - fIndent; }
    int32_t GetContentWidth();
    bool HasFloats() const;
    void SetIndent(int32_t amount);
    // Makes the next Layout start from scratch.
    void ForgetLayout();
    Glyph* LastPlaced() const { return fLastPlaced; }

protected:
    void GetLineBounds(int32_t y, int32_t* left, int32_t* right);
    int32_t ClearFloats(int32_t y, BreakType type);
    void PlaceFloat(Glyph* glyph);
    void DeferFloat(Glyph* glyph);
    void PlacePendingFloats();
    Glyph* AddGlyph(Glyph* glyph);
    void FinishLine(Glyph* last);
    void MergeSoftBreaks();
    void LayoutFloats();
    void UpdateLineBounds();
    bool IsPlacedFloat(Glyph* glyph) const;

    Glyph* fOpenAnchor = nullptr;
    CList* fFloats = nullptr;
    CList* fPendingFloats = nullptr;
    // The floats that have their position in this layout.
    std::vector<Glyph*> fPlacedFloats;
    DrawPort* fPort = nullptr;
    int32_t fLineLeft = 0;
    int32_t fLineRight = 0;
    int32_t fIndent = 0;
    int32_t fPenX = 0;
    int32_t fLineTop = 0;
    int32_t fWidestLineEnd = 0;
    Glyph* fLineStart = nullptr;
    Glyph* fResume = nullptr;
    Glyph* fLastLaidOut = nullptr;
    Glyph* fLastPlaced = nullptr;
    bool fOpen = false;
    int32_t fMarks[4] = {0, 0, 0, 0};
};
