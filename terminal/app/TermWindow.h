#pragma once
// W::Obj, the terminal window: it makes the node rings that join the view,
// the tty layer and the shell, lays the view out with its border and scroll
// bar under the menu bar, turns menu commands into messages for the view or
// the panels, applies and saves settings records and switches between the
// running terminals. It is the only window of its process.
//
// Threads: the window thread runs the window, its menus, the view and the
// view's handlers; the tty layer and the shell relays run on the node
// library's shared looper; they meet only through nodes.

#include "RNode.h"
#include "ScrollBar.h"
#include "View.h"
#include "Window.h"

#include <memory>

class YMenu;
class YMenuBar;
class YMessageFilter;
class YTermView;
struct YTermio;
class WFP;
namespace YShell {
class Obj;
}

namespace W {

class Obj;

// The vertical scroll bar, the view's scroll partner.
class SB : public YScrollBar {
public:
    SB(YRect frame, const RNode& viewScroller);
    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;
    void ValueChanged(float value) override;

    RNode fNode;        // both ways with the view's scroller node
    RNode fTimerNode;   // to itself, for the hold's timer
    bool fHolding = false;
    bool fSetting = false;   // a change from the view, not the user
};

// The frame around the view; its colour follows the text background.
class Border : public YView {
public:
    Border(YRect frame, const RNode& node);
    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    RNode fNode;
};

// The window's end of the view's boss node.
class View : public RNodeHandler {
public:
    View(Obj* window, const RNode& node);
    void MessageReceived(YMessage* message) override;

    Obj* fWindow;
};

class Win : public YWindow, public RNode {
public:
    Win(YRect frame, const char* title, const RNode& node);

    void Minimize(bool minimize) override;
    void WindowActivated(bool active) override;

    RNode fEditNode;     // to the Edit menu
    RNode fFontNode;     // to the Font menu
    RNode fBorderNode;   // to the border
    bool fMinimized = false;
};

class Obj : public Win {
public:
    // `node` is the window's node, connected both ways with the
    // application's; `meta` makes the command key act as meta.
    Obj(YRect frame, const char* title, const RNode& node, bool meta);
    ~Obj() override;

    void MessageReceived(YMessage* message) override;
    void MenusBeginning() override;
    void WindowActivated(bool active) override;
    bool QuitRequested() override;

    // The window's frame for a view of w x h pixels, at `leftTop`.
    static YRect FrameFor(YPoint leftTop, float w, float h);
    static float MenuBarHeight();

    // From the view (through View).
    void FromView(YMessage* message);
    // The command interface: to the view, and the panels at a point.
    void PostToView(YMessage* message);
    void OpenTabPanel(YPoint where);
    void OpenFontSizePanel(YPoint where);
    void OpenSavePanel(YPoint where);
    void PanelClosed(YWindow* panel);

private:
    void BuildMenus(bool meta);
    void SwitchTerminals();
    YPoint PanelPosition() const;
    void WriteSettings(const char* path, YMessage* reply, YPoint position);
    void MarkFont(const char* familyAndStyle);

    RNode fViewData, fViewAck, fViewControl, fViewScroller, fViewBoss;
    RNode fDataIn, fDataOut, fReqIn, fReqOut, fCtlIn, fCtlOut;
    RNode fShellData, fShellReq, fShellCtl;
    RNode fViewLink;   // W::View's node, both ways with the view's boss
    RNode fMenuToView;
    std::unique_ptr<YTermio> fTermio;
    std::unique_ptr<YShell::Obj> fShell;
    YTermView* fView = nullptr;
    SB* fScrollBar = nullptr;
    Border* fBorder = nullptr;
    YMenuBar* fMenuBar = nullptr;
    YMenu* fEditMenu = nullptr;
    YMenu* fFontMenu = nullptr;
    View* fViewHandler = nullptr;
    YMessageFilter* fMetaFilter = nullptr;
    YWindow* fTabPanel = nullptr;
    YWindow* fFontSizePanel = nullptr;
    YWindow* fSavePanel = nullptr;
    WFP* fSave = nullptr;
    bool fShown = false;
};

}   // namespace W
