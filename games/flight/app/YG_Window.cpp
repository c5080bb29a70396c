/*
 * Turns menu commands into changes of the game's state and keeps the menus of both windows in step
 * with it. A command arrives in MessageReceived and passes through Command; afterwards this window
 * refreshes its menus and tells the other to do the same. The frame gate is open while a game is
 * playing and held while it is paused or none runs. Methods that need the frame thread to stand
 * still therefore take the gate only if gFlight.playing is set, and PlayGame and JoinNetGame can
 * replace the world without taking it.
 */
#include "YG_Window.h"

#include "FlightDefs.h"
#include "FlightGame.h"
#include "FlightHud.h"
#include "FlightMenus.h"
#include "FlightNet.h"
#include "FlightSim.h"
#include "FlightWorld.h"
#include "YG_Canal3D.h"

#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "YMessage.h"

#include "ground/Kernel.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Set by the first window to quit: the game is over for both.
std::atomic<bool> sQuitting {false};

// Cut to 32 bits, so the value starts again from 0 after about 49.7 days of system time.
uint32 millisecond_seed()
{
    return uint32(system_time() / 1000);
}

}   // namespace

YG_Window::YG_Window(YRect frame, const char* title, bool first)
    : YWindow(frame, title, Y_TITLED_WINDOW, kFlWindowFlags),
      fTeam(first ? kFlYellow : kFlPurple),
      fFirst(first)
{
    fMenuBar = flight_menu_bar(YRect(0, 0, Bounds().right, 10), first);
    fPlayMenu = fMenuBar->SubmenuAt(0);
    for (int32 i = 0; i < fMenuBar->CountItems(); i++) {
        YMenu* menu = fMenuBar->SubmenuAt(i);
        if (menu != nullptr && menu->Superitem() != nullptr && strcmp(menu->Superitem()->Label(), "View") == 0)
            fViewMenu = menu;
    }
    AddChild(fMenuBar);
    fMenuBarHeight = fMenuBar->Bounds().Height();

    // For the first window, with right 529 and top 2, this gives left 539, top 32, right 794 and
    // bottom 287.
    YRect mapFrame(frame.right + kFlMapLeft, frame.top + kFlMapDown, frame.right + kFlMapLeft + kFlMapSize,
        frame.top + kFlMapDown + kFlMapSize);
    fMapWindow = new YWindow(mapFrame, first ? kFlFirstMapTitle : kFlSecondMapTitle, Y_TITLED_WINDOW, kFlMapFlags);
    fMapView = new YG_ViewMap(YRect(0, 0, kFlMapSize, kFlMapSize), gFlight.depth);
    fMapWindow->AddChild(fMapView);

    fCanal = new YG_Canal3D(YRect(0, fMenuBarHeight + 1, Bounds().right, Bounds().bottom), gFlight.depth);
    fCanal->ClearPicture();
    AddChild(fCanal);
    // Gives the canal its first projection. No game is playing during start-up, so the gate is
    // left alone.
    Resize(Bounds().Width(), Bounds().Height());

    gFlNet.teams[first ? 0 : 1] = int8_t(fTeam);
    // Starts the map window's thread without showing the window; the Map command does that.
    fMapWindow->Run();
    UpdateMenus();
}

YG_Window::~YG_Window() = default;

bool YG_Window::QuitRequested()
{
    // A quit is refused until flight_start_up has made both windows.
    return gFlight.ready;
}

