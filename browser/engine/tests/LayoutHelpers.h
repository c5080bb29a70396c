#pragma once
// Builds glyph trees by hand for layout tests and prints their geometry.

#include <string>

#include "base/CBucket.h"
#include "glyph/TextGlyph.h"
#include "page/PageGlyph.h"
#include "parser/HTMLNames.h"

namespace enginetest {

// A box of fixed size, floating when aligned LEFT or RIGHT: a stand-in for
// an image whose size is known.
class BoxGlyph : public SpatialGlyph {
public:
    BoxGlyph(int32_t width, int32_t height, int16_t align = AV_BASELINE, bool floating = false)
        : fAlignment(align), fFloating(floating)
    {
        fWidth = width;
        fHeight = height;
    }
    int16_t GetAlign() override { return fAlignment; }
    bool IsFloating() override { return fFloating; }
    bool CanBreakBefore() override { return true; }

private:
    int16_t fAlignment;
    bool fFloating;
};

class Text {
public:
    TextGlyph* Add(Glyph* parent, const std::string& text, uint32_t bits = 0)
    {
        auto* glyph = new TextGlyph;
        Style style;
        style.bits = bits;
        glyph->SetText(&fBucket, fBucket.GetCount(), int32_t(text.size()), style);
        fBucket.AddData(text.data(), int32_t(text.size()));
        parent->AddChild(glyph);
        return glyph;
    }

private:
    CBucket fBucket;
};

// One line per spatial glyph: "left,top wxh" and, for text, the run.
inline std::string Geometry(Glyph* parent)
{
    std::string out;
    for (Glyph* g = parent->GetChildren(); g; g = g->NextGlyph()) {
        if (!g->IsSpatial())
            continue;
        out += std::to_string(g->GetLeft()) + "," + std::to_string(g->GetTop()) + " " + std::to_string(g->GetWidth())
            + "x" + std::to_string(g->GetHeight());
        if (g->IsText()) {
            auto* t = static_cast<TextGlyph*>(g);
            out += " \"" + std::string(t->GetText(), size_t(t->GetLength())) + "\"";
        }
        out += "\n";
    }
    return out;
}

inline PageGlyph* NewPage(int32_t width, int32_t left = 0, int32_t top = 0)
{
    auto* page = new PageGlyph;
    page->SetWidth(width);
    page->SetLeft(left);
    page->SetTop(top);
    return page;
}

} // namespace enginetest
