#pragma once
// VFindDefinitionWindow: the small "Find Definition" dialog of a project
// window. Find posts 'FDef' with the typed name to the project window; closing
// or Cancel hides the dialog and tells the project window ('FDCl'), which
// shows the same dialog again next time.

#include "Window.h"

class YButton;
class VTextView;

class VFindDefinitionWindow : public YWindow {
public:
    explicit VFindDefinitionWindow(YWindow* target);

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    VTextView* fName = nullptr;
    YButton* fFind = nullptr;
    YWindow* fTarget;
};
