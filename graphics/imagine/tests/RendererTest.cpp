// The drivers' hooks against the software renderer: the same fills, copies,
// lines and inversions, drawn by a card's engine into its frame buffer and
// by the interface kit's renderer into a bitmap that started with the same
// pixels, give the same bytes at 8, 16 and 32 bits.

#include "Bitmap.h"
#include "DrawingContext.h"
#include "Region.h"
#include "graphics/GraphicsCard.h"

#include "ground/Pci.h"

#include <testing/TestRoot.h>

#include <cstring>
#include <dlfcn.h>

using namespace verdan_test;

namespace {

struct RenderCase {
    const char* card;
    const char* driver;
    uint32 vendor, device;
    uint32 space;
    color_space bitmapSpace;
};

class HooksAndRenderer : public ::testing::TestWithParam<RenderCase> {
protected:
    void SetUp() override
    {
        const RenderCase& c = GetParam();
        add_machine_devices(std::string(c.card) + "\n");
        void* image = dlopen(add_on_path(c.driver).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(image, nullptr) << dlerror();
        fControl = reinterpret_cast<control_graphics_card_entry>(dlsym(image, CONTROL_GRAPHICS_CARD));
        ASSERT_NE(fControl, nullptr);
        pci_info info;
        ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
        card_spec_record cardRecord = {info.base_registers[0], 0, c.vendor, c.device};
        ASSERT_EQ(fControl(OPEN_CARD, &cardRecord), 0);
        ASSERT_EQ(fControl(GET_CARD_HOOKS, &fHooks), 0);
        card_config_record config = {c.space, 60, 50, 0, 50, 0};
        ASSERT_EQ(fControl(CONFIGURE_CARD, &config), 0);
        card_info_record card;
        ASSERT_EQ(fControl(GET_CARD_INFO, &card), 0);
        fPixels = reinterpret_cast<uint8*>(uintptr_t(card.frame_buffer));
        fPitch = card.bytes_per_row;
        fBytes = (card.bits_per_pixel + 7) / 8;
        fArgb = memcmp(card.rgba_order, "argb", 4) == 0;
        fBitmap = std::make_unique<YBitmap>(YRect(0, 0, 639, 479), c.bitmapSpace);
        ASSERT_TRUE(fBitmap->IsValid());
        // The same start on both: a pattern every byte of which differs
        // from its neighbours.
        for (int32 y = 0; y < 480; y++) {
            for (int32 k = 0; k < 640 * fBytes; k++)
                fPixels[size_t(y) * size_t(fPitch) + size_t(k)] = uint8(k * 7 + y * 13);
            for (int32 k = 0; k < 640 * fBytes; k++)
                fBitmap->RowAt(y)[k] = fPixels[size_t(y) * size_t(fPitch) + size_t(Byte(k))];
        }
    }

    // The card's byte that holds byte k of a renderer row: a card of
    // "argb" order keeps each 32-bit pixel's bytes the other way round.
    int32 Byte(int32 k) const { return fArgb && fBytes == 4 ? (k & ~3) + 3 - (k & 3) : k; }

    // A colour as a pixel of the card's mode, as the renderer stores it.
    uint32 Pixel(rgb_color color)
    {
        switch (GetParam().bitmapSpace) {
        case Y_CMAP8: return index_for_color(color);
        case Y_RGB16: return uint32(color.red >> 3) << 11 | uint32(color.green >> 2) << 5 | uint32(color.blue >> 3);
        default: {
            uint32 bgra = uint32(color.blue) | uint32(color.green) << 8 | uint32(color.red) << 16 | 0xFF000000u;
            return fArgb ? __builtin_bswap32(bgra) : bgra;
        }
        }
    }

    void ExpectSame()
    {
        if (auto sync = reinterpret_cast<sync_engine_hook>(fHooks.hooks[HOOK_SYNC_ENGINE])) {
            ASSERT_EQ(sync(), 0);
        }
        for (int32 y = 0; y < 480; y++) {
            const uint8* card = fPixels + size_t(y) * size_t(fPitch);
            const uint8* bitmap = fBitmap->RowAt(y);
            for (int32 k = 0; k < 640 * fBytes; k++)
                if (card[Byte(k)] != bitmap[k] && !(fBytes == 4 && k % 4 == 3)) {   // the fourth byte is unused
                    ADD_FAILURE() << "first difference at x " << k / fBytes << ", y " << y << ": card "
                                  << int(card[Byte(k)]) << ", renderer " << int(bitmap[k]);
                    return;
                }
        }
    }

    int Slot(int eight, int sixteen, int thirtyTwo)
    {
        return fBytes == 1 ? eight : fBytes == 2 ? sixteen : thirtyTwo;
    }

    control_graphics_card_entry fControl = nullptr;
    card_hook_table fHooks = {};
    uint8* fPixels = nullptr;
    int32 fPitch = 0, fBytes = 1;
    bool fArgb = false;
    std::unique_ptr<YBitmap> fBitmap;
};

}   // namespace

TEST_P(HooksAndRenderer, FillsCopiesLinesAndInversions)
{
    YDrawingContext context(fBitmap.get());
    auto fill = reinterpret_cast<fill_rect_hook>(fHooks.hooks[Slot(HOOK_FILL_RECT_8, HOOK_FILL_RECT_16, HOOK_FILL_RECT_32)]);
    ASSERT_NE(fill, nullptr);
    const struct {
        int32 l, t, r, b;
        rgb_color color;
    } fills[] = {{10, 20, 109, 69, {200, 30, 40, 255}}, {5, 5, 5, 5, {0, 0, 0, 255}},
        {200, 10, 328, 40, {255, 255, 255, 255}}, {300, 300, 349, 310, {0, 128, 255, 255}}};
    for (const auto& f : fills) {
        ASSERT_EQ(fill(f.l, f.t, f.r, f.b, Pixel(f.color)), 0);
        context.SetHighColor(f.color);
        context.FillRect(YRect(f.l, f.t, f.r, f.b));
    }
    ExpectSame();

    // Overlapping copies in every direction: the renderer draws from a copy
    // of the screen taken before.
    auto blit = reinterpret_cast<blit_rect_hook>(fHooks.hooks[HOOK_BLIT_RECT]);
    ASSERT_NE(blit, nullptr);
    const int32 copies[][4] = {{100, 100, 110, 100}, {100, 100, 90, 100}, {100, 100, 100, 110}, {100, 100, 100, 90},
        {100, 100, 107, 93}, {100, 100, 93, 107}};
    for (const auto& k : copies) {
        ASSERT_EQ(blit(k[0], k[1], k[2], k[3], 59, 39), 0);
        YBitmap before(*fBitmap, 0);
        context.DrawBitmap(&before, YRect(k[0], k[1], k[0] + 59, k[1] + 39), YRect(k[2], k[3], k[2] + 59, k[3] + 39));
    }
    ExpectSame();

    // The engine inverts the bits of a pixel; at 8 bits those are palette
    // indexes, which the renderer inverts as colours: compared in true colour.
    auto invert = reinterpret_cast<invert_rect_hook>(fHooks.hooks[HOOK_INVERT_RECT]);
    if (invert != nullptr && fBytes > 1) {
        ASSERT_EQ(invert(50, 40, 149, 99), 0);
        context.InvertRect(YRect(50, 40, 149, 99));
        ExpectSame();
    }

    auto line = reinterpret_cast<draw_line_hook>(fHooks.hooks[Slot(HOOK_DRAW_LINE_8, HOOK_DRAW_LINE_16, HOOK_DRAW_LINE_32)]);
    if (line == nullptr)
        return;   // no line hooks on this card
    const struct {
        int32 x1, y1, x2, y2;
    } lines[] = {{10, 400, 5, 400}, {20, 300, 60, 450}, {600, 300, 450, 350}, {630, 10, 500, 90}, {320, 200, 320, 470}};
    rgb_color lineColor = {10, 220, 60, 255};
    context.SetHighColor(lineColor);
    for (const auto& l : lines) {
        ASSERT_EQ(line(l.x1, l.x2, l.y1, l.y2, Pixel(lineColor), false, 0, 0, 0, 0), 0);
        context.StrokeLine(YPoint(l.x1, l.y1), YPoint(l.x2, l.y2));
    }
    ExpectSame();
    // Clipped: straight and diagonal lines, which a clip cuts the same way
    // whether it cuts the line or its pixels.
    YRegion clip(YRect(300, 150, 400, 220));
    context.SetDeviceClipping(&clip);
    const struct {
        int32 x1, y1, x2, y2;
    } clipped[] = {{250, 200, 450, 200}, {350, 100, 350, 300}, {280, 130, 380, 230}};
    for (const auto& l : clipped) {
        ASSERT_EQ(line(l.x1, l.x2, l.y1, l.y2, Pixel(lineColor), true, 300, 150, 400, 220), 0);
        context.StrokeLine(YPoint(l.x1, l.y1), YPoint(l.x2, l.y2));
    }
    context.SetDeviceClipping(nullptr);
    ExpectSame();
}

INSTANTIATE_TEST_SUITE_P(Cards, HooksAndRenderer,
    ::testing::Values(
        RenderCase{"card i model=imagine device=0x2339 variant=0", "imagine.so", 0x105D, 0x2339, 0x1, Y_CMAP8},
        RenderCase{"card i model=imagine device=0x2339 variant=0", "imagine.so", 0x105D, 0x2339, 0x20, Y_RGB16},
        RenderCase{"card i model=imagine device=0x2339 variant=0", "imagine.so", 0x105D, 0x2339, 0x400, Y_RGB32},
        RenderCase{"card i model=imagine device=0x2309 memory=8192", "imagine.so", 0x105D, 0x2309, 0x20, Y_RGB16},
        RenderCase{"card i model=imagine device=0x493D variant=0", "imagine.so", 0x105D, 0x493D, 0x400, Y_RGB32},
        RenderCase{"card i model=imagine device=0x2339 variant=0", "imagine-earliest/imagine.so", 0x105D, 0x2339,
            0x1, Y_CMAP8},
        RenderCase{"card tt model=twinfire memory=4096", "Twinfire.so", 0x10E0, 0x9128, 0x1, Y_CMAP8},
        RenderCase{"card tt model=twinfire memory=4096", "Twinfire.so", 0x10E0, 0x9128, 0x400, Y_RGB32}),
    [](const auto& info) { return std::to_string(info.index); });
