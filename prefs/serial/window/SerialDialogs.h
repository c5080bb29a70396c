#pragma once
// The configuration window's three dialogs: the PnP card selector, the
// jumpered-device dialog and the help text. Each talks to its handler in
// the configuration window only through its node: it posts its result and
// closes, and its handler learns of the closing from the end of input.

#include "SerialDefs.h"

#include "RNode.h"
#include "Window.h"

class YButton;
class YListView;

class PNPSelector : public YWindow, public RNode {
public:
    PNPSelector(const RNode& node, YPoint where, const Serial::CardList* cards);
    void MessageReceived(YMessage* message) override;

private:
    YListView* fList;
    YButton* fAdd;
};

class JMPSelector : public YWindow, public RNode {
public:
    JMPSelector(const RNode& node, YPoint where);
    void MessageReceived(YMessage* message) override;

private:
    const char* fInterrupt = "";
    const char* fPort = "";
    const char* fDescription = "";
};

class Info : public YWindow, public RNode {
public:
    Info(const RNode& node, YPoint where);
    void MessageReceived(YMessage* message) override;
};
