#include "PixelFormats.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <cstring>

namespace yeb::pixel {

namespace {

uint8 Expand5(uint32 v)
{
    return static_cast<uint8>((v << 3) | (v >> 2));
}

uint8 Expand6(uint32 v)
{
    return static_cast<uint8>((v << 2) | (v >> 4));
}

uint16 Word(const uint8* p, bool big)
{
    return big ? uint16((p[0] << 8) | p[1]) : uint16(p[0] | (p[1] << 8));
}

void PutWord(uint8* p, uint16 v, bool big)
{
    if (big) {
        p[0] = uint8(v >> 8);
        p[1] = uint8(v);
    } else {
        p[0] = uint8(v);
        p[1] = uint8(v >> 8);
    }
}

// 8-bit indices to their palette words, `count` of them. Offscreen rows
// are mostly runs of one index (a background) with text in between: a run
// is stored as one colour, wide stores at a time.
void IndicesToWordsPlain(const uint8* s, uint8* d, int32 count, const uint32* words)
{
    int32 i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i first = _mm_set1_epi8(char(s[i]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, first)) == 0xffff) {
            __m128i v = _mm_set1_epi32(int(words[s[i]]));
            for (int k = 0; k < 4; k++)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + (i + 4 * k) * 4), v);
            continue;
        }
        for (int32 k = i; k < i + 16; k++)
            std::memcpy(d + k * 4, &words[s[k]], 4);
    }
#endif
    for (; i < count; i++)
        std::memcpy(d + i * 4, &words[s[i]], 4);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Whether the palette starts with the ramp of 32 grays (index i is i * 8 in
// every channel, opaque), which the conversion below works out instead of
// looking it up.
bool StartsWithGrayRamp(const uint32* words)
{
    for (uint32 i = 0; i < 32; i++) {
        if (words[i] != (0xff000000u | (i * 8) * 0x010101u))
            return false;
    }
    return true;
}

// 32 pixels a step: a step of the background is stored as its colour. In
// other steps (text: the background with the grays of antialiased glyphs
// in it) each eight pixels are worked out at once, the background and the
// gray ramp, and the other pixels looked up one by one after (looking them
// all up, or gathering them, was slower); where most of them are others (a
// dithered picture) all are looked up. The background is the first index,
// or the one that filled a whole step last.
__attribute__((target("avx2"))) void IndicesToWordsAvx2(const uint8* s, uint8* d, int32 count,
    const uint32* words)
{
    static const bool ramp = StartsWithGrayRamp(words);
    int32 i = 0;
    uint8 background = count > 0 ? s[0] : 0;
    __m256i backgroundBytes = _mm256_set1_epi8(char(background));
    __m256i backgroundIndex = _mm256_set1_epi32(background);
    __m256i backgroundWords = _mm256_set1_epi32(int(words[background]));
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    const __m256i lastGray = _mm256_set1_epi8(31);
    for (; i < count; i += 32) {
        if (i + 32 > count) {
            if (count < 32)
                break;
            // The last pixels: the step that ends with the row, again over
            // some pixels done (with the same words).
            i = count - 32;
        }
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        uint32 same = uint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, backgroundBytes)));
        if (same == 0) {
            __m256i first = _mm256_set1_epi8(char(s[i]));
            if (uint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, first))) == 0xffffffffu) {
                background = s[i];
                backgroundBytes = first;
                backgroundIndex = _mm256_set1_epi32(background);
                backgroundWords = _mm256_set1_epi32(int(words[background]));
                same = 0xffffffffu;
            }
        }
        __m256i* out = reinterpret_cast<__m256i*>(d + size_t(i) * 4);
        if (same == 0xffffffffu) {
            for (int k = 0; k < 4; k++)
                _mm256_storeu_si256(out + k, backgroundWords);
            continue;
        }
        uint32 gray = ramp ? uint32(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, lastGray), bytes))) : 0;
        uint32 other = ~(same | gray);
        if (__builtin_popcount(other) > 16) {
            for (int32 k = i; k < i + 32; k++)
                std::memcpy(d + size_t(k) * 4, &words[s[k]], 4);
            continue;
        }
        for (int g = 0; g < 4; g++) {
            if (((same >> (8 * g)) & 0xff) == 0xff) {
                _mm256_storeu_si256(out + g, backgroundWords);
                continue;
            }
            __m256i index = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i + 8 * g)));
            __m256i v = _mm256_slli_epi32(index, 3);
            __m256i grays = _mm256_or_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 8)),
                _mm256_or_si256(_mm256_slli_epi32(v, 16), alpha));
            _mm256_storeu_si256(out + g, _mm256_blendv_epi8(grays, backgroundWords,
                _mm256_cmpeq_epi32(index, backgroundIndex)));
        }
        for (; other != 0; other &= other - 1) {
            int32 k = i + __builtin_ctz(other);
            std::memcpy(d + size_t(k) * 4, &words[s[k]], 4);
        }
    }
    if (i < count)
        IndicesToWordsPlain(s + i, d + size_t(i) * 4, count - i, words);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// 64 pixels a step with byte permutes: each of a word's four bytes is
