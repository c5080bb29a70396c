#pragma once
// PTLog: Porterly's log. Entries go to the console and to a log file, each
// switched on and off by the user. An entry is a sequence of Write calls:
// Write(nullptr) starts it with "[time]: ", the pieces follow, the last one
// ends with a line feed. Texts are written as they stand, never as formats.
// WriteEntry writes a whole entry at once, so entries of concurrent
// connections never mix.
//
// Until the status window exists, the console is standard output.

#include "YHandler.h"

#include <cstdio>
#include <mutex>
#include <string>

class PTLog : public YHandler {
public:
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

private:
    bool OpenFile(const std::string& path);
    void Put(const std::string& text);

    bool fToFile = false;
    bool fToConsole = true;
    std::mutex fConsoleLock;   // stands for the status window's lock
    std::string fPath;         // kept only while the file is open
    FILE* fFile = nullptr;
};

// The program's one log (set by whoever creates it).
extern PTLog* gPTLog;
