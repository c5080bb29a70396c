#pragma once
// The scenario selector: the label "Scenario:" and a menu bar holding a
// pop-up with one item per starting pattern. An item's 'patt' message (the
// name in its string field "") reaches the menu bar, which passes it on
// through its node to the configuration window's settings node.

#include "MenuBar.h"
#include "PopUpMenu.h"
#include "RNode.h"
#include "StringView.h"
#include "View.h"

namespace Sel {

struct setup {
    RNode node;   // connected to the settings
    uint32 code;
    const char* label;
    const char* const* names;   // null-terminated
    YPoint position;
};

class S : public YStringView {
public:
    S(YRect frame, const char* label);
};

class P : public YPopUpMenu, public setup {
public:
    explicit P(const setup& record);
};

class M : public YMenuBar, public RNode {
public:
    M(YRect frame, const setup& record);
    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
};

class Obj : public YView {
public:
    explicit Obj(const setup& record);
    void AllAttached() override;
};

}   // namespace Sel
