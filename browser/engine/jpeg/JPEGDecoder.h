#pragma once
// The engine's JPEG decoder (baseline, extended sequential and progressive
// Huffman-coded JFIF images, with restart intervals). It decodes from
// whatever bytes have arrived, one MCU row at a time, and hands each finished
// band to its owner through the row callback, which converts it into a
// 32-bit Pixels buffer with JPEGDrawRows. A plain record with free functions.
//
// Header sizes drive every allocation, so they are capped (Pixels::kMaxPixels
// pixels); malformed data gives a negative result, never a read outside the
// bytes offered or the decoder's own buffers.

#include <cstdint>

#include "base/OrdRect.h"

class Pixels;
struct JPEGDecoder;

typedef int32_t (*JPEGRowCallback)(JPEGDecoder* decoder);

constexpr int32_t kJPEGBufferSize = 8192;
constexpr int32_t kMaxFrameComponents = 3;
constexpr int32_t kMaxScanComponents = 3;
constexpr int32_t kMaxQuantizationTables = 4;
constexpr int32_t kMaxHuffmanTables = 8;
constexpr int32_t kMaxMCUs = 6;

enum JPEGError : int32_t {
    kJPEGNoMemory = -1001,
    kJPEGInternal = -1002,
    kJPEGNoSOI = -1024,
    kJPEGBadFrame = -1027,
    kJPEGBadScan = -1028,
    kJPEGBadMarker = -1029,
    kJPEGOverrun = -1030,
};

enum JPEGState : int32_t {
    kJPEGWaitSOI = 0,
    kJPEGHeaders = 1,
    kJPEGBetweenScans = 2,
    kJPEGInScan = 3,
    kJPEGAfterScan = 4,
    kJPEGDone = 5,
};

enum JPEGSampling : int32_t {
    kJPEGGray = 0,
    kJPEG11 = 1,
    kJPEG21 = 2,
    kJPEG22 = 3,
    kJPEGOtherSampling = 4,
};

struct JPEGComponent {
    int32_t id;
    int32_t Hi, Vi;
    int32_t blocks;
    int32_t quantTable;
    int32_t dcTable, acTable;
    bool inScan;
    int32_t Ss, Se, Ah, Al;
    int16_t* blockBufferData; // progressive or multi-scan images: every block's coefficients
    int32_t blocksWide, blocksHigh; // padded to whole MCUs
    int32_t scanBlocksWide, scanBlocksHigh; // blocks a non-interleaved scan covers
    uint8_t* band;
    int32_t rowBytes;
    int32_t bandRows;
    int32_t dcPredictor;
};

struct JPEGHuffmanTable {
    bool defined;
    uint8_t counts[17];
    uint8_t symbols[256];
    int32_t minCode[17];
    int32_t maxCode[18];
    int32_t firstSymbol[17];
    uint8_t lookLength[256]; // 0: the code is longer than 8 bits
    uint8_t lookSymbol[256];
};

struct JPEGDecoder {
    uint8_t* input;
    int32_t inputCount;
    int32_t inputPosition; // next byte the bit reader fetches
    int32_t state;
    int32_t marker;
    int32_t nextRestart;
    bool restartPending;

    int32_t Height, width;
    int32_t precision;
    int32_t CompInFrame;
    JPEGComponent components[kMaxFrameComponents];
    int32_t CompInScan;
    int32_t scanComponents[kMaxScanComponents];
    int32_t Ss, Se, Ah, Al;

    // Scaled for the transform; 32 bits so that 16-bit tables stay exact.
    uint32_t* quantization[kMaxQuantizationTables];
    bool quantizationDefined[kMaxQuantizationTables];
    JPEGHuffmanTable* huffman[kMaxHuffmanTables];

    uint64_t bitBuffer;
    int32_t bitCount;
    int32_t fakeBytes;
    int32_t eobRun;

    uint16_t restartInterval;
    int32_t mcusLeft;

    int32_t mcuWidth, mcuHeight;
    int32_t MaxHi, MaxVi;
    int32_t WidthMCU, HeightMCU;
    int32_t mcuOutWidth, mcuOutHeight;
    int32_t mcuNumber; // within the current scan
    int32_t scanMCUs;
    int32_t mcuRow;    // the MCU row of the band handed to the callback

    OrdRect clip;
    int32_t firstMCUColumn, endMCUColumn, firstMCURow, endMCURow;
    OrdRect output;

    bool frameRead;
    bool progressive;
    bool buffered; // coefficients kept for the whole image (progressive or multi-scan)
    bool eighthScale;
    bool bandReady;
    int32_t sampling;
    int32_t adobeTransform; // from an Adobe APP14 segment: 0 RGB, 1 YCbCr; -1 none seen

    JPEGRowCallback callback;
    void* owner;
    int32_t error;
};

// Null when any allocation fails. A null output rectangle means the clip.
JPEGDecoder* JPEGNew(const OrdRect& clip, bool eighthScale, JPEGRowCallback callback, const OrdRect* output);
// Bytes taken (0: more data is needed) or a negative JPEGError.
int32_t JPEGWrite(JPEGDecoder* decoder, const uint8_t* data, int32_t count);
void JPEGDispose(JPEGDecoder* decoder);
// Converts `rows` rows of the ready band into `pixels` from `firstRow` on.
// 0, or kJPEGBadMarker for a sampling that cannot be drawn.
int32_t JPEGDrawRows(JPEGDecoder* decoder, Pixels* pixels, int32_t firstRow, int32_t width, int32_t rows);
// The scaled integer inverse DCT on dequantised coefficients carrying three
// fractional bits (natural order); writes 8 x 8 samples.
void JPEGIDCT(const int32_t* coefficients, uint8_t* out, int32_t outStride);
// The portable form of the same transform: JPEGIDCT uses vector code where
// the processor has it, and both give the same bytes for every block.
void JPEGIDCTScalar(const int32_t* coefficients, uint8_t* out, int32_t outStride);
