#pragma once
// Lumbra: the browser's application object. It opens the first window (the
// home page, the launched documents or the URLs of the command line), keeps
// the browser windows in the order they were last activated, reads and
// writes the settings, and quits when the user quits or when it is left
// without a browser window and loses the focus.

#include <YApplication.h>
#include <YList.h>

class LBWindow;

class Lumbra : public YApplication {
public:
    Lumbra();
    ~Lumbra() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void AppActivated(bool active) override;
    void RefsReceived(YMessage* message) override;
    void AboutRequested() override;

    virtual void WindowClosed(LBWindow* window);
    virtual void WindowActivated(LBWindow* window);

private:
    YList fWindows{20};
    bool fOpened = false;
};
