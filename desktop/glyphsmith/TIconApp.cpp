/*
 * Starts the program, builds the three palette windows and opens icon windows for launch
 * arguments, received files or an empty document. The Palettes adapter gives the icon windows one
 * interface to the three palettes. fWindowCount ties the rest together: NewWindow raises it, a
 * kWindowClosed message lowers it, and the program quits when it reaches zero. fOpenedFiles
 * records that files were asked for, which keeps ReadyToRun from adding an empty window.
 */
#include "TIconApp.h"

#include "GlyphsmithDefs.h"
#include "TColorWindow.h"
#include "TIconWindow.h"
#include "TPatWindow.h"
#include "TToolWindow.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Entry.h"
#include "FilePanel.h"
#include "RegistrarDefs.h"
#include "Screen.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// The palettes as the icon windows reach them: read without locking, set
// with the palette's window locked (the tools run in the icon windows'
// threads).
class TIconApp::Palettes : public IconPalettes {
public:
    Palettes(TColorWindow* colors, TToolWindow* tools, TPatWindow* patterns)
        : fColors(colors), fTools(tools), fPatterns(patterns)
    {
    }
    int16 FrontColor() const override { return fColors->View()->FrontColor(); }
    int16 BackColor() const override { return fColors->View()->BackColor(); }
    void SetFrontColor(int16 index) override
    {
        // If the window can't be locked, the colour stays as it was.
        if (fColors->Lock()) {
            fColors->View()->SetFrontColor(index);
            fColors->Unlock();
        }
    }
    void SetBackColor(int16 index) override
    {
        if (fColors->Lock()) {
            fColors->View()->SetBackColor(index);
            fColors->Unlock();
        }
    }
    pattern CurrentPattern() const override
    {
        // The palette holds an index, turned into a pattern at each call, so a caller gets the
        // choice of that moment.
        return TPatView::PatternAt(fPatterns->View()->CurrentPattern());
    }
    int16 CurrentCell() const override { return fTools->View()->CurrentCell(); }
    void SelectCell(int16 cell) override { fTools->View()->SelectCell(cell); }
    ShapeParameters Shape() const override
    {
        const TToolView* v = fTools->View();
        // Returned as a copy, which later changes in the tool palette don't reach.
        ShapeParameters shape;
        shape.xRadius = v->xRadius;
        shape.yRadius = v->yRadius;
        shape.startAngle = v->startAngle;
        shape.arcAngle = v->arcAngle;
        return shape;
    }

private:
    TColorWindow* fColors;
    TToolWindow* fTools;
    TPatWindow* fPatterns;
};

TIconApp::TIconApp() : YApplication(kGlyphsmithSignature)
{
    YRect screen = YScreen().Frame();
    // The palettes' column keeps clear of the task bar, which would hide
    // them where it runs.
    float right = screen.right;
    // The messenger is valid when the task bar runs. The max keeps the column's left edge, 305
    // pixels further left, from passing the screen's left edge.
    if (YMessenger(TASK_BAR_MIME_SIG).IsValid())
        right = std::max(screen.left + 305, right - TASK_BAR_WIDTH);
    float left = right - 305;
    fColorWindow = new TColorWindow(YPoint(left, screen.top + 25));
    // Placed from the bottom of the window above, so the three have to be created in this order.
    fToolWindow = new TToolWindow(YPoint(left, fColorWindow->Frame().bottom + 35));
    fPatternWindow = new TPatWindow(YPoint(left, fToolWindow->Frame().bottom + 35));
    // The two views are linked before any window is shown, as each may need the other as soon as
    // it draws or is pressed.
    fColorWindow->View()->SetPatternView(fPatternWindow->View());
    fPatternWindow->View()->SetColorView(fColorWindow->View());
    fPalettes = std::make_unique<Palettes>(fColorWindow, fToolWindow, fPatternWindow);
    fColorWindow->Show();
    fToolWindow->Show();
    fPatternWindow->Show();
}

TIconApp::~TIconApp()
{
    // Quit needs the lock and ends the window together with it, so no Unlock follows.
    for (YWindow* palette : {static_cast<YWindow*>(fColorWindow), static_cast<YWindow*>(fToolWindow),
             static_cast<YWindow*>(fPatternWindow)})
        if (palette->Lock())
            palette->Quit();
}

