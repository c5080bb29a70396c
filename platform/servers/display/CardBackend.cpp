// The card backend: the screen shows on a graphics card of the machine,
// driven by a driver add-on through control_graphics_card. Modes are set
// with CONFIGURE_CARD (8, 15, 16 or 32 bits, as the server's colour space),
// the palette of 8-bit modes with SET_INDEXED_COLOR, solid fills and
// screen-to-screen copies go to the card's drawing hooks (where it has
// them), the rest of the composed screen is written into the frame buffer
// after sync_engine, in the pixel order the card reports, and the cursor
// goes to the card's cursor hooks. Screenshots show what the card scans out.

#include "Backend.h"

#include "Bitmap.h"
#include "graphics/GraphicsCard.h"
#include "ground/Pci.h"

#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace yeb::display {

namespace {

// Keeps 15 apart from 16 although both take two bytes a pixel, because their bit layouts differ.
// Any space not listed counts as 32.
int32 bits_of(color_space space)
{
    switch (space) {
    case Y_CMAP8: return 8;
    case Y_RGB15: return 15;
    case Y_RGB16: return 16;
    default: return 32;
    }
}

// Drawing takes one of three ways to the card: Fill and Copy through its hooks, PresentSpace
// through the frame buffer. Each ends in ShowOnMonitor, which reads the result back with ScanOut,
// so the monitor shows the card's picture and not the composed one. OpenSpace sets the mode fields
// that all of them depend on.
class CardBackend : public Backend {
public:
    // Expects a card already opened through `control`. No mode is set here, so fFrameBuffer stays
    // null and drawing does nothing until OpenSpace succeeds.
    CardBackend(control_graphics_card_entry control, const card_hook_table& hooks, int32 card,
        std::unique_ptr<Backend> monitor)
        : fControl(control), fHooks(hooks), fCard(card), fMonitor(std::move(monitor))
    {
    }
    // Pairs with the OPEN_CARD made in MakeCardBackend.
    ~CardBackend() override { fControl(CLOSE_CARD, nullptr); }

    const char* Name() const override { return "card"; }

    status_t Open(int32 width, int32 height) override { return OpenSpace(width, height, Y_RGB32); }

    void SetSink(InputSink* sink) override
    {
        // The sink is kept here too, but input events come from the monitor, which calls the sink
        // directly.
        Backend::SetSink(sink);
        if (fMonitor != nullptr)
            fMonitor->SetSink(sink);
    }

    void SetKeyRepeat(bigtime_t delay, int32 rate) override
    {
        if (fMonitor != nullptr)
            fMonitor->SetKeyRepeat(delay, rate);
    }

    void SetLocks(uint32 locks) override
    {
        if (fMonitor != nullptr)
            fMonitor->SetLocks(locks);
    }

