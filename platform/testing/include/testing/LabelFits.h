#pragma once
// For window tests: whether every label a window shows is whole, each in
// the font its view draws it with. Header only, so that only tests that
// drive windows link the display control library.

#include "DisplayControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace verdan_test {

// Success when every label of the window's shown views (the kit's controls,
// string views, boxes, menu fields and bars, tabs, status bars) fits the
// room its view draws it in, across and down; else a failure naming each
// cut-off label, its view, its size and the room.
// `fixedFrames`: the labels whose views keep frames the window's layout
// gives in pixels, which this system's wider fonts overflow; they are left
// out.
inline ::testing::AssertionResult labels_fit(const yeb::display::DisplayControl& control,
    const yeb::display::WindowInfo& window, const std::set<std::string>& fixedFrames = {})
{
    std::vector<yeb::display::ViewInfo> views;
    if (control.ListViews(window, &views, nullptr, yeb::display::DisplayControl::kWholeTexts) != Y_OK)
        return ::testing::AssertionFailure() << "no views of " << window.title;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    bool cut = false;
    for (const yeb::display::ViewInfo& view : views) {
        if (view.hidden)
            continue;
        for (const yeb::display::LabelFitInfo& fit : view.fits) {
            if (fit.Fits() || fixedFrames.count(fit.text) != 0)
                continue;
            if (!cut)
                result = ::testing::AssertionFailure() << "cut-off labels in " << window.title << ":";
            cut = true;
            result << "\n  \"" << fit.text << "\" in " << view.name << " (" << view.className << "): "
                   << std::ceil(fit.width) << " by " << fit.height << " in " << fit.room << " by " << fit.heightRoom;
        }
    }
    return result;
}

}   // namespace verdan_test
