#pragma once
// TIconWindow: one icon document: its menu bar (File, Edit, Icon and Pen
// with the Size and Mode sub-menus) over the TIconView, commands passed to
// the view, the Save panel and the save prompt on closing.

#include "Window.h"

#include <memory>

class IconClipboard;
class IconPalettes;
class TIconView;
class YFilePanel;
class YMenu;
struct entry_ref;

class TIconWindow : public YWindow {
public:
    TIconWindow(YRect frame, const entry_ref* ref, IconPalettes* palettes, IconClipboard* clipboard);
    ~TIconWindow() override;

    // Every message handled, what the view drew for it goes to the screen
    // (commands, keys and other programs' pixels draw outside an update).
    void DispatchMessage(YMessage* message, YHandler* handler) override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void MenusBeginning() override;
    void WindowActivated(bool active) override;

    // Shows the window, or, when its file could not be read, closes it.
    void ShowUnlessFailed();
    TIconView* IconView() const { return fView; }

private:
    YMenu* fFileMenu = nullptr;
    YMenu* fEditMenu = nullptr;
    YMenu* fIconMenu = nullptr;
    YMenu* fSizeMenu = nullptr;
    YMenu* fModeMenu = nullptr;
    TIconView* fView = nullptr;
    IconClipboard* fClipboard;
    std::unique_ptr<YFilePanel> fSavePanel;
};
