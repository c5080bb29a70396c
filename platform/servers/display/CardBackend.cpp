// The card backend: the screen shows on a graphics card of the machine,
// driven by a driver add-on through control_graphics_card. Modes are set
// with CONFIGURE_CARD, the composed screen is written into the card's frame
// buffer (after sync_engine, in the pixel order the card reports), and the
// cursor goes to the card's cursor hooks.

#include "Backend.h"

#include "Bitmap.h"
#include "graphics/GraphicsCard.h"
#include "ground/Pci.h"

#include <cstring>
#include <dlfcn.h>

namespace yeb::display {

namespace {

class CardBackend : public Backend {
public:
    CardBackend(control_graphics_card_entry control, const card_hook_table& hooks)
        : fControl(control), fHooks(hooks)
    {
    }
    ~CardBackend() override { fControl(CLOSE_CARD, nullptr); }

    const char* Name() const override { return "card"; }

    status_t Open(int32 width, int32 height) override
    {
        uint32 spaces = 0;
        fControl(GET_SCREEN_SPACES, &spaces);
        for (const screen_space_entry& entry : kScreenSpaces) {
            if (entry.width != width || entry.height != height || entry.bits_per_pixel != 32
                || !(spaces & entry.bit))
                continue;
            card_config_record config = {entry.bit, 60.0f, 50, 0, 50, 0};
            if (fControl(CONFIGURE_CARD, &config) != 0)
                return Y_ERROR;
            card_info_record info;
            fControl(GET_CARD_INFO, &info);
            fFrameBuffer = reinterpret_cast<uint8*>(uintptr_t(info.frame_buffer));
            fBytesPerRow = info.bytes_per_row;
            fArgb = memcmp(info.rgba_order, "argb", 4) == 0;
            fWidth = width;
            fHeight = height;
            return Y_OK;
        }
        return Y_BAD_VALUE;   // the card has no 32-bit mode of this size
    }

    void Present(const YBitmap& screen, const YRect& rect) override
    {
        if (fFrameBuffer == nullptr)
            return;
        if (auto sync = reinterpret_cast<sync_engine_hook>(fHooks.hooks[HOOK_SYNC_ENGINE]))
            sync();
        int32 left = std::max<int32>(0, int32(rect.left));
        int32 top = std::max<int32>(0, int32(rect.top));
        int32 right = std::min<int32>(fWidth - 1, int32(rect.right));
        int32 bottom = std::min<int32>(fHeight - 1, int32(rect.bottom));
        const uint8* bits = static_cast<const uint8*>(screen.Bits());
        int32 sourceRow = screen.BytesPerRow();
        for (int32 y = top; y <= bottom; y++) {
            const uint8* from = bits + size_t(y) * size_t(sourceRow) + size_t(left) * 4;
            uint8* to = fFrameBuffer + size_t(y) * size_t(fBytesPerRow) + size_t(left) * 4;
            if (!fArgb) {
                memcpy(to, from, size_t(right - left + 1) * 4);
                continue;
            }
            for (int32 x = 0; x <= right - left; x++) {
                to[4 * x] = from[4 * x + 3];
                to[4 * x + 1] = from[4 * x + 2];
                to[4 * x + 2] = from[4 * x + 1];
                to[4 * x + 3] = from[4 * x];
            }
        }
    }

    void SetCursor(const uint8* data, bool visible) override
    {
        auto shape = reinterpret_cast<set_cursor_shape_hook>(fHooks.hooks[HOOK_SET_CURSOR_SHAPE]);
        auto show = reinterpret_cast<show_cursor_hook>(fHooks.hooks[HOOK_SHOW_CURSOR]);
        if (shape == nullptr || show == nullptr)
            return;   // the software cursor of the composed screen stays
        if (data != nullptr && data[0] == 16 && data[1] == 1) {
            // The platform's cursor: 16x16, colour bits then mask bits; on
            // the card, value 1 is white and 2 black.
            uint8 first[32], second[32];
            for (int i = 0; i < 32; i++) {
                uint8 colour = data[4 + i], mask = data[36 + i];
                first[i] = uint8(mask & ~colour);
                second[i] = uint8(mask & colour);
            }
            shape(first, second, 16, 16, data[3], data[2]);
        }
        show(visible);
    }

private:
    control_graphics_card_entry fControl;
    card_hook_table fHooks;
    uint8* fFrameBuffer = nullptr;
    int32 fBytesPerRow = 0;
    int32 fWidth = 0;
    int32 fHeight = 0;
    bool fArgb = false;
};

}   // namespace

std::unique_ptr<Backend> MakeCardBackend(const char* driverPath, std::string* error)
{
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
    for (int32 i = 0; get_nth_pci_info(i, &info) == Y_OK; i++) {
        card_spec_record opened = {info.base_registers[0], 0, info.vendor_id, info.device_id};
        if (control(OPEN_CARD, &opened) != 0)
            continue;
        card_hook_table hooks;
        memset(&hooks, 0, sizeof(hooks));
        control(GET_CARD_HOOKS, &hooks);
        return std::make_unique<CardBackend>(control, hooks);
    }
    *error = "no card of the machine is one the driver drives";
    return nullptr;
}

}   // namespace yeb::display
