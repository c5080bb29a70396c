/*
 * Decodes a GIF piece by piece as its bytes arrive, writing palette indexes into a Pixels. Write
 * runs one step of a phase machine: header, then blocks, then for each image its start, data and
 * end, and at last the trailer, which leads back to the header for another pass. It returns the
 * number of bytes taken, or -1 on bad data, and the caller offers the untaken bytes again with
 * more behind them. Zero can mean too little data, a running delay or a finished frame. Position,
 * bit buffer and LZW tables live in the object, so decoding can stop in the middle of a row.
 */
#include "gif/CGIF.h"

#include <cstdlib>
#include <cstring>

#include "base/Debug.h"
#include "image/Pixels.h"
#include "platform/Platform.h"

namespace {

constexpr int32_t kTableSize = 4096;
constexpr int32_t kStackSize = 4097;

uint16_t Little16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Length of the sub-block chain starting at `from`, terminator included, or 0
// when it has not all arrived.
int32_t SkipSubBlocks(const uint8_t* data, int32_t count, int32_t from)
{
    // The result counts from the start of `data`, so callers can return it as the bytes taken.
    // With `from` 2 and a block of size 3 there, `at` moves to 6, finds the zero and 7 is
    // returned.
    int32_t at = from;
    while (at < count) {
        int32_t size = data[at];
        if (size == 0)
            return at + 1;
        at += size + 1;
    }
    return 0;
}

} // namespace

CGIF::CGIF() = default;

CGIF::~CGIF()
{
    free(mGlobalColorTable);
    free(mLocalColorTable);
    free(fPrefix);
    free(fSuffix);
    free(fStack);
}

int32_t CGIF::Clock()
{
    return gPlatform ? gPlatform->GetTime() / 10 : 0;
}

bool CGIF::GetBounds(OrdRect* rect)
{
    rect->Set(0, 0, fScreenWidth, fScreenHeight);
    return fScreenWidth != 0 && fScreenHeight != 0;
}

int16_t CGIF::RowsDecoded()
{
    return int16_t(fRowsDecoded);
}

// After a loop extension the passes left decide; without one, more than one frame is enough.
bool CGIF::ShouldLoop() const
{
    return fLooping ? fLoopCount > 0 : fFrameCount > 1;
}

int32_t CGIF::Write(const uint8_t* data, int32_t count, Pixels* pixels)
{
    if (fDelayDeadline != 0) {
        // No phase runs and no byte is taken until the deadline has passed; a deadline of zero
        // means no delay.
        if (int32_t(fDelayDeadline - Clock()) > 0)
            return 0;
        fDelayDeadline = 0;
    }
    // Missing data counts as zero bytes, so the phases that need no input, image end and trailer,
    // still move on.
    if (!data || count < 0)
        count = 0;
    switch (fPhase) {
    case kPhaseHeader:
        return ReadHeader(data, count);
    case kPhaseBlock:
        return ReadBlock(data, count);
    case kPhaseImageStart:
        return StartImage(data, count, pixels);
    case kPhaseImageData:
        return DecodeRows(data, count, pixels);
    case kPhaseImageEnd:
        fPhase = kPhaseBlock;
        return 0;
    case kPhaseTrailer:
        if (fLooping)
            fLoopCount--;
        // The next pass starts with the header again. ReadHeader leaves fPixelsCreated and the
        // loop fields alone, so the canvas and the remaining count carry over.
        fPhase = kPhaseHeader;
        if (count > 0)
            DebugWarning("CGIF::Write: %d extra bytes at end of GIF", count);
        return count;
    default:
        DebugWarning("CGIF::Write bad phase? %d", fPhase);
        return -1;
    }
}