    // Tries each matching mode until the card reports an acceptable depth, and only then stores
    // the mode in the fields. Returns Y_BAD_VALUE when no candidate fits, after putting the card
    // back in its previous mode.
    status_t OpenSpace(int32 width, int32 height, color_space space) override
    {
        int32 wanted = bits_of(space);
        uint32 spaces = Spaces();
        int64 refused = 0;
        if (card_model_value(fCard, "refuse_mode", &refused) == Y_OK && refused != 0)
            return Y_ERROR;   // the card refuses this mode: the screen keeps the one it has
        // The card's own depth decides: a 16-bit space of a card that
        // reports 15 bits shows a 15-bit screen.
        std::vector<uint32> candidates;
        // The exact depth is tried first, then its 15/16 neighbour. Wanted 16 gives {16, 15},
        // wanted 15 gives {15, 16}, and wanted 8 gives {8, 0}, where 0 means no second choice and
        // matches no entry.
        for (int32 depth : {wanted, wanted == 15 ? 16 : wanted == 16 ? 15 : 0}) {
            for (const screen_space_entry& entry : kScreenSpaces)
                if (depth != 0 && entry.width == width && entry.height == height && entry.bits_per_pixel == depth
                    && (spaces & entry.bit))
                    candidates.push_back(entry.bit);
        }
        for (uint32 bit : candidates) {
            card_config_record config = {bit, 60.0f, 50, 0, 50, 0};
            if (fControl(CONFIGURE_CARD, &config) != 0)
                continue;
            // The depth is asked for after the mode is set, because the card's answer counts and
            // not the table's. Wanted 16 accepts a reported 15, but wanted 15 does not accept a
            // reported 16.
            card_info_record info;
            fControl(GET_CARD_INFO, &info);
            // A 16-bit screen also shows on a card of 15 bits (converted).
            if (info.bits_per_pixel != wanted && !(wanted == 16 && info.bits_per_pixel == 15))
                continue;
            // Fields change only from here on, so a rejected candidate leaves the description of
            // the earlier mode intact for the restore below.
            fSpaceBit = bit;
            fFrameBuffer = reinterpret_cast<uint8*>(uintptr_t(info.frame_buffer));
            fBytesPerRow = info.bytes_per_row;
            // With "argb" the alpha byte comes first in memory; every other order is handled as B,
            // G, R, A.
            fArgb = memcmp(info.rgba_order, "argb", 4) == 0;
            fBits = info.bits_per_pixel;
            fWidth = width;
            fHeight = height;
            // Pixels of 8 bits are indexes into the system colours, so the card's palette must
            // hold the same colours before anything is drawn.
            if (fBits == 8)
                LoadPalette();
            if (fMonitor != nullptr) {
                status_t status = fMonitor->Open(width, height);
                if (status != Y_OK)
                    return status;
                // Made anew for each mode to match its size, and 32-bit whatever the card's depth,
                // because ScanOut delivers 32-bit pixels.
                fShown = std::make_unique<YBitmap>(YRect(0, 0, width - 1, height - 1), Y_RGB32);
            }
            return Y_OK;
        }
        // A rejected candidate may already have switched the card. Zero means no mode was ever
        // accepted, so there is nothing to go back to.
        if (fSpaceBit != 0) {   // back to the mode the screen still has
            card_config_record config = {fSpaceBit, 60.0f, 50, 0, 50, 0};
            fControl(CONFIGURE_CARD, &config);
        }
        return Y_BAD_VALUE;   // the card has no mode of this size and depth
    }

    // What the driver offers, narrowed by the card's mask (for tests).
    uint32 Spaces() override
    {
        // Starts at zero so that a driver that fills in nothing offers no spaces, and OpenSpace
        // then finds no candidates. The mask can only remove spaces, never add one.
        uint32 spaces = 0;
        fControl(GET_SCREEN_SPACES, &spaces);
        int64 mask = 0;
        if (card_model_value(fCard, "space_mask", &mask) == Y_OK)
            spaces &= uint32(mask);
        return spaces;
    }

    void Present(const YBitmap& screen, const YRect& rect) override { PresentSpace(screen, nullptr, rect); }

    void PresentSpace(const YBitmap& composite, const YBitmap* screen, const YRect& rect) override
    {
        if (fFrameBuffer == nullptr)
            return;
        // The engine may still be working on an earlier fill or copy; writing before it finishes
        // could let it overwrite the new pixels or copy from them.
        Sync();
        // Edges are inclusive, so the last column is fWidth - 1: on a 640-wide screen, a rect from
        // 600 to 700 is cut to 600 to 639.
        int32 left = std::max<int32>(0, int32(rect.left));
        int32 top = std::max<int32>(0, int32(rect.top));
        int32 right = std::min<int32>(fWidth - 1, int32(rect.right));
        int32 bottom = std::min<int32>(fHeight - 1, int32(rect.bottom));
        for (int32 y = top; y <= bottom; y++)
            WriteRow(composite, screen, y, left, right);
        ShowOnMonitor(rect);
    }

