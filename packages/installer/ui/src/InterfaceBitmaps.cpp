#include "installer/InterfaceBitmaps.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Directory.h"
#include "File.h"
#include "NodeInfo.h"
#include "Resources.h"
#include "View.h"
#include "Volume.h"

namespace installer {

YBitmap* gYellowIcon = nullptr;
YBitmap* gFileIcon = nullptr;
YBitmap* gFolderIcon = nullptr;
YBitmap* gPackageIcon = nullptr;
YBitmap* gMainButtons[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

const rgb_color kWhite = {255, 255, 255, 0};

bool OpenResources(const entry_ref* appFile, YFile* file, YResources* resources)
{
    if (appFile == nullptr)
        return resources->SetToImage(nullptr) == Y_OK;
    if (file->SetTo(appFile, Y_READ_ONLY) != Y_OK)
        return false;
    return resources->SetTo(file) == Y_OK;
}

// An '8BMP' icon of the given side with white made transparent, or null.
YBitmap* ReadIcon(YResources* resources, const char* name, int32 side)
{
    size_t size = 0;
    const void* data = resources->LoadResource('8BMP', name, &size);
    size_t length = (size_t)(side * side);
    if (data == nullptr || size < length)
        return nullptr;
    std::vector<uint8> pixels(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + length);
    MakeWhiteTransparent(pixels.data(), pixels.size(), kWhite);
    return CreateBitmapFromData(YRect(0, 0, side - 1, side - 1), pixels.data(), pixels.size(), Y_CMAP8);
}

// A plain grey disk, for a volume whose root has no icon of its own.
void DrawDefaultVolumeIcon(YBitmap* icon)
{
    static const char* const kRows[16] = {
        "                ",
        "                ",
        "                ",
        "                ",
        "  kkkkkkkkkkkk  ",
        " klllllllllllgk ",
        " klllllllllllgk ",
        " kgggggggggggggk",
        " kllllllllllllgk",
        " kllllllllllGlgk",
        " kllllllllllllgk",
        " kgggggggggggggk",
        "  kkkkkkkkkkkkk ",
        "                ",
        "                ",
        "                ",
    };
    for (int32 y = 0; y < 16; y++) {
        uint8* row = icon->RowAt(y);
        for (int32 x = 0; x < 16; x++) {
            switch (kRows[y][x]) {
                case 'k': row[x] = index_for_color(0, 0, 0); break;
                case 'g': row[x] = index_for_color(120, 120, 120); break;
                case 'l': row[x] = index_for_color(200, 200, 200); break;
                case 'G': row[x] = index_for_color(0, 200, 0); break;
                default: row[x] = Y_TRANSPARENT_MAGIC_CMAP8; break;
            }
        }
    }
}

}   // namespace

YBitmap* CreateBitmapFromData(YRect frame, const void* data, size_t length, color_space space)
{
    if (data == nullptr)
        return nullptr;
    size_t pixels = (size_t)(frame.IntegerWidth() + 1) * (size_t)(frame.IntegerHeight() + 1);
    bool wide = space == Y_RGB32 || space == Y_RGB32_BIG;
    size_t needed = wide ? pixels * 3 : pixels;
    if (length < needed)
        return nullptr;
    auto* bitmap = new YBitmap(frame, space);
    if (wide) {
        // Given as red, green, blue bytes.
        int32 width = frame.IntegerWidth() + 1;
        const uint8* in = static_cast<const uint8*>(data);
        for (int32 y = 0; y <= frame.IntegerHeight(); y++) {
            uint8* row = bitmap->RowAt(y);
            for (int32 x = 0; x < width; x++, in += 3) {
                row[x * 4 + 0] = in[2];
                row[x * 4 + 1] = in[1];
                row[x * 4 + 2] = in[0];
                row[x * 4 + 3] = 255;
            }
        }
    } else {
        int32 width = frame.IntegerWidth() + 1;
        const uint8* in = static_cast<const uint8*>(data);
        for (int32 y = 0; y <= frame.IntegerHeight(); y++)
            memcpy(bitmap->RowAt(y), in + (size_t)y * (size_t)width, (size_t)width);
    }
    return bitmap;
}

void MakeWhiteTransparent(uint8* data, size_t length, rgb_color colour)
{
    uint8 index = index_for_color(colour);
    for (size_t i = 0; i < length; i++) {
        if (data[i] == index)
            data[i] = Y_TRANSPARENT_MAGIC_CMAP8;
    }
}

void LoadInterfaceBitmaps(const entry_ref* appFile)
{
    if (gYellowIcon != nullptr)
        return;
    YFile file;
    YResources resources;
    if (OpenResources(appFile, &file, &resources)) {
        gYellowIcon = ReadIcon(&resources, "yellowicon", 32);
        gFileIcon = ReadIcon(&resources, "filesmall", 16);
        gFolderIcon = ReadIcon(&resources, "foldersmall", 16);
    }
    if (gYellowIcon == nullptr) {
        // Always made: an empty (transparent) icon stands in.
        gYellowIcon = new YBitmap(YRect(0, 0, 31, 31), Y_CMAP8);
        memset(gYellowIcon->Bits(), Y_TRANSPARENT_MAGIC_CMAP8, (size_t)gYellowIcon->BitsLength());
    }
}

void InitInterfaceBitmaps(const entry_ref* appFile)
{
    LoadInterfaceBitmaps(appFile);
}

void LoadMainBitmaps(const entry_ref* appFile)
{
    if (gPackageIcon != nullptr)
        return;
    YFile file;
    YResources resources;
    if (!OpenResources(appFile, &file, &resources))
        return;
    for (int32 i = 0; i < 5; i++) {
        size_t size = 0;
        const void* data = resources.LoadResource('BMAP', i + 1, &size);
        gMainButtons[i] = CreateBitmapFromData(YRect(0, 0, 159, 51), data, size, Y_RGB32);
    }
    size_t size = 0;
    const void* data = resources.LoadResource('8BMP', "pkgicon", &size);
    gPackageIcon = CreateBitmapFromData(YRect(0, 0, 31, 31), data, size, Y_CMAP8);
}

YBitmap* GetVolumeIcon(const YVolume* volume)
{
    auto* icon = new YBitmap(YRect(0, 0, 15, 15), Y_CMAP8);
    YDirectory root;
    if (volume != nullptr && volume->GetRootDirectory(&root) == Y_OK) {
        YNodeInfo info(&root);
        std::vector<uint8> bits(16 * 16);
        if (info.InitCheck() == Y_OK && info.GetNavoraIcon(bits.data(), Y_MINI_ICON) == Y_OK) {
            for (int32 y = 0; y < 16; y++)
                memcpy(icon->RowAt(y), bits.data() + y * 16, 16);
            return icon;
        }
    }
    DrawDefaultVolumeIcon(icon);
    return icon;
}

void DarkenBitmap(const YBitmap* source, YBitmap* target, int32 amount)
{
    if (source == nullptr || target == nullptr)
        return;
    if (source->ColorSpace() != Y_CMAP8 && target->ColorSpace() != Y_CMAP8)
        return;
    const uint8* in = static_cast<const uint8*>(source->Bits());
    uint8* out = static_cast<uint8*>(target->Bits());
    int32 length = std::min(source->BitsLength(), target->BitsLength());
    const color_map* map = system_colors();
    for (int32 i = 0; i < length; i++) {
        uint8 index = in[i];
        if (index == Y_TRANSPARENT_MAGIC_CMAP8) {
            out[i] = index;
            continue;
        }
        rgb_color c = map->color_list[index];
        if (c.red + c.green + c.blue == 765) {
            out[i] = index;
            continue;
        }
        auto down = [amount](uint8 v) { return (uint8)(v > amount ? v - amount : 0); };
        out[i] = index_for_color(down(c.red), down(c.green), down(c.blue));
    }
}

void StrokeEtchedLine(YView* view, float left, float right, float y)
{
    rgb_color high = view->HighColor();
    view->SetHighColor(128, 128, 128, 255);
    view->StrokeLine(YPoint(left, y), YPoint(right, y));
    view->SetHighColor(255, 255, 255, 255);
    view->StrokeLine(YPoint(left, y + 1), YPoint(right, y + 1));
    view->SetHighColor(high);
}

}   // namespace installer
