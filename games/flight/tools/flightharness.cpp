// flightharness: plays Flight without its windows. It builds a world from a
// size and seeds, puts local players in, advances the simulation frame by
// frame with fixed controls and draws each player's view; it prints the
// world's digest after every frame and writes the last frame of each view
// as a PNG, with its head-up display, and each player's map. With --serve it plays a network game as the server, one world
// step every --frame-ms milliseconds; with --join it finds a server, joins
// and prints the world of every frame it receives. With --window the local
// game runs in the frame loop and shows each view and its map in windows
// of the display server ("Flight", "Flight 2", "Flight Map"), one frame
// every --frame-ms milliseconds.
//
//   flightharness [--size 32|64|128] [--seed S] [--game G] [--frames N]
//                 [--depth 8|32] [--players 1|2] [--turn T] [--pitch P]
//                 [--fire] [--png PREFIX] [--serve | --join] [--frame-ms M]
//                 [--team 0|1] [--window]

#include "DisplayControl.h"
#include "FlightFrames.h"
#include "FlightHud.h"
#include "FlightNet.h"
#include "ground/Kernel.h"
#include "YG_Canal3D.h"

#include "Bitmap.h"
#include "GraphicsDefs.h"
#include "Screen.h"
#include "Window.h"
#include "YApplication.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int usage(FILE* out = stderr)
{
    fprintf(out, "usage: flightharness [--size 32|64|128] [--seed S] [--game G] [--frames N] [--depth 8|32]\n"
                    "                     [--players 1|2] [--turn T] [--pitch P] [--fire] [--png PREFIX]\n"
                    "                     [--serve | --join] [--frame-ms M] [--team 0|1] [--window]\n");
    // main returns this as the exit status: 2 for a wrong command line, while failures later on,
    // such as a picture that cannot be written, give 1.
    return out == stdout ? 0 : 2;
}

// Copies the top left width x height pixels into a Screenshot, four bytes a pixel in the order
// blue, green, red, alpha, and lets DisplayControl encode it. The bitmap must be at least that
// large.
bool write_png(const YBitmap* bitmap, int32 width, int32 height, const std::string& path)
{
    yeb::display::Screenshot shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(size_t(shot.width) * size_t(shot.height) * 4);
    const color_map* map = system_colors();
    for (int y = 0; y < shot.height; y++) {
        const uint8* row = bitmap->RowAt(y);
        for (int x = 0; x < shot.width; x++) {
            uint8* out = &shot.pixels[(size_t(y) * size_t(shot.width) + size_t(x)) * 4];
            if (bitmap->ColorSpace() == Y_CMAP8) {
                // An 8 bit pixel is an index into the system palette, so its colour has to be
                // looked up.
                rgb_color c = map->color_list[row[x]];
                out[0] = c.blue;
                out[1] = c.green;
                out[2] = c.red;
            } else {
                // In the other depth the harness uses, 32, the pixel's first three bytes are
                // already blue, green and red.
                memcpy(out, row + x * 4, 3);
            }
            // The picture is made opaque whatever the bitmap holds in its fourth byte.
            out[3] = 255;
        }
    }
    return yeb::display::DisplayControl::WritePNG(shot, path.c_str()) == Y_OK;
}

// The world, its objects, scores and targets as one line.
void print_state(long frame, const char* extra = "")
{
    // The objects are hashed byte by byte in the manner of FNV-1a: xor, then multiply, so the
    // order of the bytes counts. Floats go in as their bits, so the smallest difference in a
    // position shows. main repeats this for the game without windows; the two must stay alike, as
    // the windowed test compares their lines.
    uint64_t objects = 1469598103934665603ull;
    for (const world_object& o : gFlSim.objects) {
        const uint8* b = reinterpret_cast<const uint8*>(&o);
        // The hash stops before the padding, whose content says nothing about the game.
        for (size_t k = 0; k < offsetof(world_object, padding); k++)
            objects = (objects ^ b[k]) * 1099511628211ull;
    }
    printf("frame %ld world %016llx objects %016llx scores %d %d targets %d%s\n", frame,
        (unsigned long long)fl_world_digest(), (unsigned long long)objects, gFlWorld.scores[0], gFlWorld.scores[1],
        gFlWorld.targetsStanding, extra);
    // Whoever reads the output through a pipe or a file sees each frame as it is played, not when
    // a buffer fills.
    fflush(stdout);
}

