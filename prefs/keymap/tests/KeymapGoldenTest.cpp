// Keymap's keyboard view, pixel for pixel, with the built-in map and no
// key held: the keyboard picture, every key's label and the unlit locks,
// in 8-bit and 32-bit bitmaps.

#include "KeyMapFile.h"
#include "TKeymapView.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace keymap;

TEST(KeymapGoldenTest, KeyboardWithTheBuiltInMap)
{
    key_map map;
    char* keys = nullptr;
    int32 length = 0;
    get_default_key_map(&map, &keys, &length);
    KeyBlock block(keys, keys + length);
    free(keys);
    UnpackedKeyMap unpacked;
    unpack_key_map(map, block, &unpacked);
    for (auto [space, suffix] : {std::pair{Y_CMAP8, "8"}, std::pair{Y_RGB32, "32"}}) {
        SCOPED_TRACE(suffix);
        YBitmap bitmap(YRect(0, 0, 455, 183), Y_BITMAP_ACCEPTS_VIEWS, space);
        auto* view = new TKeymapView(bitmap.Bounds(), "KeymapView");
        view->SetMap(&unpacked);
        bitmap.AddChild(view);
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("keymap_keyboard_") + suffix));
    }
}
