/*
 * Decodes baseline and progressive JPEG data that arrives in pieces and turns it into RGB rows.
 * JPEGWrite drives a state machine: header segments fill the tables and the frame, a scan header
 * opens the entropy-coded data, and each finished MCU row inside the clip is reported to the
 * callback, after which JPEGDrawRows can paint it. Samples pass through one band per component,
 * one MCU row high, so a band must be drawn before the next row replaces it. Full-scale
 * progressive images and sequential ones split over several scans also keep their coefficients,
 * from which the band is rebuilt.
 */
#include "jpeg/JPEGDecoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/Debug.h"
#include "image/Pixels.h"

namespace {

// Zigzag index to natural (row-major) index, with 16 spare entries so that a
// run that passes the end of a block lands harmlessly.
const uint8_t kNatural[64 + 16] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52,
    45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
    63};

// Bytes of entropy-coded data kept undecoded until the chunk's end is known:
// more than the largest possible MCU, so an MCU never starts on data that may
// still be incomplete.
constexpr int32_t kDecodeMargin = 2048;

// Dequantised coefficients are kept within this bound so that no input can
// overflow the transform; real images stay far below it.
constexpr int32_t kCoefficientLimit = 1 << 18;

int32_t Big16(const uint8_t* p)
{
    return p[0] << 8 | p[1];
}

