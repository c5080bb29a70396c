#pragma once
// VPlugInPanel: a Settings panel that a preference plug-in supplies. The
// add-on exports
//   status_t MakePlugInView(int32 index, YRect frame, VPlugInPanel** view);
// which the Settings window calls with index 0, 1, 2 ... while it answers
// Y_OK (a view left by the call that ends the loop counts too). The window
// wraps each view in a VPlugInShepard; the view tells the window of a change
// by posting kPlugInChanged to its window.
//
// The dirty flag comes first and is read and written by the IDE directly.
// The virtual operations keep the order the IDE calls them by.

#include "View.h"

#include "ground/Types.h"

class YMessage;

// Posted by a plug-in view to its window when its values change.
constexpr uint32 kPlugInChanged = 20000;

class VPlugInPanel : public YView {
public:
    VPlugInPanel(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
        : YView(frame, name, resizingMode, flags)
    {
    }

    bool fDirty = false;

    // "Group/Row" (a title without "/" goes under "Other").
    virtual const char* Title() = 0;
    // The targets mask: 1 New Projects, 2 the current project, 4 the
    // message window, 8 text windows.
    virtual uint32 Targets() = 0;
    // Adds the plug-in's records to the message.
    virtual void GetData(YMessage* message) = 0;
    // Takes the plug-in's records from the message and shows them.
    virtual void SetData(YMessage* message) = 0;
    // Two buffers of `length` bytes (the saved and the edited record) for the
    // IDE to copy and compare; none (or length 0) and the plug-in keeps its
    // dirty flag itself.
    virtual void GetRecordPointers(void** saved, void** edited, int32* length) = 0;
    // saved := edited (only without record pointers).
    virtual void Commit() = 0;
    // edited := saved, shown (only without record pointers).
    virtual void Revert() = 0;
    // edited := the factory values.
    virtual void FactorySettings() = 0;
    // The controls from the edited record.
    virtual void UpdateValues() = 0;
    // The plug-in's own reaction to a change.
    virtual void ValueChanged() = 0;
    virtual void Reserved11() {}
    // Whether storing into a project makes it recompile (0) or relink (1).
    virtual bool NeedsRebuild(int32 kind) = 0;
};

extern "C" {
typedef status_t (*MakePlugInViewFunc)(int32 index, YRect frame, VPlugInPanel** view);
}