void TIconApp::NewWindow(const entry_ref* ref)
{
    // Each open window shifts the next by 10 pixels: with two open, the third starts at (26, 45).
    // The count falls when windows close, so a position can come round again.
    float n = fWindowCount;
    YRect frame(10 * n + 6, 10 * n + 25, 10 * n + 6 + 415, 10 * n + 25 + 410);
    auto* window = new TIconWindow(frame, ref, fPalettes.get(), &fClipboard);
    fWindowCount++;
    window->ShowUnlessFailed();
}

void TIconApp::ReadyToRun()
{
    // With no files asked for, an empty document opens. If files were asked for but gave no
    // window, the count is still 0 and the program quits.
    if (fWindowCount == 0 && !fOpenedFiles)
        NewWindow(nullptr);
    if (fWindowCount == 0)
        PostMessage(Y_QUIT_REQUESTED);
}

void TIconApp::ArgvReceived(int32 argc, char** argv)
{
    // Entry 0 is the program's own name.
    for (int32 i = 1; i < argc; i++) {
        YEntry entry(ArgumentPath(argv[i]).c_str(), false);
        entry_ref ref;
        if (entry.InitCheck() != Y_OK || entry.GetRef(&ref) != Y_OK) {
            // A bad argument is reported and skipped; the ones after it are still opened.
            std::string text = "Error: Could not open '" + std::string(argv[i]) + "'";
            (new YAlert("", text.c_str(), "Sorry"))->Go();
            continue;
        }
        NewWindow(&ref);
    }
    // Set even if every argument failed, so that ReadyToRun quits instead of showing an empty
    // document.
    fOpenedFiles = true;
}

void TIconApp::RefsReceived(YMessage* message)
{
    entry_ref ref;
    if (message->FindRef("refs", &ref) != Y_OK)
        return;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++)
        NewWindow(&ref);
    fOpenedFiles = true;
}

void TIconApp::AboutRequested()
{
    (new YAlert("", "Glyphsmith\n\nThe icon editor: a file's own icon and the icons it gives its document types.",
        "OK"))->Go(nullptr);
}

void TIconApp::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kNewWindow:
            NewWindow(nullptr);
            break;
        case kShowOpenPanel:
            // Made at the first request and kept, so later requests show the same panel again.
            if (fOpenPanel == nullptr) {
                YMessenger self(this);
                fOpenPanel = std::make_unique<YFilePanel>(Y_OPEN_PANEL, &self, nullptr, 0, true, nullptr, nullptr,
                    false, true);
                if (fOpenPanel->Window()->Lock()) {
                    fOpenPanel->Window()->SetTitle("Glyphsmith: Open");
                    fOpenPanel->Window()->Unlock();
                }
            }
            fOpenPanel->Show();
            break;
        case kWindowClosed:
            // The window that sent this is already on its way out: the
            // program ends without asking its windows again.
            if (--fWindowCount <= 0)
                Quit();
            break;
        case Y_SIMPLE_DATA:
        case Y_REFS_RECEIVED:
            RefsReceived(message);
            break;
        default:
            YApplication::MessageReceived(message);
    }
}

bool TIconApp::QuitRequested()
{
    // Only the icon windows are asked: the palettes, the file panels (whose
    // windows belong to their panels) and alerts go with the program.
    for (int32 i = 0;;) {
        // The index advances just past windows that stay. One that quits leaves the list and the
        // next moves into its place: with a palette at 0 and icon windows at 1 and 2, both icon
        // windows are met at index 1.
        YWindow* window = WindowAt(i);
        if (window == nullptr)
            break;
        auto* icon = dynamic_cast<TIconWindow*>(window);
        if (icon == nullptr || !icon->Lock()) {
            i++;
            continue;
        }
        // One refusal stops the quit. Windows closed before it stay closed, and this one lives on,
        // so it must be unlocked.
        if (!icon->QuitRequested()) {
            icon->Unlock();
            return false;
        }
        icon->Quit();
    }
    return true;
}