void YG_Window::Quit()
{
    // The first window to quit ends the game: its network play, the frame
    // threads (before the pictures' lock is taken, since a frame that is
    // being shown finishes first) and the second player.
    if (!sQuitting.exchange(true)) {
        YG_Window* firstWindow = gFlight.windows[0];
        YG_Window* secondWindow = gFlight.windows[1];
        // The commands are called directly, not posted, so each has taken effect before the next
        // step. The game is aborted first: RemoveSecondPlayer then finds no game running and does
        // not free again the slot that Abort has freed.
        if (gFlight.gameRunning && firstWindow != nullptr && firstWindow->Lock()) {
            YMessage abort(kFlAbort);
            firstWindow->MessageReceived(&abort);
            firstWindow->Unlock();
        }
        flight_stop_frames();
        if (gFlight.secondPlayer && secondWindow != nullptr && secondWindow->Lock()) {
            YMessage abort(kFlAbortSecondPlayer);
            secondWindow->MessageReceived(&abort);
            secondWindow->Unlock();
        }
    }
    // Cleared before the window goes, so that code in the other window finds null instead of a
    // window that no longer exists.
    for (YG_Window*& window : gFlight.windows)
        if (window == this)
            window = nullptr;
    // There is no Unlock after Quit, because the map window is gone by then.
    if (fMapWindow->Lock())
        fMapWindow->Quit();
    fMapWindow = nullptr;
    YWindow::Quit();
}

void YG_Window::MessageReceived(YMessage* message)
{
    uint32 code = message->what;
    // Handled here without telling the other window, or the two would send each other this message
    // without end.
    if (code == kFlUpdateMenus) {
        UpdateMenus();
        return;
    }
    // Separators have code 0 and no label; testing the label keeps a message with code 0 from
    // passing as a command.
    bool known = false;
    for (int i = 0; i < kFlMenuTableSize; i++)
        known = known || (kFlMenuTable[i].label != nullptr && kFlMenuTable[i].code == code);
    if (!known) {
        YWindow::MessageReceived(message);
        return;
    }
    Command(code);
    UpdateMenus();
    // The other window's menus follow the game's state too.
    YG_Window* other = gFlight.windows[fFirst ? 1 : 0];
    if (other != nullptr)
        other->PostMessage(kFlUpdateMenus);
}

void YG_Window::Command(uint32 code)
{
    switch (code) {
        case kFlYellowTeam:
        case kFlPurpleTeam:
            if (gFlight.gameRunning)
                return;   // the items are disabled during a game
            fTeam = code == kFlYellowTeam ? kFlYellow : kFlPurple;
            gFlNet.teams[fFirst ? 0 : 1] = int8_t(fTeam);
            return;
        case kFlSmallWorld:
        case kFlMediumWorld:
        case kFlBigWorld:
            // Codes 2102, 2103 and 2104 give 32, 64 and 128. PlayGame reads the size when it
            // builds the next world.
            if (!gFlight.gameRunning)
                gFlight.nextWorldSize = 32 << (code - kFlSmallWorld);
            return;
        case kFlMap:
            fMapShown = !fMapShown;
            if (fMapWindow->Lock()) {
                if (fMapShown)
                    fMapWindow->Show();
                else
                    fMapWindow->Hide();
                fMapWindow->Unlock();
            }
            return;
        case kFlCrashOnGround:
            gFlSim.crashOnGround = !gFlSim.crashOnGround;
            return;
        case kFlKeyboard:
        case kFlLowerJoystick:
        case kFlUpperJoystick:
            // Recorded and marked; the player stays on the keyboard.
            fControl = int32(code - kFlKeyboard);
            return;
        case kFlPlayGame:
        case kFlPlayNetGame:
            if (!gFlight.gameRunning)
                PlayGame(code == kFlPlayNetGame);
            return;
        case kFlJoinNetGame:
            if (!gFlight.gameRunning)
                JoinNetGame();
            return;
        case kFlPause:
            if (gFlight.playing) {
                // The gate is taken before the flag is cleared, and Resume sets the flag before it
                // releases the gate. So the flag is set whenever the frame thread is free to run.
                flight_take_render();
                gFlight.playing = false;
            }
            return;
        case kFlResume:
            if (gFlight.gameRunning && !gFlight.playing) {
                gFlight.playing = true;
                flight_release_render();
            }
            return;
        case kFlAbort:
            if (gFlight.gameRunning)
                Abort();
            return;
        case kFlSecondPlayer:
            if (!gFlight.secondPlayer)
                AddSecondPlayer();
            return;
        case kFlAbortSecondPlayer:
            if (gFlight.secondPlayer)
                RemoveSecondPlayer();
            return;
        default:
            // Codes 3001 to 3005 become 0 to 4, the index into kFlFocalFactors that Resize uses;
            // the range test keeps it inside the table.
            if (code >= kFlWidestView && code <= kFlNarrowestView) {
                fFieldOfView = int32(code - kFlWidestView);
                Resize(Bounds().Width(), Bounds().Height());
            }
            return;
    }
}

