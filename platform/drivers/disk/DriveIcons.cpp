// The pictures the drives publish as their icons: a hard disk, a
// removable-cartridge drive, a CD drive and a floppy disk, each drawn at
// 32 x 32 and 16 x 16 in the system palette's 8-bit indexes.

#include "Drives.h"

#include <cstring>

namespace {

// System palette indexes.
enum : uint8 {
    kClear = 0xff,   // transparent
    kBlack = 0,
    kDark = 10,      // grey 80
    kShade = 16,     // grey 128
    kGrey = 21,      // grey 168
    kLight = 26,     // grey 208
    kWhite = 63,
    kGreen = 54,     // (0, 204, 0)
    kRed = 42,       // (255, 0, 0)
    kBlue = 173,     // (51, 102, 204)
    kNavy = 212,     // (0, 51, 153)
    kSky = 96,       // (153, 204, 255)
    kYellow = 250,
};

class Canvas {
public:
    Canvas(uint8* bits, int size) : fBits(bits), fSize(size) { memset(bits, kClear, size_t(size * size)); }

    void Dot(int x, int y, uint8 c)
    {
        if (x >= 0 && y >= 0 && x < fSize && y < fSize)
            fBits[y * fSize + x] = c;
    }
    void Fill(int left, int top, int right, int bottom, uint8 c)
    {
        for (int y = top; y <= bottom; y++)
            for (int x = left; x <= right; x++)
                Dot(x, y, c);
    }
    void Frame(int left, int top, int right, int bottom, uint8 c)
    {
        for (int x = left; x <= right; x++) {
            Dot(x, top, c);
            Dot(x, bottom, c);
        }
        for (int y = top; y <= bottom; y++) {
            Dot(left, y, c);
            Dot(right, y, c);
        }
    }
    // A disc of radius r (in pixels) around the centre (cx, cy) given in
    // half pixels, so that an even width centres too.
    void Disc(int cx2, int cy2, int r2, uint8 c)
    {
        for (int y = 0; y < fSize; y++)
            for (int x = 0; x < fSize; x++) {
                int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                if (dx * dx + dy * dy <= r2 * r2)
                    Dot(x, y, c);
            }
    }

    // A box seen from the front and above: a front face of
    // (left, top)-(right, bottom) with a top face and a right side `depth`
    // pixels deep, outlined in black.
    void Box(int left, int top, int right, int bottom, int depth)
    {
        for (int i = 1; i <= depth; i++) {
            for (int x = left + i; x <= right + i; x++)
                Dot(x, top - i, kLight);
            for (int y = top - i; y <= bottom - i; y++)
                Dot(right + i, y, kShade);
        }
        Fill(left, top, right, bottom, kGrey);
        // Outlines: the front face, the top face's back edge and its left
        // slant, the right side's back edge and its lower slant.
        Frame(left, top, right, bottom, kBlack);
        for (int x = left + depth; x <= right + depth; x++)
            Dot(x, top - depth, kBlack);
        for (int i = 1; i <= depth; i++) {
            Dot(left + i, top - i, kBlack);
            Dot(right + i, top - i, kBlack);
            Dot(right + i, bottom - i, kBlack);
        }
        for (int y = top - depth; y <= bottom - depth; y++)
            Dot(right + depth, y, kBlack);
        // A highlight along the front face's upper and left edges.
        for (int x = left + 1; x < right; x++)
            Dot(x, top + 1, kWhite);
        for (int y = top + 1; y < bottom; y++)
            Dot(left + 1, y, kWhite);
    }

private:
    uint8* fBits;
    int fSize;
};

void hard_disk(Canvas& c, bool large)
{
    if (large) {
        c.Box(1, 15, 26, 26, 4);
        c.Fill(4, 22, 20, 22, kDark);     // the seam between the covers
        c.Fill(22, 21, 24, 23, kGreen);   // the activity light
        c.Frame(21, 20, 25, 24, kBlack);
    } else {
        c.Box(0, 7, 12, 13, 3);
        c.Fill(2, 11, 9, 11, kDark);
        c.Dot(11, 11, kGreen);
    }
}

void removable(Canvas& c, bool large)
{
    if (large) {
        c.Box(1, 15, 26, 26, 4);
        c.Fill(4, 19, 19, 20, kBlack);    // the cartridge slot
        c.Fill(6, 11, 17, 19, kNavy);     // a cartridge half in it
        c.Frame(6, 11, 17, 19, kBlack);
        c.Fill(8, 13, 15, 15, kWhite);    // its label
        c.Fill(22, 22, 24, 24, kYellow);  // the eject button
        c.Frame(21, 21, 25, 25, kBlack);
    } else {
        c.Box(0, 7, 12, 13, 3);
        c.Fill(2, 9, 8, 9, kBlack);
        c.Fill(3, 5, 7, 8, kNavy);
        c.Frame(3, 5, 7, 8, kBlack);
        c.Dot(11, 11, kYellow);
    }
}

void cd_drive(Canvas& c, bool large)
{
    if (large) {
        c.Box(1, 19, 26, 28, 4);
        c.Fill(4, 22, 23, 23, kBlack);    // the tray's slot
        c.Fill(21, 25, 24, 26, kShade);   // the eject button
        c.Frame(20, 24, 25, 27, kBlack);
        // A disc lying on the drive.
        c.Disc(31, 19, 17, kBlack);
        c.Disc(31, 19, 15, kSky);
        c.Disc(25, 13, 4, kWhite);
        c.Disc(31, 19, 5, kBlack);
        c.Disc(31, 19, 2, kClear);
    } else {
        c.Box(0, 10, 12, 15, 3);
        c.Fill(2, 12, 10, 12, kBlack);
        c.Disc(17, 10, 9, kBlack);
        c.Disc(17, 10, 7, kSky);
        c.Disc(17, 10, 2, kBlack);
    }
}

void floppy(Canvas& c, bool large)
{
    if (large) {
        // A diskette: its body, the metal shutter at the top and the label.
        c.Fill(4, 2, 27, 29, kBlue);
        c.Frame(4, 2, 27, 29, kBlack);
        c.Dot(27, 2, kClear);
        c.Dot(26, 3, kBlack);
        c.Fill(10, 3, 21, 11, kGrey);
        c.Frame(10, 2, 21, 11, kBlack);
        c.Fill(17, 4, 19, 9, kDark);      // the shutter's window
        c.Fill(7, 15, 24, 28, kWhite);
        c.Frame(7, 15, 24, 28, kBlack);
        for (int y = 18; y <= 26; y += 3)
            c.Fill(9, y, 22, y, kSky);    // ruled lines
        c.Fill(5, 26, 5, 27, kRed);       // the write-protect tab
    } else {
        c.Fill(1, 1, 14, 14, kBlue);
        c.Frame(1, 1, 14, 14, kBlack);
        c.Dot(14, 1, kClear);
        c.Fill(5, 1, 10, 5, kGrey);
        c.Frame(5, 1, 10, 5, kBlack);
        c.Fill(8, 2, 9, 4, kDark);
        c.Fill(3, 8, 12, 14, kWhite);
        c.Frame(3, 8, 12, 14, kBlack);
    }
}

}   // namespace

bool drive_icon(const Drive& drive, int32 size, uint8* bits)
{
    if (bits == nullptr || (size != 16 && size != 32))
        return false;
    Canvas canvas(bits, size);
    bool large = size == 32;
    if (drive.floppy)
        floppy(canvas, large);
    else if (drive.cd)
        cd_drive(canvas, large);
    else if (drive.removable)
        removable(canvas, large);
    else
        hard_disk(canvas, large);
    return true;
}