    bool Fill(const YRect& rect, rgb_color color) override
    {
        if (fFrameBuffer == nullptr)
            return false;
        // Modes of 15 and 16 bits share one hook; Pixel makes the value in the right layout for
        // each.
        int slot = fBits == 8 ? HOOK_FILL_RECT_8 : fBits == 32 ? HOOK_FILL_RECT_32 : HOOK_FILL_RECT_16;
        auto fill = reinterpret_cast<fill_rect_hook>(fHooks.hooks[slot]);
        if (fill == nullptr)
            return false;   // the composed screen is written instead
        int32 left = std::max<int32>(0, int32(rect.left)), top = std::max<int32>(0, int32(rect.top));
        int32 right = std::min<int32>(fWidth - 1, int32(rect.right));
        int32 bottom = std::min<int32>(fHeight - 1, int32(rect.bottom));
        // Nothing of the rect is on the screen, so the fill counts as done and the caller has no
        // pixels to present.
        if (left > right || top > bottom)
            return true;
        if (fill(left, top, right, bottom, Pixel(color)) != 0)
            return false;
        ShowOnMonitor(rect);
        return true;
    }

    bool Copy(const YRect& from, YPoint to) override
    {
        auto blit = reinterpret_cast<blit_rect_hook>(fHooks.hooks[HOOK_BLIT_RECT]);
        if (fFrameBuffer == nullptr || blit == nullptr)
            return false;
        // These are distances between edges, one less than the pixel counts, and the hook receives
        // them in that form.
        int32 width = from.IntegerWidth(), height = from.IntegerHeight();
        // A copy reaching off the screen is refused whole, not clipped. With a width of 99 on a
        // 640-wide screen, to.x = 540 ends at 639 and passes, while 541 ends at 640 and fails.
        if (from.left < 0 || from.top < 0 || from.right >= fWidth || from.bottom >= fHeight || to.x < 0 || to.y < 0
            || to.x + width >= fWidth || to.y + height >= fHeight)
            return false;
        if (blit(int32(from.left), int32(from.top), int32(to.x), int32(to.y), width, height) != 0)
            return false;
        ShowOnMonitor(YRect(to.x, to.y, to.x + width, to.y + height));
        return true;
    }

    void SetCursor(const uint8* data, bool visible) override
    {
        auto shape = reinterpret_cast<set_cursor_shape_hook>(fHooks.hooks[HOOK_SET_CURSOR_SHAPE]);
        auto show = reinterpret_cast<show_cursor_hook>(fHooks.hooks[HOOK_SHOW_CURSOR]);
        // Comes before the hook check, so the monitor gets its cursor even when the card has no
        // cursor hooks.
        if (fMonitor != nullptr)
            fMonitor->SetCursor(data, visible);   // the host's pointer over the window
        if (shape == nullptr || show == nullptr)
            return;   // the software cursor of the composed screen stays
        if (data != nullptr && data[0] == 16 && data[1] == 1) {
            // The platform's cursor: 16x16, colour bits then mask bits; on
            // the card, value 1 is white and 2 black.
            uint8 first[32], second[32];
            // Each pixel's value is split over two bit planes, `first` for value 1 and `second`
            // for value 2. With mask 0xF0 and colour 0xC0, first is 0x30 (white) and second is
            // 0xC0 (black); the four pixels outside the mask get 0 in both.
            for (int i = 0; i < 32; i++) {
                uint8 colour = data[4 + i], mask = data[36 + i];
                first[i] = uint8(mask & ~colour);
                second[i] = uint8(mask & colour);
            }
            shape(first, second, 16, 16, data[3], data[2]);
        }
        // Runs even when the shape was not accepted above, so hiding works with null data and the
        // card keeps its last shape.
        show(visible);
    }

    void MoveCursor(YPoint where) override
    {
        if (auto move = reinterpret_cast<move_cursor_hook>(fHooks.hooks[HOOK_MOVE_CURSOR]))
            move(int32(where.x), int32(where.y));
    }