void YG_Window::StartPlaying()
{
    gFlight.gameRunning = true;
    gFlNet.gameRunning = true;
    gFlight.playing = true;
    // Last, because the frame thread may start on a frame as soon as the gate opens.
    flight_release_render();
}

void YG_Window::PlayGame(bool network)
{
    fl_build_world(gFlight.nextWorldSize, millisecond_seed());
    fl_start_game(millisecond_seed());
    gFlight.master = true;
    if (network)
        set_net_mode(kFlNetServer);   // resets the slots itself
    else
        fl_reset();
    // Slots are allocated after the reset that either branch above makes; allocated earlier, they
    // would be lost to it.
    gFlight.slots[0] = fl_allocate_slot(fTeam);
    gFlight.slots[1] = -1;
    YG_Window* second = gFlight.windows[1];
    if (gFlight.secondPlayer && second != nullptr)
        gFlight.slots[1] = fl_allocate_slot(second->Team());
    gFlNet.hostSlot = gFlight.slots[0];
    StartPlaying();
}

void YG_Window::JoinNetGame()
{
    gFlight.master = false;
    // A client holds no slots of its own: the worldStep hook reads its planes from
    // gFlNet.viewPlanes.
    gFlight.slots[0] = gFlight.slots[1] = -1;
    gFlNet.secondPlayer = bool(gFlight.secondPlayer);
    set_net_mode(kFlNetClient);
    fl_build_world(kFlPlaceholderSize, kFlPlaceholderWorldSeed);
    fl_start_game(kFlPlaceholderGameSeed);
    StartPlaying();
}

void YG_Window::Abort()
{
    // A paused game holds the gate already. Abort keeps it held, and the next StartPlaying
    // releases it.
    if (gFlight.playing) {
        flight_take_render();
        gFlight.playing = false;
    }
    gFlNet.gameRunning = false;
    set_net_mode(kFlNetNone);
    fl_free_slot(gFlight.slots[0]);
    if (gFlight.secondPlayer)
        fl_free_slot(gFlight.slots[1]);
    gFlight.slots[0] = gFlight.slots[1] = -1;
    gFlight.master = true;
    gFlight.gameRunning = false;
}

void YG_Window::AddSecondPlayer()
{
    YG_Window* second = gFlight.windows[1];
    if (second == nullptr)
        return;
    if (gFlight.gameRunning) {
        // Remembered so that a paused game stays paused: its gate is neither taken here nor
        // released below.
        bool wasPlaying = gFlight.playing;
        if (wasPlaying)
            flight_take_render();
        // Only the master allocates a slot; a client's second plane comes from the network state.
        // With no game running, PlayGame allocates it later.
        if (gFlight.master)
            gFlight.slots[1] = fl_allocate_slot(second->Team());
        gFlNet.secondPlayer = true;
        gFlight.secondPlayer = true;
        flight_set_second_view(true);
        if (wasPlaying)
            flight_release_render();
    } else {
        gFlight.secondPlayer = true;
        gFlNet.secondPlayer = true;
        flight_set_second_view(true);
    }
    if (second->Lock()) {
        second->Show();
        second->Activate();
        // RemoveSecondPlayer hides the map but leaves fMapShown as it was, so a map that was open
        // comes back with its window.
        if (second->fMapShown && second->fMapWindow->Lock()) {
            second->fMapWindow->Show();
            second->fMapWindow->Unlock();
        }
        second->Unlock();
    }
}

