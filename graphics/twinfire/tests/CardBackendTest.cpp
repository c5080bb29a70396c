// The display server on the card backend: the screen it composes is what
// the card's frame buffer holds (read from the card memory the machine
// keeps in its root), in the pixel order the driver reports.

#include "DisplayControl.h"
#include "ground/Machine.h"

#include <testing/TestRoot.h>

#include <cstring>

using namespace verdan_test;
using yeb::display::DisplayControl;
using yeb::display::Screenshot;

TEST(CardBackend, TheFrameBufferHoldsTheScreenshot)
{
    MachineDescription machine;
    ASSERT_EQ(load_machine_description(&machine), Y_OK);
    MachineDescription card;
    ASSERT_EQ(card.Parse("card tt model=twinfire memory=4096\n"), Y_OK);
    machine.Put(card.devices[0]);
    ASSERT_EQ(save_machine_description(machine), Y_OK);

    Services services;
    ASSERT_EQ(services.StartDisplay("640x480", DisplayBackend::Headless, {"--card", add_on_path("Twinfire.so")}),
        Y_OK);
    DisplayControl control;
    ASSERT_EQ(control.Check(), Y_OK);
    Screenshot shot;
    ASSERT_EQ(control.TakeScreenshot(-1, &shot), Y_OK);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    bool drawn = false;   // the desktop colour, not an empty card memory
    for (size_t i = 0; i < shot.pixels.size() && !drawn; i += 4)
        drawn = shot.pixels[i] != 0 || shot.pixels[i + 1] != 0 || shot.pixels[i + 2] != 0;
    ASSERT_TRUE(drawn);
    std::string memory;
    // The server presents after it composes; wait until the card shows it.
    auto matches = [&] {
        memory = read_file(root_path() + "/.hw/cards/0.memory");
        if (memory.size() < 640u * 4 * 480)
            return false;
        for (int32 y = 0; y < 480; y++) {
            for (int32 x = 0; x < 640; x++) {
                const uint8* bgra = &shot.pixels[size_t(y * 640 + x) * 4];
                const uint8* argb = reinterpret_cast<const uint8*>(memory.data()) + size_t(y) * 2560 + size_t(x) * 4;
                if (argb[1] != bgra[2] || argb[2] != bgra[1] || argb[3] != bgra[0])
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(wait_until(matches, 30000000));
}
