#pragma once
// What the Settings panels build alike: their colour, the framing box with
// its bold label, the font menu of every installed family and style, the
// size menu 6 to 24, and a text field that takes digits only.

#include "GraphicsDefs.h"
#include "Rect.h"

#include <cstddef>

class YBox;
class YHandler;
class YPopUpMenu;
class YTextView;
class YView;

extern const rgb_color kPanelColor;

// The panel colour as view and low colour.
void Paint(YView* view);
// A fancy-bordered box over the panel, labelled in the bold font.
YBox* AddPanelBox(YView* panel, const char* name, const char* label, YRect frame);
// One 'ChFn' item ("FontFamStyle") per installed family and style, in the
// platform's order, labelled "family style".
YPopUpMenu* MakeFontMenu(const char* name, YHandler* target);
// The items "6" to "24", each 'ChSz'.
YPopUpMenu* MakeSizeMenu(const char* name, YHandler* target);
// At most `maxBytes`, digits only (control keys refused too).
void AllowDigitsOnly(YTextView* text, int32 maxBytes);
// The fixed font's "family style".
const char* FixedFontLabel();
// Copies a name, cut to fit and NUL-terminated.
void CopyName(char* to, const char* from, size_t size);