int32_t Clamp255(int32_t v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// s(u) * s(v) * 8192, the AAN scale factors, indexed by natural position.
const int32_t* ScaleFactors()
{
    // Filled on the first call and shared by later ones. These factors move the scaling steps of
    // the fast transform into the quantization tables, so the transform itself needs fewer
    // multiplications. Entry 0 is 8192, that is 1.0 with 13 fraction bits.
    static int32_t factors[64];
    static bool ready = false;
    if (!ready) {
        double s[8];
        s[0] = 1.0;
        for (int k = 1; k < 8; k++)
            s[k] = std::sqrt(2.0) * std::cos(k * M_PI / 16.0);
        for (int v = 0; v < 8; v++)
            for (int u = 0; u < 8; u++)
                factors[v * 8 + u] = int32_t(std::lround(s[u] * s[v] * 8192.0));
        ready = true;
    }
    return factors;
}

// Drops whatever bits are left. This is needed at the start of a scan and after a restart marker,
// because the last byte before a marker is padded and new data begins on a byte boundary.
void ResetBits(JPEGDecoder* d)
{
    d->bitBuffer = 0;
    d->bitCount = 0;
    d->fakeBytes = 0;
}

// Tops up the 64-bit buffer, whose valid bits sit at the high end: with bitCount 16 the next byte
// is shifted left by 40. Past the end of the input it supplies zero bytes and counts them in
// fakeBytes, so decoding runs on without a bounds check per read and Overran can tell afterwards.
inline void FillBits(JPEGDecoder* d)
{
    while (d->bitCount <= 56) {
        uint64_t byte;
        if (d->inputPosition < d->inputCount) {
            byte = d->input[d->inputPosition++];
        } else {
            byte = 0;
            d->fakeBytes++;
        }
        d->bitBuffer |= byte << (56 - d->bitCount);
        d->bitCount += 8;
    }
}

inline int32_t GetBits(JPEGDecoder* d, int32_t n)
{
    // Shifting a 64-bit value by 64 is undefined, so a read of no bits returns early.
    if (n == 0)
        return 0;
    if (d->bitCount < n)
        FillBits(d);
    auto value = int32_t(d->bitBuffer >> (64 - n));
    d->bitBuffer <<= n;
    d->bitCount -= n;
    return value;
}

// Padding bytes are the last ones in the buffer, so once there are more padding bits than bits
// left, some have been consumed. With 2 fake bytes and 20 bits left, no padding was used; with 12
// left, 4 padding bits were.
inline bool Overran(const JPEGDecoder* d)
{
    return d->fakeBytes * 8 > d->bitCount;
}

// Turns the bit field that follows a Huffman symbol into a signed number: the lower half of its
// range stands for negatives. For size 3, the value 5 stays 5, while 2 is below 4 and becomes 2 -
// 8 + 1 = -5. The size must be at least 1, which is why callers handle 0 themselves.
inline int32_t Extend(int32_t value, int32_t size)
{
    return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

// The next Huffman symbol, or -1 for a code that is not in the table.
inline int32_t DecodeSymbol(JPEGDecoder* d, const JPEGHuffmanTable* table)
{
    // Sixteen bits cover the longest code, so nothing below needs another refill.
    if (d->bitCount < 16)
        FillBits(d);
    auto look = uint32_t(d->bitBuffer >> 56);
    if (int32_t length = table->lookLength[look]) {
        d->bitBuffer <<= length;
        d->bitCount -= length;
        return table->lookSymbol[look];
    }
    for (int32_t length = 9; length <= 16; length++) {
        auto code = int32_t(d->bitBuffer >> (64 - length));
        if (code <= table->maxCode[length]) {
            d->bitBuffer <<= length;
            d->bitCount -= length;
            // Codes of one length are consecutive, so the distance from the smallest is the offset
            // among its symbols: with minCode 500, firstSymbol 20 and code 503, the index is 23.
            int32_t index = table->firstSymbol[length] + code - table->minCode[length];
            if (index < 0 || index > 255)
                return -1;
            return table->symbols[index];
        }
    }
    DebugWarning("Bad Huffman code");
    return -1;
}

// 64-bit so that a coefficient times a 16-bit table entry cannot overflow.
int32_t ClampCoefficient(int64_t v)
{
    return int32_t(v > kCoefficientLimit ? kCoefficientLimit : v < -kCoefficientLimit ? -kCoefficientLimit : v);
}

int32_t AddPredictor(int32_t predictor, int32_t diff)
{
    int32_t v = predictor + diff;
    return v > 65535 ? 65535 : v < -65535 ? -65535 : v;
}

void FreeFrame(JPEGDecoder* d)
{
    for (JPEGComponent& c : d->components) {
        free(c.blockBufferData);
        free(c.band);
        c.blockBufferData = nullptr;
        c.band = nullptr;
    }
}

void ResetDecoder(JPEGDecoder* d)
{
    // Must come before the memset, which would otherwise wipe the only pointers to the band and
    // coefficient buffers. The clip, callback, scale and table memory survive, so the same decoder
    // can take another image; the tables are merely marked undefined.
    FreeFrame(d);
    memset(d->components, 0, sizeof(d->components));
    d->inputCount = d->inputPosition = 0;
    d->state = kJPEGWaitSOI;
    d->marker = 0;
    d->nextRestart = 0;
    d->restartPending = false;
    d->Height = d->width = d->precision = 0;
    d->CompInFrame = d->CompInScan = 0;
    d->restartInterval = 0;
    d->mcusLeft = 0;
    d->frameRead = d->progressive = d->buffered = d->bandReady = false;
    d->mcuNumber = d->scanMCUs = d->mcuRow = 0;
    d->eobRun = 0;
    d->error = 0;
    d->adobeTransform = -1;
    for (bool& defined : d->quantizationDefined)
        defined = false;
    for (JPEGHuffmanTable* table : d->huffman)
        table->defined = false;
    ResetBits(d);
}

// ----- marker segments -----

int32_t ReadQuantization(JPEGDecoder* d, const uint8_t* p, int32_t length)
{
    const int32_t* factors = ScaleFactors();
    while (length > 0) {
        int32_t pq = p[0] >> 4;
        int32_t tq = p[0] & 15;
        int32_t size = pq == 0 ? 64 : 128;
        if (pq > 1 || tq > 3 || length < 1 + size) {
            DebugWarning("Bad DQT Marker");
            return kJPEGBadMarker;
        }
        // 16-bit entries (very low quality files) are kept exact, not cut
        // to 255: that would brighten or darken such images.
        uint32_t* table = d->quantization[tq];
        for (int32_t i = 0; i < 64; i++) {
            const int64_t q = pq == 0 ? p[1 + i] : Big16(p + 1 + 2 * i);
            // The factor has 13 fraction bits and the shift removes 10, so the table keeps 3. For
            // the first entry, 16 becomes (8192 * 16 + 512) >> 10 = 128, that is 16 * 8. The table
            // stays in zigzag order, while the factor is looked up by natural position.
            table[i] = uint32_t((factors[kNatural[i]] * q + 512) >> 10);
        }
        d->quantizationDefined[tq] = true;
        p += 1 + size;
        length -= 1 + size;
    }
    return 0;
}

int32_t ReadHuffman(JPEGDecoder* d, const uint8_t* p, int32_t length)
{
    while (length > 0) {
        if (length < 17) {
            DebugWarning("Invalid huffman table");
            return kJPEGBadMarker;
        }
        int32_t tc = p[0] >> 4;
        int32_t th = p[0] & 15;
        if (tc > 1 || th > 3) {
            DebugWarning("Invalid huffman table id");
            return kJPEGBadMarker;
        }
        // Slots 0 to 3 hold the DC tables and 4 to 7 the AC tables; the scan code relies on this
        // when it adds 4 to acTable.
        JPEGHuffmanTable* table = d->huffman[tc * 4 + th];
        int32_t total = 0;
        table->counts[0] = 0;
        for (int32_t l = 1; l <= 16; l++) {
            table->counts[l] = p[l];
            total += p[l];
        }
        if (total > 255 || length < 17 + total) {
            DebugWarning("Invalid huffman table");
            return kJPEGBadMarker;
        }
        memcpy(table->symbols, p + 17, size_t(total));
        // Builds canonical codes, which count upward within a length and are doubled on moving to
        // the next. Counts of 0, 1 and 2 for lengths 1 to 3 give the code 00, then 010 and 011.
        int32_t code = 0;
        int32_t k = 0;
        memset(table->lookLength, 0, sizeof(table->lookLength));
        for (int32_t l = 1; l <= 16; l++) {
            table->firstSymbol[l] = k;
            table->minCode[l] = code;
            int32_t count = table->counts[l];
            if (l <= 8) {
                for (int32_t i = 0; i < count; i++) {
                    // Each 8-bit value that begins with this code gets an entry. The 3-bit code
                    // 101 fills 160 to 191, so a lookup by the next 8 bits finds it whatever
                    // follows.
                    int32_t first = (code + i) << (8 - l);
                    int32_t n = 1 << (8 - l);
                    for (int32_t j = 0; j < n && first + j < 256; j++) {
                        table->lookLength[first + j] = uint8_t(l);
                        table->lookSymbol[first + j] = table->symbols[k + i];
                    }
                }
            }
            code += count;
            k += count;
            // An unused length gets -1, which no code read from the stream can be less than or
            // equal to, so DecodeSymbol passes it by.
            table->maxCode[l] = count ? code - 1 : -1;
            if (code > (1 << l)) {
                DebugWarning("Invalid huffman table");
                return kJPEGBadMarker;
            }
            code <<= 1;
        }
        table->maxCode[17] = 0xFFFFF;
        table->defined = true;
        p += 17 + total;
        length -= 17 + total;
    }
    return 0;
}

int32_t ReadFrame(JPEGDecoder* d, const uint8_t* p, int32_t length)
{
    if (d->frameRead) {
        DebugWarning("Bad SOF marker");
        return kJPEGBadMarker;
    }
    if (length < 6)
        return kJPEGBadFrame;
    d->precision = p[0];
    if (d->precision != 8) {
        DebugWarning("Only 8-bit precision JPEG is supported");
        return kJPEGBadFrame;
    }
    d->Height = Big16(p + 1);
    d->width = Big16(p + 3);
    if (d->Height == 0) {
        DebugWarning("JPEG Images with DNL markers not supported");
        return kJPEGBadFrame;
    }
    d->CompInFrame = p[5];
    if (d->CompInFrame < 1 || d->CompInFrame > kMaxFrameComponents || d->width == 0)
        return kJPEGBadFrame;
    if (length < 6 + 3 * d->CompInFrame)
        return kJPEGBadFrame;
    if (length != 6 + 3 * d->CompInFrame)
        DebugWarning("Bad SOF marker");
    if (int64_t(d->width) * d->Height > Pixels::kMaxPixels) {
        DebugWarning("JPEG image %d x %d is larger than supported", d->width, d->Height);
        return kJPEGBadFrame;
    }
    int32_t blocks = 0;
    d->MaxHi = d->MaxVi = 1;
    for (int32_t i = 0; i < d->CompInFrame; i++) {
        JPEGComponent& c = d->components[i];
        c.id = p[6 + 3 * i];
        c.Hi = p[7 + 3 * i] >> 4;
        c.Vi = p[7 + 3 * i] & 15;
        c.quantTable = p[8 + 3 * i];
        if (c.quantTable > 3)
            return kJPEGBadFrame;
        // Lets through sampling of 1x1, 2x1 and 2x2 only. JPEGDrawRows depends on this, as it
        // finds chroma samples with a shift of 0 or 1.
        if (c.Hi < 1 || c.Hi > 2 || c.Vi < 1 || c.Vi > 2 || (c.Hi == 1 && c.Vi == 2)) {
            DebugWarning("JPEG Unsupported scan interleave cspec %d (%d x %d)", i, c.Hi, c.Vi);
            return kJPEGBadMarker;
        }
        c.blocks = c.Hi * c.Vi;
        blocks += c.blocks;
        if (c.Hi > d->MaxHi)
            d->MaxHi = c.Hi;
        if (c.Vi > d->MaxVi)
            d->MaxVi = c.Vi;
    }
    if (blocks > kMaxMCUs) {
        DebugWarning("JPEG Unsupported scan interleave > %d blocks", kMaxMCUs);
        return kJPEGBadMarker;
    }
    d->frameRead = true;
    d->mcuWidth = d->MaxHi * 8;
    d->mcuHeight = d->MaxVi * 8;
    // Rounds up so that a partly covered MCU is decoded too: a width of 100 with 16-pixel MCUs
    // gives 115 / 16 = 7 of them, or 112 pixels.
    d->WidthMCU = (d->width + d->mcuWidth - 1) / d->mcuWidth;
    d->HeightMCU = (d->Height + d->mcuHeight - 1) / d->mcuHeight;
    // At eighth scale a whole 8x8 block yields one sample, so the band sizes are shifted by 0
    // instead of 3.
    int32_t shift = d->eighthScale ? 0 : 3;
    d->mcuOutWidth = d->MaxHi << shift;
    d->mcuOutHeight = d->MaxVi << shift;

    const JPEGComponent& y = d->components[0];
    if (d->CompInFrame == 1)
        d->sampling = kJPEGGray;
    else if (d->CompInFrame == 3 && d->components[1].blocks == 1 && d->components[2].blocks == 1)
        d->sampling = y.blocks == 1 ? kJPEG11 : (y.Hi == 2 && y.Vi == 1) ? kJPEG21 : kJPEG22;
    else
        d->sampling = kJPEGOtherSampling;

    if (d->clip.Width() <= 0 || d->clip.Height() <= 0) {
        d->state = kJPEGDone; // only the header was wanted
        return 0;
    }
    for (int32_t i = 0; i < d->CompInFrame; i++) {
        JPEGComponent& c = d->components[i];
        c.rowBytes = (c.Hi << shift) * d->WidthMCU;
        c.bandRows = c.Vi << shift;
        c.band = static_cast<uint8_t*>(calloc(size_t(c.rowBytes), size_t(c.bandRows)));
        // Two block counts are kept because the two kinds of scan differ. Interleaved scans cover
        // whole MCUs, whereas a scan of one component holds just the blocks that its own samples
        // reach. For luma at 2x2 and a width of 35, blocksWide is 3 * 2 = 6 but scanBlocksWide is
        // (35 + 7) / 8 = 5.
        c.blocksWide = d->WidthMCU * c.Hi;
        c.blocksHigh = d->HeightMCU * c.Vi;
        int32_t compWidth = (d->width * c.Hi + d->MaxHi - 1) / d->MaxHi;
        int32_t compHeight = (d->Height * c.Vi + d->MaxVi - 1) / d->MaxVi;
        c.scanBlocksWide = (compWidth + 7) / 8;
        c.scanBlocksHigh = (compHeight + 7) / 8;
        if (!c.band) {
            DebugWarning("JPEG: no memory for decode buffer");
            return kJPEGNoMemory;
        }
    }
    // Cuts the clip to the image, then turns it into half-open ranges of MCUs with the end rounded
    // up: a right edge of 40 with 16-pixel MCUs gives an end of 3. A clip that misses the image
    // leaves an empty range.
    int32_t right = d->clip.right < d->width ? d->clip.right : d->width;
    int32_t bottom = d->clip.bottom < d->Height ? d->clip.bottom : d->Height;
    int32_t left = d->clip.left > 0 ? d->clip.left : 0;
    int32_t top = d->clip.top > 0 ? d->clip.top : 0;
    d->firstMCUColumn = left / d->mcuWidth;
    d->endMCUColumn = right <= left ? d->firstMCUColumn : (right + d->mcuWidth - 1) / d->mcuWidth;
    d->firstMCURow = top / d->mcuHeight;
    d->endMCURow = bottom <= top ? d->firstMCURow : (bottom + d->mcuHeight - 1) / d->mcuHeight;
    d->state = kJPEGBetweenScans;
    return 0;
}

bool AllocateCoefficients(JPEGDecoder* d)
{
    for (int32_t i = 0; i < d->CompInFrame; i++) {
        JPEGComponent& c = d->components[i];
        // Later scans add to the coefficients of earlier ones, so an existing buffer must be kept
        // as it is. Zeroed memory matters as well, because a band can be rebuilt before each
        // component or coefficient has had its scan.
        if (c.blockBufferData)
            continue;
        c.blockBufferData = static_cast<int16_t*>(calloc(size_t(c.blocksWide) * size_t(c.blocksHigh), 64 * sizeof(int16_t)));
        if (!c.blockBufferData) {
            DebugWarning("JPEG: no memory for decode buffer");
            return false;
        }
    }
    return true;
}

int32_t ReadScan(JPEGDecoder* d, const uint8_t* p, int32_t length)
{
    if (!d->frameRead || length < 1)
        return kJPEGBadScan;
    int32_t n = p[0];
    if (n < 1 || n > kMaxScanComponents || length != 4 + 2 * n)
        return kJPEGBadScan;
    for (JPEGComponent& c : d->components)
        c.inScan = false;
    d->CompInScan = n;
    for (int32_t i = 0; i < n; i++) {
        int32_t id = p[1 + 2 * i];
        int32_t found = -1;
        for (int32_t k = 0; k < d->CompInFrame; k++)
            if (d->components[k].id == id && !d->components[k].inScan)
                found = k;
        if (found < 0)
            return kJPEGBadScan;
        JPEGComponent& c = d->components[found];
        c.inScan = true;
        c.dcTable = p[2 + 2 * i] >> 4;
        c.acTable = p[2 + 2 * i] & 15;
        if (c.dcTable > 3 || c.acTable > 3)
            return kJPEGBadScan;
        d->scanComponents[i] = found;
    }
    d->Ss = p[1 + 2 * n];
    d->Se = p[2 + 2 * n];
    d->Ah = p[3 + 2 * n] >> 4;
    d->Al = p[3 + 2 * n] & 15;
    if (d->progressive) {
        // A progressive scan carries either DC alone, where Se must be 0 too, or a band of AC
        // coefficients for exactly one component.
        if (d->Ss == 0 ? d->Se != 0 : (d->Se < d->Ss || d->Se > 63 || n != 1))
            return kJPEGBadScan;
        if (d->Ah > 13 || d->Al > 13)
            return kJPEGBadScan;
    } else {
        d->Ss = 0;
        d->Se = 63;
        d->Ah = d->Al = 0;
    }
    int32_t blocks = 0;
    for (int32_t i = 0; i < n; i++) {
        JPEGComponent& c = d->components[d->scanComponents[i]];
        c.Ss = d->Ss;
        c.Se = d->Se;
        c.Ah = d->Ah;
        c.Al = d->Al;
        blocks += n == 1 ? 1 : c.blocks;
        // A DC refinement scan reads plain bits, so a Huffman table is demanded only for the
        // passes that look symbols up.
        bool needDC = d->Ss == 0 && d->Ah == 0;
        bool needAC = d->Se > 0;
        if ((needDC && !d->huffman[c.dcTable]->defined) || (needAC && !d->huffman[4 + c.acTable]->defined)) {
            DebugWarning("Invalid huffman table id");
            return kJPEGBadMarker;
        }
        if (!d->quantizationDefined[c.quantTable]) {
            DebugWarning("Bad DQT Marker");
            return kJPEGBadMarker;
        }
        c.dcPredictor = 0;
    }
    if (blocks > kMaxMCUs)
        return kJPEGBadScan;
    // Progressive images keep their coefficients (at eighth scale the first,
    // DC scan is all that is shown); so do sequential images whose components
    // come in scans of their own.
    if (!d->buffered && (d->progressive ? !d->eighthScale : n < d->CompInFrame))
        d->buffered = true;
    if (d->buffered && !AllocateCoefficients(d))
        return kJPEGNoMemory;
    // In a scan of one component an MCU is a single block, whatever the sampling factors.
    if (n == 1) {
        const JPEGComponent& c = d->components[d->scanComponents[0]];
        d->scanMCUs = c.scanBlocksWide * c.scanBlocksHigh;
    } else {
        d->scanMCUs = d->WidthMCU * d->HeightMCU;
    }
    d->mcuNumber = 0;
    d->eobRun = 0;
    // Counts down to the next restart marker; with an interval of 0 it is not consulted.
    d->mcusLeft = d->restartInterval;
    d->nextRestart = 0;
    d->inputCount = d->inputPosition = 0;
    ResetBits(d);
    d->state = kJPEGInScan;
    return 0;
}

// ----- entropy decoding -----

int32_t DecodeSequentialBlock(JPEGDecoder* d, JPEGComponent& c, int32_t* block)
{
    const uint32_t* q = d->quantization[c.quantTable];
    memset(block, 0, 64 * sizeof(int32_t));
    int32_t s = DecodeSymbol(d, d->huffman[c.dcTable]);
    if (s < 0 || s > 15) {
        DebugWarning("Bad Huffman code in GetCoeff");
        return kJPEGInternal;
    }
    int32_t diff = s ? Extend(GetBits(d, s), s) : 0;
    c.dcPredictor = AddPredictor(c.dcPredictor, diff);
    block[0] = ClampCoefficient(int64_t(c.dcPredictor) * q[0]);
    const JPEGHuffmanTable* ac = d->huffman[4 + c.acTable];
    for (int32_t k = 1; k < 64; k++) {
        int32_t rs = DecodeSymbol(d, ac);
        if (rs < 0) {
            DebugWarning("Invalid Huffman code");
            return kJPEGInternal;
        }
        // The high half counts zeros to skip and the low half gives the size of the next value.
        // 0x32 skips three zeros and reads a 2-bit value, so from k = 1 it lands on k = 4.
        int32_t r = rs >> 4;
        s = rs & 15;
        if (s == 0) {
            // With size 0, a run of 15 means sixteen zeros, fifteen added here and one by the
            // loop; any other run ends the block.
            if (r != 15)
                break;
            k += 15;
            continue;
        }
        k += r;
        if (k > 63) {
            DebugWarning("Coeff past end of band");
            return kJPEGInternal;
        }
        // Coefficients arrive in zigzag order and are stored in natural order, while q is indexed
        // by k because the tables are kept in zigzag order.
        block[kNatural[k]] = ClampCoefficient(int64_t(Extend(GetBits(d, s), s)) * q[k]);
    }
    return 0;
}

int32_t DecodeDCFirst(JPEGDecoder* d, JPEGComponent& c, int16_t* block)
{
    int32_t s = DecodeSymbol(d, d->huffman[c.dcTable]);
    if (s < 0 || s > 15) {
        DebugWarning("Bad Huffman code in GetCoeff");
        return kJPEGInternal;
    }
    int32_t diff = s ? Extend(GetBits(d, s), s) : 0;
    c.dcPredictor = AddPredictor(c.dcPredictor, diff);
    // The high bits are sent first, and the low Al bits stay zero until refinement scans supply
    // them. It multiplies rather than shifts because the predictor can be negative.
    block[0] = int16_t(c.dcPredictor * (1 << d->Al));
    return 0;
}

int32_t DecodeACFirst(JPEGDecoder* d, JPEGComponent& c, int16_t* block)
{
    if (d->eobRun > 0) {
        d->eobRun--;
        return 0;
    }
    const JPEGHuffmanTable* ac = d->huffman[4 + c.acTable];
    for (int32_t k = d->Ss; k <= d->Se; k++) {
        int32_t rs = DecodeSymbol(d, ac);
        if (rs < 0) {
            DebugWarning("Invalid Huffman code");
            return kJPEGInternal;
        }
        int32_t r = rs >> 4;
        int32_t s = rs & 15;
        if (s) {
            k += r;
            if (k > d->Se) {
                DebugWarning("Coeff run past end of band");
                return kJPEGInternal;
            }
            block[kNatural[k]] = int16_t(Extend(GetBits(d, s), s) * (1 << d->Al));
        } else if (r == 15) {
            k += 15;
        } else {
            // The run covers 2^r blocks plus the value of r extra bits, this block included, hence
            // the -1. For r = 3 and extra bits of 5, the run is 13 blocks long and 12 remain for
            // later calls.
            d->eobRun = (1 << r) - 1;
            if (r)
                d->eobRun += GetBits(d, r);
            break;
        }
    }
    return 0;
}

// Adds one bit of precision to a band. Coefficients that are already nonzero each take a
// correction bit as they are passed, and zero ones count toward the run before a new value of plus
// or minus 1 << Al. The order of reads is fixed by the stream: the sign of the new value comes
// before the correction bits met while skipping.
int32_t DecodeACRefine(JPEGDecoder* d, JPEGComponent& c, int16_t* block)
{
    int32_t p1 = 1 << d->Al;
    int32_t m1 = -p1;
    int32_t k = d->Ss;
    const JPEGHuffmanTable* ac = d->huffman[4 + c.acTable];
    auto refine = [&](int16_t& coefficient) {
        // The bit is read in any case, but a coefficient that already has it set stays as it is.
        // Otherwise the magnitude grows: with p1 = 2, -4 becomes -6.
        if (GetBits(d, 1) && (coefficient & p1) == 0)
            coefficient = int16_t(coefficient + (coefficient >= 0 ? p1 : m1));
    };
    if (d->eobRun == 0) {
        for (; k <= d->Se; k++) {
            int32_t rs = DecodeSymbol(d, ac);
            if (rs < 0) {
                DebugWarning("Bad AC Successive Approximation Huffman code");
                return kJPEGInternal;
            }
            int32_t r = rs >> 4;
            int32_t s = rs & 15;
            int32_t value = 0;
            if (s) {
                if (s != 1) {
                    DebugWarning("Bad AC Successive Approximation Correction Huffman code");
                    return kJPEGInternal;
                }
                value = GetBits(d, 1) ? p1 : m1;
            } else if (r != 15) {
                // Unlike in DecodeACFirst, the count includes the current block, which still needs
                // its correction bits below; the decrement follows that pass.
                d->eobRun = 1 << r;
                if (r)
                    d->eobRun += GetBits(d, r);
                break;
            }
            while (k <= d->Se) {
                int16_t& coefficient = block[kNatural[k]];
                if (coefficient != 0) {
                    refine(coefficient);
                } else {
                    // Stops on the zero that the new value will fill. For a run of 15 with size 0,
                    // this sixteenth zero just stays zero.
                    if (r == 0)
                        break;
                    r--;
                }
                k++;
            }
            if (k > d->Se) {
                if (value) {
                    DebugWarning("Bad AC Successive Approximation run length code %d > %d-%d+1", r, d->Se, d->Ss);
                    return kJPEGInternal;
                }
                break;
            }
            if (value)
                block[kNatural[k]] = int16_t(value);
        }
    }
    if (d->eobRun > 0) {
        for (; k <= d->Se; k++) {
            int16_t& coefficient = block[kNatural[k]];
            if (coefficient != 0)
                refine(coefficient);
        }
        d->eobRun--;
    }
    return 0;
}

int32_t DecodeBufferedBlock(JPEGDecoder* d, JPEGComponent& c, int16_t* block)
{
    if (!d->progressive) {
        // A sequential component in a scan of its own: keep its coefficients.
        int32_t full[64];
        const uint32_t* q = d->quantization[c.quantTable];
        int32_t status = DecodeSequentialBlock(d, c, full);
        if (status < 0)
            return status;
        for (int32_t k = 0; k < 64; k++) {
            int32_t n = kNatural[k];
            // DecodeSequentialBlock has already multiplied by the quantizer, and the division
            // takes that back. Both kinds of buffered image thus hold raw coefficients, and
            // DequantizeBlock can serve them alike.
            int32_t raw = q[k] ? int32_t(full[n] / int64_t(q[k])) : 0;
            block[n] = int16_t(raw);
        }
        return 0;
    }
    if (d->Ss == 0) {
        if (d->Ah == 0)
            return DecodeDCFirst(d, c, block);
        if (GetBits(d, 1))
            block[0] = int16_t(block[0] | (1 << d->Al));
        return 0;
    }
    return d->Ah == 0 ? DecodeACFirst(d, c, block) : DecodeACRefine(d, c, block);
}

// Decodes a block straight into dequantised form (images not kept whole).
int32_t DecodeDirectBlock(JPEGDecoder* d, JPEGComponent& c, int32_t* block)
{
    if (!d->progressive)
        return DecodeSequentialBlock(d, c, block);
    // Eighth scale shows a progressive image from its first (DC) scan alone.
    memset(block, 0, 64 * sizeof(int32_t));
    if (d->Ss != 0 || d->Ah != 0)
        return 0;
    int16_t raw[64] = {};
    int32_t status = DecodeDCFirst(d, c, raw);
    block[0] = ClampCoefficient(int64_t(raw[0]) * d->quantization[c.quantTable][0]);
    return status;
}

// blockX counts blocks across the whole image, but blockYInBand only within the current MCU row.
// The bounds tests drop a block that would reach past the band.
void StoreBlock(JPEGDecoder* d, JPEGComponent& c, const int32_t* block, int32_t blockX, int32_t blockYInBand)
{
    if (d->eighthScale) {
        // The DC term alone gives the block's mean. The 3 fraction bits and the transform's
        // division by 8 make up the shift by 6: a DC of 10 with a quantizer of 16 arrives as 1280,
        // and (1280 + 32) >> 6 = 20, stored as 148 after the level shift.
        if (blockX < c.rowBytes && blockYInBand < c.bandRows)
            c.band[blockYInBand * c.rowBytes + blockX] = uint8_t(Clamp255(((block[0] + 32) >> 6) + 128));
        return;
    }
    if (blockX * 8 + 8 > c.rowBytes || blockYInBand * 8 + 8 > c.bandRows)
        return;
    JPEGIDCT(block, c.band + blockYInBand * 8 * c.rowBytes + blockX * 8, c.rowBytes);
}

void DequantizeBlock(const JPEGDecoder* d, const JPEGComponent& c, const int16_t* raw, int32_t* block)
{
    const uint32_t* q = d->quantization[c.quantTable];
    if (d->eighthScale) {
        block[0] = ClampCoefficient(int64_t(raw[0]) * q[0]);
        return;
    }
    for (int32_t k = 0; k < 64; k++) {
        int32_t n = kNatural[k];
        block[n] = ClampCoefficient(int64_t(raw[n]) * q[k]);
    }
}

// Rebuilds the band of one MCU row from the kept coefficients.
void RebuildBand(JPEGDecoder* d, int32_t mcuRow)
{
    int32_t block[64];
    // Runs for each finished row of each scan, so a progressive image is shown with the
    // coefficients received so far and sharpens as more scans arrive. Only MCU columns inside the
    // clip are transformed.
    for (int32_t i = 0; i < d->CompInFrame; i++) {
        JPEGComponent& c = d->components[i];
        for (int32_t by = 0; by < c.Vi; by++) {
            int32_t row = mcuRow * c.Vi + by;
            if (row >= c.blocksHigh)
                continue;
            for (int32_t bx = d->firstMCUColumn * c.Hi; bx < d->endMCUColumn * c.Hi && bx < c.blocksWide; bx++) {
                const int16_t* raw = c.blockBufferData + (size_t(row) * size_t(c.blocksWide) + size_t(bx)) * 64;
                DequantizeBlock(d, c, raw, block);
                StoreBlock(d, c, block, bx, by);
            }
        }
    }
}

// Called when the MCU row `mcuRow` of the scan is complete; false when the
// callback asked to stop.
bool FinishMCURow(JPEGDecoder* d, int32_t mcuRow)
{
    // Rows above the clip still have to be decoded, since the stream cannot be entered midway, but
    // they are not reported.
    if (mcuRow < d->firstMCURow || mcuRow >= d->endMCURow)
        return true;
    if (d->buffered)
        RebuildBand(d, mcuRow);
    // Tells the owner which rows the band holds, so it must be set before the callback runs.
    d->mcuRow = mcuRow;
    d->bandReady = true;
    if (d->callback) {
        int32_t result = d->callback(d);
        if (result != 0) {
            d->error = result < 0 ? result : kJPEGInternal;
            return false;
        }
    }
    return true;
}

// The MCU row that a finished scan position completes, or -1.
int32_t CompletedRow(const JPEGDecoder* d, int32_t mcu)
{
    // With one component the position counts blocks, and a component with Vi = 2 needs two block
    // rows for one MCU row; the last block row closes it even without a partner. In interleaved
    // scans with 7 MCUs per row, position 13 completes row 1 and position 12 completes none.
    if (d->CompInScan == 1) {
        const JPEGComponent& c = d->components[d->scanComponents[0]];
        int32_t bx = mcu % c.scanBlocksWide;
        int32_t by = mcu / c.scanBlocksWide;
        if (bx != c.scanBlocksWide - 1)
            return -1;
        if ((by + 1) % c.Vi == 0 || by == c.scanBlocksHigh - 1)
            return by / c.Vi;
        return -1;
    }
    return mcu % d->WidthMCU == d->WidthMCU - 1 ? mcu / d->WidthMCU : -1;
}

// Decodes (or, with `skip`, passes over) one MCU; false to stop.
int32_t DecodeMCU(JPEGDecoder* d, bool skip)
{
    int32_t mcu = d->mcuNumber;
    int32_t block[64];
    // Blocks outside the clip are decoded as well, because a block's length is known only by
    // decoding it and the DC predictors run through all of them. In the unbuffered path they are
    // then not stored. A skipped MCU reads no bits, but it still advances the counters and can
    // complete a row.
    if (!skip) {
        if (d->CompInScan == 1) {
            JPEGComponent& c = d->components[d->scanComponents[0]];
            int32_t bx = mcu % c.scanBlocksWide;
            int32_t by = mcu / c.scanBlocksWide;
            bool inside = bx / c.Hi >= d->firstMCUColumn && bx / c.Hi < d->endMCUColumn &&
                by / c.Vi >= d->firstMCURow && by / c.Vi < d->endMCURow;
            if (d->buffered) {
                // The buffer is laid out by blocksWide, although the scan steps by scanBlocksWide.
                // With 6 and 5, block 7 of the scan is row 1, column 2, and is kept at index 1 * 6
                // + 2 = 8.
                int16_t* raw = c.blockBufferData + (size_t(by) * size_t(c.blocksWide) + size_t(bx)) * 64;
                int32_t status = DecodeBufferedBlock(d, c, raw);
                if (status < 0)
                    return status;
            } else {
                int32_t status = DecodeDirectBlock(d, c, block);
                if (status < 0)
                    return status;
                if (inside)
                    StoreBlock(d, c, block, bx, by % c.Vi);
            }
        } else {
            int32_t mx = mcu % d->WidthMCU;
            int32_t my = mcu / d->WidthMCU;
            bool inside = mx >= d->firstMCUColumn && mx < d->endMCUColumn && my >= d->firstMCURow && my < d->endMCURow;
            for (int32_t i = 0; i < d->CompInScan; i++) {
                JPEGComponent& c = d->components[d->scanComponents[i]];
                for (int32_t by = 0; by < c.Vi; by++) {
                    for (int32_t bx = 0; bx < c.Hi; bx++) {
                        int32_t blockX = mx * c.Hi + bx;
                        int32_t blockY = my * c.Vi + by;
                        if (d->buffered) {
                            int16_t* raw = c.blockBufferData + (size_t(blockY) * size_t(c.blocksWide) + size_t(blockX)) * 64;
                            int32_t status = DecodeBufferedBlock(d, c, raw);
                            if (status < 0)
                                return status;
                        } else {
                            int32_t status = DecodeDirectBlock(d, c, block);
                            if (status < 0)
                                return status;
                            if (inside)
                                StoreBlock(d, c, block, blockX, by);
                        }
                    }
                }
            }
        }
    }
    d->mcuNumber++;
    if (d->restartInterval)
        d->mcusLeft--;
    int32_t row = CompletedRow(d, mcu);
    if (row >= 0 && !FinishMCURow(d, row))
        return d->error;
    return 0;
}

bool ScanFinished(const JPEGDecoder* d)
{
    if (d->mcuNumber >= d->scanMCUs)
        return true;
    // Past the last MCU row inside the clip nothing more is shown.
    int32_t row;
    if (d->CompInScan == 1) {
        const JPEGComponent& c = d->components[d->scanComponents[0]];
        row = (d->mcuNumber / c.scanBlocksWide) / c.Vi;
    } else {
        row = d->mcuNumber / d->WidthMCU;
    }
    return row >= d->endMCURow;
}

void EndScan(JPEGDecoder* d)
{
    // Without kept coefficients, one scan is the complete picture. With them more scans may
    // follow, so the decoder goes on to look for the next marker.
    d->state = d->buffered ? kJPEGAfterScan : kJPEGDone;
}

// Brings the decoder to the point where an encoder starts an interval: no leftover bits, DC
// predictors of 0 and no pending end-of-band run. DecodeScan also uses it to drop leftovers when a
// marker ends the scan.
void Restart(JPEGDecoder* d)
{
    ResetBits(d);
    for (JPEGComponent& c : d->components)
        c.dcPredictor = 0;
    d->eobRun = 0;
    d->mcusLeft = d->restartInterval;
}

// Takes entropy-coded bytes into the input buffer and decodes what is safe.
int32_t DecodeScan(JPEGDecoder* d, const uint8_t* data, int32_t count)
{
    int32_t i = 0;
    int32_t endMarker = 0; // marker that ended this chunk
    bool markerTaken = false;
    // Copies data up to the next marker and undoes byte stuffing: FF 00 stands for a data byte FF,
    // and extra FF bytes are fill. i counts the bytes consumed, which can be more than the bytes
    // stored.
    while (i < count && d->inputCount < kJPEGBufferSize) {
        uint8_t b = data[i];
        if (b != 0xFF) {
            d->input[d->inputCount++] = b;
            i++;
            continue;
        }
        // An FF at the very end may begin stuffing or a marker. It stays untaken, so the caller
        // must pass it again with more data behind it.
        if (i + 1 >= count)
            break;
        uint8_t n = data[i + 1];
        if (n == 0x00) {
            d->input[d->inputCount++] = 0xFF;
            i += 2;
            continue;
        }
        if (n == 0xFF) {
            i++;
            continue;
        }
        endMarker = n;
        // Restart and end markers carry no segment and are consumed here. Other markers are left
        // in place for JPEGWrite to parse.
        if ((n >= 0xD0 && n <= 0xD7) || n == 0xD9) {
            markerTaken = true;
            i += 2;
        }
        break;
    }
    bool terminated = endMarker != 0;
    bool full = d->inputCount >= kJPEGBufferSize;

    while (!ScanFinished(d)) {
        if (d->restartInterval && d->mcusLeft <= 0) {
            if (full && !terminated) {
                Restart(d); // a restart marker is missing: go on with the next interval
                continue;
            }
            break; // wait for the restart marker
        }
        // An MCU cannot be taken back halfway, as predictors and coefficients change during its
        // decoding, so it is not begun until the margin is there.
        if (!terminated && d->inputCount - d->inputPosition < kDecodeMargin)
            break;
        // Once a marker has been seen, no more bytes belong to this stretch, so the buffer may be
        // used up to its last bit, and decoding stops when padding has been read.
        if (terminated && Overran(d))
            break;
        int32_t status = DecodeMCU(d, false);
        if (status < 0) {
            DebugWarning("JPEG DecodeScan: Error %d", status);
            return status;
        }
        if (!terminated && Overran(d)) {
            DebugWarning("Scan error at mcu %d %d,%d with %d bytes left", d->mcuNumber, 0, 0,
                d->inputCount - d->inputPosition);
            return kJPEGOverrun;
        }
    }

    if (terminated) {
        bool restart = endMarker >= 0xD0 && endMarker <= 0xD7;
        if (restart && !ScanFinished(d)) {
            // The interval's data ended early: the rest of it stays blank.
            while (d->restartInterval && d->mcusLeft > 0 && !ScanFinished(d)) {
                int32_t status = DecodeMCU(d, true);
                if (status < 0)
                    return status;
            }
        }
        // Bytes before the marker belong to the interval or scan that just ended, so whatever was
        // not decoded is dropped.
        d->inputCount = d->inputPosition = 0;
        Restart(d);
        if (endMarker == 0xD9) {
            d->state = kJPEGDone;
            return i;
        }
        if (!restart) {
            // Another segment follows: this scan is over.
            EndScan(d);
            // The state set by EndScan would search for a marker, but one has been found already
            // and lies at data[i], so the search is bypassed.
            if (d->state == kJPEGAfterScan)
                d->state = kJPEGBetweenScans;
            return i;
        }
    } else {
        // Keep what is not yet decoded at the start of the buffer.
        int32_t left = d->inputCount - d->inputPosition;
        // Bits already loaded into bitBuffer are not part of this move; they stay there and
        // decoding continues from them on the next call.
        memmove(d->input, d->input + d->inputPosition, size_t(left));
        d->inputCount = left;
        d->inputPosition = 0;
    }
    (void)markerTaken;
    if (ScanFinished(d) && d->state == kJPEGInScan)
        EndScan(d);
    return i;
}

// State 4: skip the rest of a scan to the next marker.
int32_t SkipToMarker(JPEGDecoder* d, const uint8_t* data, int32_t count)
{
    int32_t i = 0;
    // Stuffed bytes and fill are passed over, and restart markers belong to the scan being
    // skipped. The final byte is left untaken in case it is the first half of a marker.
    while (i + 1 < count) {
        if (data[i] != 0xFF) {
            i++;
            continue;
        }
        uint8_t n = data[i + 1];
        if (n == 0x00 || n == 0xFF) {
            i++;
            continue;
        }
        if (n >= 0xD0 && n <= 0xD7) {
            i += 2;
            continue;
        }
        if (n == 0xD9) {
            d->state = kJPEGDone;
            return i + 2;
        }
        if (n == 0xC4 || n == 0xDA || n == 0xDB || n == 0xDD || n == 0xFE || (n >= 0xE0 && n <= 0xEF)) {
            d->state = kJPEGBetweenScans;
            return i;
        }
        return -1;
    }
    return i;
}

// JFIF's YCbCr to RGB conversion, in 16-bit fixed point, as tables: each
// entry is the exact term the formula adds for one chroma value.
constexpr int32_t kClampOffset = 384;
// Indexed by the raw chroma byte, where 128 means no colour. The red and blue terms are whole
// numbers; the green ones keep 16 fraction bits, because the two are added before they are
// rounded.
struct ColourTables {
    int32_t redCr[256], greenCb[256], greenCr[256], blueCb[256];
    uint8_t clamp[1024]; // clamp[kClampOffset + v] = v cut to 0..255
};

const ColourTables& Colours()
{
    static const ColourTables tables = [] {
        constexpr int32_t kRedCr = 91881;   // 1.402
        constexpr int32_t kGreenCb = 22554; // 0.344136
        constexpr int32_t kGreenCr = 46802; // 0.714136
        constexpr int32_t kBlueCb = 116130; // 1.772
        constexpr int32_t kHalf = 1 << 15;
        ColourTables t;
        for (int32_t i = 0; i < 256; i++) {
            int32_t c = i - 128;
            // For a Cr of 228, c is 100 and the entry is (9188100 + 32768) >> 16 = 140, close to
            // 1.402 * 100 = 140.2.
            t.redCr[i] = (kRedCr * c + kHalf) >> 16;
            t.greenCb[i] = kGreenCb * c;
            // The green sum is subtracted from Y, so rounding to nearest takes the half away here
            // instead of adding it.
            t.greenCr[i] = kGreenCr * c - kHalf;
            t.blueCb[i] = (kBlueCb * c + kHalf) >> 16;
        }
        // The offset leaves room for the extreme sums: the lowest is 0 - 227 and the highest 255 +
        // 225 = 480, which is index 864 of 1024.
        for (int32_t v = 0; v < 1024; v++)
            t.clamp[v] = uint8_t(Clamp255(v - kClampOffset));
        return t;
    }();
    return tables;
}

} // namespace

// Runs the 8-point transform down the columns into work, then along the rows into out. The scale
// factors are already part of the input, so a full pass needs just five multiplications per column
// or row. The row pass removes the remaining 6 scale bits with rounding, adds 128 and clamps.
void JPEGIDCTScalar(const int32_t* in, uint8_t* out, int32_t outStride)
{
    constexpr int32_t kSqrt2 = 0x16A0;   // 1.414213562
    constexpr int32_t kC0C3E = 0x0C3E;   // 0.765366865
    constexpr int32_t kC1151 = 0x1151;   // 1.082392200
    constexpr int32_t kC29CF = 0x29CF;   // 2.613125930
    // The constants have 12 fraction bits: 0x16A0 is 5792, and 5792 / 4096 = 1.414. The product is
    // formed in 64 bits because large coefficients would overflow 32.
    auto mul = [](int32_t x, int32_t c) { return int32_t((int64_t(x) * c) >> 12); };
    int32_t work[64];

    for (int32_t col = 0; col < 8; col++) {
        const int32_t* p = in + col;
        int32_t* w = work + col;
        // Without AC terms the full arithmetic would give the DC value in all eight places, so
        // this shortcut changes no result.
        if ((p[8] | p[16] | p[24] | p[32] | p[40] | p[48] | p[56]) == 0) {
            for (int32_t r = 0; r < 8; r++)
                w[r * 8] = p[0];
            continue;
        }
        // Even coefficients give e0 to e3 and odd ones o4 to o7. The outputs are their sums and
        // differences in mirrored pairs: 0 with 7, 1 with 6, 2 with 5 and 4 with 3.
        int32_t tmp10 = p[0] + p[32];
        int32_t tmp11 = p[0] - p[32];
        int32_t tmp13 = p[16] + p[48];
        int32_t tmp12 = mul(p[16] - p[48], kSqrt2) - tmp13;
        int32_t e0 = tmp10 + tmp13, e3 = tmp10 - tmp13, e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;

        int32_t z13 = p[40] + p[24];
        int32_t z10 = p[40] - p[24];
        int32_t z11 = p[8] + p[56];
        int32_t z12 = p[8] - p[56];
        int32_t o7 = z11 + z13;
        int32_t o11 = mul(z11 - z13, kSqrt2);
        int32_t z5 = mul(z12 - z10, kC0C3E);
        int32_t o10 = -mul(z10, kC29CF) - z5;
        int32_t o12 = mul(z12, kC1151) + z5;
        int32_t o6 = o12 - o7;
        int32_t o5 = o11 - o6;
        int32_t o4 = o10 + o5;
        w[0] = e0 + o7;
        w[56] = e0 - o7;
        w[8] = e1 + o6;
        w[48] = e1 - o6;
        w[16] = e2 + o5;
        w[40] = e2 - o5;
        w[32] = e3 + o4;
        w[24] = e3 - o4;
    }
    for (int32_t row = 0; row < 8; row++) {
        const int32_t* p = work + row * 8;
        uint8_t* o = out + row * outStride;
        if ((p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) == 0) {
            auto v = uint8_t(Clamp255(((p[0] + 32) >> 6) + 128));
            memset(o, v, 8);
            continue;
        }
        int32_t tmp10 = p[0] + p[4];
        int32_t tmp11 = p[0] - p[4];
        int32_t tmp13 = p[2] + p[6];
        int32_t tmp12 = mul(p[2] - p[6], kSqrt2) - tmp13;
        int32_t e0 = tmp10 + tmp13, e3 = tmp10 - tmp13, e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;
        int32_t z13 = p[5] + p[3];
        int32_t z10 = p[5] - p[3];
        int32_t z11 = p[1] + p[7];
        int32_t z12 = p[1] - p[7];
        int32_t o7 = z11 + z13;
        int32_t o11 = mul(z11 - z13, kSqrt2);
        int32_t z5 = mul(z12 - z10, kC0C3E);
        int32_t o10 = -mul(z10, kC29CF) - z5;
        int32_t o12 = mul(z12, kC1151) + z5;
        int32_t o6 = o12 - o7;
        int32_t o5 = o11 - o6;
        int32_t o4 = o10 + o5;
        auto put = [](int32_t v) { return uint8_t(Clamp255(((v + 32) >> 6) + 128)); };
        o[0] = put(e0 + o7);
        o[7] = put(e0 - o7);
        o[1] = put(e1 + o6);
        o[6] = put(e1 - o6);
        o[2] = put(e2 + o5);
        o[5] = put(e2 - o5);
        o[4] = put(e3 + o4);
        o[3] = put(e3 - o4);
    }
}

#if defined(__x86_64__)
namespace {

// The same transform on AVX2, eight columns (then eight rows) at a time. Its
// products are 32 bits wide: exact, as the scalar 64-bit ones, while every
// AC coefficient stays within kVectorLimit (the worst case then peaks below
// 2^31). Blocks with larger ones go the scalar way; DC may be anything.
constexpr int32_t kVectorLimit = 3000;

struct Eight {
    __m256i v[8];
};

// Keeps the low 32 bits of each product, which are the whole product only within the kVectorLimit
// bound. The arithmetic shift truncates as the scalar mul does.
__attribute__((target("avx2"))) inline __m256i Mul(__m256i x, int32_t c)
{
    return _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(c)), 12);
}

