#pragma once
// Picview's windows: a ShowWindow per shown file (and one empty window
// when nothing else is open), with the File menu, and the about window.

#include "Window.h"

#include <string>

class YFilePanel;
class YPositionIO;

// Posted by each window as it goes; the about window's carries "about"
// true, so the next About makes a new one.
inline constexpr uint32 kWindowGone = 'WDel';
inline constexpr uint32 kOpenCommand = 'open';
inline constexpr uint32 kAboutCommand = 'abot';
inline constexpr uint32 kQuitCommand = 'quit';

// What a file shows: an image view (with the comment the translator gave)
// or a text view, its bounds and the name of the format the translator
// read. Y_NO_TRANSLATOR or the kit's failure when nothing reads it; the
// source is not closed.
status_t load_content(YPositionIO* source, const char* mimeHint, YView** view, YRect* bounds, std::string* name);

class ShowWindow : public YWindow {
public:
    // An empty window, or one holding `content` (at (0, menu bar height),
    // with scroll bars and the format's name in a box at the bottom).
    ShowWindow(YRect frame, const char* title, window_type type, YView* content = nullptr,
        const char* formatName = nullptr);
    ~ShowWindow() override;

    void MessageReceived(YMessage* message) override;

private:
    YFilePanel* fOpenPanel = nullptr;
};

class ShowAboutWindow : public YWindow {
public:
    ShowAboutWindow();
    ~ShowAboutWindow() override;
};

// The height of a menu bar, measured once at start-up (20 before).
float menu_bar_height();
void measure_menu_bar_height();
