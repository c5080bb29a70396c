#pragma once
// NWindow: the Network preferences' main window. It shows the one
// NetSettings the program edits, stores the controls' values into it after
// every key and click (so Save and Revert follow what the window shows),
// saves, reverts, restores backups, restarts networking, and edits the
// interface list through the network add-ons. The other windows of the
// program call back into it from their own threads; those callbacks lock
// this window first.

#include "NWidgets.h"
#include "NetCallbacks.h"
#include "NetSettings.h"

#include "iface/NetDevice.h"

#include "Window.h"

#include <memory>

class YListView;
class YScrollView;

class NWindow : public YWindow, public YCallbackHandler, public PasswordCallback {
public:
    NWindow(YRect frame, const char* title);
    ~NWindow() override;

    void MessageReceived(YMessage* message) override;
    void DispatchMessage(YMessage* message, YHandler* handler) override;
    bool QuitRequested() override;

    // The end of an interface edit (the add-on's window or the editor).
    void Done(status_t status) override;
    // The password dialog's answer.
    void Done(const char* password) override;
    // The list chooser's answer (through fChooserAnswer: its Done has the
    // signature of the add-ons' Done).
    void ChooserDone(int index);

    // Loads a backup (or with null the current file) in place of the shown
    // configuration; alerts when it cannot.
    void RestoreConfiguration(const char* suffix);

private:
    void BuildControls();
    void RefreshModified();
    void SetModified(bool modified);
    void CopyFieldsToModel();
    // Takes an address field's text into the model through `set`. A
    // malformed text is refused: an alert says so, the field and the model
    // go back to the address the field last held whole (`accepted`: loaded,
    // entered or saved) and false is returned.
    bool FieldAddress(YTextControl* field, const char* what, uint32* accepted, void (NetSettings::*set)(uint32));
    // The model's addresses become the fields' accepted ones.
    void AcceptAddresses();
    // False after an alert when one of the address fields holds a text
    // that is no address.
    bool AddressFieldsValid();
    bool SaveChanges(bool ask);
    void RestartNetworking(bool confirm);
    void RefreshWindow();
    void UpdateListButtons();
    void UpdateDnsFields();

    void AddInterface();
    void ModifyInterface();
    void DeleteInterface();
    void CommitInterface(int32 index, const NetInterface& entry);
    std::string InterfaceLabel(YNetConfig* config, uint32 address) const;
    void FillInterfaceList();

    class ChooserAnswer : public ListModalCallback {
    public:
        explicit ChooserAnswer(NWindow* window) : fWindow(window) {}
        void Done(int index) override { fWindow->ChooserDone(index); }

    private:
        NWindow* fWindow;
    };

    ChooserAnswer fChooserAnswer{this};
    std::unique_ptr<NetSettings> fModel;
    YPoint fStartPosition;
    int32 fQuitConfirmed = 0;
    NetInterface fPending;
    int32 fPendingIndex = -1;
    StringList fAddOnNames;
    StringList fAddOnFiles;
    StringList fLines;   // the interface list's items
    // The addresses the address fields last held whole.
    uint32 fAcceptedPrimary = 0;
    uint32 fAcceptedSecondary = 0;
    uint32 fAcceptedRouter = 0;

    NListView* fInterfaceList = nullptr;
    NButton* fAddButton = nullptr;
    NButton* fModifyButton = nullptr;
    NButton* fDeleteButton = nullptr;
    NCheckBox* fIpForwarding = nullptr;
    NTextControl* fDomain = nullptr;
    NTextControl* fPrimary = nullptr;
    NTextControl* fSecondary = nullptr;
    NCheckBox* fDisableDns = nullptr;
    NCheckBox* fFtp = nullptr;
    NCheckBox* fTelnet = nullptr;
    NTextControl* fUserName = nullptr;
    NButton* fPasswordButton = nullptr;
    NTextControl* fHostName = nullptr;
    NTextControl* fRouter = nullptr;
    NCheckBox* fAppleTalk = nullptr;
    NButton* fRestartButton = nullptr;
    NButton* fCancelButton = nullptr;
    NButton* fRevertButton = nullptr;
    NButton* fSaveButton = nullptr;
};
