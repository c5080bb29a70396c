#pragma once
// YBox: a frame that groups views, with a label (a string or a view, such
// as a check box or a pop-up menu field) set into its top edge. Borders:
// Y_FANCY_BORDER (an etched line), Y_PLAIN_BORDER (a line) or Y_NO_BORDER.
// A box is a navigation group: Control-Tab jumps from box to box.

#include "InterfaceDefs.h"
#include "View.h"

#include <string>

class YBox : public YView {
public:
    YBox(YRect frame, const char* name = nullptr, uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP,
        border_style border = Y_FANCY_BORDER);
    explicit YBox(YMessage* archive);
    ~YBox() override;

    // "_label" (string) or "_lblview" (bool: the first child is the label
    // view), "_style" (int32 border style).
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void FrameResized(float width, float height) override;
    void GetPreferredSize(float* width, float* height) override;

    void SetBorder(border_style border);
    border_style Border() const { return fBorder; }
    // A string label (nullptr: none); replaces a label view (deleted).
    void SetLabel(const char* label);
    // A view as the label (the box owns it); replaces a string label.
    status_t SetLabel(YView* labelView);
    const char* Label() const { return fHasLabel ? fLabel.c_str() : nullptr; }
    YView* LabelView() const { return fLabelView; }
    // The part inside the border and below the label, in the box's
    // coordinates.
    YRect InnerFrame() const;

private:
    float TopOffset() const;   // where the top edge runs

    std::string fLabel;
    bool fHasLabel = false;
    YView* fLabelView = nullptr;
    border_style fBorder;
};
