#pragma once
// The Network preferences' table of network add-ons: every loadable file of
// the system's Wirehold folder, loaded once at start-up (before the settings
// are read, since an interface is kept only when its add-on loads) and kept
// until the program ends. Written once by the main window's constructor and
// only read afterwards, from any window thread.

#include "ground/Types.h"

class YNetConfig;

// Fills the table from the system add-ons folder's "Wirehold".
void LoadNetAddOns();
// For tests and callers that know their folder: loads from there instead.
void LoadNetAddOnsFrom(const char* folder);
// 1 with the entry's image and file name while index is inside the table.
int32 GetNetAddOn(int32 index, image_id* image, const char** name);
// Calls the function `symbol` of the add-on named `name` with one pointer
// argument; null when no add-on has that name or lacks the symbol.
void* CallAddOnFunction(const char* name, const char* symbol, const void* argument);
// The add-on's display name (its configuration object's GetName): 0, or the
// failed lookup's status, or -1 when the add-on makes no object.
int32 GetAddOnDisplayName(image_id image, char* buffer, int32 size);
// The configuration object an add-on makes for a section (null section: for
// asking its name); null when it makes none.
YNetConfig* OpenAddOnConfig(const char* name, const char* section);
