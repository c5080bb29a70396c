#pragma once
// The four panels that change a running terminal's settings: font size,
// tab width, colours and the save panel of "Save as Settings File...".
// Each talks to the view only through a node joined to the view's boss
// node; changes take effect at once. The window reaches them by message.

#include "ColorControl.h"
#include "RNode.h"
#include "ScrollBar.h"
#include "StringView.h"
#include "Window.h"
#include "YTermView.h"

class YColorControl;
class YFilePanel;
class YMenu;

namespace term {

enum : uint32 {
    kPanelClosed = 'Pcls',   // to the owner: int32 "panel" (a panel kind)
    kColorChosen = 'Ccol',
    kColorItem = 'Citm',
};

enum PanelKind : int32 { kFontSizePanel = 1, kTabWidthPanel = 2, kSavePanelKind = 3 };

}   // namespace term

namespace wfp {

class T;

// The font size bar (3 to 40 points).
class S : public YScrollBar {
public:
    S(YRect frame);
    void ValueChanged(float value) override;
    bool fSetting = false;
};

class T : public YStringView {
public:
    explicit T(YRect frame);
};

class FontPref : public YWindow {
public:
    FontPref(YPoint where, const RNode& toView, YMessenger owner);
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void Changed(float value);

    RNode fToView;
    RNode fTimer;   // to itself
    YMessenger fOwner;
    S* fBar;
    T* fLabel;
    bool fPending = false;
    bool fInitialised = false;
};

}   // namespace wfp

namespace WTP {

class S : public YScrollBar {
public:
    S(YRect frame);
    void ValueChanged(float value) override;
    bool fSetting = false;
};

class T : public YStringView {
public:
    explicit T(YRect frame);
};

class TabPref : public YWindow {
public:
    TabPref(YPoint where, const RNode& toView, YMessenger owner);
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void Changed(int32 value);

    RNode fToView;
    YMessenger fOwner;
    S* fBar;
    T* fLabel;
    bool fInitialised = false;
};

}   // namespace WTP

namespace WCP {

class CC;

class ColorPref : public YWindow, public RNode {
public:
    ColorPref(YPoint where, const char* terminalTitle, const RNode& toView, const uint8* block);
    void MessageReceived(YMessage* message) override;

    CC* fControl;
    YStringView* fLabel;
    YMenu* fMenu;
};

class CC : public YColorControl {
public:
    CC(YPoint where, const RNode& toView, const uint8* block);
    void Choose(uint32 code);
    void ValueChanged();

    uint8 fBlock[kTermPrefBlockSize];
    int32 fShownIndex = -1;
    uint32 fCode = 'db';
    RNode fToView;
};

class BG : public YView {
public:
    explicit BG(YRect frame);
};

}   // namespace WCP

// The save panel: reports 'SAVE' with "file" to the terminal window.
class WFP : public YHandler {
public:
    explicit WFP(YMessenger window);
    ~WFP() override;
    void Show();
    void MessageReceived(YMessage* message) override;

    YFilePanel* fPanel = nullptr;
    YMessenger fWindow;
    RNode fNode;
};
