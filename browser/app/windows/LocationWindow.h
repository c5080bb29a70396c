#pragma once
// The open-location window: the typed text, completed to a URL ("ftp://"
// for "ftp." hosts, else "http://"), opens in a new browser window, and the
// window closes. One at a time; it remembers its frame for the next one.

#include "LBWindow.h"
#include "TextPanel.h"

class LocationPanel : public TextPanel {
public:
    explicit LocationPanel(YRect frame);
    void Draw(YRect update) override;
    void MessageReceived(YMessage* message) override;
    void DoOpen();
};

class LocationWindow : public LBWindow {
public:
    LocationWindow();
    ~LocationWindow() override;

    void MessageReceived(YMessage* message) override;

    // Made and shown when there is none, else shown and activated.
    static void ShowWindow();
};