// looked up in its own 256-byte table (two permutes of 128 bytes and a
// blend on the index's top bit), the four bytes then interleaved into words.
// The indices are first put in the order the interleave undoes within its
// 128-bit lanes. Steps of the background, or with only a few other pixels,
// are stored as the background as above.
struct WordPlanes {
    alignas(64) uint8 byte[4][256];
    const uint32* words = nullptr;
};

// Slot 16j + 4m + t takes pixel 16m + 4j + t.
struct PlaneOrder {
    alignas(64) uint8 slot[64];
};
constexpr PlaneOrder MakePlaneOrder()
{
    PlaneOrder order{};
    for (int j = 0; j < 4; j++) {
        for (int m = 0; m < 4; m++) {
            for (int t = 0; t < 4; t++)
                order.slot[16 * j + 4 * m + t] = uint8(16 * m + 4 * j + t);
        }
    }
    return order;
}
constexpr PlaneOrder kPlaneOrder = MakePlaneOrder();

// The words of 64 indices (or of the first n), stored at out.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline void LookUpPlanes(
    const __m512i (&table)[4][4], __m512i orderVector, __m512i bytes, __m512i* out, int32 n)
{
    __m512i index = _mm512_permutexvar_epi8(orderVector, bytes);
    __mmask64 high = _mm512_movepi8_mask(index);
    __m512i plane[4];
    #pragma GCC unroll 4
    for (int b = 0; b < 4; b++) {
        __m512i low = _mm512_permutex2var_epi8(table[b][0], index, table[b][1]);
        __m512i upper = _mm512_permutex2var_epi8(table[b][2], index, table[b][3]);
        plane[b] = _mm512_mask_blend_epi8(high, low, upper);
    }
    __m512i lo01 = _mm512_unpacklo_epi8(plane[0], plane[1]);
    __m512i hi01 = _mm512_unpackhi_epi8(plane[0], plane[1]);
    __m512i lo23 = _mm512_unpacklo_epi8(plane[2], plane[3]);
    __m512i hi23 = _mm512_unpackhi_epi8(plane[2], plane[3]);
    const __m512i quarter[4] = {_mm512_unpacklo_epi16(lo01, lo23),
        _mm512_unpackhi_epi16(lo01, lo23), _mm512_unpacklo_epi16(hi01, hi23),
        _mm512_unpackhi_epi16(hi01, hi23)};
    #pragma GCC unroll 4
    for (int q = 0; q < 4; q++) {
        int32 left = n - 16 * q;
        if (left >= 16)
            _mm512_storeu_si512(out + q, quarter[q]);
        else if (left > 0)
            _mm512_mask_storeu_epi32(out + q, __mmask16((1u << left) - 1), quarter[q]);
    }
}

