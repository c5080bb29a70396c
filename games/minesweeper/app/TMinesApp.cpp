/*
 * Runs the application: it owns the settings and the current game window, and turns menu commands
 * into calls on the field view or into a new window. The constructor builds the menu, checks the
 * stored level, sets the two record hooks and opens the first game; the destructor clears the
 * hooks and deletes the menu. The chosen level lives in the gLevel globals, which MakeGameWindow
 * updates before it creates a window.
 */
#include "TMinesApp.h"

#include "MinesCommands.h"
#include "MinesMenu.h"
#include "MinesSettings.h"
#include "TBestWindow.h"
#include "TFastWindow.h"
#include "TMinesFieldView.h"
#include "TMinesWindow.h"

#include "Alert.h"
#include "PopUpMenu.h"
#include "Screen.h"
#include "YMessage.h"

using namespace mines;

namespace {
const char* const kAboutText =
    "Minesweeper\n\nOpen every cell that hides no mine. A number tells how many of the eight neighbours hide "
    "one; a secondary click marks a cell.";
}

YRect FitGameFrame(YPoint corner, int16 columns, int16 rows, YRect screen)
{
    YRect frame(corner.x, corner.y, corner.x + float(ViewWidth(columns) - 1), corner.y + float(ViewHeight(rows) - 1));
    float width = frame.Width(), height = frame.Height();
    // Only a frame that passes the screen's edge is moved, and then to kScreenMargin inside it. An
    // Expert frame is 501 wide: from 200 it ends at 701, so on a screen ending at 639 d = 701 -
    // 629 = 72 and it moves to 128. If the shift would bring left to 0 or below, the frame is
    // pinned at the left margin instead and may still pass the right edge.
    if (frame.right > screen.right) {
        float d = float(int(frame.right - (screen.right - kScreenMargin)));
        if (frame.left - d > 0) {
            frame.OffsetBy(-d, 0);
        } else {
            frame.left = kScreenMargin;
            frame.right = kScreenMargin + width;
        }
    }
    if (frame.bottom > screen.bottom) {
        float d = float(int(frame.bottom - (screen.bottom - kScreenMargin)));
        if (frame.top - d > 0) {
            frame.OffsetBy(0, -d);
        } else {
            frame.top = kScreenMargin;
            frame.bottom = kScreenMargin + height;
        }
    }
    return frame;
}

TMinesApp::TMinesApp() : YApplication(kSignature)
{
    // Made before the game window, so Menu() is not null once the window's views run.
    MakeMenu(this);
    fSettings = std::make_unique<MinesSettings>();
    // Only the three standard levels can be chosen: another stored level
    // comes from a damaged or foreign file, and is played only when its
    // window fits on the screen (a huge one could not be shown at all).
    YRect screen = YScreen().Frame();
    // Width() is one less than the number of pixels, hence the + 1. On 640 pixels 37 columns need
    // 614 + 20 = 634 and pass; 38 need 650 and do not.
    if (standard_level(gLevelColumns, gLevelRows, gLevelMines) == 0
        && (ViewWidth(gLevelColumns) + 2 * kScreenMargin > screen.Width() + 1
            || ViewHeight(gLevelRows) + 2 * kScreenMargin > screen.Height() + 1)) {
        gLevelColumns = 8;
        gLevelRows = 8;
        gLevelMines = 10;
    }
    record_name_hook = TFastWindow::AskForName;
    best_times_changed_hook = TBestWindow::RedrawOpen;
    MakeGameWindow(gLevelColumns, gLevelRows, gLevelMines);
}

TMinesApp::~TMinesApp()
{
    record_name_hook = nullptr;
    best_times_changed_hook = nullptr;
    DeleteMenu();
}

void TMinesApp::MakeGameWindow(int16 columns, int16 rows, int16 mines)
{
    YRect screen = YScreen().Frame();
    YPoint corner(kDefaultLeft, kDefaultTop);
    if (fWindow != nullptr) {
        // The corner is read before Quit, which needs the lock and ends the window, so no Unlock
        // follows. If the lock fails, the default corner is used.
        if (fWindow->Lock()) {
            corner = fWindow->Frame().LeftTop();
            fWindow->Quit();
        }
        fWindow = nullptr;
    } else {
        YPoint stored;
        if (fSettings->ReadPosition(&stored) && screen.Contains(stored))
            corner = stored;
    }
    gLevelColumns = columns;
    gLevelRows = rows;
    gLevelMines = mines;
    fWindow = new TMinesWindow(FitGameFrame(corner, columns, rows, screen), fSettings.get());
    fWindow->Show();
}

template <typename Action>
void TMinesApp::WithGame(Action action)
{
    // The application's thread calls into the window's view here, so the action runs under the
    // window's lock; without a window the command does nothing.
    if (fWindow == nullptr || !fWindow->Lock())
        return;
    action(fWindow->FieldView());
    fWindow->Flush();
    fWindow->Unlock();
}

void TMinesApp::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kNewGame:
            WithGame([](TMinesFieldView* view) { view->NewGame(); });
            SetPauseItem(false, false);
            return;
        case kPause:
            WithGame([](TMinesFieldView* view) { view->TogglePause(); });
            return;
        case kBeginner:
        case kIntermediate:
        case kExpert: {
            // Relies on the three codes being consecutive and in the order of kLevels:
            // kIntermediate gives 4 - 3 = 1, the 16 x 16 level.
            const Level& level = kLevels[message->what - kBeginner];
            if (level.columns == gLevelColumns && level.rows == gLevelRows)
                WithGame([](TMinesFieldView* view) { view->NewGame(); });
            else
                MakeGameWindow(level.columns, level.rows, level.mines);
            SetPauseItem(false, false);
            return;
        }
        case kCustom:
            return;
        case kBestTimes:
            TBestWindow::Open(fWindow != nullptr ? fWindow->Frame() : YRect(), YScreen().Frame());
            return;
        default:
            // The menu's About and Quit entries carry system codes and are left to the base class,
            // which calls AboutRequested for the first.
            YApplication::MessageReceived(message);
    }
}

void TMinesApp::AboutRequested()
{
    auto* alert = new YAlert("", kAboutText, "Big Deal", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
    alert->Go();
}
