#pragma once
// A Flight game window, one per local player ("Flight" and "Second
// Player"): the menu bar "YG", the player's 3-D view under it and a map
// window of its own beside it. Its commands change the game state of
// FlightGame.h; its menus follow that state. The window and its map window
// exist for the whole program and are only shown and hidden.

#include "Window.h"

class YG_Canal3D;
class YG_ViewMap;
class YMenu;
class YMenuBar;
class YMenuItem;

class YG_Window : public YWindow {
public:
    YG_Window(YRect frame, const char* title, bool first);
    ~YG_Window() override;

    void MessageReceived(YMessage* message) override;
    void Quit() override;
    bool QuitRequested() override;
    void FrameResized(float width, float height) override;
    void MenusBeginning() override;

    // Enables and marks the items from the game's state.
    void UpdateMenus();

    YG_Canal3D* Canal() const { return fCanal; }
    YG_ViewMap* MapView() const { return fMapView; }
    YWindow* MapWindow() const { return fMapWindow; }
    bool MapShown() const { return fMapShown; }
    uint8 Team() const { return fTeam; }

private:
    void Command(uint32 code);
    void StartPlaying();
    void PlayGame(bool network);
    void JoinNetGame();
    void Abort();
    void AddSecondPlayer();
    void RemoveSecondPlayer();
    // The picture's size and projection from the window's size.
    void Resize(float width, float height);

    int32 fControl = 0;     // 0 keyboard, 1 lower joystick, 3 upper joystick
    uint8 fTeam;
    bool fMapShown = false;
    bool fFirst;
    float fMenuBarHeight = 0;
    int32 fFieldOfView = 0;   // 0 "Widest view" .. 4 "Narrowest view"
    YMenuBar* fMenuBar = nullptr;
    YMenu* fPlayMenu = nullptr;
    YMenu* fViewMenu = nullptr;
    YWindow* fMapWindow = nullptr;
    YG_ViewMap* fMapView = nullptr;
    YG_Canal3D* fCanal = nullptr;
};
