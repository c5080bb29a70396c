#pragma once
// The print server's two dialogs: the printer selection window (the user
// picks the current printer from the printer nodes) and the printer creation
// window (the user picks a driver to add a printer with). The server fills
// them, shows them and waits on a semaphore that one of the window's two
// buttons releases; the window offers no other way to close.

#include "Box.h"
#include "ListView.h"
#include "View.h"
#include "Window.h"

#include <ground/Types.h>

#include <string>

class YButton;

enum : uint32 {
    kSelectDefault = 128,   // Select, or Add...
    kSelectCancel = 129,
};

// The list of names (one selected row at most).
class TListView : public YListView {
public:
    explicit TListView(YRect frame);
};

// The framed box with the list; its pulse keeps the default button in step.
class TBoxView : public YBox {
public:
    TBoxView(YRect frame, TListView* list);
    void Pulse() override;

    TListView* fList;
};

// The background view, with its raised frame.
class TSelectView : public YView {
public:
    TSelectView(YRect frame, const char* name, int16 value);
    void AttachedToWindow() override;
    void AllAttached() override {}
    void Draw(YRect updateRect) override;

    int16 fValue;   // given by the server; not used
};

typedef TListView TCListView;
typedef TBoxView TCBoxView;
typedef TSelectView TCreateView;

// What the two windows share: the views, the rows and the default button.
class TDialogBase : public YWindow {
public:
    TDialogBase(YRect frame, const char* title, const char* viewName, int16 value, sem_id semaphore,
        float boxTop, float boxBottom, const char* label, const char* defaultLabel);

    void AddRow(const char* name);
    int32 CurrentSelection();
    // The selected row's text, empty when none.
    std::string SelectedName();
    bool QuitRequested() override;
    void DispatchMessage(YMessage* message, YHandler* handler) override;
    void UpdateDefaultButton();

protected:
    TSelectView* fView;
    sem_id fSemaphore;
    YButton* fDefault;
    TListView* fList;
};

class TSelectWindow : public TDialogBase {
public:
    TSelectWindow(YRect frame, const char* title, int16 value, sem_id semaphore);
    void MessageReceived(YMessage* message) override;
    // The button that ended the dialog (kSelectDefault or kSelectCancel).
    uint32 LastButton() const { return fLastButton; }

private:
    uint32 fLastButton = kSelectCancel;
};

class TCreateWindow : public TDialogBase {
public:
    TCreateWindow(YRect frame, const char* title, int16 value, sem_id semaphore);
    void MessageReceived(YMessage* message) override;
};
