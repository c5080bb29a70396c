#pragma once
// PTWindow: Porterly's status window. It owns the server and shows its state,
// the hits and the web folder above the log console; its menus start and
// stop the server, choose the web folder and the log file, and switch, clear
// and save the logs. The window reads its settings when it is built and
// writes them once when it quits.
//
// Threads: the window's own thread handles every message. The server's
// threads reach the window only by messages (the hit count, the console's
// pieces), so none of them waits on the window while the window waits for
// the server to stop.

#include "PTServer.h"
#include "Window.h"

#include <atomic>
#include <memory>
#include <string>

class BackView;
class PTWindow;
class YFilePanel;
class YMenuBar;
class YMenuItem;
class YScrollView;
class YStringView;
class YTextView;

// Tells the window each new hit count; at most one message is on its way.
class PTGetHits : public GetHits {
public:
    explicit PTGetHits(PTWindow* window) : fWindow(window) {}
    void SetHits(int32 count) override;
    // The latest count, taken by the window when the news arrives.
    int32 TakeHits();
    int32 Hits() const { return fHits; }

private:
    PTWindow* fWindow;
    std::atomic<int32> fHits {0};
    std::atomic<bool> fPending {false};
};

class PTWindow : public YWindow {
public:
    // `folder`: the "-d" web folder, or none.
    PTWindow(YRect frame, const char* title, const char* folder);
    ~PTWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void Zoom(YPoint origin, float width, float height) override;

private:
    // The locate alert's choice: the folder to use, or none.
    bool LocateFolder(std::string* folder);
    void SetFolder(const char* folder);
    void StartServer();
    void StopServer();
    void ShowHits(int32 count);
    void UpdateMarks();
    void ShowFolderPanel();
    void ShowLogFilePanel();
    void ShowConsolePanel(bool selection);
    void SaveConsole(YMessage* reply, bool selection);

    YStringView* fHitLabel = nullptr;
    YStringView* fStatusLabel = nullptr;
    YStringView* fFolderLabel = nullptr;
    YScrollView* fConsoleScroll = nullptr;
    YTextView* fConsole = nullptr;
    BackView* fBackView = nullptr;
    YMenuBar* fMenuBar = nullptr;
    PTServer* fServer = nullptr;   // lives as long as the program
    int32 fShownHits = 0;
    int32 fQuitCount = 0;
    bool fZoomed = true;
    float fSavedWidth = 0;
    float fSavedHeight = 0;
    PTGetHits fHits;
    std::unique_ptr<YFilePanel> fFolderPanel;
    std::unique_ptr<YFilePanel> fLogFilePanel;
    std::unique_ptr<YFilePanel> fConsolePanel;
    std::unique_ptr<YFilePanel> fSelectionPanel;

    YMenuItem* fRunServerItem = nullptr;
    YMenuItem* fLogToConsoleItem = nullptr;
    YMenuItem* fLogToFileItem = nullptr;
};