int32_t CGIF::ReadHeader(const uint8_t* data, int32_t count)
{
    if (count < 13)
        return 0;
    fScreenWidth = fScreenHeight = 0;
    fFrameLeft = fFrameTop = fFrameWidth = fFrameHeight = 0;
    fFrameCount = 0;
    fDelayDeadline = 0;
    fInterlaced = false;
    fBackgroundIndex = 0;
    fTransparent = false;
    fTransparentIndex = 0;
    fRowsDecoded = 0;
    fVersion = 0;
    if (memcmp(data, "GIF87a", 6) == 0) {
        fVersion = 87;
    } else if (memcmp(data, "GIF89a", 6) == 0) {
        fVersion = 89;
    } else {
        DebugWarning("Bad GIF header: %d bytes of data", count);
        if (data[0] == 0xFF && data[1] == 0xD8)
            DebugWarning("(Looks like a JPEG file)");
        return -1;
    }
    fScreenWidth = Little16(data + 6);
    fScreenHeight = Little16(data + 8);
    uint8_t flags = data[10];
    fBackgroundIndex = data[11];
    int32_t tableSize = 0;
    if (flags & 0x80) {
        // Three bytes per colour: low flag bits of 7 give 3 << 8 = 768 bytes for 256 colours, and
        // 0 gives 6 bytes for two.
        tableSize = 3 << ((flags & 7) + 1);
        // The phase has not changed, so the whole header is read again once the table has arrived.
        if (count < 13 + tableSize)
            return 0;
        if (!mGlobalColorTable)
            mGlobalColorTable = static_cast<uint8_t*>(malloc(768));
        LBAssert(mGlobalColorTable != nullptr, "mGlobalColorTable", "CGIF", __LINE__);
        if (!mGlobalColorTable)
            return -1;
        memset(mGlobalColorTable, 0, 768);
        memcpy(mGlobalColorTable, data + 13, size_t(tableSize));
    } else {
        free(mGlobalColorTable);
        mGlobalColorTable = nullptr;
    }
    fPhase = kPhaseBlock;
    fFrameCount = 0;
    return 13 + tableSize;
}

int32_t CGIF::ReadBlock(const uint8_t* data, int32_t count)
{
    if (count < 1)
        return 0;
    switch (data[0]) {
    case ';':
        fPhase = kPhaseTrailer;
        return 1;
    case ',':
        return ReadImageDescriptor(data, count);
    case '!':
        break;
    default:
        DebugWarning("Error in GIF file: Bad Extension");
        return -1;
    }
    if (count < 3)
        return 0;
    uint8_t label = data[1];
    if (label == 0xF9 && data[2] == 4) {
        if (count < 8)
            return 0;
        if (data[7] != 0) {
            // More sub-blocks than a graphic control block has: take them all.
            return SkipSubBlocks(data, count, 2);
        }
        fTransparent = (data[3] & 1) != 0;
        fTransparentIndex = data[6];
        int32_t delay = Little16(data + 4);
        // The delay starts at once: Write takes nothing after this block until it is over.
        if (delay != 0 && gPlatform)
            fDelayDeadline = delay + Clock();
        return 8;
    }
    if (label == 0xFF) {
        int32_t at = 2;
        bool netscape = false;
        while (true) {
            if (at >= count)
                return 0;
            int32_t size = data[at];
            if (size == 0)
                return at + 1;
            if (at + 1 + size > count)
                return 0;
            const uint8_t* block = data + at + 1;
            if (size == 11 && memmem(block, 11, "NETSCAPE", 8)) {
                fLooping = true;
                netscape = true;
            } else if (netscape && size == 3 && block[0] == 1 && fLooping && !fPixelsCreated) {
                // Bytes 5, 0 give five passes, and a count of 0 becomes 100. The count is read
                // just until the canvas exists, since a later pass meets this block again and
                // would otherwise undo the countdown made at the trailer.
                fLoopCount = Little16(block + 1);
                if (fLoopCount == 0)
                    fLoopCount = 100;
            }
            at += size + 1;
        }
    }
    if (label == 0x01)
        DebugWarning("Plain Text Extension");
    else if (label != 0xFE && label != 0xF9)
        DebugWarning("Bad extension: %d", label);
    return SkipSubBlocks(data, count, 2);
}

