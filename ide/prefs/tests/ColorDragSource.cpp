// A program for the Settings tests: one window "Colour Source" whose swatch
// starts a drag of a colour ("RGBColor", 'RGBC') once the pointer moves
// while pressed, as a paint program's colour well does.
//
//   settings_color_source RED GREEN BLUE

#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include "ground/TypeCodes.h"

#include <testing/DragSource.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const rgb_color color = {uint8(std::atoi(argv[1])), uint8(std::atoi(argv[2])), uint8(std::atoi(argv[3])), 255};
    YApplication app("application/x-vnd.test-settings-colour-source");
    auto* window = new YWindow(YRect(600, 420, 699, 499), "Colour Source", Y_TITLED_WINDOW,
        Y_NOT_ZOOMABLE | Y_QUIT_ON_WINDOW_CLOSE);
    window->AddChild(new verdan_test::DragSourceView(YRect(10, 10, 89, 69), "swatch", color, [color](YView*) {
        YMessage drag('DATA');
        drag.AddData("RGBColor", Y_RGB_COLOR_TYPE, &color, sizeof color);
        return drag;
    }));
    window->Show();
    app.Run();
    return 0;
}
