#pragma once
// YMenuField: a label and, right of the divider, a small menu bar with one
// item that opens a pop-up menu. With a label-from-marked menu (the usual
// radio pop-up) the field shows the marked item's label.
//
// Archive: "_label" (string), "_divider" (float), "_align" (int32, the
// label's alignment when not left), "_disabled" (bool) and
// "_menu", the pop-up menu: "_name" (string), "_radio" and "_lfm" (bools,
// radio mode and label from marked) and one "_items" message per item with
// "_label" (string), "_msg" (its message), "_marked", "_disabled" and
// "_separator" (bools). Items with submenus are not archived.

#include "View.h"

#include <string>

class YMenu;
class YMenuBar;
class YMenuItem;

class YMenuField : public YView {
public:
    YMenuField(YRect frame, const char* name, const char* label, YMenu* menu,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
    explicit YMenuField(YMessage* archive);
    ~YMenuField() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void SetLabel(const char* label);
    const char* Label() const { return fLabel.c_str(); }
    void SetDivider(float divider);
    float Divider() const { return fDivider; }
    // Where the label stands left of the divider: at the left (the
    // default), centred, or ending at the divider.
    void SetAlignment(alignment label);
    alignment Alignment() const { return fAlignment; }
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

    YMenu* Menu() const { return fMenu; }
    YMenuBar* MenuBar() const { return fMenuBar; }
    YMenuItem* MenuItem() const;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void GetPreferredSize(float* width, float* height) override;
    void FrameResized(float width, float height) override;

private:
    void MakeBar();
    void PlaceBar();

    std::string fLabel;
    float fDivider;
    alignment fAlignment = Y_ALIGN_LEFT;
    YMenu* fMenu;
    YMenuBar* fMenuBar = nullptr;
    bool fEnabled = true;
    bool fNavigableWhenEnabled = false;
};
