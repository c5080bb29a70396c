#pragma once
// Helpers of the tests that hold a project view in their own process.

#include "PrefsRecords.h"
#include "VProjectView.h"

#include <cstring>
#include <initializer_list>

namespace projecttest {

// Compile rows without a tool for `extensions` and files of `type`, ahead
// of the view's rows: such files then join the project without the build
// plug-ins loaded (a row naming a tool counts only with its plug-in).
inline void TakeExtensionsWithoutTools(VProjectView* view, std::initializer_list<const char*> extensions,
    const char* type = "text/*")
{
    std::vector<TargetRec>& rows = view->TargetRows();
    std::vector<TargetRec> added;
    for (const char* extension : extensions) {
        TargetRec row{};
        row.stage = 2;
        std::strncpy(row.extension, extension, sizeof row.extension - 1);
        std::strncpy(row.fileType, type, sizeof row.fileType - 1);
        added.push_back(row);
    }
    rows.insert(rows.begin(), added.begin(), added.end());
    view->Target().rowCount = int32(rows.size());
    view->ApplyTargets();
}

}  // namespace projecttest