// `rows` rows of `count` indices, the tables made and loaded once for all.
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) void IndicesToWordsVbmi(
    const uint8* s, size_t sStride, uint8* d, size_t dStride, int32 count, int32 rows,
    const uint32* words)
{
    thread_local WordPlanes planes;
    if (planes.words != words) {
        for (int b = 0; b < 4; b++) {
            for (int i = 0; i < 256; i++)
                planes.byte[b][i] = uint8(words[i] >> (8 * b));
        }
        planes.words = words;
    }
    // The loops over the planes here and in LookUpPlanes are unrolled, so
    // that the sixteen tables stay in registers: as loops, the compiler kept
    // them, and the planes, on the stack.
    __m512i table[4][4];
    #pragma GCC unroll 4
    for (int b = 0; b < 4; b++) {
        for (int q = 0; q < 4; q++)
            table[b][q] = _mm512_load_si512(planes.byte[b] + 64 * q);
    }
    const __m512i orderVector = _mm512_load_si512(kPlaneOrder.slot);
    // Over the background's words: the few other pixels of 64 from i, one
    // bit each in `other`.
    auto patch = [&](int32 i, uint64 other) {
        for (; other != 0; other &= other - 1) {
            int32 k = i + __builtin_ctzll(other);
            std::memcpy(d + size_t(k) * 4, &words[s[k]], 4);
        }
    };
    for (int32 r = 0; r < rows; r++, s += sStride, d += dStride) {
        int32 i = 0;
        uint8 background = count > 0 ? s[0] : 0;
        __m512i backgroundBytes = _mm512_set1_epi8(char(background));
        __m512i backgroundWords = _mm512_set1_epi32(int(words[background]));
        for (; i + 64 <= count; i += 64) {
            __m512i bytes = _mm512_loadu_si512(s + i);
            uint64 same = _mm512_cmpeq_epi8_mask(bytes, backgroundBytes);
            if (same != ~uint64(0)) {
                __m512i first = _mm512_set1_epi8(char(s[i]));
                if (_mm512_cmpeq_epi8_mask(bytes, first) == ~uint64(0)) {
                    background = s[i];
                    backgroundBytes = first;
                    backgroundWords = _mm512_set1_epi32(int(words[background]));
                    same = ~uint64(0);
                }
            }
            __m512i* out = reinterpret_cast<__m512i*>(d + size_t(i) * 4);
            if (__builtin_popcountll(~same) <= 6) {
                for (int k = 0; k < 4; k++)
                    _mm512_storeu_si512(out + k, backgroundWords);
                patch(i, ~same);
                continue;
            }
            LookUpPlanes(table, orderVector, bytes, out, 64);
        }
        if (i < count) {
            // The last pixels: read and written under a mask, the
            // background's as above.
            int32 n = count - i;
            const __mmask64 inside = _bzhi_u64(~uint64(0), uint32(n));
            __m512i bytes = _mm512_maskz_loadu_epi8(inside, s + i);
            __m512i* out = reinterpret_cast<__m512i*>(d + size_t(i) * 4);
            uint64 other = _mm512_mask_cmpneq_epi8_mask(inside, bytes, backgroundBytes);
            if (__builtin_popcountll(other) > 6) {
                LookUpPlanes(table, orderVector, bytes, out, n);
                continue;
            }
            for (int q = 0; q < 4; q++) {
                int32 left = n - 16 * q;
                if (left >= 16)
                    _mm512_storeu_si512(out + q, backgroundWords);
                else if (left > 0)
                    _mm512_mask_storeu_epi32(out + q, __mmask16((1u << left) - 1),
                        backgroundWords);
            }
            patch(i, other);
        }
    }
}
#endif

using IndicesToWordsFunction = void (*)(const uint8*, size_t, uint8*, size_t, int32, int32,
    const uint32*);

// The row converters above, a row at a time.
template <void (*Row)(const uint8*, uint8*, int32, const uint32*)>
void IndicesToWordsRows(const uint8* s, size_t sStride, uint8* d, size_t dStride, int32 count,
    int32 rows, const uint32* words)
{
    for (int32 r = 0; r < rows; r++, s += sStride, d += dStride)
        Row(s, d, count, words);
}

