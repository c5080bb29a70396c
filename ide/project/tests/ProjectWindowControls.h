#pragma once
// What the tests and benchmarks that drive a project window across
// processes read of it through the display controls.

#include "DisplayControl.h"

#include <string>
#include <vector>

namespace projecttest {

// The project window's status line ("46 files", a build's caption).
inline std::string ProjectStatus(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window)
{
    control.Sync(window);
    std::vector<yeb::display::ViewInfo> views;
    control.ListViews(window, &views, nullptr, yeb::display::DisplayControl::kWholeTexts, "infoview");
    for (const yeb::display::ViewInfo& v : views)
        if (v.className == "VProjectInfoView")
            return v.text;
    return "";
}

}  // namespace projecttest
