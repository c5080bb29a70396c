#pragma once
// PNG files of bitmaps for the pixel tests: 8-bit indexed bitmaps are
// stored as palette PNGs with the system palette (so their indices are
// compared), every other space as RGBA. CompareWithGolden compares a bitmap
// exactly with tests/data/<name>.png of the test's own folder; with
// VERDAN_UPDATE_GOLDENS=1 in the environment it writes the golden instead.
// Linked as verdan_goldens.

#include <Bitmap.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

bool WritePng(const YBitmap& bitmap, const std::string& path, std::string* error);
// Reads a PNG written by WritePng into a bitmap of the same kind.
std::unique_ptr<YBitmap> ReadPng(const std::string& path, std::string* error);

// Pixel-exact comparison of two bitmaps of the same size and space.
::testing::AssertionResult SameBits(const YBitmap& a, const YBitmap& b);

// The bitmap against FOLDER/NAME.png (written there while goldens are
// updated); a differing run's image goes to the build tree.
::testing::AssertionResult CompareWithGoldenIn(const std::string& folder, const YBitmap& bitmap,
    const std::string& name);

#ifdef TEST_DATA_DIR
// Inline so that each test binary compares against its own folder's goldens.
inline ::testing::AssertionResult CompareWithGolden(const YBitmap& bitmap, const std::string& name)
{
    return CompareWithGoldenIn(TEST_DATA_DIR, bitmap, name);
}
#endif