IndicesToWordsFunction ChooseIndicesToWords()
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("bmi2"))
        return IndicesToWordsVbmi;
    if (__builtin_cpu_supports("avx2"))
        return IndicesToWordsRows<IndicesToWordsAvx2>;
#endif
    return IndicesToWordsRows<IndicesToWordsPlain>;
}

void IndicesToWords(const uint8* s, size_t sStride, uint8* d, size_t dStride, int32 count,
    int32 rows)
{
    static const IndicesToWordsFunction convert = ChooseIndicesToWords();
    convert(s, sStride, d, dStride, count, rows, PaletteWords());
}

}   // namespace

const uint32* PaletteWords()
{
    // A function-local static rather than call_once: every 8-bit row drawn
    // onto 32 bits asks for it, and call_once costs a thread-local look-up
    // each time.
    struct Words {
        uint32 value[256];
        Words()
        {
            const color_map* map = system_colors();
            for (int i = 0; i < 256; i++)
                value[i] = PackBGRA(map->color_list[i]);
        }
    };
    static const Words words;
    return words.value;
}

rgb_color Read(color_space space, const uint8* row, int32 x)
{
    switch (space) {
    case Y_GRAY1: {
        bool black = (row[x >> 3] >> (7 - (x & 7))) & 1;
        uint8 v = black ? 0 : 255;
        return make_color(v, v, v);
    }
    case Y_GRAY8:
        return make_color(row[x], row[x], row[x]);
    case Y_CMAP8:
        return system_colors()->color_list[row[x]];
    case Y_RGB15:
    case Y_RGBA15:
    case Y_RGB15_BIG:
    case Y_RGBA15_BIG: {
        uint16 w = Word(row + x * 2, space & 0x1000);
        uint8 alpha = (space & 0x2000) ? ((w & 0x8000) ? 255 : 0) : 255;
        return make_color(Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31), alpha);
    }
    case Y_RGB16:
    case Y_RGB16_BIG: {
        uint16 w = Word(row + x * 2, space & 0x1000);
        return make_color(Expand5(w >> 11), Expand6((w >> 5) & 63), Expand5(w & 31));
    }
    case Y_RGB24: {
        const uint8* p = row + x * 3;
        return make_color(p[2], p[1], p[0]);
    }
    case Y_RGB24_BIG: {
        const uint8* p = row + x * 3;
        return make_color(p[0], p[1], p[2]);
    }
    case Y_RGB32:
    case Y_RGBA32: {
        const uint8* p = row + x * 4;
        // Without an alpha channel the fourth byte means nothing, except in
        // the transparent magic word.
        if (space == Y_RGB32 && !(p[0] == 0x77 && p[1] == 0x74 && p[2] == 0x77 && p[3] == 0))
            return rgb_color{p[2], p[1], p[0], 255};
        return rgb_color{p[2], p[1], p[0], p[3]};
    }
    case Y_RGB32_BIG:
    case Y_RGBA32_BIG: {
        const uint8* p = row + x * 4;
        if (space == Y_RGB32_BIG && !(p[0] == 0 && p[1] == 0x77 && p[2] == 0x74 && p[3] == 0x77))
            return rgb_color{p[1], p[2], p[3], 255};
        return rgb_color{p[1], p[2], p[3], p[0]};
    }
    case Y_NO_COLOR_SPACE:
        break;
    }
    return make_color(0, 0, 0);
}

