// A program of its own with a shelf filling its window, for the tests of the
// browser's area as a replicant: an area dropped on the shelf lives in this
// program's team, away from Lumbra and from the task bar.
//
//   lumbra_replicant_host SHELFFILE X Y WIDTH HEIGHT

#include <Shelf.h>
#include <Window.h>
#include <YApplication.h>

#include <cstdio>
#include <cstdlib>

namespace {

class HostWindow : public YWindow {
public:
    HostWindow(YRect frame, const char* file) : YWindow(frame, "Replicant Host", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE)
    {
        auto* shelf = new YShelf(Bounds(), "shelf", file);
        shelf->SetViewColor(make_color(230, 230, 230));
        AddChild(shelf);
    }
    bool QuitRequested() override
    {
        yeb_app->PostMessage(Y_QUIT_REQUESTED);
        return true;
    }
};

bool Number(const char* text, float* value)
{
    char* end = nullptr;
    *value = strtof(text, &end);
    return end && end != text && !*end;
}

} // namespace

int main(int argc, char** argv)
{
    float x, y, width, height;
    if (argc != 6 || !Number(argv[2], &x) || !Number(argv[3], &y) || !Number(argv[4], &width)
        || !Number(argv[5], &height) || width < 1 || height < 1) {
        fprintf(stderr, "usage: lumbra_replicant_host SHELFFILE X Y WIDTH HEIGHT\n");
        return 2;
    }
    YApplication app("application/x-vnd.Yeb-LumbraReplicantHost");
    if (app.InitCheck() != Y_OK) {
        fprintf(stderr, "lumbra_replicant_host: cannot start the application (%d)\n", int(app.InitCheck()));
        return 1;
    }
    (new HostWindow(YRect(x, y, x + width - 1, y + height - 1), argv[1]))->Show();
    app.Run();
    return 0;
}
