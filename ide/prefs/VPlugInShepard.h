#pragma once
// VPlugInShepard: the Settings panel around a plug-in's view. It forwards
// each panel operation to the view; when the view gives record pointers the
// shepard copies and compares the records itself (the base's one-record
// machinery), otherwise the view keeps its dirty flag. The dirty state lives
// in the view's flag: every SetDirty is mirrored into it and IsDirty reads it.

#include "VPlugInPanel.h"
#include "VPreferencesView.h"

class VPlugInShepard : public VPreferencesView {
public:
    VPlugInShepard(YWindow* window, VPlugInPanel* view, YRect frame, const char* name);

    void Show() override;
    void Hide() override;

    void WillHide() override;
    void Commit() override;
    void Revert() override;
    void FactorySettings() override;
    bool NeedsRebuild(int32 kind) override;
    void GetData(YMessage* message, bool request) override;
    void SetData(YMessage* message) override;
    const char* Title() override;
    uint32 Targets() override;
    void ValueChanged() override;
    void SetDirty(bool dirty) override;
    bool IsDirty() override;
    void UpdateValues() override;

    // The view said its values changed (kPlugInChanged): the dirty flag is
    // recomputed; nothing is posted.
    void PlugInChanged();

    VPlugInPanel* PlugInView() const { return fView; }
    bool UsesRecordPointers() const { return fPointers; }

private:
    VPlugInPanel* fView;
    bool fPointers = false;
};