// One pass of the 8-point transform over eight lanes at once.
__attribute__((target("avx2"))) inline void Pass(Eight& p)
{
    // Follows JPEGIDCTScalar step for step, with the same constants and the same truncating
    // shifts. A change to one must be made in the other, or the samples would depend on the
    // processor and on the size of the coefficients.
    const __m256i* v = p.v;
    __m256i tmp10 = _mm256_add_epi32(v[0], v[4]);
    __m256i tmp11 = _mm256_sub_epi32(v[0], v[4]);
    __m256i tmp13 = _mm256_add_epi32(v[2], v[6]);
    __m256i tmp12 = _mm256_sub_epi32(Mul(_mm256_sub_epi32(v[2], v[6]), 0x16A0), tmp13);
    __m256i e0 = _mm256_add_epi32(tmp10, tmp13), e3 = _mm256_sub_epi32(tmp10, tmp13);
    __m256i e1 = _mm256_add_epi32(tmp11, tmp12), e2 = _mm256_sub_epi32(tmp11, tmp12);
    __m256i z13 = _mm256_add_epi32(v[5], v[3]);
    __m256i z10 = _mm256_sub_epi32(v[5], v[3]);
    __m256i z11 = _mm256_add_epi32(v[1], v[7]);
    __m256i z12 = _mm256_sub_epi32(v[1], v[7]);
    __m256i o7 = _mm256_add_epi32(z11, z13);
    __m256i o11 = Mul(_mm256_sub_epi32(z11, z13), 0x16A0);
    __m256i z5 = Mul(_mm256_sub_epi32(z12, z10), 0x0C3E);
    __m256i o10 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), Mul(z10, 0x29CF)), z5);
    __m256i o12 = _mm256_add_epi32(Mul(z12, 0x1151), z5);
    __m256i o6 = _mm256_sub_epi32(o12, o7);
    __m256i o5 = _mm256_sub_epi32(o11, o6);
    __m256i o4 = _mm256_add_epi32(o10, o5);
    p.v[0] = _mm256_add_epi32(e0, o7);
    p.v[7] = _mm256_sub_epi32(e0, o7);
    p.v[1] = _mm256_add_epi32(e1, o6);
    p.v[6] = _mm256_sub_epi32(e1, o6);
    p.v[2] = _mm256_add_epi32(e2, o5);
    p.v[5] = _mm256_sub_epi32(e2, o5);
    p.v[4] = _mm256_add_epi32(e3, o4);
    p.v[3] = _mm256_sub_epi32(e3, o4);
}