// Has to be called on the second window, because the hiding at the end acts on this window and its
// map.
void YG_Window::RemoveSecondPlayer()
{
    bool wasPlaying = gFlight.gameRunning && gFlight.playing;
    if (wasPlaying)
        flight_take_render();
    if (gFlight.gameRunning && gFlight.master)
        fl_free_slot(gFlight.slots[1]);
    gFlight.slots[1] = -1;
    gFlight.secondPlayer = false;
    gFlNet.secondPlayer = false;
    flight_set_second_view(false);
    if (wasPlaying)
        flight_release_render();
    Hide();
    if (fMapShown && fMapWindow->Lock()) {
        fMapWindow->Hide();
        fMapWindow->Unlock();
    }
}

void YG_Window::FrameResized(float width, float height)
{
    Resize(width, height);
}

void YG_Window::Resize(float width, float height)
{
    // The frame loop must not draw while the picture changes.
    bool held = gFlight.playing;
    if (held)
        flight_take_render();
    // Rounds up to the multiple of 4 that SetProjection asks for: 459 gives 460, and 461 gives
    // 464. The cap of 800 is such a multiple too, so applying it afterwards keeps the rule.
    int32 pictureWidth = (int32(std::lround(width)) + 3) & ~3;
    int32 pictureHeight = int32(height - fMenuBarHeight - 1);
    pictureWidth = std::min(pictureWidth, kFlMaxPictureWidth);
    pictureHeight = std::min(pictureHeight, kFlMaxPictureHeight);
    // The focal length follows the window's width, so resizing keeps about the same angle of view.
    // At a width of 459 the widest view gets 0.6 * 459, about 275.
    fCanal->SetProjection(pictureWidth, pictureHeight, kFlFocalFactors[fFieldOfView] * width);
    if (held)
        flight_release_render();
}

void YG_Window::MenusBeginning()
{
    UpdateMenus();
}

void YG_Window::UpdateMenus()
{
    // The second window's bar lacks many of the commands. The helpers below skip an item that is
    // not found, so shared code can name any command.
    auto item = [this](uint32 code) { return fMenuBar->FindItem(code); };
    auto enable = [&](uint32 code, bool on) {
        if (YMenuItem* i = item(code))
            i->SetEnabled(on);
    };
    auto mark = [&](uint32 code, bool on) {
        if (YMenuItem* i = item(code))
            i->SetMarked(on);
    };
    bool running = gFlight.gameRunning, playing = gFlight.playing, ready = gFlight.ready;
    if (fFirst) {
        enable(kFlSecondPlayer, !gFlight.secondPlayer);
        for (uint32 code : {kFlPlayGame, kFlPlayNetGame, kFlJoinNetGame})
            enable(code, !running);
        enable(kFlPause, playing);
        enable(kFlResume, running && !playing);
        enable(kFlAbort, running);
    }
    if (fPlayMenu != nullptr)
        fPlayMenu->SetEnabled(ready);
    enable(kFlYellowTeam, !running);
    enable(kFlPurpleTeam, !running);
    mark(kFlYellowTeam, fTeam == kFlYellow);
    mark(kFlPurpleTeam, fTeam == kFlPurple);
    if (fFirst) {
        for (uint32 code = kFlSmallWorld; code <= kFlBigWorld; code++) {
            enable(code, !running);
            mark(code, gFlight.nextWorldSize == (32 << (code - kFlSmallWorld)));
        }
        mark(kFlCrashOnGround, gFlSim.crashOnGround);
    }
    mark(kFlMap, fMapShown);
    for (uint32 code = kFlWidestView; code <= kFlNarrowestView; code++)
        mark(code, int32(code - kFlWidestView) == fFieldOfView);
    if (fViewMenu != nullptr)
        fViewMenu->SetEnabled(ready);
    // Codes 4000, 4001 and 4003 compare as 0, 1 and 3, the values Command stores.
    for (uint32 code : {kFlKeyboard, kFlLowerJoystick, kFlUpperJoystick})
        mark(code, int32(code - kFlKeyboard) == fControl);
}
