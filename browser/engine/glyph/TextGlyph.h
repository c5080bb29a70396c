#pragma once
// A run of UTF-8 text: a slice of the document's text bucket (not owned; its
// data pointer is fetched each time because the bucket may move it). Line
// filling asks where the run may break and splits it; a full relayout joins
// the pieces back with Append.

#include <cstdint>

#include "glyph/Glyph.h"

class CBucket;

class TextGlyph : public SpatialGlyph {
public:
    TextGlyph() = default;
    ~TextGlyph() override;

    void GetInfo(CString& info) override;
    int32_t GetMaxWidth(DrawPort* port) override;
    int16_t GetAlign() override;
    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    bool IsText() override;
    bool CanBreakBefore() override;
    void SetParent(Glyph* parent) override;

    void SetText(CBucket* buffer, int32_t offset, int32_t length, const Style& style);
    const char* GetText() const;
    int32_t GetLength() const { return fLength; }
    int32_t GetOffset() const { return fOffset; }
    void Append(TextGlyph* following);
    // Lays the run out for a line with `room` pixels left. A long run that
    // cannot fit is measured only as far as it overflows: its width is then
    // a bound, good to tell that it does not fit (see HasExactWidth).
    void LayoutWithin(DrawPort* port, int32_t room);
    bool HasExactWidth() const { return !fPartialWidth; }
    // Measures the whole run when its width is only a bound.
    void MeasureExactly(DrawPort* port);
    int32_t FindBreak(int32_t maxWidth, bool mayDefer, DrawPort* port);
    TextGlyph* Split(int32_t count, DrawPort* port);
    int32_t OffsetAtX(int32_t x, DrawPort* port);
    int32_t XAtOffset(int32_t offset, DrawPort* port);
    int32_t LocalOffset(int32_t bufferPosition) const;
    int32_t BufferOffset(int32_t runOffset) const { return fOffset + runOffset; }
    void SetVisited(bool visited);

    bool HasCellColor() const { return fHasCellColor; }
    bool OverBackgroundImage() const { return fOverBackgroundImage; }
    uint32_t CellColor() const { return fCellColor; }
    // Made by Split for line filling; a full relayout joins it back.
    bool IsSplitPart() const { return fSplitPart; }

private:
    CBucket* fBuffer = nullptr;
    int32_t fOffset = 0;
    int32_t fLength = 0;
    bool fHasCellColor = false;
    bool fOverBackgroundImage = false;
    uint32_t fCellColor = 0;
    bool fSplitPart = false;
    bool fPartialWidth = false;
};
