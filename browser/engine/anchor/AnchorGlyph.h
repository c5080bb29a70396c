#pragma once
// The two ends of a link in the child list. Neither takes space; while the
// page places the glyphs between them, the anchor collects the area they
// cover in a platform Region for hit-testing and highlighting.

#include <cstdint>

#include "base/CString.h"
#include "glyph/Glyph.h"

class Region;
class CLinkedList;

class AnchorEndGlyph : public Glyph {
public:
    AnchorEndGlyph() = default;
    ~AnchorEndGlyph() override;

    void Draw(DrawPort* port) override;
    void Placed(DrawPort* port) override;
    bool IsAnchorEnd() override;
    Glyph* GetParent() override;
    void SetParent(Glyph* parent) override;

protected:
    Glyph* fOwnParent = nullptr;
};

class AnchorGlyph : public AnchorEndGlyph {
public:
    AnchorGlyph();
    ~AnchorGlyph() override;

    void SetTop(int32_t top) override;
    void SetLeft(int32_t left) override;
    int32_t GetTop() override;
    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    void Placed(DrawPort* port) override;
    bool IsAnchor() override;
    void SetAttributeStr(int32_t attribute, const char* text) override;
    bool Contains(int32_t x, int32_t y) override;
    void Hilite(bool on, DrawPort* port) override;
    virtual void AddGlyph(Glyph* glyph);

    void SetTarget(const char* target);
    const char* GetHREF() const { return fHREF.mStr; }
    const char* GetName() const { return fName.mStr; }
    const char* GetTarget() const { return fTarget.mStr; }
    void SetHREF(const char* href) { fHREF = href; }
    void SetVisited(bool visited);
    bool IsVisited() const { return fVisited; }
    Glyph* GetImage() const { return fImage; }
    void SetImage(Glyph* image) { fImage = image; }
    bool IsImageMapLink();
    // The link's URL (an image map's area, a server-side map query or the
    // HREF) and target; false when the anchor leads nowhere.
    bool GetURL(CString& url, CString* target, CLinkedList* maps);
    Region* GetRegion() const { return fRegion; }

private:
    CString fHREF;
    CString fName;
    CString fOnMouseOver;
    CString fTarget;
    Region* fRegion = nullptr;
    Glyph* fImage = nullptr;
    int32_t fTop = 0;
    bool fVisited = false;
};
