#pragma once
// What the browser's windows and views share process-wide: whether the
// views run as a replicant in another application, the home page, the frame
// of new windows, and the operations that open something in a new window.

#include <string>
#include <vector>

#include <Rect.h>
#include <ground/Types.h>

#include "base/CString.h"

class HTMLWindow;
class UResource;
struct entry_ref;

// Set once by the first instantiation from an archive, never cleared.
extern bool gRunningAsReplicant;

void GetHomePage(CString& url);
void SetHomePage(const char* url);
YRect GetDefaultWindowFrame();
void SetDefaultWindowFrame(YRect frame);

// A new browser window on the URL, or null when the URL is refused or no
// resource can be had (then "Could not open '%s'" is shown).
HTMLWindow* OpenURL(const CString& url, uint32 encoding);
// A new browser window for a resource that is loading (or none), or the
// movie window for a movie; null for a type the browser cannot show.
HTMLWindow* NewWindow(UResource* resource, bool openAsText, uint32 encoding);
// The informational "Oops!" alert with one "OK" button, run modally.
void ShowOopsAlert(const char* text);
// "Could not open '%s'" and its kin with the URL put in; the URL's
// password is never shown.
std::string FormatWithURL(const char* format, const char* url);
// A URL as the windows show it: any password in it replaced.
std::string DisplayURL(const char* url);
// "1 byte", "%d bytes", "%dK", "%2.1f MB".
void FormatByteSize(int64 count, CString& out);
bool RefToURL(const entry_ref& ref, CString& url);

// Moves `frame` 25 right and down while a window stands at its left-top
// (back to the start moved 50 right once it passes two thirds of the
// screen), then keeps its right and bottom 8 inside the screen. `windows`
// are the frames of the application's windows.
void CascadeWindowFrame(YRect& frame, const YRect& screen, const std::vector<YRect>& windows);
// The same against the application's windows and the main screen.
void CascadeWindowFrame(YRect& frame);
// New windows are at least 384 wide and 128 high, grown left and upwards.
void EnforceMinimumFrame(YRect& frame);

// The download window for a resource being saved to `path` (it takes the
// resource over); with `open` the file is opened when it is complete.
void OpenDownloadWindow(UResource* resource, const char* url, const char* path, bool open);
