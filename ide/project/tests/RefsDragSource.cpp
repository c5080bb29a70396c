// A program for the project window's tests: one window "Refs Source" whose
// view starts a drag of the files named on its command line (a
// Y_SIMPLE_DATA message with their "refs", in that order) once the pointer
// moves while pressed, as a file manager drags a selection. With --lines it
// drags a project window's line drag instead ('Drgg' naming lines by
// pointers of its own team), which another team must not take.
//
//   project_refs_source PATH...
//   project_refs_source --lines

#include "Entry.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include <testing/DragSource.h>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<entry_ref> refs;
    const bool lines = argc == 2 && std::string(argv[1]) == "--lines";
    for (int i = lines ? 2 : 1; i < argc; i++) {
        entry_ref ref;
        if (get_ref_for_path(argv[i], &ref) != Y_OK)
            return 2;
        refs.push_back(ref);
    }
    YApplication app("application/x-vnd.test-project-refs-source");
    auto* window = new YWindow(YRect(600, 420, 699, 499), "Refs Source", Y_TITLED_WINDOW,
        Y_NOT_ZOOMABLE | Y_QUIT_ON_WINDOW_CLOSE);
    window->AddChild(new verdan_test::DragSourceView(YRect(10, 10, 89, 69), "source", make_color(180, 200, 230),
        [refs, lines](YView* source) {
            YMessage drag(lines ? 'Drgg' : Y_SIMPLE_DATA);
            for (const entry_ref& ref : refs)
                drag.AddRef("refs", &ref);
            if (lines) {
                drag.AddPointer("ProjLine", source);
                drag.AddInt32("DragType", 1);
            }
            return drag;
        }));
    window->Show();
    app.Run();
    return 0;
}
