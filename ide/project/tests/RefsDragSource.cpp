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
#include "View.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class Source : public YView {
public:
    Source(YRect frame, std::vector<entry_ref> refs, bool lines)
        : YView(frame, "source", Y_FOLLOW_NONE, Y_WILL_DRAW), fRefs(std::move(refs)), fLines(lines)
    {
        SetViewColor(make_color(180, 200, 230));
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
        YMessage drag(fLines ? 'Drgg' : Y_SIMPLE_DATA);
        for (const entry_ref& ref : fRefs)
            drag.AddRef("refs", &ref);
        if (fLines) {
            drag.AddPointer("ProjLine", this);
            drag.AddInt32("DragType", 1);
        }
        DragMessage(&drag, YRect(where.x - 5, where.y - 5, where.x + 5, where.y + 5));
    }
    void MouseUp(YPoint) override { fPressed = false; }

private:
    std::vector<entry_ref> fRefs;
    bool fLines;
    bool fPressed = false;
    bool fDragging = false;
    YPoint fStart;
};

}  // namespace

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
    window->AddChild(new Source(YRect(10, 10, 89, 69), refs, lines));
    window->Show();
    app.Run();
    return 0;
}
