#pragma once
// PNG files of bitmaps for the pixel tests: 8-bit indexed bitmaps are
// stored as palette PNGs with the system palette (so their indices are
// compared), every other space as RGBA. CompareWithGolden compares a bitmap
// exactly with tests/data/<name>.png; with VERDAN_UPDATE_GOLDENS=1 in the
// environment it writes the golden instead.

#include <Bitmap.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

bool WritePng(const YBitmap& bitmap, const std::string& path, std::string* error);
// Reads a PNG written by WritePng into a bitmap of the same kind.
std::unique_ptr<YBitmap> ReadPng(const std::string& path, std::string* error);

::testing::AssertionResult CompareWithGolden(const YBitmap& bitmap, const std::string& name);

// Pixel-exact comparison of two bitmaps of the same size and space.
::testing::AssertionResult SameBits(const YBitmap& a, const YBitmap& b);