    // Converts the card's scanned-out pixels from the current depth to packed 32-bit rows.
    // `pixels` must hold w * h * 4 bytes. A false return means that the caller has to use another
    // source for the picture.
    bool ScanOut(const YRect& rect, uint8* pixels) override
    {
        int64 width = 0, height = 0;
        std::vector<uint8> shown;
        if (card_model_value(fCard, "scanout_width", &width) != Y_OK
            || card_model_value(fCard, "scanout_height", &height) != Y_OK
            || card_model_bytes(fCard, "scanout", &shown) != Y_OK)
            return false;
        int32 left = int32(rect.left), top = int32(rect.top);
        int32 w = rect.IntegerWidth() + 1, h = rect.IntegerHeight() + 1;
        // Rounds up to whole bytes: 8 gives 1, 15 and 16 give 2, 32 gives 4.
        int32 bytes = (fBits + 7) / 8;
        // Unlike PresentSpace, this refuses a rect that sticks out, since clipping would change
        // the row length the caller expects.
        if (left < 0 || top < 0 || left + w > width || top + h > height
            || shown.size() < size_t(width) * size_t(height) * size_t(bytes))
            return false;
        Sync();
        std::vector<uint8> palette;
        if (fBits == 8 && card_model_bytes(fCard, "palette", &palette) != Y_OK)
            return false;
        // 15- and 16-bit pixels are read back through the kit's own format.
        std::unique_ptr<YBitmap> row;
        // One row is enough: it is refilled for each line, and ColorAt does the widening to 8 bits
        // a channel.
        if (fBits == 15 || fBits == 16)
            row = std::make_unique<YBitmap>(YRect(0, 0, w - 1, 0), fBits == 15 ? Y_RGB15 : Y_RGB16);
        for (int32 y = 0; y < h; y++) {
            // Rows of the scan-out are packed at its own width, so the offset uses `width` and not
            // fBytesPerRow.
            const uint8* from = &shown[(size_t(top + y) * size_t(width) + size_t(left)) * size_t(bytes)];
            uint8* to = pixels + size_t(y) * size_t(w) * 4;
            if (row != nullptr) {
                uint8* bits = row->RowAt(0);
                for (int32 x = 0; x < w; x++) {
                    // The bitmap wants the low byte first, so the two bytes are exchanged when the
                    // card stores the high byte first.
                    bits[2 * x] = fArgb ? from[2 * x + 1] : from[2 * x];
                    bits[2 * x + 1] = fArgb ? from[2 * x] : from[2 * x + 1];
                }
            }
            for (int32 x = 0; x < w; x++) {
                uint8* out = to + 4 * x;
                if (fBits == 8) {
                    // Palette entries are three bytes in red, green, blue order, the reverse of
                    // the output.
                    const uint8* entry = &palette[size_t(from[x]) * 3];
                    out[0] = entry[2], out[1] = entry[1], out[2] = entry[0];
                } else if (row != nullptr) {
                    rgb_color color = row->ColorAt(x, 0);
                    out[0] = color.blue, out[1] = color.green, out[2] = color.red;
                } else if (fArgb) {
                    out[0] = from[4 * x + 3], out[1] = from[4 * x + 2], out[2] = from[4 * x + 1];
                } else {
                    out[0] = from[4 * x], out[1] = from[4 * x + 1], out[2] = from[4 * x + 2];
                }
                out[3] = 255;
            }
        }
        return true;
    }

private:
    // The monitor shows what the card scans out of `rect`.
    void ShowOnMonitor(const YRect& rect)
    {
        if (fMonitor == nullptr || fShown == nullptr)
            return;
        // Clipped first because ScanOut refuses any rect that goes beyond the screen.
        YRect area = rect & fShown->Bounds();
        if (!area.IsValid())
            return;
        int32 w = area.IntegerWidth() + 1, h = area.IntegerHeight() + 1;
        std::vector<uint8> pixels(size_t(w) * size_t(h) * 4);
        if (!ScanOut(area, pixels.data()))
            return;
        // ScanOut's rows are only w pixels long while the bitmap's span the whole screen, so each
        // row is copied to its own place.
        for (int32 y = 0; y < h; y++)
            memcpy(fShown->RowAt(int32(area.top) + y) + size_t(area.left) * 4, &pixels[size_t(y) * size_t(w) * 4],
                size_t(w) * 4);
        fMonitor->Present(*fShown, area);
    }

