#pragma once
// The gallery: one view holding every control of the interface kit, in the
// kit's one look, for a person to try and for the tests to photograph and
// drive. The gallery program shows it in a window; the tests also draw it
// into 8-bit and 32-bit bitmaps.
//
// Every control sends its message to the target given to Build, with the
// control's name in "gallery:name".

#include "InterfaceDefs.h"
#include "Rect.h"

#include <ground/Status.h>

#include <string>
#include <vector>

class YAlert;
class YBitmap;
class YHandler;
class YMessage;
class YView;

namespace gallery {

// The size of the gallery view.
YRect Frame();

// A new gallery view (not attached); `target` gets the controls' messages
// once it is attached (nullptr: the window).
YView* Build(YHandler* target = nullptr);
// Points the controls at `target` (after the view is attached).
void SetTarget(YView* gallery, YHandler* target);

// The states the tests photograph, by name: "plain", "focused" (the
// default button has the focus), "disabled" (every control disabled),
// "pressed" (a button held down), "marked" (check boxes and radio buttons
// on), "slider" (the slider moved), "list" (rows selected), "outline"
// (every outline item expanded), "text" (styles and a selection).
std::vector<std::string> States();
status_t ApplyState(YView* gallery, const std::string& state);

// Draws a view tree that stands in a bitmap accepting views (as a window
// draws its views after an update).
void DrawOffscreen(YBitmap* bitmap);
// Draws one view and the views in it, each over its view colour, into the
// bitmap they stand in.
void DrawViewTree(YView* view);

// An alert of each kind ("info", "idea", "warning", "stop"), as the tests
// photograph and drive it.
YAlert* MakeAlert(const std::string& kind);

// One line that says what a message from a control was: "NAME WHAT value=V"
// (and "index=I" for list selections), as the gallery program logs it.
std::string Describe(const YMessage* message);

}   // namespace gallery
