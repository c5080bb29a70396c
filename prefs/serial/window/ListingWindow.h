#pragma once
// The configuration window: the device list in port order and the buttons
// that turn clicks into requests to the application. The window never
// changes the list itself; the application answers every request with a
// fresh copy ('conf'). It owns the three dialogs through one handler each.

#include "SerialDefs.h"

#include "RNode.h"
#include "Window.h"
#include "YHandler.h"

#include <functional>

class YButton;
class YListView;

namespace Listing {

class V {
public:
    virtual ~V() = default;
    virtual void ForwardPnpAdd(YMessage* message) = 0;
    virtual void OpenPNP(YWindow* window, const Serial::CardList* cards) = 0;
    virtual void ForwardJmpAdd(YMessage* message) = 0;
    virtual void OpenJMP(YWindow* window) = 0;
    virtual void OpenI(YWindow* window) = 0;
};

class W : public YWindow, public RNode, public virtual V {
public:
    explicit W(const RNode& node);

    void MessageReceived(YMessage* message) override;
    void ForwardPnpAdd(YMessage* message) override;
    void ForwardJmpAdd(YMessage* message) override;

protected:
    V* fInterface;

private:
    void ShowConfiguration(YMessage* message);
    void Forward(YMessage* message, uint32 what);
    void PostIndex(uint32 what, int32 index);

    YListView* fList;
    YButton* fUp;
    YButton* fDown;
    YButton* fDelete;
    YButton* fSave;
};

// A dialog's handler: its end of the link to the dialog and whether the
// dialog is open. The end of input (the dialog is gone) clears the flag;
// other messages go to Forward.
class DialogHandler : public YHandler {
public:
    DialogHandler(V* interface, const char* label) : fInterface(interface), fLabel(label) {}

    void MessageReceived(YMessage* message) override;

protected:
    // Brings an open dialog to the front, or links a new one that `make`
    // builds with its end of the link and its place on the screen.
    void OpenDialog(YWindow* window, const std::function<void(const RNode&, YPoint)>& make);
    virtual void Forward(YMessage*) {}

    RNode fNode;
    V* fInterface;
    bool fOpen = false;

private:
    const char* fLabel;
};

class PNP : public DialogHandler {
public:
    explicit PNP(V* interface) : DialogHandler(interface, "Listing::PNP") {}
    void Open(YWindow* window, const Serial::CardList* cards);

protected:
    void Forward(YMessage* message) override { fInterface->ForwardPnpAdd(message); }
};

class JMP : public DialogHandler {
public:
    explicit JMP(V* interface) : DialogHandler(interface, "Listing::JMP") {}
    void Open(YWindow* window);

protected:
    void Forward(YMessage* message) override { fInterface->ForwardJmpAdd(message); }
};

class I : public DialogHandler {
public:
    explicit I(V* interface) : DialogHandler(interface, "Listing::I") {}
    void Open(YWindow* window);
};

// The window object: made by the application with the window's node.
class Object : public W, public PNP, public JMP, public I {
public:
    explicit Object(const RNode& node);

    void OpenPNP(YWindow* window, const Serial::CardList* cards) override { PNP::Open(window, cards); }
    void OpenJMP(YWindow* window) override { JMP::Open(window); }
    void OpenI(YWindow* window) override { I::Open(window); }
};

}   // namespace Listing
