#pragma once
// VEditorView: the "Editor" panel. It edits which font settings a text
// document opens with: the document's own, its project's or those of New
// Projects (bytes 4, 5 and 6 of "EditorPrefs", one radio group).

#include "PrefsRecords.h"
#include "VPreferencesView.h"

class YRadioButton;

class VEditorView : public VPreferencesView {
public:
    VEditorView(YWindow* window, YRect frame);

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    void FactorySettings() override;
    void GetData(YMessage* message, bool request) override;
    void SetData(YMessage* message) override;
    const char* Title() override { return "Editor"; }
    uint32 Targets() override { return kNewProjectsTarget | kCurrentProjectTarget; }
    void UpdateValues() override;

    const EditorPrefs& Edited() const { return fEditedPrefs; }

private:
    YRadioButton* fButtons[3] = {};
    EditorPrefs fSavedPrefs;
    EditorPrefs fEditedPrefs;
};
