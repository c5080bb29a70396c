#pragma once
// Key filters: turn the key strokes the user has bound into the bound
// commands before a window handles them, with prefix keys (a first stroke
// that changes what the next strokes mean, until a time-out) and the quote
// key (the next stroke passes unbound). Each filter keeps its window's
// prefix state and reads the current binding manager.
//
// The menu state of a command (no item, disabled, enabled) comes from the
// window's key menu bar through a hook the window sets; without it every
// bound command counts as enabled.

#include "YMessageFilter.h"
#include "ground/Types.h"

#include <functional>

class YWindow;

class VKeyFilter : public YMessageFilter {
public:
    enum class MenuState { NoItem, Disabled, Enabled };
    typedef std::function<MenuState(int32 command)> MenuStateHook;

    VKeyFilter(YWindow* window, int32 context);
    ~VKeyFilter() override;

    filter_result Filter(YMessage* message, YHandler** target) override;

    void SetMenuStateHook(MenuStateHook hook) { fMenuState = std::move(hook); }
    int16 PrefixState() const { return fPrefixState; }

protected:
    filter_result FilterKey(YMessage* message);

private:
    bool CommandEnabled(int32 command);

    bigtime_t fPrefixTime;
    YWindow* fWindow;
    MenuStateHook fMenuState;
    int32 fContext;
    int16 fPrefixState;
};

// Dialog windows: Command+C, V and X stay with the text views.
class VTextKeyFilter : public VKeyFilter {
public:
    VTextKeyFilter(YWindow* window, int32 context);
    filter_result Filter(YMessage* message, YHandler** target) override;
};

// Project windows: Command+arrow keys reach the list.
class VProjectKeyFilter : public VKeyFilter {
public:
    VProjectKeyFilter(YWindow* window, int32 context);
    filter_result Filter(YMessage* message, YHandler** target) override;
};