    // Waits for the engine before the processor touches pixels.
    void Sync()
    {
        // The hook is optional; a driver without one gets no wait.
        if (auto sync = reinterpret_cast<sync_engine_hook>(fHooks.hooks[HOOK_SYNC_ENGINE]))
            sync();
    }

    void LoadPalette()
    {
        const color_map* map = system_colors();
        for (int32 i = 0; i < 256; i++) {
            rgb_color color = map->color_list[i];
            indexed_color_record entry = {i, color.red, color.green, color.blue, 0};
            fControl(SET_INDEXED_COLOR, &entry);
        }
    }

    // A colour as a pixel value of the current mode.
    uint32 Pixel(rgb_color color) const
    {
        switch (fBits) {
        case 8: return index_for_color(color);
        case 15: {
            // Five bits a channel. Red 255, green 128, blue 0 give 31 << 10 | 16 << 5 = 0x7E00, or
            // 0x007E with the bytes swapped.
            uint32 v = uint32(color.red >> 3) << 10 | uint32(color.green >> 3) << 5 | uint32(color.blue >> 3);
            return fArgb ? __builtin_bswap16(uint16(v)) : v;
        }
        case 16: {
            // Green keeps six bits here: the same colour gives 31 << 11 | 32 << 5 = 0xFC00.
            uint32 v = uint32(color.red >> 3) << 11 | uint32(color.green >> 2) << 5 | uint32(color.blue >> 3);
            return fArgb ? __builtin_bswap16(uint16(v)) : v;
        }
        default:
            // Alpha is in the lowest byte, which a little-endian processor stores first. Red 0x11,
            // green 0x22, blue 0x33 give 0x332211FF here and 0xFF112233 in the other order.
            if (fArgb)
                return uint32(255) | uint32(color.red) << 8 | uint32(color.green) << 16 | uint32(color.blue) << 24;
            return uint32(color.blue) | uint32(color.green) << 8 | uint32(color.red) << 16 | 0xFF000000u;
        }
    }

