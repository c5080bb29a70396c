/*
 * Computes eight button pictures at compile time and shows them through a palette bitmap that each
 * button owns. InitData() picks the up and down pictures for the type, Fill() copies one into the
 * bitmap, and Draw() puts the bitmap on screen. A press is followed by a polling loop inside
 * MouseDown(), which swaps the pictures as the pointer crosses the edge.
 */
#include "TBitmapButton.h"

#include <algorithm>
#include <cstring>

#include <Bitmap.h>
#include <Window.h>
#include <YMessage.h>

#include "YebPlatform.h"
#include "ground/Kernel.h"

namespace {

constexpr int kWidth = 36;
constexpr int kHeight = 20;

// Palette indices: greys are index * 8.
constexpr uint8 kFace = 27;      // 216
constexpr uint8 kFaceDown = 22;  // 176
constexpr uint8 kLight = 63;     // white
constexpr uint8 kShadow = 19;    // 152
constexpr uint8 kInk = 0;        // black
constexpr uint8 kRed = 42;       // full red

enum class ButtonGlyph : uint8 { Reload, Stop, Forward, Back };

constexpr bool Inside(ButtonGlyph glyph, int x, int y)
{
    const int dx = x - 18, dy = y - 10;
    switch (glyph) {
    case ButtonGlyph::Back: {
        // A triangle pointing left, its tip at x = 11.
        int run = x - 11;
        // At x = 24, run is 13 and |dy| may reach 6; at x = 11, run is 0 and the middle row y = 10
        // alone is inside.
        return run >= 0 && x <= 24 && (dy < 0 ? -dy : dy) * 13 <= run * 6;
    }
    case ButtonGlyph::Forward: {
        int run = 24 - x;
        return run >= 0 && x >= 11 && (dy < 0 ? -dy : dy) * 13 <= run * 6;
    }
    case ButtonGlyph::Stop: {
        int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        // A 13 by 13 square with its corners cut: (6, 3) sums to 9 and is in, (6, 4) is out.
        return ax <= 6 && ay <= 6 && ax + ay <= 9;
    }
    case ButtonGlyph::Reload: {
        // A ring open at the top right, with an arrow head at its end.
        int d = dx * dx + dy * dy;
        // Squared distances avoid a root: the radius runs from 4 to just under 6.5.
        bool ring = d >= 16 && d <= 42 && !(dx > 0 && dy < 0);
        int ay = y < 5 ? 5 - y : y - 5;
        bool head = y >= 1 && y <= 9 && x >= 19 && x <= 25 && ay <= x - 19;
        return ring || head;
    }
    }
    return false;
}

constexpr ButtonPicture MakePicture(ButtonGlyph glyph, bool down)
{
    ButtonPicture p{};
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            uint8 c = down ? kFaceDown : kFace;
            // Tested before the bottom right, so the corners (35, 0) and (0, 19) take the top left
            // colour.
            bool topLeft = x == 0 || y == 0;
            bool bottomRight = x == kWidth - 1 || y == kHeight - 1;
            if (topLeft)
                c = down ? kShadow : kLight;
            else if (bottomRight)
                c = down ? kLight : kShadow;
            else {
                // The pressed glyph sits one pixel right and down.
                int gx = down ? x - 1 : x, gy = down ? y - 1 : y;
                if (Inside(glyph, gx, gy))
                    c = glyph == ButtonGlyph::Stop ? kRed : kInk;
            }
            p[size_t(y * kWidth + x)] = c;
        }
    return p;
}

} // namespace

// The header's extern declarations give these pictures external linkage, which constexpr alone
// would not.
constexpr ButtonPicture kReloIconUp = MakePicture(ButtonGlyph::Reload, false);
constexpr ButtonPicture kReloIconDown = MakePicture(ButtonGlyph::Reload, true);
constexpr ButtonPicture kStopIconUp = MakePicture(ButtonGlyph::Stop, false);
constexpr ButtonPicture kStopIconDown = MakePicture(ButtonGlyph::Stop, true);
constexpr ButtonPicture kForwIconUp = MakePicture(ButtonGlyph::Forward, false);
constexpr ButtonPicture kForwIconDown = MakePicture(ButtonGlyph::Forward, true);
constexpr ButtonPicture kBackIconUp = MakePicture(ButtonGlyph::Back, false);
constexpr ButtonPicture kBackIconDown = MakePicture(ButtonGlyph::Back, true);