// Read and Write spell out each layout's bytes, case by case, rather than
// sharing a byte-order helper: the generic row conversion calls them once
// per pixel.
void Write(color_space space, uint8* row, int32 x, rgb_color c)
{
    switch (space) {
    case Y_GRAY1: {
        uint8 bit = uint8(0x80 >> (x & 7));
        bool black = (c.red * 3 + c.green * 6 + c.blue) < 128 * 10;
        if (black)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= uint8(~bit);
        return;
    }
    case Y_GRAY8:
        row[x] = uint8((c.red * 3 + c.green * 6 + c.blue + 5) / 10);
        return;
    case Y_CMAP8:
        row[x] = index_for_color(c);
        return;
    case Y_RGB15:
    case Y_RGBA15:
    case Y_RGB15_BIG:
    case Y_RGBA15_BIG: {
        uint16 w = uint16(((c.red >> 3) << 10) | ((c.green >> 3) << 5) | (c.blue >> 3));
        if (!(space & 0x2000) || c.alpha >= 128)
            w |= 0x8000;
        PutWord(row + x * 2, w, space & 0x1000);
        return;
    }
    case Y_RGB16:
    case Y_RGB16_BIG: {
        uint16 w = uint16(((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3));
        PutWord(row + x * 2, w, space & 0x1000);
        return;
    }
    case Y_RGB24: {
        uint8* p = row + x * 3;
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        return;
    }
    case Y_RGB24_BIG: {
        uint8* p = row + x * 3;
        p[0] = c.red;
        p[1] = c.green;
        p[2] = c.blue;
        return;
    }
    case Y_RGB32:
    case Y_RGBA32: {
        uint8* p = row + x * 4;
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        p[3] = c.alpha;
        return;
    }
    case Y_RGB32_BIG:
    case Y_RGBA32_BIG: {
        uint8* p = row + x * 4;
        p[0] = c.alpha;
        p[1] = c.red;
        p[2] = c.green;
        p[3] = c.blue;
        return;
    }
    case Y_NO_COLOR_SPACE:
        return;
    }
}

void ConvertRow(color_space srcSpace, const uint8* src, int32 srcX, color_space dstSpace,
    uint8* dst, int32 dstX, int32 count)
{
    if (count <= 0)
        return;
    if (srcSpace == dstSpace && srcSpace != Y_GRAY1) {
        size_t bpp = bytes_per_pixel(srcSpace);
        std::memmove(dst + dstX * bpp, src + srcX * bpp, count * bpp);
        return;
    }
    // The two 32-bit little-endian spaces share one layout.
    bool src32 = srcSpace == Y_RGB32 || srcSpace == Y_RGBA32;
    bool dst32 = dstSpace == Y_RGB32 || dstSpace == Y_RGBA32;
    if (src32 && dst32) {
        std::memmove(dst + dstX * 4, src + srcX * 4, count * 4);
        return;
    }
    if (src32 && dstSpace == Y_CMAP8) {
        // One little-endian word a pixel (B, G, R, A): the top five bits of
        // red, green and blue index the inversion table; the transparent
        // magic stays transparent. The screen's 8-bit present runs this on
        // every frame, so no branch and no byte loads.
        const uint8* s = src + srcX * 4;
        uint8* d = dst + dstX;
        const uint8* table = system_colors()->inversion_map;
        for (int32 i = 0; i < count; i++) {
            uint32 w;
            std::memcpy(&w, s + size_t(i) * 4, 4);
            uint8 index = table[((w >> 9) & 0x7C00) | ((w >> 6) & 0x3E0) | ((w >> 3) & 0x1F)];
            d[i] = w == 0x00777477u ? uint8(Y_TRANSPARENT_8_BIT) : index;
        }
        return;
    }
    if (srcSpace == Y_CMAP8 && dst32) {
        IndicesToWords(src + srcX, 0, dst + dstX * 4, 0, count, 1);
        return;
    }
    for (int32 i = 0; i < count; i++)
        Write(dstSpace, dst, dstX + i, Read(srcSpace, src, srcX + i));
}

void ConvertRows(color_space srcSpace, const uint8* src, size_t srcStride, int32 srcX,
    color_space dstSpace, uint8* dst, size_t dstStride, int32 dstX, int32 count, int32 rows)
{
    if (count <= 0 || rows <= 0)
        return;
    if (srcSpace == Y_CMAP8 && (dstSpace == Y_RGB32 || dstSpace == Y_RGBA32)) {
        IndicesToWords(src + srcX, srcStride, dst + size_t(dstX) * 4, dstStride, count, rows);
        return;
    }
    for (int32 r = 0; r < rows; r++, src += srcStride, dst += dstStride)
        ConvertRow(srcSpace, src, srcX, dstSpace, dst, dstX, count);
}

}   // namespace yeb::pixel
