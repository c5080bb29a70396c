#pragma once
// InstallApp: the stand-alone installer. It opens an install window for
// each package file given on its command line or dropped on it, and quits
// with its last install window.

#include <string>

#include "YApplication.h"

namespace installer {

class InstallWindow;

extern const char* const kInstallAppSignature;

class InstallApp : public YApplication {
public:
    explicit InstallApp(const char* name = "Installer");
    ~InstallApp() override;

    void ArgvReceived(int32 argc, char** argv) override;
    void ReadyToRun() override;
    void RefsReceived(YMessage* message) override;
    bool QuitRequested() override;
    void AboutRequested() override;

    // True when a package given to it could not be opened.
    bool Failed() const { return fFailed; }

private:
    InstallWindow* fCurrent = nullptr;
    std::string fName;
    bool fHasPath = false;
    std::string fPath;
    bool fFailed = false;
};

}   // namespace installer
