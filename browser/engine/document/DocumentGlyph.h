#pragma once
// The root page of a document. Besides laying out like any page it tracks
// which part of the view must be redrawn: lines laid out inside the visible
// rectangle grow the invalid rectangle, which the view repaints.

#include <cstdint>

#include "page/PageGlyph.h"

class DocumentGlyph : public PageGlyph {
public:
    DocumentGlyph();
    ~DocumentGlyph() override;

    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    bool IsDocument() override;
    int32_t LayoutLine(int32_t top, int32_t slack, int16_t alignment, Glyph* first, Glyph* last) override;
    virtual void ResetLayout();

    void SetVisibleRect(const OrdRect& rect);
    void Invalidate(const OrdRect& rect);
    bool GetInvalidRect(OrdRect* rect) const;
    // The background image (not owned); setting it invalidates everything.
    void SetBackgroundImage(Glyph* image);
    bool HasBackgroundImage() const { return fBackgroundImage != nullptr; }
    Glyph* GetBackgroundImage() const { return fBackgroundImage; }
    void SetDrawBackground(bool draw) { fDrawBackground = draw; }
    const OrdRect& VisibleRect() const { return fVisibleRect; }
    int32_t LineQuantum() const { return fLineQuantum; }
    // Every line is laid out at the current width.
    bool IsLayoutComplete() const { return fComplete; }

private:
    void DrawBackground(DrawPort* port);

    OrdRect fVisibleRect{0, 0, 0, 0};
    OrdRect fInvalidRect;
    Glyph* fBackgroundImage = nullptr;
    // Lines are not snapped to a quantum in this system (always -1).
    int32_t fLineQuantum = -1;
    bool fDrawBackground = true;
    bool fComplete = false;
};
