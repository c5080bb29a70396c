#pragma once
// VFindDefinitionTask: the "finddefinition" thread on which Find Definition
// searches the project's browse data; one place opens the file there, more
// places are listed in the message window, none does nothing. It deletes
// itself when done.

#include "VString.h"
#include "VThread.h"

#include <string>

class VProjectView;

class VFindDefinitionTask : public VThread {
public:
    // frontFile: the name of the file being edited (its file-local
    // definitions count), or none.
    VFindDefinitionTask(const char* name, VProjectView* view, const char* frontFile);

protected:
    int32 Execute() override;

private:
    VProjectView* fView;
    VString fName;
    std::string fFrontFile;
    bool fHasFront;
};
