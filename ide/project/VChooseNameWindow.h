#pragma once
// VChooseNameWindow: the small modal dialog that renames a project group
// ("Name for this Group:"); OK posts 'SNam' with the name and the group to
// the window that asked.

#include "Window.h"

class VSectionLine;
class YTextView;

class VChooseNameWindow : public YWindow {
public:
    VChooseNameWindow(YWindow* answerTo, VSectionLine* group, const char* name);
    void MessageReceived(YMessage* message) override;

private:
    YWindow* fAnswerTo;
    VSectionLine* fGroup;
    YTextView* fName;
};