int32_t CGIF::ReadImageDescriptor(const uint8_t* data, int32_t count)
{
    if (count < 10)
        return 0;
    if (data[0] != ',') {
        DebugWarning("Bad image separator: 0x%X", data[0]);
        return -1;
    }
    uint8_t flags = data[9];
    int32_t tableSize = (flags & 0x80) ? 3 << ((flags & 7) + 1) : 0;
    if (count < 10 + tableSize)
        return 0;
    fFrameLeft = Little16(data + 1);
    fFrameTop = Little16(data + 3);
    fFrameWidth = Little16(data + 5);
    fFrameHeight = Little16(data + 7);
    fInterlaced = (flags & 0x40) != 0;
    if (fScreenWidth == 0 || fScreenWidth < fFrameWidth)
        fScreenWidth = fFrameWidth;
    if (fScreenHeight == 0 || fScreenHeight < fFrameHeight)
        fScreenHeight = fFrameHeight;
    // The screen is by now at least as wide as the frame, so the shift cannot go below zero: a
    // frame 80 wide at 30 on a screen of 100 moves to 20.
    if (fFrameLeft + fFrameWidth > fScreenWidth)
        fFrameLeft = fScreenWidth - fFrameWidth;
    if (fFrameTop + fFrameHeight > fScreenHeight)
        fFrameTop = fScreenHeight - fFrameHeight;
    free(mLocalColorTable);
    mLocalColorTable = nullptr;
    if (tableSize > 0) {
        mLocalColorTable = static_cast<uint8_t*>(calloc(1, 768));
        LBAssert(mLocalColorTable != nullptr, "mLocalColorTable", "CGIF", __LINE__);
        if (!mLocalColorTable)
            return -1;
        memcpy(mLocalColorTable, data + 10, size_t(tableSize));
    }
    fPhase = kPhaseImageStart;
    return 10 + tableSize;
}

int32_t CGIF::StartImage(const uint8_t* data, int32_t count, Pixels* pixels)
{
    if (!pixels || count < 2 || count < 2 + data[1])
        return 0;
    int16_t minimumCodeSize = data[0];
    // Codes are at most 12 bits: a larger minimum leaves no room for the
    // clear and end codes in the 4096-entry tables.
    if (minimumCodeSize < 1 || minimumCodeSize > 11) {
        DebugWarning("Bad LZW minimum code size: %d", minimumCodeSize);
        return -1;
    }
    if (fTransparent)
        pixels->SetTransparentIndex(fTransparentIndex);
    if (fFrameCount == 0 && !fPixelsCreated) {
        // Two 16-bit sides can multiply to more than 32 signed bits hold, hence the 64-bit
        // product.
        if (int64_t(fScreenWidth) * fScreenHeight > Pixels::kMaxPixels) {
            DebugWarning("GIF screen %d x %d is too large", fScreenWidth, fScreenHeight);
            return -1;
        }
        if (!pixels->Create(fScreenWidth, fScreenHeight, 8))
            return -1;
        fPixelsCreated = true;
    }
    if (mLocalColorTable)
        pixels->SetColorTable(mLocalColorTable);
    else if (mGlobalColorTable)
        pixels->SetColorTable(mGlobalColorTable);
    // Just the first frame of a pass clears the canvas; later frames are drawn over what is there.
    if (fFrameCount == 0)
        pixels->Erase(fBackgroundIndex);
    fFrameCount++;
    fPass = 0;
    fRow = fRowsDecoded = fFrameTop;
    fColumn = fFrameLeft;
    fFrameDone = false;
    fSkippedTrailer = false;

    int32_t size = data[1];
    fBlockCount = fBlockPosition = 0;
    fBitBuffer = 0;
    fBitsLeft = 0;
    fEndOfData = false;
    if (size == 0) {
        memset(fBlock, 0, 8);
        fBlockCount = 8;
        fEndOfData = true;
    } else {
        memcpy(fBlock, data + 2, size_t(size));
        fBlockCount = size;
    }
    // InitLZW already reads the first code, so the block and the bit buffer must be set up before
    // it.
    if (!InitLZW(minimumCodeSize))
        return -1;
    fPhase = kPhaseImageData;
    if (fFrameHeight == 0 || fFrameWidth == 0)
        fFrameDone = true;
    return 2 + size;
}

bool CGIF::InitLZW(int16_t minimumCodeSize)
{
    if (!fPrefix)
        fPrefix = static_cast<uint16_t*>(malloc(kTableSize * sizeof(uint16_t)));
    if (!fSuffix)
        fSuffix = static_cast<uint16_t*>(malloc(kTableSize * sizeof(uint16_t)));
    if (!fStack)
        fStack = static_cast<uint16_t*>(malloc(kStackSize * sizeof(uint16_t)));
    if (!fPrefix || !fSuffix || !fStack)
        return false;
    fMinimumCodeSize = minimumCodeSize;
    // A minimum size of 8 gives clear code 256, end code 257, first free entry 258, codes of 9
    // bits and a limit of 512.
    fClearCode = int16_t(1 << minimumCodeSize);
    fEndCode = int16_t(fClearCode + 1);
    fNextFree = int16_t(fClearCode + 2);
    fCodeSize = int16_t(minimumCodeSize + 1);
    fCodeLimit = int16_t(fClearCode * 2);
    for (int32_t i = 0; i < kTableSize; i++) {
        fPrefix[i] = 0;
        fSuffix[i] = i < fClearCode ? uint16_t(i) : 0;
    }
    fStackTop = 0;
    int32_t code;
    do
        code = int32_t(ReadBits(fCodeSize));
    while (code == fClearCode && (fBlockCount - fBlockPosition) > 0);
    // The first code has no string before it, so it adds no table entry; it goes on the stack for
    // NextIndex to hand out.
    fFirstChar = fPreviousCode = int16_t(code);
    fStack[fStackTop++] = uint16_t(code);
    return true;
}

