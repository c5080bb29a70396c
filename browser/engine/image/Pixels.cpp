/*
 * Holds one decoded picture together with its colour table, its transparency mask and the area
 * changed since it was last asked for. Create sets the size; a decoder then writes through GetRow
 * and calls EndRow after each row, which adds the row to the dirty area and, for 8-bit images with
 * a transparent index, derives its mask bits. TakeDirtyRect hands that area over and clears it.
 */
#include "image/Pixels.h"

#include <cstdlib>
#include <cstring>

#include "base/Debug.h"

Pixels::Pixels()
{
    fDirty.Set(0, 0, 0, 0);
}

Pixels::~Pixels()
{
    free(fBits);
    free(mMask);
    free(mColorTable);
}

bool Pixels::Create(int32_t width, int32_t height, int16_t depth)
{
    free(fBits);
    fBits = nullptr;
    // Zeroed before the checks, so a failed Create leaves an object without rows, for which GetRow
    // returns null.
    fWidth = fHeight = fBytesPerRow = 0;
    if (width <= 0 || height <= 0 || (depth != 8 && depth != 32) || int64_t(width) * height > kMaxPixels)
        return false;
    // 8-bit rows are padded to a multiple of four bytes: a width of 5 takes 8.
    int32_t bytesPerRow = depth == 8 ? (width + 3) & ~3 : width * 4;
    fBits = static_cast<uint8_t*>(calloc(size_t(bytesPerRow), size_t(height)));
    if (!fBits)
        return false;
    fWidth = width;
    fHeight = height;
    fDepth = depth;
    fBytesPerRow = bytesPerRow;
    // A transparent index set before the size was known gets its mask now.
    if (fHasTransparency)
        AllocateMask();
    return true;
}

bool Pixels::IsComplete()
{
    return fComplete;
}

void Pixels::Erase(int32_t value)
{
    if (fBits && fDepth == 8)
        memset(fBits, fHasTransparency ? fTransparentIndex : value, size_t(fBytesPerRow) * size_t(fHeight));
    AddDirty(OrdRect(0, 0, fWidth, fHeight));
}

bool Pixels::AllocateMask()
{
    free(mMask);
    mMask = nullptr;
    fMaskBytesPerRow = ((fWidth + 15) / 16) * 2;
    fMaskHeight = fHeight;
    if (fMaskBytesPerRow == 0 || fHeight == 0)
        return true;
    mMask = static_cast<uint8_t*>(calloc(2 * size_t(fMaskBytesPerRow), size_t(fHeight)));
    LBAssert(mMask != nullptr, "mMask", "PIXELS", __LINE__);
    return mMask != nullptr;
}

void Pixels::SetTransparentIndex(int16_t index)
{
    // Setting an index again for an unchanged size keeps the mask, so the bits of rows already
    // finished are not lost.
    bool sameMask = fHasTransparency && mMask && fMaskHeight == fHeight && fMaskBytesPerRow == ((fWidth + 15) / 16) * 2;
    fHasTransparency = true;
    fTransparentIndex = index;
    if (!sameMask)
        AllocateMask();
}

void Pixels::SetColorTable(const uint8_t* table)
{
    if (!table)
        return;
    if (!mColorTable)
        mColorTable = static_cast<uint8_t*>(malloc(768));
    LB_ASSERT(mColorTable, "PIXELS");
    if (mColorTable)
        memcpy(mColorTable, table, 768);
}

const uint8_t* Pixels::GetColorTable()
{
    return mColorTable;
}

void Pixels::SetRowBounds(int32_t, int32_t) {}

uint8_t* Pixels::GetRow(int32_t y)
{
    if (!fBits || y < 0 || y >= fHeight)
        return nullptr;
    // A bottom-up buffer stores row 0 last. The mask in EndRow is indexed by y directly and stays
    // top-down either way.
    int32_t row = fBottomUp ? fHeight - 1 - y : y;
    return fBits + size_t(row) * size_t(fBytesPerRow);
}

void Pixels::EndRow(int32_t y)
{
    if (y < 0 || y >= fHeight)
        return;
    AddDirty(OrdRect(0, y, fWidth, y + 1));
    if (!fHasTransparency || !mMask || fDepth != 8 || fMaskHeight != fHeight)
        return;
    const uint8_t* pixels = GetRow(y);
    uint8_t* mask = mMask + size_t(y) * size_t(fMaskBytesPerRow);
    memset(mask, 0, size_t(fMaskBytesPerRow));
    uint8_t byte = 0;
    int32_t bits = 0;
    int32_t out = 0;
    for (int32_t x = 0; x < fWidth; x++) {
        // Mask bits enter from the right, 1 for transparent, so the leftmost pixel ends in the
        // highest bit. A width of 10 fills one byte and leaves 2 bits, which the last step shifts
        // left by 6.
        byte <<= 1;
        if (pixels[x] == uint8_t(fTransparentIndex)) {
            byte |= 1;
            fTransparentCount++;
        }
        if (++bits == 8) {
            mask[out++] = byte;
            byte = 0;
            bits = 0;
        }
    }
    if (bits > 0)
        mask[out] = uint8_t(byte << (8 - bits));
}

void Pixels::SetComplete()
{
    fComplete = true;
}

void Pixels::AddDirty(const OrdRect& rect)
{
    if (fDirty.Width() == 0) {
        fDirty = rect;
        return;
    }
    fDirty.Union(rect);
}

bool Pixels::TakeDirtyRect(OrdRect* rect)
{
    *rect = fDirty;
    fDirty.Set(0, 0, 0, 0);
    return rect->Width() != 0;
}

bool Pixels::GetTransparentColor(uint32_t* rgb) const
{
    if (!fHasTransparency)
        return false;
    // Without a colour table the answer is black, and the call still succeeds.
    if (!mColorTable) {
        *rgb = 0;
        return true;
    }
    const uint8_t* entry = mColorTable + 3 * uint8_t(fTransparentIndex);
    *rgb = uint32_t(entry[0]) << 16 | uint32_t(entry[1]) << 8 | entry[2];
    return true;
}
