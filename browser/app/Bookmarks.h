#pragma once
// Bookmarks are files in "Lumbra/Bookmarks" of the user settings, one per
// URL, the URL in the attribute "META:url", so that the file manager shows,
// renames and opens them. The list is read when the platform object is made.

#include <cstdint>

#include <ground/Types.h>

#include "base/CString.h"

class YMenu;

void ReadBookmarks();
void FreeBookmarks();
bool IsBookmarked(const char* url);
// False when nothing was added (no URL, already bookmarked, no file name).
bool AddBookmark(const char* url, const char* title);
int32_t CountBookmarks();
bool GetBookmark(int32_t index, CString& url, CString& title);
void AddBookmarksToMenu(YMenu* menu);
// Asks the file manager to show the bookmarks folder; waits as long as it
// takes for the message to be delivered. Y_OK, or why it could not be sent.
status_t ShowBookmarks();
// Asks the file manager to show a folder (a host path), the same way.
status_t ShowFolderInFileManager(const char* folder);
// The bookmarks folder (a host path).
const char* BookmarksFolder();
