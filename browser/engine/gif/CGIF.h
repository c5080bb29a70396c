#pragma once
// Incremental GIF87a/GIF89a decoder. The owner hands it every byte received
// that it has not yet taken; it takes whole syntactic blocks only and writes
// colour indices row by row into a depth-8 Pixels buffer, so a page shows the
// image while it loads. Interlace, local and global colour tables,
// transparency, frame delays and looping animation are supported. Frames are
// drawn over each other in the same buffer (no disposal).
//
// Malformed data gives -1 from Write and never reads outside the bytes given;
// decoding always moves on or asks for more data, so no input makes it spin.

#include <cstdint>

#include "base/LBObject.h"
#include "base/OrdRect.h"

class Pixels;

class CGIF : public LBObject {
public:
    CGIF();
    CGIF(const CGIF&) = delete;
    CGIF& operator=(const CGIF&) = delete;
    virtual ~CGIF();

    // n > 0: n bytes taken; 0: more data needed, or waiting (frame delay, end
    // of a frame); -1: not a decodable GIF. Each call makes one step.
    virtual int32_t Write(const uint8_t* data, int32_t count, Pixels* pixels);
    virtual bool GetBounds(OrdRect* rect);
    virtual int16_t RowsDecoded();
    bool ShouldLoop() const;

    int16_t Version() const { return fVersion; }
    int16_t Phase() const { return fPhase; }
    int16_t FrameCount() const { return fFrameCount; }
    bool IsLooping() const { return fLooping; }
    int32_t LoopCount() const { return fLoopCount; }

    enum : int16_t {
        kPhaseHeader = 0,
        kPhaseBlock = 1,
        kPhaseImageStart = 3,
        kPhaseImageData = 4,
        kPhaseImageEnd = 5,
        kPhaseTrailer = 6,
    };

private:
    int32_t ReadHeader(const uint8_t* data, int32_t count);
    int32_t ReadBlock(const uint8_t* data, int32_t count);
    int32_t ReadImageDescriptor(const uint8_t* data, int32_t count);
    int32_t StartImage(const uint8_t* data, int32_t count, Pixels* pixels);
    int32_t DecodeRows(const uint8_t* data, int32_t count, Pixels* pixels);
    int32_t FinishFrame(const uint8_t* data, int32_t count, int32_t taken, Pixels* pixels);
    bool InitLZW(int16_t minimumCodeSize);
    int32_t NextIndex();
    uint32_t ReadBits(int32_t n);
    // Bytes taken from `data`, or -1 when the next sub-block has not arrived.
    int32_t RefillBits(const uint8_t* data, int32_t count);
    void AdvanceRow();
    static int32_t Clock();

    int16_t fVersion = 0;
    int16_t fPhase = kPhaseHeader;
    bool fPixelsCreated = false;
    int16_t fFrameCount = 0;
    int32_t fScreenWidth = 0;
    int32_t fScreenHeight = 0;
    int32_t fFrameLeft = 0, fFrameTop = 0, fFrameWidth = 0, fFrameHeight = 0;
    bool fInterlaced = false;
    int32_t fDelayDeadline = 0;
    bool fTransparent = false;
    int16_t fTransparentIndex = 0;
    int16_t fBackgroundIndex = 0;
    uint8_t* mGlobalColorTable = nullptr;
    uint8_t* mLocalColorTable = nullptr;
    bool fLooping = false;
    int32_t fLoopCount = 0;

    // Bit reader: the current data sub-block plus up to 3 bytes left over.
    uint8_t fBlock[256 + 4 + 8];
    int32_t fBlockCount = 0;
    int32_t fBlockPosition = 0;
    uint32_t fBitBuffer = 0;
    int32_t fBitsLeft = 0;
    bool fEndOfData = false;

    // LZW state.
    int16_t fMinimumCodeSize = 0;
    int16_t fCodeSize = 0;
    int16_t fClearCode = 0;
    int16_t fEndCode = 0;
    int16_t fCodeLimit = 0;
    int16_t fNextFree = 0;
    int16_t fFirstChar = 0;
    int16_t fPreviousCode = 0;
    uint16_t* fPrefix = nullptr;
    uint16_t* fSuffix = nullptr;
    uint16_t* fStack = nullptr;
    int32_t fStackTop = 0;

    int32_t fRow = 0;
    int32_t fColumn = 0;
    int16_t fPass = 0;
    int32_t fRowsDecoded = 0;
    bool fFrameDone = false;    // all rows written or the data ended
    bool fSkippedTrailer = false;
};
