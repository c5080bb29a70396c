#pragma once
// PellamWindow: Pellam's small main window, a column of five picture
// buttons that open the store page, the package manager, the downloads,
// the panel for choosing a package to install and the settings. It keeps
// messengers to the windows it opened so a second click brings them
// forward; the application reaches the manager through it.

#include <string>

#include "Window.h"
#include "YMessenger.h"

class YBitmap;
class YPicture;
class YView;

namespace pellam {

// A picture of the bitmap recorded in the view; pressed takes 60 off each
// colour channel.
YPicture* MakeButtonPicture(YView* view, const YBitmap* bitmap, bool pressed);

class PellamWindow : public YWindow {
public:
    PellamWindow();

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    // The manager window's messenger; read from the application's thread.
    YMessenger managerMessenger;

private:
    YMessenger fPanelMessenger;
    YMessenger fDownloadMessenger;
    YMessenger fSettingsMessenger;
};

// Opens a web page with the program registered for "text/html". A server
// name without a scheme gets "http://"; only http, https and ftp URLs are
// opened, and none that starts with "-".
status_t OpenURL(const char* url);
// The URL OpenURL would open for the text, or "" when it opens none.
std::string CheckedURL(const char* url);

}   // namespace pellam