// Serves a network game for `frames` world steps.
int serve(long frames, long frameMs, long turn, long pitch)
{
    // Expects the world built, the game started and fl_sim_init called, as main does. The host
    // takes a slot before the game is marked as running, so that it is in from the first step.
    set_net_mode(kFlNetServer);
    int slot = fl_allocate_slot(1);
    gFlNet.hostSlot = slot;
    gFlSim.slots[slot].keyboard = false;
    gFlNet.gameRunning = true;
    // Frame 0 is the state before any step, so a run of N frames prints N + 1 lines.
    print_state(0);
    int64 now = 0;
    for (long f = 0; f < frames; f++) {
        // From milliseconds to microseconds: 40 becomes 40000.
        snooze(bigtime_t(frameMs) * 1000);
        fl_sim_lock();
        gFlSim.slots[slot].controls.turn = int16(turn);
        gFlSim.slots[slot].controls.pitch = int16(pitch);
        fl_sim_unlock();
        // Game time moves by 40 a step whatever the real pace: with --frame-ms 10 the game runs
        // four times as fast, but its steps are the same size.
        now += 40;
        int view[2];
        // The -1 says that there is no second local player.
        fl_world_step(now, slot, -1, &view[0], &view[1]);
        print_state(f + 1);
    }
    gFlNet.gameRunning = false;
    set_net_mode(kFlNetNone);
    return 0;
}

// Joins a network game and prints `frames` received worlds.
int join(long frames, long players, long team, long turn, long pitch)
{
    // The placeholder world until the first frame.
    fl_build_world(32, 3570564);
    fl_start_game(84651);
    gFlNet.teams[0] = int8_t(team);
    // The second player is on the other team: 1 - 0 = 1 and 1 - 1 = 0.
    gFlNet.teams[1] = int8_t(1 - team);
    gFlNet.secondPlayer = players == 2;
    // Teams and controls are filled in before the client mode is set, so they are in place when
    // joining begins.
    for (control_record& c : gFlNet.controls) {
        c.turn = int16(turn);
        c.pitch = int16(pitch);
    }
    set_net_mode(kFlNetClient);
    long shown = 0;
    // Waits in pieces of a tenth of a second and gives up after 30 seconds without a frame, which
    // is 300 empty waits in a row. A frame sets the count back to 0, so a long game is not cut
    // short.
    for (bigtime_t waited = 0; shown < frames && waited < 30000000;) {
        if (!fl_net_wait_frame(100000)) {
            // A client that has ended will bring no more frames, so the rest of the 30 seconds is
            // not waited out.
            if (!fl_net_client_alive())
                break;
            waited += 100000;
            continue;
        }
        waited = 0;
        char planes[48];
        snprintf(planes, sizeof planes, " planes %d %d", int(gFlNet.viewPlanes[0].load()),
            int(gFlNet.viewPlanes[1].load()));
        print_state(++shown, planes);
        // The frame is reported as drawn only after its state has been printed.
        fl_net_frame_drawn();
    }
    set_net_mode(kFlNetNone);
    // Fewer frames than asked for is a failure, so a script can tell from the exit status.
    return shown == frames ? 0 : 1;
}

// The local game in windows, driven by the frame loop.
class WindowedGame : public YApplication {
public:
    WindowedGame(long frames, long frameMs, long players, long turn, long pitch, bool fire, int32 depth)
        : YApplication("application/x-vnd.verdan-flightharness"), fFrames(frames), fFrameMs(frameMs),
          fPlayers(players), fTurn(turn), fPitch(pitch), fFire(fire), fDepth(depth)
    {
    }

