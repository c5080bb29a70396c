#pragma once
// TWSApp: Zuviredozu, the workspace switcher. Started with a workspace
// number it shows that workspace and ends; without, it shows its window.

#include "YApplication.h"

class TWSWindow;
class YPopUpMenu;

inline constexpr const char* kZuviredozuSignature = "application/x-vnd.Yeb-ZEDU";

class TWSApp : public YApplication {
public:
    // The codes of the application's menu.
    enum : uint32 { kShowCount = 1, kSetCount = 2, kQuit = 3 };

    TWSApp();
    ~TWSApp() override;

    void ArgvReceived(int32 argc, char** argv) override;
    void ReadyToRun() override;
    void AboutRequested() override;
    void MessageReceived(YMessage* message) override;

    // The workspace a command-line argument names: decimal, octal with a
    // leading 0, hexadecimal with 0x; what is not a number reads as 0.
    static int32 ParseWorkspace(const char* argument);
    TWSWindow* Window() const { return fWindow; }

private:
    void BuildMenu();

    bool fHadArguments = false;
    TWSWindow* fWindow = nullptr;
    YPopUpMenu* fMenu = nullptr;
};

extern TWSApp* ws_app;