// Swaps rows and columns in three rounds: 32-bit values, 64-bit pairs, then 128-bit halves. The
// unpack instructions work within each half of a register, so the last round has to bring the
// halves together.
__attribute__((target("avx2"))) inline void Transpose(Eight& p)
{
    __m256i* r = p.v;
    __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// False (nothing written) when a coefficient is beyond kVectorLimit.
__attribute__((target("avx2"))) bool IDCTVector(const int32_t* in, uint8_t* out, int32_t outStride)
{
    Eight p;
    for (int32_t i = 0; i < 8; i++)
        p.v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8 * i));
    // The largest AC magnitude: lane 0 of row 0 (DC) left out.
    __m256i largest = _mm256_abs_epi32(_mm256_blend_epi32(p.v[0], _mm256_setzero_si256(), 1));
    for (int32_t i = 1; i < 8; i++)
        largest = _mm256_max_epi32(largest, _mm256_abs_epi32(p.v[i]));
    // abs of the most negative value stays negative: count it as too large.
    __m256i limit = _mm256_set1_epi32(kVectorLimit);
    __m256i beyond = _mm256_or_si256(_mm256_cmpgt_epi32(largest, limit),
        _mm256_cmpgt_epi32(_mm256_setzero_si256(), largest));
    if (_mm256_movemask_epi8(beyond) != 0)
        return false;
    // Columns go first, as in the scalar code; since each pass truncates, the other order could
    // give slightly different samples.
    Pass(p);      // columns: lane = column, vector = row
    Transpose(p); // lane = row, vector = column
    Pass(p);      // rows: vector k holds output k of every row
    Transpose(p); // vector = row
    const __m256i round = _mm256_set1_epi32(32), bias = _mm256_set1_epi32(128);
    for (int32_t row = 0; row < 8; row++) {
        __m256i v = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(p.v[row], round), 6), bias);
        // Saturating packs clamp to 0..255 as Clamp255 does.
        __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + row * outStride), _mm_packus_epi16(words, words));
    }
    return true;
}