TBitmapButton::TBitmapButton(YRect frame, const char* name, int32 pictureType, YMessage* message,
    uint32 resizingMode)
    : YControl(frame, name, nullptr, message, resizingMode, Y_WILL_DRAW)
{
    InitData(pictureType);
}

TBitmapButton::TBitmapButton(YMessage* archive)
    : YControl(archive)
{
    int32 type = 0;
    if (archive->FindInt32("bmbttype", &type) != Y_OK)
        type = 0;
    InitData(type);
}

TBitmapButton::~TBitmapButton()
{
    delete fBitmap;
}

void TBitmapButton::InitData(int32 type)
{
    // An unknown type keeps its value, so Archive() writes back what came in although the button
    // shows reload.
    fType = type;
    switch (type) {
    case 1: fUp = &kStopIconUp; fDown = &kStopIconDown; break;
    case 2: fUp = &kForwIconUp; fDown = &kForwIconDown; break;
    case 3: fUp = &kBackIconUp; fDown = &kBackIconDown; break;
    default: fUp = &kReloIconUp; fDown = &kReloIconDown; break;
    }
    fBitmap = new YBitmap(YRect(0, 0, Frame().Width(), Frame().Height()), Y_CMAP8);
    Fill(*fUp);
}

void TBitmapButton::Fill(const ButtonPicture& picture)
{
    // Compared by address: the caller must pass *fUp or *fDown itself, not a copy.
    fShowsDown = &picture == fDown;
    // Both edges of a rectangle count, so a frame 36 wide and 20 high makes a bitmap of 37 by 21
    // pixels, of which 36 by 20 are filled. A smaller frame gets the top left part of the picture.
    int32 rows = std::min<int32>(kHeight, int32(fBitmap->Bounds().Height()) + 1);
    int32 columns = std::min<int32>(kWidth, int32(fBitmap->Bounds().Width()) + 1);
    // Picture rows lie 36 bytes apart but bitmap rows can be longer, so each row is copied on its
    // own.
    for (int32 y = 0; y < rows; y++)
        memcpy(fBitmap->RowAt(y), picture.data() + y * kWidth, size_t(columns));
}

status_t TBitmapButton::Archive(YMessage* into, bool deep) const
{
    into->AddString("add_on", kBrowserSignature);
    into->AddInt32("bmbttype", fType);
    return YControl::Archive(into, deep);
}

YArchivable* TBitmapButton::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "TBitmapButton"))
        return nullptr;
    return new TBitmapButton(from);
}

void TBitmapButton::Draw(YRect)
{
    SetDrawingMode(IsEnabled() ? Y_OP_OVER : Y_OP_BLEND);
    DrawBitmap(fBitmap, YPoint(0, 0));
    SetDrawingMode(Y_OP_COPY);
}

void TBitmapButton::SetButtonState(bool down)
{
    // Drawn directly, not invalidated: MouseDown() keeps the window's thread busy, so an update
    // message would wait until the release.
    Fill(down ? *fDown : *fUp);
    Draw(Bounds());
    Flush();
}

void TBitmapButton::MouseDown(YPoint where)
{
    if (!IsEnabled())
        return;
    bool inside = Bounds().Contains(where);
    SetButtonState(inside);
    YPoint point = where;
    uint32 buttons = 0;
    GetMouse(&point, &buttons, true);
    while (buttons) {
        bool now = Bounds().Contains(point);
        if (now != inside) {
            inside = now;
            SetButtonState(inside);
        }
        snooze(10000);
        GetMouse(&point, &buttons, true);
    }
    // The release point decides: letting go outside cancels the click.
    if (Bounds().Contains(point))
        Invoke();
    SetButtonState(false);
}

void TBitmapButton::SetEnabled(bool enabled)
{
    // Read before the base call, after which IsEnabled() would already give the new state.
    bool changed = enabled != IsEnabled();
    YControl::SetEnabled(enabled);
    if (changed && Window()) {
        Invalidate();
        Window()->UpdateIfNeeded();
    }
}
