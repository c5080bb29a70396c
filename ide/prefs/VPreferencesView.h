#pragma once
// VPreferencesView: the base of every panel of the Settings window. A panel
// edits one or more preference records (data of the records' type,
// kPrefsType, under the record's name in a message); the window never looks inside a record: it
// asks the panel to name its records, asks the current prefs target to fill
// them in or take them over, and hands the message back. A one-record panel
// points the saved and edited copies at two buffers of its own; its controls
// act on the edited copy and the base tracks whether it differs from the
// saved one.
//
// VPrefsTarget: a place whose settings the window edits (the settings for
// new projects, the current project, the message window, a text window); it
// moves records between a message and its owner, which locks itself.
//
// Panels and targets run on the Settings window's thread.

#include "View.h"

#include "ground/Types.h"

class YLooper;
class YMessage;
class YWindow;

// The targets a panel accepts (its Targets mask).
enum : uint32 {
    kNewProjectsTarget = 1,
    kCurrentProjectTarget = 2,
    kMessageWindowTarget = 4,
    kTextWindowTarget = 8,
};

class VPreferencesView : public YView {
public:
    VPreferencesView(YWindow* window, YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~VPreferencesView() override;

    void Hide() override;

    // Before the panel hides and when the window closes.
    virtual void WillHide();
    // The saved copy becomes the edited one (after a store or a load).
    virtual void Commit();
    // The edited copy goes back to the saved one.
    virtual void Revert();
    // The records' factory values into the edited copy.
    virtual void FactorySettings();
    // Whether storing into a project makes it recompile (0) or relink (1).
    virtual bool NeedsRebuild(int32 kind);
    // The panel's records into the message; `request`: only to name them.
    virtual void GetData(YMessage* message, bool request);
    // The records from the message into both copies.
    virtual void SetData(YMessage* message);
    virtual const char* Title() = 0;
    virtual uint32 Targets();
    virtual bool ReservedQuery();
    // Change detection: posts 'PrMd' to the window when the dirty state
    // changes.
    virtual void ValueChanged();
    virtual void SetDirty(bool dirty);
    virtual bool IsDirty();
    // The controls from the edited copy.
    virtual void UpdateValues();

protected:
    // A one-record panel's two copies of `length` bytes.
    void SetRecordCopies(void* saved, void* edited, int32 length);
    // Posts 'PrMd' when `changed` differs from the dirty flag.
    void DirtyStateIs(bool changed);

    YWindow* fPrefsWindow;
    bool fDirty = false;
    void* fSaved = nullptr;
    void* fEdited = nullptr;
    int32 fLength = 0;
};

class VPrefsTarget {
public:
    explicit VPrefsTarget(YLooper* owner) : fOwner(owner) {}
    virtual ~VPrefsTarget();
    // Fills every record the message names that the owner holds.
    virtual void GetPrefs(YMessage* message) = 0;
    // Hands the records of the message to the owner.
    virtual void SetPrefs(YMessage* message) = 0;
    YLooper* Owner() const { return fOwner; }

protected:
    YLooper* fOwner;
};

// The window's protocol with a panel and a target. Load: the panel names its
// records, the target fills them, the panel takes them and commits. Store:
// the panel's records go to the target in a 'SetD' message (with
// "UpdateProj" = `updateProject` when it is 0 or 1), then the panel commits.
void LoadPrefsPanel(VPreferencesView* panel, VPrefsTarget* target);
void StorePrefsPanel(VPreferencesView* panel, VPrefsTarget* target, int32 updateProject = -1);