// The target attribute compiles only the functions above for AVX2, so the processor must be asked
// before IDCTVector is called.
const bool kHaveAVX2 = __builtin_cpu_supports("avx2");

} // namespace
#endif

void JPEGIDCT(const int32_t* in, uint8_t* out, int32_t outStride)
{
#if defined(__x86_64__)
    if (kHaveAVX2 && IDCTVector(in, out, outStride))
        return;
#endif
    JPEGIDCTScalar(in, out, outStride);
}

JPEGDecoder* JPEGNew(const OrdRect& clip, bool eighthScale, JPEGRowCallback callback, const OrdRect* output)
{
    auto* d = static_cast<JPEGDecoder*>(calloc(1, sizeof(JPEGDecoder)));
    if (!d)
        return nullptr;
    d->input = static_cast<uint8_t*>(malloc(kJPEGBufferSize));
    bool ok = d->input != nullptr;
    for (auto& table : d->quantization)
        ok = ok && (table = static_cast<uint32_t*>(calloc(64, sizeof(uint32_t)))) != nullptr;
    for (auto& table : d->huffman)
        ok = ok && (table = static_cast<JPEGHuffmanTable*>(calloc(1, sizeof(JPEGHuffmanTable)))) != nullptr;
    // The struct came zeroed from calloc and allocation stops at the first failure, so the
    // pointers not reached are null and JPEGDispose can free the rest.
    if (!ok) {
        JPEGDispose(d);
        return nullptr;
    }
    d->clip = clip;
    d->output = output ? *output : clip;
    d->eighthScale = eighthScale;
    d->callback = callback;
    ResetDecoder(d);
    return d;
}