// Takes bits from the low end: with byte 0x8C, three bits give 4 and leave 0x11. Codes have at
// most 12 bits, so 11 left over and 8 new ones fit the buffer easily. Past the end of the block it
// supplies zeros.
uint32_t CGIF::ReadBits(int32_t n)
{
    while (fBitsLeft < n) {
        uint32_t byte = fBlockPosition < fBlockCount ? fBlock[fBlockPosition++] : 0;
        fBitBuffer |= byte << fBitsLeft;
        fBitsLeft += 8;
    }
    uint32_t value = fBitBuffer & ((1u << n) - 1);
    fBitBuffer >>= n;
    fBitsLeft -= n;
    return value;
}

// Gives the next pixel's index, -2 at the end code or -1 for a corrupt table. A code's string is
// found from its end to its start, so it is stacked and popped in reverse.
int32_t CGIF::NextIndex()
{
    if (fStackTop > 0)
        return fStack[--fStackTop];
    int32_t code = int32_t(ReadBits(fCodeSize));
    if (code == fClearCode) {
        for (int32_t i = 0; i < kTableSize; i++) {
            fPrefix[i] = 0;
            fSuffix[i] = i < fClearCode ? uint16_t(i) : 0;
        }
        fCodeSize = int16_t(fMinimumCodeSize + 1);
        fCodeLimit = int16_t(fClearCode * 2);
        fNextFree = int16_t(fClearCode + 2);
        fStackTop = 0;
        do
            code = int32_t(ReadBits(fCodeSize));
        while (code == fClearCode && (fBlockCount - fBlockPosition) > 0);
        if (code == fEndCode)
            return -2;
        fFirstChar = fPreviousCode = int16_t(code);
        return code;
    }
    if (code == fEndCode)
        return -2;
    int32_t inCode = code;
    if (code >= fNextFree) {
        // The code is not in the table yet: it stands for the previous string plus that string's
        // first character. With end code 5, codes 1 then 6 give 1 and then 1, 1. The added
        // character is pushed first because it comes out last.
        fStack[fStackTop++] = uint16_t(fFirstChar);
        code = fPreviousCode;
    }
    while (code > fEndCode) {
        if (fPrefix[code] == code) {
            DebugWarning("Circular table entry");
            fStackTop = 0;
            return -1;
        }
        // The limit leaves one place for the character pushed after the loop.
        if (fStackTop >= kStackSize - 1) {
            // Only a corrupt table chains this far.
            DebugWarning("Circular table entry");
            fStackTop = 0;
            return -1;
        }
        fStack[fStackTop++] = fSuffix[code];
        code = fPrefix[code];
    }
    fFirstChar = int16_t(code);
    fStack[fStackTop++] = uint16_t(code);
    if (fNextFree < kTableSize) {
        fPrefix[fNextFree] = uint16_t(fPreviousCode);
        fSuffix[fNextFree] = uint16_t(fFirstChar);
        fNextFree++;
        // Codes grow when the table reaches the limit: filling entry 511 makes fNextFree 512, the
        // size goes from 9 to 10 and the limit to 1024. At 4096 both stay put until a clear code.
        if (fNextFree >= fCodeLimit && fCodeLimit < kTableSize) {
            fCodeLimit = int16_t(fCodeLimit * 2);
            fCodeSize++;
        }
    }
    // The code as read is kept, since `code` has been walked down to a single character.
    fPreviousCode = int16_t(inCode);
    return fStack[--fStackTop];
}

