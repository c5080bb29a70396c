// The card backend in the test's own team, so the card's model can be
// looked at: the cursor goes to the card's cursor hooks, desktop fills and
// moves to its engine, and the rest is written by the processor.

#include "Backend.h"
#include "Bitmap.h"
#include "ground/Pci.h"

#include <testing/TestRoot.h>

#include <cstring>

using namespace verdan_test;
using yeb::display::Backend;
using yeb::display::MakeCardBackend;

namespace {

std::unique_ptr<Backend> open_backend(const std::string& card, const char* driver)
{
    add_machine_devices(card + "\n");
    std::string error;
    std::unique_ptr<Backend> backend = MakeCardBackend(add_on_path(driver).c_str(), &error);
    EXPECT_NE(backend, nullptr) << error;
    return backend;
}

size_t engine_commands()
{
    size_t count = 0;
    for (const card_access& access : card_trace(0))
        count += access.write && access.bar == 4 && access.offset == 0x408C;
    return count;
}

}   // namespace

TEST(CardBackendUnit, TheCursorGoesToTheCardsCursorHooks)
{
    auto backend = open_backend("card i model=imagine device=0x2339 variant=0", "imagine.so");
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(backend->OpenSpace(640, 480, Y_RGB32), Y_OK);
    // The platform's 16 x 16 cursor: size, depth, hot spot, colour bits,
    // then mask bits; the top row black and fully masked.
    uint8 cursor[68] = {16, 1, 2, 3};
    cursor[4] = cursor[5] = 0xFF;
    cursor[36] = cursor[37] = 0xFF;
    backend->SetCursor(cursor, true);
    int64 shown = 0;
    ASSERT_EQ(card_model_value(0, "cursor_shown", &shown), Y_OK);
    EXPECT_EQ(shown, 1);
    std::vector<uint8> image;
    ASSERT_EQ(card_model_bytes(0, "cursor", &image), Y_OK);
    EXPECT_EQ(image[0], 0xAA);   // black: the second mask's code, 2
    EXPECT_EQ(image[4], 0xAA);   // beyond the shape's 16 columns: 2
    EXPECT_EQ(image[8], 0x00);   // the next row, outside the mask: 0
    backend->MoveCursor(YPoint(100, 50));
    int64 x = 0, y = 0;
    ASSERT_EQ(card_model_value(0, "cursor_x", &x), Y_OK);
    ASSERT_EQ(card_model_value(0, "cursor_y", &y), Y_OK);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    backend->SetCursor(cursor, false);
    ASSERT_EQ(card_model_value(0, "cursor_shown", &shown), Y_OK);
    EXPECT_EQ(shown, 0);
}

TEST(CardBackendUnit, FillsAndMovesGoToTheEngine)
{
    auto backend = open_backend("card i model=imagine device=0x2339 variant=0", "imagine.so");
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(backend->OpenSpace(640, 480, Y_CMAP8), Y_OK);
    pci_info info;
    ASSERT_EQ(get_nth_pci_info(0, &info), Y_OK);
    uint8* pixels = reinterpret_cast<uint8*>(uintptr_t(info.base_registers[0]));
    // The palette is the system palette.
    std::vector<uint8> palette;
    ASSERT_EQ(card_model_bytes(0, "palette", &palette), Y_OK);
    const color_map* map = system_colors();
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(palette[size_t(i) * 3 + 1], map->color_list[i].green) << i;
    clear_card_trace(0);
    rgb_color red = {255, 0, 0, 255};
    ASSERT_TRUE(backend->Fill(YRect(10, 10, 109, 19), red));
    EXPECT_EQ(engine_commands(), 1u);
    EXPECT_EQ(pixels[15 * 640 + 50], index_for_color(red));
    EXPECT_EQ(pixels[15 * 640 + 110], 0);
    clear_card_trace(0);
    ASSERT_TRUE(backend->Copy(YRect(10, 10, 109, 19), YPoint(20, 15)));
    EXPECT_EQ(engine_commands(), 1u);
    EXPECT_EQ(pixels[24 * 640 + 119], index_for_color(red));   // the copy's far corner
    // Off the screen the copy is left to the processor.
    EXPECT_FALSE(backend->Copy(YRect(600, 10, 639, 19), YPoint(610, 10)));
    // What is presented is the screen in its own space.
    YBitmap composite(YRect(0, 0, 639, 479), Y_RGB32);
    YBitmap screen(YRect(0, 0, 639, 479), Y_CMAP8);
    memset(screen.Bits(), 42, size_t(screen.BitsLength()));
    backend->PresentSpace(composite, &screen, YRect(0, 0, 639, 479));
    EXPECT_EQ(pixels[15 * 640 + 50], 42);
    for (int32 y : {0, 100, 478, 479})
        EXPECT_EQ(pixels[y * 640 + 639], 42) << y;
    EXPECT_EQ(pixels[479 * 640], 42);
}
