// A program for the Settings tests: one window "Colour Source" whose swatch
// starts a drag of a colour ("RGBColor", 'RGBC') once the pointer moves
// while pressed, as a paint program's colour well does.
//
//   settings_color_source RED GREEN BLUE

#include "View.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include "ground/TypeCodes.h"

#include <cmath>
#include <cstdlib>

namespace {

class Swatch : public YView {
public:
    Swatch(YRect frame, rgb_color color) : YView(frame, "swatch", Y_FOLLOW_NONE, Y_WILL_DRAW), fColor(color)
    {
        SetViewColor(color);
    }
    void MouseDown(YPoint where) override
    {
        fPressed = true;
        fDragging = false;
        fStart = where;
        SetMouseEventMask(Y_POINTER_EVENTS);
    }
    void MouseMoved(YPoint where, uint32, const YMessage*) override
    {
        if (!fPressed || fDragging || (std::fabs(where.x - fStart.x) < 4 && std::fabs(where.y - fStart.y) < 4))
            return;
        fDragging = true;
        YMessage drag('DATA');
        drag.AddData("RGBColor", Y_RGB_COLOR_TYPE, &fColor, sizeof fColor);
        DragMessage(&drag, YRect(where.x - 5, where.y - 5, where.x + 5, where.y + 5));
    }
    void MouseUp(YPoint) override { fPressed = false; }

private:
    rgb_color fColor;
    bool fPressed = false;
    bool fDragging = false;
    YPoint fStart;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const rgb_color color = {uint8(std::atoi(argv[1])), uint8(std::atoi(argv[2])), uint8(std::atoi(argv[3])), 255};
    YApplication app("application/x-vnd.test-settings-colour-source");
    auto* window = new YWindow(YRect(600, 420, 699, 499), "Colour Source", Y_TITLED_WINDOW,
        Y_NOT_ZOOMABLE | Y_QUIT_ON_WINDOW_CLOSE);
    window->AddChild(new Swatch(YRect(10, 10, 89, 69), color));
    window->Show();
    app.Run();
    return 0;
}
