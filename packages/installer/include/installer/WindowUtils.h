#pragma once
// Small helpers that the installer's and the package manager's windows and
// workers share: placing windows on the screen, copying a file's data,
// making and finding folder paths.

#include <functional>
#include <string>

#include "Directory.h"
#include "Entry.h"
#include "Rect.h"
#include "ground/FindDirectory.h"

class YAlert;
class YWindow;

namespace installer {

// The top-left corner that places a window of the given frame inside the
// screen frame inset by 6, at the fractions of the free space across and
// down, kept inside the inset screen.
YPoint PlacedOrigin(YRect screen, YRect window, float horizontal, float vertical);
// Moves the window as PlacedOrigin says for its screen.
void PlaceWindow(YWindow* window, float horizontal, float vertical);
// True when the point lies inside the screen frame inset by 8 across and 26
// down (where PlaceWindowAt keeps a saved position).
bool KeepsPosition(YRect screen, YPoint where);
// Moves the window to a saved position when it lies on the screen, else
// places it at the fractions; (-1, -1) always uses the fractions.
void PlaceWindowAt(YWindow* window, YPoint where, float horizontal, float vertical);

// Makes the installer's alerts real windows (a warning alert, buttons as
// wide as the widest, placed at 0.5, 0.25). Programs with a display call it
// once at start; without it alerts go to standard error. opened, when
// given, sees each alert placed and about to be shown (its lock held).
void UseWindowAlerts(std::function<void(YAlert*)> opened = nullptr);

// Copies the source's data over the existing target in blocks of 16384
// bytes and sets the target's size to what was written; attributes are not
// copied. 0 or the first error.
status_t CopyFileData(const YEntry* target, const YEntry* source);

// Walks the components of the relative path below folder (empty components
// skipped, a component longer than 255 bytes continues as the next one),
// entering existing folders and making missing ones; the last folder goes
// into entry. An empty path leaves entry unset and answers 0.
status_t CreateDirectoryPath(const YDirectory* folder, const char* path, YEntry* entry);

// Fills path with the system path of a standard folder
// ("/boot/home/config/settings") and answers the part after the volume's
// name ("home/config/settings"), ready to be joined to the root of another
// volume; null for an unknown folder.
const char* FindDirectoryPath(directory_which which, std::string* path);

}   // namespace installer
