#pragma once
// PTLog: Porterly's log. Entries go to the console and to a log file, each
// switched on and off by the user. An entry is a sequence of Write calls:
// Write(nullptr) starts it with "[time]: ", the pieces follow, the last one
// ends with a line feed. Texts are written as they stand, never as formats.
// WriteEntry writes a whole entry at once, so entries of concurrent
// connections never mix.
//
// The console is the status window's log view once SetConsole names it.
// The window's own thread writes into the view at once; other threads (the
// connections) add their pieces to a pending text and tell the window with
// a kConsoleText message when none is on its way; the window then takes
// all that is pending at once (ShowPending). So no writer waits on a window
// that may itself be waiting for the server, a flood of requests costs the
// window one insertion per batch, and nothing is written into a window
// that is gone. Without a window
// (porterly-host) the console is standard output.

#include "YHandler.h"
#include "YMessenger.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

class YTextView;
class YWindow;

class PTLog : public YHandler {
public:
    // What the console's window is sent when pieces are pending.
    static constexpr uint32 kConsoleText = 'PTlt';

    // Reads "logpath", "logging" and "loggingfile" of the section "porterly".
    PTLog();
    ~PTLog() override;

    void Write(const char* text);
    void WriteEntry(const std::string& text);
    void ClearConsole();
    void ClearFile();
    void SetLogFile(const char* path);
    const char* LogFile() const;
    bool ToConsole() const { return fToConsole; }
    void SetToConsole(bool on) { fToConsole = on; }
    bool ToFile() const { return fToFile; }
    void SetToFile(bool on) { fToFile = on; }
    void SaveSettings();
    // The window and its log view; none goes back to standard output.
    void SetConsole(YWindow* window, YTextView* console);
    // Appends a piece at the end of the console and shows it; the caller
    // holds the window's lock.
    static void AppendToConsole(YTextView* console, const char* text);
    // On the window's thread: appends the pending pieces to the console.
    void ShowPending();

private:
    bool OpenFile(const std::string& path);
    void Put(const std::string& text);

    std::atomic<bool> fToFile {false};
    std::atomic<bool> fToConsole {true};
    std::mutex fConsoleLock;   // guards the console fields and standard output
    YWindow* fWindow = nullptr;
    YTextView* fConsole = nullptr;
    std::string fPending;        // pieces not yet in the console
    bool fAnnounced = false;     // a kConsoleText message is on its way
    YMessenger fWindowMessenger;
    std::string fPath;         // kept only while the file is open
    FILE* fFile = nullptr;
};

// The program's one log (set by whoever creates it).
extern PTLog* gPTLog;
