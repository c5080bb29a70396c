#pragma once
// Minesweeper's application: the pop-up menu and its commands, the settings
// file, and the game window of the current level, replaced by a new one
// when the level changes.

#include "YApplication.h"

#include "Rect.h"

#include <memory>

class MinesSettings;
class TMinesWindow;

class TMinesApp : public YApplication {
public:
    TMinesApp();
    ~TMinesApp() override;

    void MessageReceived(YMessage* message) override;
    void AboutRequested() override;

private:
    // Makes the game window for a level, at the old window's corner (or
    // the stored one), fitted to the screen.
    void MakeGameWindow(int16 columns, int16 rows, int16 mines);
    // Runs `action` on the game window's view with the window locked.
    template <typename Action>
    void WithGame(Action action);

    TMinesWindow* fWindow = nullptr;
    std::unique_ptr<MinesSettings> fSettings;
};

// The game window's frame for a level from its corner, fitted to the screen
// (exposed for the placement's table of cases).
YRect FitGameFrame(YPoint corner, int16 columns, int16 rows, YRect screen);
