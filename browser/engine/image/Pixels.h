#pragma once
// A decoded image buffer: the GIF and JPEG decoders fill it row by row and a
// drawing port draws it. Depth 8 rows hold colour indices into a 256-entry
// table; depth 32 rows hold alpha, red, green, blue bytes. The object owns
// its bits, mask and colour table. Platforms subclass it to convert rows into
// their own bitmaps in EndRow.

#include <cstdint>

#include "base/LBObject.h"
#include "base/OrdRect.h"

class Pixels : public LBObject {
public:
    Pixels();
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
    virtual ~Pixels();

    virtual bool Create(int32_t width, int32_t height, int16_t depth);
    virtual bool IsComplete();
    virtual void Erase(int32_t value);
    virtual void SetTransparentIndex(int16_t index);
    virtual void SetColorTable(const uint8_t* table);
    virtual const uint8_t* GetColorTable();
    virtual void SetRowBounds(int32_t first, int32_t end);
    virtual uint8_t* GetRow(int32_t y);
    virtual void EndRow(int32_t y);
    virtual void SetComplete();

    bool TakeDirtyRect(OrdRect* rect);
    bool GetTransparentColor(uint32_t* rgb) const;

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int16_t Depth() const { return fDepth; }
    int32_t BytesPerRow() const { return fBytesPerRow; }
    bool HasTransparency() const { return fHasTransparency; }
    int16_t TransparentIndex() const { return fTransparentIndex; }
    int32_t TransparentCount() const { return fTransparentCount; }
    const uint8_t* Mask() const { return mMask; }
    int32_t MaskBytesPerRow() const { return fMaskBytesPerRow; }
    uint8_t* Bits() const { return fBits; }

    // Largest buffer Create accepts, in pixels. Image headers choose the size,
    // so it is capped rather than trusted.
    static constexpr int64_t kMaxPixels = 32 * 1024 * 1024;

protected:
    void AddDirty(const OrdRect& rect);
    bool AllocateMask();

    bool fHasTransparency = false;
    int16_t fTransparentIndex = 0;
    int32_t fTransparentCount = 0;
    uint8_t* fBits = nullptr;
    int32_t fBytesPerRow = 0;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int16_t fDepth = 0;
    bool fBottomUp = false;
    uint8_t* mColorTable = nullptr;
    bool fComplete = false;
    uint8_t* mMask = nullptr;
    int32_t fMaskBytesPerRow = 0;
    int32_t fMaskHeight = 0;
    OrdRect fDirty;
};