    // Writes columns `left` to `right`, both included, which PresentSpace has already cut to the
    // screen. `screen` may be null.
    void WriteRow(const YBitmap& composite, const YBitmap* screen, int32 y, int32 left, int32 right)
    {
        // The card's rows may be padded, so the step is the fBytesPerRow it reported and not the
        // width times the pixel size.
        uint8* to = fFrameBuffer + size_t(y) * size_t(fBytesPerRow);
        const uint8* from = composite.RowAt(y);
        int32 count = right - left + 1;
        if (fBits == 32) {
            // The composed screen already has this byte order, so the row is copied as it is; the
            // other order needs the four bytes of each pixel reversed.
            if (!fArgb) {
                memcpy(to + size_t(left) * 4, from + size_t(left) * 4, size_t(count) * 4);
                return;
            }
            for (int32 x = left; x <= right; x++) {
                to[4 * x] = from[4 * x + 3];
                to[4 * x + 1] = from[4 * x + 2];
                to[4 * x + 2] = from[4 * x + 1];
                to[4 * x + 3] = from[4 * x];
            }
            return;
        }
        // The screen in its own space holds the pixels as the kit converts
        // them; without it, the composed colours are converted here.
        bool same = screen != nullptr && bits_of(screen->ColorSpace()) == fBits;
        const uint8* own = same ? screen->RowAt(y) : nullptr;
        for (int32 x = left; x <= right; x++) {
            if (fBits == 8) {
                to[x] = own != nullptr ? own[x] : uint8(Pixel(make_color(from[4 * x + 2], from[4 * x + 1], from[4 * x])));
                continue;
            }
            uint16 pixel;
            if (own != nullptr) {
                memcpy(&pixel, own + 2 * x, 2);
                if (fArgb)
                    pixel = __builtin_bswap16(pixel);
            } else if (fBits == 15 && screen != nullptr && screen->ColorSpace() == Y_RGB16) {
                // Reached when OpenSpace took a 15-bit mode for a 16-bit space. Green loses its
                // lowest bit and red moves down one place: 0xFC00 becomes 0x7E00.
                uint16 wide;
                memcpy(&wide, screen->RowAt(y) + 2 * x, 2);
                pixel = uint16((wide >> 11) << 10 | ((wide >> 6) & 0x1F) << 5 | (wide & 0x1F));
                if (fArgb)
                    pixel = __builtin_bswap16(pixel);
            } else {
                // Pixel has already swapped the bytes for an "argb" card, so no swap follows here
                // as it does in the branches above.
                pixel = uint16(Pixel(make_color(from[4 * x + 2], from[4 * x + 1], from[4 * x])));
            }
            memcpy(to + 2 * x, &pixel, 2);
        }
    }

    control_graphics_card_entry fControl;
    card_hook_table fHooks;
    // The card's index on the bus, as get_nth_pci_info counts it; the card_model calls use it to
    // name the card.
    int32 fCard;
    std::unique_ptr<Backend> fMonitor;
    std::unique_ptr<YBitmap> fShown;   // the monitor's picture: the scan-out
    // The bit of the last accepted mode, 0 before the first one.
    uint32 fSpaceBit = 0;
    // The card's own memory as the driver reported it, not owned here; null until a mode is set.
    uint8* fFrameBuffer = nullptr;
    int32 fBytesPerRow = 0;
    int32 fWidth = 0;
    int32 fHeight = 0;
    int32 fBits = 32;
    bool fArgb = false;
};

}   // namespace

// Loads the driver and opens the first card it accepts. On failure it returns null and fills
// `error`, which must not be null; `monitor` is then destroyed with the parameter.
std::unique_ptr<Backend> MakeCardBackend(const char* driverPath, std::string* error, std::unique_ptr<Backend> monitor)
{
    // RTLD_NOW makes a driver with unresolved functions fail here and not at a later call.
    void* image = dlopen(driverPath, RTLD_NOW | RTLD_LOCAL);
    if (image == nullptr) {
        *error = std::string("cannot load the driver: ") + dlerror();
        return nullptr;
    }
    auto control = reinterpret_cast<control_graphics_card_entry>(dlsym(image, CONTROL_GRAPHICS_CARD));
    if (control == nullptr) {
        *error = std::string(driverPath) + " has no control_graphics_card";
        return nullptr;
    }
    // The first card of the bus that the driver takes.
    pci_info info;
    // A nonzero answer to OPEN_CARD means the driver does not take this card, so the next one is
    // tried until the bus has no more.
    for (int32 i = 0; get_nth_pci_info(i, &info) == Y_OK; i++) {
        card_spec_record opened = {info.base_registers[0], 0, info.vendor_id, info.device_id};
        if (control(OPEN_CARD, &opened) != 0)
            continue;
        card_hook_table hooks;
        // Hooks the driver leaves unset must read as null, since the backend tests for null to
        // find what the card can do.
        memset(&hooks, 0, sizeof(hooks));
        control(GET_CARD_HOOKS, &hooks);
        // The library stays loaded, because `control` and the hooks point into it.
        return std::make_unique<CardBackend>(control, hooks, i, std::move(monitor));
    }
    *error = "no card of the machine is one the driver drives";
    return nullptr;
}

}   // namespace yeb::display
