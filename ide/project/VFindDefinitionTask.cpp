/*
 * Looks up a name in the project and acts on the number of hits. results and refs run in parallel,
 * so the token or info at an index goes with the file at the same index. Nothing is shown when the
 * task was cancelled or nothing was found.
 */
#include "VFindDefinitionTask.h"

#include "MessageRecords.h"
#include "VMessageWindow.h"
#include "VProjectView.h"

#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"

// An empty string and fHasFront keep a null frontFile apart from an empty name, since std::string
// can't hold null.
VFindDefinitionTask::VFindDefinitionTask(const char* name, VProjectView* view, const char* frontFile)
    : VThread("finddefinition", 10), fView(view), fName(name), fFrontFile(frontFile != nullptr ? frontFile : ""),
      fHasFront(frontFile != nullptr)
{
}

int32 VFindDefinitionTask::Execute()
{
    std::vector<InfoStruct> results;
    std::vector<entry_ref> refs;
    fView->FindDefinition(fName.String(), fHasFront ? fFrontFile.c_str() : nullptr, this, &results, &refs);
    if (IsCancelled() || results.empty())
        return 0;
    if (results.size() == 1) {
        if (YLooper* application = IDEApplicationLooper()) {
            YMessage open('OpFi');
            open.AddRef("refs", &refs[0]);
            open.AddData("Token", kTokenType, &results[0].token, sizeof results[0].token, true);
            YMessage reply;
            YMessenger(nullptr, application).SendMessage(&open, &reply);
        }
        return 0;
    }
    VMessageWindow::ClearMessages(kInfoMessages, false);
    VMessageWindow::HideMessages(kErrorsAndWarnings, false);
    if (VMessageWindow* window = VMessageWindow::Shared()) {
        for (size_t i = 0; i < results.size(); i++) {
            YMessage add('AddD');
            add.AddData("InfoStruct", kInfoStructType, &results[i], sizeof results[i], true);
            add.AddRef("refs", &refs[i]);
            window->PostMessage(&add);
        }
        // Posted last so that the window gets it after the entries.
        window->PostMessage('ShAc');
    }
    return 0;
}