void JPEGDispose(JPEGDecoder* d)
{
    if (!d)
        return;
    FreeFrame(d);
    free(d->input);
    for (auto* table : d->quantization)
        free(table);
    for (auto* table : d->huffman)
        free(table);
    free(d);
}

// Returns the number of bytes taken, or an error status. It can stop early at a change of state or
// at an incomplete segment, so the caller must offer the remaining bytes again with more data
// behind them. A segment is parsed only when it is there in full, so the caller must be able to
// present up to 65537 bytes at once, marker included.
int32_t JPEGWrite(JPEGDecoder* d, const uint8_t* data, int32_t count)
{
    if (!d)
        return kJPEGInternal;
    // Writing after the end starts a new image and frees the bands, so anything wanted from the
    // finished one must be read before.
    if (d->state == kJPEGDone)
        ResetDecoder(d);
    if (!data || count <= 0)
        return 0;
    int32_t taken = 0;
    while (taken < count) {
        const uint8_t* p = data + taken;
        int32_t left = count - taken;
        int32_t state = d->state;
        if (state == kJPEGWaitSOI) {
            if (left < 2)
                return taken;
            if (p[0] != 0xFF || p[1] != 0xD8)
                return kJPEGNoSOI;
            taken += 2;
            d->state = kJPEGHeaders;
            continue;
        }
        if (state == kJPEGInScan) {
            int32_t n = DecodeScan(d, p, left);
            if (n < 0) {
                ResetDecoder(d);
                return n;
            }
            taken += n;
            // Nothing was taken and the state is unchanged, so another round with the same bytes
            // would loop without end.
            if (n == 0 && d->state == kJPEGInScan)
                return taken;
            if (d->state == kJPEGDone || d->state == kJPEGBetweenScans)
                return taken; // let the owner show the finished band or scan
            continue;
        }
        if (state == kJPEGAfterScan) {
            int32_t n = SkipToMarker(d, p, left);
            if (n < 0)
                return n;
            taken += n;
            if (d->state == kJPEGAfterScan)
                return taken;
            continue;
        }
        if (state == kJPEGDone)
            return taken;

        // States 1 and 2: marker segments. Fill bytes and stray bytes before
        // a marker are passed over.
        int32_t at = 0;
        while (at + 1 < left && !(p[at] == 0xFF && p[at + 1] != 0xFF && p[at + 1] != 0x00))
            at++;
        if (at + 1 >= left)
            return taken + at; // the last byte may start a marker
        uint8_t marker = p[at + 1];
        d->marker = marker;
        if (marker >= 0xD0 && marker <= 0xD7) {
            taken += at + 2;
            continue;
        }
        if (marker == 0xD9) {
            d->state = kJPEGDone;
            return taken + at + 2;
        }
        if (marker == 0xD8)
            return kJPEGBadMarker;
        if (left - at < 4)
            return taken + at;
        // The length counts its own two bytes but not the marker. A quantization segment of length
        // 67 has 65 bytes of content, one id byte and 64 entries.
        int32_t length = Big16(p + at + 2);
        if (length < 2)
            return kJPEGBadMarker;
        if (left - at < 2 + length)
            return taken + at; // the segment has not all arrived
        const uint8_t* segment = p + at + 4;
        int32_t segmentLength = length - 2;
        int32_t status = 0;
        switch (marker) {
        case 0xC2:
            d->progressive = true;
            [[fallthrough]];
        case 0xC0:
        case 0xC1:
            status = ReadFrame(d, segment, segmentLength);
            break;
        case 0xC4:
            status = ReadHuffman(d, segment, segmentLength);
            break;
        case 0xDB:
            status = ReadQuantization(d, segment, segmentLength);
            break;
        case 0xDD:
            if (segmentLength < 2)
                status = kJPEGBadMarker;
            else
                d->restartInterval = uint16_t(Big16(segment));
            break;
        case 0xDA:
            // ReadFrame sets this state once the bands and block counts exist, so a scan ahead of
            // its frame header is refused.
            status = d->state == kJPEGBetweenScans ? ReadScan(d, segment, segmentLength) : kJPEGBadScan;
            break;
        case 0xEE:
            // Adobe's segment says how three components are coded.
            if (segmentLength >= 12 && memcmp(segment, "Adobe", 5) == 0)
                d->adobeTransform = segment[11];
            break;
        default:
            if (marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF))
                break;
            status = kJPEGBadMarker;
            break;
        }
        if (status < 0)
            return status;
        taken += at + 2 + length;
        // state still holds the value from before the segment, so this applies right after the
        // frame header and not between later scans.
        if (d->state == kJPEGBetweenScans && state == kJPEGHeaders)
            return taken; // the frame is known: the owner may stop or pause here
        if (d->state == kJPEGDone)
            return taken;
    }
    return taken;
}