    // Sets up slots, views and the map first and starts the loop last, because the hooks use all
    // of them. In a turn of the loop worldStep fills fPlanes, the draw hooks and compose show
    // those planes, and inputStep prints and counts the frame.
    void ReadyToRun() override
    {
        fSlots[0] = fl_allocate_slot(1);
        fSlots[1] = fPlayers == 2 ? fl_allocate_slot(0) : -1;
        const char* titles[2] = {"Flight", "Flight 2"};
        for (int p = 0; p < fPlayers; p++) {
            // Rectangles include their last pixel: 0 to 399 is 400 pixels, the width given to
            // SetProjection.
            fViews[p] = new YG_Canal3D(YRect(0, 0, 399, 299), fDepth);
            fViews[p]->SetProjection(400, 300, 250);
            // The second window stands 420 pixels to the right of the first: 400 for the view and
            // 20 for a gap and the borders.
            YWindow* window = new YWindow(YRect(40 + 420 * p, 40, 439 + 420 * p, 339), titles[p], Y_TITLED_WINDOW,
                Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE);
            window->AddChild(fViews[p]);
            window->Show();
        }
        // There is one map, and compose gives it to the first player alone.
        fMap = new YG_ViewMap(YRect(0, 0, 255, 255), fDepth);
        YWindow* mapWindow = new YWindow(YRect(40, 380, 295, 635), "Flight Map", Y_TITLED_WINDOW,
            Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE);
        mapWindow->AddChild(fMap);
        mapWindow->Show();

        FlFrameLoop::Hooks hooks;
        hooks.worldStep = [this] {
            // The loop can come round again before the quit message is handled. Without this
            // return the world would move on past the last frame printed.
            if (fShown >= fFrames)
                return;   // the game is over; the window quits
            for (int slot : fSlots) {
                if (slot < 0)
                    continue;
                fl_sim_lock();
                gFlSim.slots[slot].keyboard = false;
                control_record& c = gFlSim.slots[slot].controls;
                c.turn = int16(fTurn);
                c.pitch = int16(fPitch);
                // Fires on frames 0, 8, 16 and so on, counted from 0 and released in between. main
                // uses the same rule, so that both kinds of game play alike.
                c.fire = fFire && (fShown % 8) == 0;
                fl_sim_unlock();
            }
            fNow += 40;
            // fPlanes receives the index of the object each player looks from, or a negative
            // number when there is none.
            fl_world_step(fNow, fSlots[0], fSlots[1], &fPlanes[0], &fPlanes[1]);
        };
        auto draw = [this](int p) {
            if (fPlanes[p] < 0)
                return;
            const world_object& o = gFlSim.objects[fPlanes[p]];
            fl_matrix m;
            // The orientation is copied as raw bytes, so its layout in world_object has to match
            // that of fl_matrix.
            memcpy(m.m, o.orientation, sizeof m.m);
            fViews[p]->DrawFrame({o.x, o.y, o.z}, m, &o, fNow);
        };
        // draw is captured by value: the hooks are called long after ReadyToRun has returned and
        // its locals are gone.
        hooks.drawView1 = [draw] { draw(0); };
        hooks.drawView2 = [draw] { draw(1); };
        hooks.compose = [this] {
            for (int p = 0; p < fPlayers; p++)
                fl_compose(fViews[p], p == 0 ? fMap : nullptr, fPlanes[p], -1);   // the loop holds KillWindow
        };
        hooks.inputStep = [this] {
            // fShown goes up before printing, so the first frame is number 1, as in the game
            // without windows. It reaches fFrames once, so the quit message is posted once; after
            // that the hook just sleeps.
            if (fShown < fFrames) {
                print_state(++fShown);
                if (fShown == fFrames)
                    PostMessage(Y_QUIT_REQUESTED);
            }
            snooze(bigtime_t(fFrameMs) * 1000);
        };
        fLoop = new FlFrameLoop(hooks);
        // Told to the loop before it starts, so that the second view is drawn from the first frame
        // on.
        fLoop->SetSecondPlayer(fPlayers == 2);
        fLoop->Start();
    }

