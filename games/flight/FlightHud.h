#pragma once
// What Flight paints over a player's picture and beside it: the head-up
// display (scores, speed and targets left as seven-segment numbers, and
// the sight), the compose step that shows a picture, and the map view, a
// 256 x 256 top-down picture of the world centred on the player's plane.

#include "FlightRamps.h"
#include "FlightSim.h"
#include "View.h"

#include "ground/Kernel.h"

#include <memory>

class YBitmap;
class YG_Canal3D;

// The brightest colour of a ramp as a pixel value of the picture's depth:
// in 8-bit the pattern's last byte repeated in all four bytes.
uint32_t fl_hud_colour(int ramp, int depth);
// A drawing target over a bitmap's bits (8 or 32 bits per pixel).
void fl_target_of(YBitmap* bitmap, fl_target* target);
void fl_fill_rect(fl_target* target, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);

// Placement flags of a number: bit 0 right-aligned, bit 1 bottom-aligned;
// x and y count in HUD units.
enum { kFlHudRight = 1, kFlHudBottom = 2 };
void fl_draw_number(fl_target* target, int32_t value, int32_t x, int32_t y, int flags, uint32_t colour);
// The four numbers and the sight; `side` is the ramp of the player's team.
void fl_draw_hud(fl_target* target, int32_t yellowScore, int32_t purpleScore, float speed, int32_t targets, int side);

// The map window's view.
class YG_ViewMap : public YView {
public:
    YG_ViewMap(YRect frame, int32 depth);
    ~YG_ViewMap() override;
    void Draw(YRect updateRect) override;

    // The frame's map for the player whose plane is the object `plane`:
    // the world's map picture moved so that the plane is at the centre,
    // the other planes, the standing targets and the player's own cross.
    void DrawMap(int plane);
    YBitmap* Picture() const { return fBitmap.get(); }

private:
    std::unique_ptr<YBitmap> fBitmap;
    int32 fDepth;
};

// Shows one player's picture: the HUD for the plane `plane` (-1 for none),
// then, holding `killWindow` (-1 when the caller holds it, as the frame
// loop does) and with the window locked, the view's Draw,
// and the map when one is shown.
void fl_compose(YG_Canal3D* view, YG_ViewMap* map, int plane, sem_id killWindow);