// Paints the current band into the pixel rows from firstRow on, so it has to run while that band
// is still current, as in the row callback. Chroma is enlarged by repeating samples, and the alpha
// byte of each pixel is left as it was. Width is cut to both band and pixels, and rows for which
// GetRow gives null are skipped.
int32_t JPEGDrawRows(JPEGDecoder* d, Pixels* pixels, int32_t firstRow, int32_t width, int32_t rows)
{
    if (!d || !pixels || !d->frameRead)
        return kJPEGInternal;
    const JPEGComponent& y = d->components[0];
    if (d->CompInFrame == 3) {
        const JPEGComponent& cb = d->components[1];
        const JPEGComponent& cr = d->components[2];
        if (cb.blocks != 1 || cr.blocks != 1) {
            DebugWarning("Can only draw 1:1 chroma <%d:%d> <%d:%d>", cb.Hi, cb.Vi, cr.Hi, cr.Vi);
            return kJPEGBadMarker;
        }
        if (d->sampling == kJPEGOtherSampling) {
            DebugWarning("Can only draw 1:1, 2:1 or 2:2 <%d:%d>", y.Hi, y.Vi);
            return kJPEGBadMarker;
        }
    } else if (d->CompInFrame != 1) {
        return kJPEGBadMarker;
    }
    if (width > y.rowBytes)
        width = y.rowBytes;
    if (rows > y.bandRows)
        rows = y.bandRows;
    if (pixels->Depth() != 32)
        return kJPEGInternal;
    if (width > pixels->Width())
        width = pixels->Width();
    // Three components are RGB when Adobe's segment says transform 0, or,
    // without that segment, when they are named 'R', 'G' and 'B'.
    const bool rgb = d->CompInFrame == 3
        && (d->adobeTransform == 0
            || (d->adobeTransform < 0 && d->components[0].id == 'R' && d->components[1].id == 'G'
                && d->components[2].id == 'B'));
    // With halved chroma one sample serves two pixels: 4 and 5 both read sample 2. A one-component
    // image has no chroma, so its shift is 0.
    int32_t xShift = d->MaxHi == 2 && d->CompInFrame == 3 ? 1 : 0;
    int32_t yShift = d->MaxVi == 2 && d->CompInFrame == 3 ? 1 : 0;
    for (int32_t r = 0; r < rows; r++) {
        uint8_t* out = pixels->GetRow(firstRow + r);
        if (!out)
            continue;
        const uint8_t* luma = y.band + r * y.rowBytes;
        if (d->CompInFrame == 1) {
            for (int32_t x = 0; x < width; x++) {
                out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = luma[x];
            }
        } else if (rgb) {
            const uint8_t* gRow = d->components[1].band + (r >> yShift) * d->components[1].rowBytes;
            const uint8_t* bRow = d->components[2].band + (r >> yShift) * d->components[2].rowBytes;
            for (int32_t x = 0; x < width; x++) {
                out[4 * x + 1] = luma[x];
                out[4 * x + 2] = gRow[x >> xShift];
                out[4 * x + 3] = bRow[x >> xShift];
            }
        } else {
            const uint8_t* cbRow = d->components[1].band + (r >> yShift) * d->components[1].rowBytes;
            const uint8_t* crRow = d->components[2].band + (r >> yShift) * d->components[2].rowBytes;
            const ColourTables& t = Colours();
            const uint8_t* clamp = t.clamp + kClampOffset;
            for (int32_t x = 0; x < width; x++) {
                int32_t Y = luma[x];
                int32_t cb = cbRow[x >> xShift];
                int32_t cr = crRow[x >> xShift];
                // A Y of 200 with a Cr of 228 gives 200 + 140 = 340, which the table cuts to 255.
                out[4 * x + 1] = clamp[Y + t.redCr[cr]];
                out[4 * x + 2] = clamp[Y - ((t.greenCb[cb] + t.greenCr[cr]) >> 16)];
                out[4 * x + 3] = clamp[Y + t.blueCb[cb]];
            }
        }
        // Marks the row as changed, and a subclass may convert it there, so it must follow the
        // last write to the row.
        pixels->EndRow(firstRow + r);
    }
    return 0;
}
