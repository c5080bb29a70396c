#pragma once
// The engine's drawing interfaces on the platform kit: YebDrawPort draws into
// one YView, YebRegion wraps a YRegion, YebPixels keeps a decoded image in a
// YBitmap, converting each row as it arrives (to 32-bit colour, or to the
// screen palette by serpentine error diffusion on an 8-bit screen). Also the
// two font sets (Western, Japanese) the settings and views choose.
//
// A port is used by the thread of the window that owns its view; all ports
// measure text through one shared width buffer under the "fcache" lock.

#include <cstdint>

#include <Bitmap.h>
#include <Font.h>
#include <Region.h>

#include "draw/DrawPort.h"
#include "draw/Region.h"
#include "image/Pixels.h"

class YView;

// Font sets: 0 Western, 1 Japanese.
int32_t FontSetForEncoding(int32_t encoding);
void SetFontsForEncoding(int32_t set, const char* proportionalFamily, int32_t proportionalSize,
    const char* fixedFamily, int32_t fixedSize);
void GetFontsForEncoding(int32_t set, char* proportionalFamily, int32_t* proportionalSize, char* fixedFamily,
    int32_t* fixedSize);
// The four style names of a family (plain, bold, italic, bold italic), 64
// bytes each; empty where the family has no such style.
void FindFontStyles(const char* family, char styles[4][64]);
void GetFontForStyle(const Style& style, int32_t set, int32_t* size, const char** family, const char** styleName);

struct PortFont {
    YFont font;
    int32_t size = 0;
    const char* family = nullptr;
    const char* style = nullptr;
    float ascent = 0;
    float descent = 0;
};

class YebDrawPort : public DrawPort {
public:
    YebDrawPort();
    ~YebDrawPort() override;

    void SetColors(uint32_t text, uint32_t background, uint32_t link, uint32_t visited, uint32_t active) override;
    void EraseBackground(const OrdRect& rect) override;
    void BeginDrawing(const OrdRect* update) override;
    void EndDrawing() override;
    void SetForeColor(uint8_t red, uint8_t green, uint8_t blue) override;
    void SetBackColor(uint8_t red, uint8_t green, uint8_t blue) override;
    void SetStyle(const Style& style) override;
    int32_t TextWidth(const char* text, int32_t count) override;
    void DrawText(int32_t x, int32_t y, const char* text, int32_t count, bool overBackgroundImage) override;
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void SetPenSize(int32_t width, int32_t height) override;
    void DrawPixels(Pixels* pixels, const OrdRect& source, const OrdRect& destination) override;
    void InvertRgn(Region* region) override;
    void EraseRect(const OrdRect& rect) override;
    void FrameRect(const OrdRect& rect) override;
    void PaintRect(const OrdRect& rect) override;
    void InvertRect(const OrdRect& rect) override;
    void EraseOval(const OrdRect& rect) override;
    void FrameOval(const OrdRect& rect) override;
    void PaintOval(const OrdRect& rect) override;
    void InvertOval(const OrdRect& rect) override;
    void EraseRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius) override;
    void FrameRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius) override;
    void PaintRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius) override;
    void InvertRoundRect(const OrdRect& rect, int32_t xRadius, int32_t yRadius) override;
    void SetTransparent() override;
    Pixels* ConvertPixels(Pixels* pixels) override;
    void SetDrawRect(const OrdRect& rect) override;

    void SetEncoding(int32_t encoding);
    void SetView(YView* view);
    YView* GetView() const { return fView; }
    int32_t FontSet() const { return fFontSet; }
    const PortFont* CachedFont(int32_t index) const { return index >= 0 && index < 56 ? fFonts[index] : nullptr; }
    static int32_t FontIndex(const Style& style);

private:
    void DeleteFonts();

    int32_t fFontSet = 0;
    YView* fView = nullptr;
    Style fStyle;
    YRect fDrawRect;
    PortFont* fFonts[56] = {};
    int32_t fCurrentFont = -1;
    int32_t fInstalledFont = -1;
    bool fTransparent = false;
};

class YebRegion : public Region {
public:
    YebRegion() = default;
    ~YebRegion() override;

    bool Contains(int32_t x, int32_t y) override;
    void MakeEmpty() override;
    void Include(const OrdRect& rect) override;
    void OffsetBy(int32_t dx, int32_t dy) override;
    Region* NewXor(Region* other) override;
    // Exclusive right and bottom, as the engine's rectangles have them.
    void GetBounds(OrdRect* rect) override;

    YRegion* GetRegion() { return &fRegion; }

private:
    YRegion fRegion;
};

class YebPixels : public Pixels {
public:
    explicit YebPixels(bool dither);
    ~YebPixels() override;

    bool Create(int32_t width, int32_t height, int16_t depth) override;
    void Erase(int32_t value) override;
    void SetTransparentIndex(int16_t index) override;
    void SetRowBounds(int32_t first, int32_t end) override;
    uint8_t* GetRow(int32_t y) override;
    void EndRow(int32_t y) override;

    YBitmap* GetBitmap() const { return fBitmap; }
    void DitherRow(int32_t y);

private:
    void FreeBuffers();

    bool fDither;
    int16_t fBitmapDepth = 32;
    YBitmap* fBitmap = nullptr;
    uint8_t* fLineBuffer[2] = {nullptr, nullptr};
    int16_t* fErrorBuffer[2] = {nullptr, nullptr};
    int32_t fRowStart = 0;
    int32_t fRowEnd = 0;
};