    bool QuitRequested() override
    {
        // The hooks hold this object and its views, so the loop has to end before the application
        // is allowed to quit.
        delete fLoop;   // finishes the frame it is in
        fLoop = nullptr;
        return true;
    }

private:
    long fFrames, fFrameMs, fPlayers, fTurn, fPitch;
    bool fFire;
    int32 fDepth;
    YG_Canal3D* fViews[2] = {nullptr, nullptr};
    YG_ViewMap* fMap = nullptr;
    FlFrameLoop* fLoop = nullptr;
    // -1 stands for no slot here and for no plane below; both are tested before they are used as
    // an index.
    int fSlots[2] = {-1, -1};
    int fPlanes[2] = {-1, -1};
    int64 fNow = 0;
    long fShown = 0;
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return usage(stdout);
    long size = 64, seed = 1, game = 1, frames = 30, depth = 32, players = 1, turn = 0, pitch = 0;
    long frameMs = 40, team = 1;
    bool fire = false, serving = false, joining = false, windowed = false;
    std::string png;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Takes the next argument as a number and moves i past it. Base 0 accepts decimal, 0x and
        // a leading 0 for octal, so 010 is 8. Trailing characters, as in 12x, or a missing
        // argument make it fail.
        auto value = [&](long* out) {
            if (i + 1 >= argc)
                return false;
            char* end = nullptr;
            *out = strtol(argv[++i], &end, 0);
            return *end == '\0';
        };
        bool ok = true;
        if (a == "--size")
            ok = value(&size);
        else if (a == "--seed")
            ok = value(&seed);
        else if (a == "--game")
            ok = value(&game);
        else if (a == "--frames")
            ok = value(&frames) && frames >= 1 && frames <= 100000;
        else if (a == "--depth")
            ok = value(&depth) && (depth == 8 || depth == 32);
        else if (a == "--players")
            ok = value(&players) && (players == 1 || players == 2);
        else if (a == "--turn")
            ok = value(&turn) && turn >= -128 && turn <= 128;
        else if (a == "--pitch")
            ok = value(&pitch) && pitch >= -128 && pitch <= 128;
        else if (a == "--fire")
            fire = true;
        else if (a == "--serve")
            serving = true;
        else if (a == "--join")
            joining = true;
        else if (a == "--window")
            windowed = true;
        else if (a == "--frame-ms")
            ok = value(&frameMs) && frameMs >= 0 && frameMs <= 10000;
        else if (a == "--team")
            ok = value(&team) && (team == 0 || team == 1);
        else if (a == "--png" && i + 1 < argc)
            png = argv[++i];
        else
            ok = false;
        if (!ok)
            return usage();
    }
    if (serving && joining)
        return usage();
    // Set before any world is built, the placeholder world of join included, so that the map
    // picture belongs to the world in memory.
    fl_world_built_hook = fl_draw_map_picture;
    // A joining player builds its own placeholder world, so --size, --seed and --game have no
    // effect with --join.
    if (joining) {
        fl_sim_init();
        return join(frames, players, team, turn, pitch);
    }
    // The size is not checked while the options are read; the builder refuses a wrong one here.
    if (!fl_build_world(int32(size), uint32(seed))) {
        fprintf(stderr, "flightharness: the size is 32, 64 or 128\n");
        return 2;
    }
    fl_start_game(uint32(game));
    fl_sim_init();
    if (serving)
        return serve(frames, frameMs, turn, pitch);
    fl_reset();
    // Checked before the application object is made, so that a missing display server gives a
    // message and exit status 1.
    if (windowed && !YScreen().IsValid()) {
        fprintf(stderr, "flightharness: no display server is running; run it in the system (verdan flightharness "
                        "--window ...)\n");
        return 1;
    }
    if (windowed) {
        // Setting the lowest bit keeps the state from being 0, even for seed 0. Seeds 4 and 5
        // therefore both start from 5. The game without windows does the same below, which the
        // comparison of the two relies on.
        gFlSim.randomState = uint32(seed) | 1u;
        WindowedGame* app = new WindowedGame(frames, frameMs, players, turn, pitch, fire, int32(depth));
        app->Run();
        delete app;
        return 0;
    }
    gFlSim.randomState = uint32(seed) | 1u;   // the same start for the same seeds
    // Slots are taken in the same order and with the same arguments as in WindowedGame, so that
    // the players start alike.
    int slots[2] = {fl_allocate_slot(1), players == 2 ? fl_allocate_slot(0) : -1};
    // Two views and two maps are made even for one player; the loops below use the first `players`
    // of them.
    YG_Canal3D* views[2] = {new YG_Canal3D(YRect(0, 0, 399, 299), int32(depth)),
        new YG_Canal3D(YRect(0, 0, 399, 299), int32(depth))};
    for (YG_Canal3D* v : views)
        v->SetProjection(400, 300, 250);
    YG_ViewMap* maps[2] = {new YG_ViewMap(YRect(0, 0, 255, 255), int32(depth)),
        new YG_ViewMap(YRect(0, 0, 255, 255), int32(depth))};
    int64 now = 0;
    for (long f = 0; f < frames; f++) {
        for (int slot : slots) {
            if (slot < 0)
                continue;
            gFlSim.slots[slot].keyboard = false;
            control_record& c = gFlSim.slots[slot].controls;
            c.turn = int16(turn);
            c.pitch = int16(pitch);
            c.fire = fire && (f % 8) == 0;
        }
        now += 40;   // 25 frames a second
        // Reset for every frame, so that a player without a plane is skipped and not drawn from an
        // old index.
        int view[2] = {-1, -1};
        fl_world_step(now, slots[0], slots[1], &view[0], &view[1]);
        for (int p = 0; p < players; p++) {
            if (view[p] < 0)
                continue;
            const world_object& o = gFlSim.objects[view[p]];
            fl_matrix m;
            memcpy(m.m, o.orientation, sizeof m.m);
            views[p]->DrawFrame({o.x, o.y, o.z}, m, &o, now);
            // Comes after DrawFrame, as the head-up display goes on top of the finished view. The
            // pictures are redone every frame, and the last ones are those saved.
            fl_compose(views[p], maps[p], view[p], -1);
        }
        uint64_t objects = 1469598103934665603ull;
        for (const world_object& o : gFlSim.objects) {
            const uint8* b = reinterpret_cast<const uint8*>(&o);
            for (size_t k = 0; k < offsetof(world_object, padding); k++)
                objects = (objects ^ b[k]) * 1099511628211ull;
        }
        // The text has to match print_state's to the letter, because the windowed test compares
        // the frame lines of both games.
        printf("frame %ld world %016llx objects %016llx scores %d %d targets %d\n", f + 1,
            (unsigned long long)fl_world_digest(), (unsigned long long)objects, gFlWorld.scores[0], gFlWorld.scores[1],
            gFlWorld.targetsStanding);
    }
    if (!png.empty()) {
        for (int p = 0; p < players; p++) {
            // Players are numbered from 1: the prefix "out/view" gives out/view1.png and, for the
            // map, out/viewmap1.png.
            std::string path = png + std::to_string(p + 1) + ".png";
            std::string mapPath = png + "map" + std::to_string(p + 1) + ".png";
            // The view is written first; if that fails, the map is not tried and the harness ends
            // with 1.
            if (!write_png(views[p]->Picture(), views[p]->Width(), views[p]->Height(), path)
                || !write_png(maps[p]->Picture(), 256, 256, mapPath)) {
                fprintf(stderr, "flightharness: cannot write %s\n", path.c_str());
                return 1;
            }
            printf("view %d: %s\nmap %d: %s\n", p + 1, path.c_str(), p + 1, mapPath.c_str());
        }
    }
    return 0;
}
