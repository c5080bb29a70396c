#pragma once
// TIconApp: Glyphsmith, the icon editor: the three palettes shared by its
// windows, the program's own clipboard, and one icon window per document.
// The program ends when its last icon window closes.

#include "IconEditor.h"

#include "YApplication.h"

#include <memory>

class TColorWindow;
class TPatWindow;
class TToolWindow;
class YFilePanel;

class TIconApp : public YApplication {
public:
    TIconApp();
    ~TIconApp() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void RefsReceived(YMessage* message) override;
    void AboutRequested() override;

    void NewWindow(const entry_ref* ref);

private:
    class Palettes;

    bool fOpenedFiles = false;
    int16 fWindowCount = 0;
    IconClipboard fClipboard;
    TColorWindow* fColorWindow = nullptr;
    TToolWindow* fToolWindow = nullptr;
    TPatWindow* fPatternWindow = nullptr;
    std::unique_ptr<Palettes> fPalettes;
    std::unique_ptr<YFilePanel> fOpenPanel;
};