// Returns the bytes taken, 0 when enough are buffered, or -1 when the next sub-block is not
// complete. More than three buffered bytes cover a clear code and the code after it, 24 bits at
// most. The unread rest moves to the front so that codes may cross from one block to the next.
int32_t CGIF::RefillBits(const uint8_t* data, int32_t count)
{
    if (fEndOfData || fBlockCount - fBlockPosition > 3)
        return 0;
    if (count < 1)
        return -1;
    int32_t size = data[0];
    if (size >= count)
        return -1;
    int32_t left = fBlockCount - fBlockPosition;
    memmove(fBlock, fBlock + fBlockPosition, size_t(left));
    fBlockPosition = 0;
    if (size == 0) {
        // The zeros lift the last real bytes over the three-byte threshold in DecodeRows, so that
        // they still get decoded.
        memset(fBlock + left, 0, 8);
        fBlockCount = left + 8;
        fEndOfData = true;
    } else {
        memcpy(fBlock + left, data + 1, size_t(size));
        fBlockCount = left + size;
    }
    return size + 1;
}

void CGIF::AdvanceRow()
{
    int32_t bottom = fFrameTop + fFrameHeight;
    if (!fInterlaced) {
        fRow++;
    } else {
        static const int32_t kStep[4] = {8, 8, 4, 2};
        static const int32_t kStart[4] = {0, 4, 2, 1};
        fRow += kStep[fPass];
        // A short frame can have empty passes, so this is a loop. Ten rows come as 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9; setting fRow to bottom afterwards ends DecodeRows.
        while (fRow >= bottom) {
            if (++fPass > 3) {
                fRow = bottom;
                break;
            }
            fRow = fFrameTop + kStart[fPass];
        }
    }
    // Interlacing moves fRow back up, so the furthest row reached is kept.
    if (fRow > fRowsDecoded)
        fRowsDecoded = fRow;
}

int32_t CGIF::DecodeRows(const uint8_t* data, int32_t count, Pixels* pixels)
{
    if (!pixels)
        return 0;
    int32_t taken = 0;
    int32_t bottom = fFrameTop + fFrameHeight;
    int32_t right = fFrameLeft + fFrameWidth;
    while (!fFrameDone && fRow < bottom) {
        // A frame may reach outside the canvas made for the first one. Such pixels are decoded and
        // dropped, which keeps the code stream in step.
        uint8_t* row = fRow < pixels->Height() ? pixels->GetRow(fRow) : nullptr;
        int32_t width = pixels->Width();
        while (fColumn < right && fBlockCount - fBlockPosition > 3) {
            int32_t index = NextIndex();
            if (index < 0) {
                fFrameDone = true;
                break;
            }
            if (row && fColumn >= 0 && fColumn < width)
                row[fColumn] = uint8_t(index);
            fColumn++;
        }
        if (fFrameDone)
            break;
        if (fColumn >= right) {
            if (row) {
                int32_t first = fFrameLeft < 0 ? 0 : fFrameLeft;
                pixels->SetRowBounds(first, right < width ? right : width);
                pixels->EndRow(fRow);
            }
            fColumn = fFrameLeft;
            AdvanceRow();
        }
        int32_t refill = RefillBits(data + taken, count - taken);
        // Earlier blocks of this call are already used up, so they are reported even though the
        // next one is incomplete.
        if (refill < 0)
            return taken;
        taken += refill;
        if (fEndOfData && fBlockCount - fBlockPosition <= 3 && fRow < bottom)
            fFrameDone = true; // the data ended before the frame's last row
    }
    return FinishFrame(data, count, taken, pixels);
}

// May return with the phase unchanged when data runs out. As fFrameDone is set, the next
// DecodeRows skips its loop and comes straight back here.
int32_t CGIF::FinishFrame(const uint8_t* data, int32_t count, int32_t taken, Pixels* pixels)
{
    fFrameDone = true;
    // Sub-blocks left after the last row (the end code and padding) belong to
    // this frame: take them up to the terminator.
    while (!fEndOfData) {
        if (taken >= count)
            return taken;
        int32_t size = data[taken];
        if (size == 0) {
            taken++;
            fEndOfData = true;
            break;
        }
        if (taken + 1 + size > count)
            return taken;
        taken += size + 1;
    }
    // Looks one byte past the terminator and takes a single stray zero there. The flag makes sure
    // this happens once per frame.
    if (!fSkippedTrailer) {
        if (taken >= count)
            return taken;
        fSkippedTrailer = true;
        if (data[taken] == 0) {
            DebugWarning("GIF Trailing Null");
            taken++;
        }
    }
    // Reports the full height, even if the frame covered a part of the screen or its data ended
    // early.
    fRowsDecoded = fScreenHeight;
    fPhase = kPhaseImageEnd;
    pixels->SetComplete();
    return taken;
}
