#pragma once
// The pictures the package manager and the installer read from their own
// program file ('8BMP' "yellowicon", "pkgicon", "filesmall", "foldersmall",
// 'BMAP' 1 to 5), made once at start on the application's thread and only
// read afterwards; and the small drawing helpers their windows share.

#include <cstddef>

#include "GraphicsDefs.h"
#include "Rect.h"

class YBitmap;
class YView;
class YVolume;
struct entry_ref;

namespace installer {

extern YBitmap* gYellowIcon;   // 32 x 32, never null once loaded
extern YBitmap* gFileIcon;     // 16 x 16, or null when missing
extern YBitmap* gFolderIcon;   // 16 x 16, or null when missing
extern YBitmap* gPackageIcon;  // 32 x 32, or null when missing
extern YBitmap* gMainButtons[5];   // 160 x 52 each, or null when missing

// Reads the interface icons (white made transparent) from the resources of
// the application file; null reads the running program's own file. Does
// nothing the second time.
void LoadInterfaceBitmaps(const entry_ref* appFile = nullptr);
// The application's start calls this one; it loads the interface icons.
void InitInterfaceBitmaps(const entry_ref* appFile = nullptr);
// Reads the main window's button pictures and the package icon.
void LoadMainBitmaps(const entry_ref* appFile = nullptr);

// A new bitmap of the frame and colour space filled from the pixel data (3
// bytes a pixel for the 32-bit spaces); null for null data.
YBitmap* CreateBitmapFromData(YRect frame, const void* data, size_t length, color_space space);
// Replaces each byte equal to the colour's palette index with the
// transparent index.
void MakeWhiteTransparent(uint8* data, size_t length, rgb_color colour);

// A new 16 x 16 8-bit icon of the volume (its root folder's own icon, else
// a plain disk); the caller owns it.
YBitmap* GetVolumeIcon(const YVolume* volume);

// Copies an 8-bit bitmap into one of the same size, taking amount off each
// colour channel (not below 0) of every pixel that is neither transparent
// nor white.
void DarkenBitmap(const YBitmap* source, YBitmap* target, int32 amount);

// A grey line at y and a white one below it, from left to right.
void StrokeEtchedLine(YView* view, float left, float right, float y);

}   // namespace installer
