#pragma once
// For tests that answer a program's alerts through the display server's
// control port. Header only, like Screenshots.h.

#include "DisplayControl.h"

#include "testing/TestRoot.h"

#include <functional>
#include <string>
#include <vector>

namespace verdan_test {

// Waits until some window of the display server's list matches and puts
// it in *found when given; false when none did within `timeout`.
inline bool some_window(const yeb::display::DisplayControl& control,
    const std::function<bool(const yeb::display::WindowInfo&)>& match, bigtime_t timeout,
    yeb::display::WindowInfo* found = nullptr)
{
    using namespace yeb::display;
    return wait_until(
        [&] {
            std::vector<WindowInfo> all;
            control.ListWindows(&all);
            for (const WindowInfo& w : all)
                if (match(w)) {
                    if (found != nullptr)
                        *found = w;
                    return true;
                }
            return false;
        },
        timeout);
}

// Waits until no window of the list matches; false when one still did past
// `timeout` (or the list could not be had).
inline bool no_window(const yeb::display::DisplayControl& control,
    const std::function<bool(const yeb::display::WindowInfo&)>& match, bigtime_t timeout)
{
    using namespace yeb::display;
    return wait_until(
        [&] {
            std::vector<WindowInfo> all;
            if (control.ListWindows(&all) != Y_OK)
                return false;
            for (const WindowInfo& w : all)
                if (match(w))
                    return false;
            return true;
        },
        timeout);
}

// Waits until the window is no longer shown: hidden, or gone from the
// display server's list; false when it still showed past `timeout`.
inline bool window_hidden(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    bigtime_t timeout)
{
    return no_window(control, [&](const yeb::display::WindowInfo& w) { return w.id == window.id && !w.hidden; },
        timeout);
}

// Waits until the window is the active one (keys go to it); false when it
// was not within `timeout`.
inline bool window_active(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    bigtime_t timeout)
{
    return some_window(control, [&](const yeb::display::WindowInfo& w) { return w.id == window.id && w.active; },
        timeout);
}

// Waits until the team shows a window of that title that has done what it
// was sent, and puts it in *found; false when none did within `timeout`.
inline bool team_window_shown(const yeb::display::DisplayControl& control, team_id team, const std::string& title,
    bigtime_t timeout, yeb::display::WindowInfo* found)
{
    return some_window(
        control,
        [&](const yeb::display::WindowInfo& w) {
            return w.title == title && !w.hidden && w.team == team && control.Sync(w) == Y_OK;
        },
        timeout, found);
}

// Waits until a shown window of that title is the active one; false when
// none was within `timeout`.
inline bool title_active(const yeb::display::DisplayControl& control, const std::string& title, bigtime_t timeout)
{
    return some_window(
        control, [&](const yeb::display::WindowInfo& w) { return w.title == title && !w.hidden && w.active; },
        timeout);
}

// Puts the window in front until it is the active one (its frame shows
// whether it is, in a golden); false when it was not within `timeout`.
inline bool brought_to_front(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    bigtime_t timeout)
{
    return wait_until([&] {
        if (window_active(control, window, 0))
            return true;
        control.Activate(window);
        return false;
    }, timeout);
}

// Waits until no window of that title is shown; false when one still
// showed past `timeout`.
inline bool title_hidden(const yeb::display::DisplayControl& control, const std::string& title, bigtime_t timeout)
{
    return no_window(control, [&](const yeb::display::WindowInfo& w) { return w.title == title && !w.hidden; },
        timeout);
}

// Waits until a window of that title is shown (again, or still) and puts it
// in *found; false when none showed within `timeout`.
inline bool title_shown(const yeb::display::DisplayControl& control, const std::string& title, bigtime_t timeout,
    yeb::display::WindowInfo* found)
{
    return some_window(control, [&](const yeb::display::WindowInfo& w) { return w.title == title && !w.hidden; },
        timeout, found);
}

// Clicks the button labelled `button` of the alert whose texts hold
// `text`, once the alert is shown, in front and done with what it was sent
// (a click before that may land while it is still placed). An alert that
// the click ends is waited for until it has gone: while it is shown it keeps
// the program's other windows from being clicked. False when no such alert
// came within `timeout`.
inline bool answer_alert(const yeb::display::DisplayControl& control, const std::string& text, const char* button,
    bigtime_t timeout)
{
    using namespace yeb::display;
    YPoint where;
    WindowInfo alert;
    bool found = some_window(
        control,
        [&](const WindowInfo& w) {
            std::vector<ViewInfo> views;
            if (w.hidden || !w.active || control.Sync(w) != Y_OK
                || control.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
                return false;
            bool asks = false;
            for (const ViewInfo& v : views)
                asks = asks || v.text.find(text) != std::string::npos;
            for (const ViewInfo& v : views)
                if (asks && v.label == button) {
                    where = YPoint(w.frame.left + (v.frame.left + v.frame.right) / 2,
                        w.frame.top + (v.frame.top + v.frame.bottom) / 2);
                    return true;
                }
            return false;
        },
        timeout, &alert);
    if (!found || control.Click(where) != Y_OK)
        return false;
    // The button's message is handled after the first sync; a window that
    // ends on it answers the second no more. One that answers both stays
    // (a window with more questions), or has hidden itself already.
    if (control.Sync(alert) == Y_OK && control.Sync(alert) == Y_OK)
        return true;
    window_hidden(control, alert, timeout);
    return true;
}

// Waits until a window whose texts hold `text` shows (with `active`, in
// front); false when none came within `timeout`. The window goes to
// *found when given.
inline bool window_showing(const yeb::display::DisplayControl& control, const std::string& text, bigtime_t timeout,
    bool active = false, yeb::display::WindowInfo* found = nullptr)
{
    using namespace yeb::display;
    return some_window(
        control,
        [&](const WindowInfo& w) {
            std::vector<ViewInfo> views;
            if (w.hidden || (active && (!w.active || control.Sync(w) != Y_OK))
                || control.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
                return false;
            for (const ViewInfo& v : views)
                if (v.text.find(text) != std::string::npos)
                    return true;
            return false;
        },
        timeout, found);
}

// Waits until the window is no longer in the display server's list (an
// alert dismissed, a window closed); false when it stayed past `timeout`.
inline bool window_gone(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    bigtime_t timeout)
{
    return no_window(control, [&](const yeb::display::WindowInfo& w) { return w.id == window.id; }, timeout);
}

// Waits for the active window whose texts hold `text`, presses `rawKey` in
// it and waits until it has gone (Escape for an alert's Cancel); false when
// it did not come, the key could not be pressed, or it stayed.
inline bool key_answers_alert(const yeb::display::DisplayControl& control, const std::string& text, uint32 rawKey,
    bigtime_t timeout)
{
    yeb::display::WindowInfo alert;
    return window_showing(control, text, timeout, true, &alert) && control.PressKey(rawKey) == Y_OK
        && window_gone(control, alert, timeout);
}

}   // namespace verdan_test
