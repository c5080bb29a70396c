/*
 * Declares the glyph that stands for one picture in a laid-out page, with its attributes, its
 * loading flags and its link to the shared picture. The inline setters only store values; none of
 * them starts a layout or a redraw. Border and spacing begin at -1, and the private accessors turn
 * any negative value into 0, so a raw field can still tell an unset value from a 0 that was given.
 */
#pragma once
// An IMG: reserves the image's box on its line, loads the picture through a
// shared Image while the page is shown, redraws what has been decoded, shows
// a labelled placeholder when the picture cannot be shown, and answers hit
// tests for image maps.

#include <cstdint>

#include "base/CString.h"
#include "glyph/Glyph.h"

class ImageHandle;

class ImageGlyph : public SpatialGlyph {
public:
    explicit ImageGlyph(bool acceptStale = false);
    ~ImageGlyph() override;

    void GetInfo(CString& info) override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    int16_t GetAlign() override;
    void Draw(DrawPort* port) override;
    void Layout(DrawPort* port) override;
    void Placed(DrawPort* port) override;
    bool IsImage() override;
    bool IsFloating() override;
    bool CanBreakBefore() override;
    bool IsReady() override;
    void SetAttribute(int32_t attribute, int32_t value, bool isPercent) override;
    void SetAttributeStr(int32_t attribute, const char* text) override;
    bool Contains(int32_t x, int32_t y) override;
    void Hilite(bool on, DrawPort* port) override;
    virtual bool IsTransparent();
    virtual void Invalidate(const OrdRect& rect);
    virtual bool GetInvalidRect(OrdRect* rect);

    void Load(void* view);
    bool Idle();
    bool Stop();
    bool IsLoaded();
    int32_t GetProgress(int32_t* done, int32_t* expected);
    bool IsBroken();
    bool HasSize();
    // Either kind of map counts: the flag alone, or a non-empty map name.
    bool IsMap() const { return fIsMap || fUseMap.Length() > 0; }
    bool GetClickPoint(int32_t* x, int32_t* y);
    // Both pointers are written without a test, so neither may be null.
    void GetSize(int32_t* width, int32_t* height) const
    {
        *width = fWidth;
        *height = fHeight;
    }
    void SetNoBreak(bool noBreak) { fNoBreak = noBreak; }
    // Returns the string's own buffer, not a copy, so the pointer should not be held across a
    // SetSRC or beyond the life of the glyph.
    const char* GetSRC() const { return fSRC.mStr; }
    void SetSRC(const char* src) { fSRC = src; }
    const char* GetUseMap() const { return fUseMap.mStr; }
    const char* GetALT() const { return fALT.mStr; }
    void GetLabel(CString& label);
    void SetAnchor(Glyph* anchor) { fAnchor = anchor; }
    Glyph* GetAnchor() const { return fAnchor; }
    void SetFailed() { fFailed = true; }
    bool WasDrawn() const { return fDrawn; }
    void GetImageRect(OrdRect* rect);
    void SetSpace(int16_t hspace, int16_t vspace)
    {
        fHSpace = hspace;
        fVSpace = vspace;
    }
    void SetIsMap(bool isMap) { fIsMap = isMap; }

private:
    // With fBorder at -1 this gives 0, and with 3 it gives 3. Code that needs to know whether a
    // border was set has to look at the field itself.
    int32_t Border() const { return fBorder < 0 ? 0 : fBorder; }
    int32_t HSpace() const { return fHSpace < 0 ? 0 : fHSpace; }
    int32_t VSpace() const { return fVSpace < 0 ? 0 : fVSpace; }
    void DrawBorder(bool highlighted, DrawPort* port);
    void DrawBroken(DrawPort* port);
    void DrawLabel(DrawPort* port, const OrdRect& rect, const CString& label);

    bool fIsMap = false;
    int16_t fBorder = -1;
    int16_t fHSpace = -1;
    int16_t fVSpace = -1;
    int16_t fAlignment = 5;
    bool fNoBreak = false;
    CString fSRC;
    CString fALT;
    CString fUseMap;
    OrdRect fInvalid{0, 0, 0, 0};
    ImageHandle* fHandle = nullptr;
    bool fFailed = false;
    bool fSizePending = false;
    bool fPlaced = false;
    int16_t fTestX = 0;
    int16_t fTestY = 0;
    Glyph* fAnchor = nullptr;
    bool fDrawn = false;
    // Has no default here, unlike the other fields, so the constructor must set it.
    bool fAcceptStale;
};

// The byte count of `text` that fits `width` for a label line.
int32_t FindLabelBreak(const char* text, int32_t length, int32_t width, bool wordsOnly, DrawPort* port);
