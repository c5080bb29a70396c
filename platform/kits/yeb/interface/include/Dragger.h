#pragma once
// YDragger: the small handle of a replicant. Dragging it drags a deep
// archive of its target view (with "add_on", the signature of the program
// that exports the class, so that a host can load it); pressing it with the
// secondary button (or Control) opens its menu: "About" sends '_ABR' to
// the target, "Remove Replicant" (on a shelf) takes the replicant off.

#include "View.h"

class YDragger : public YView {
public:
    YDragger(YRect frame, YView* target, uint32 resizingMode = Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM,
        uint32 flags = Y_WILL_DRAW);
    // Rebuilt from an archive, it drags the view it lies in.
    explicit YDragger(YMessage* archive);
    ~YDragger() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);
    void AttachedToWindow() override;

    YView* Target() const { return fTarget; }
    void SetTarget(YView* target) { fTarget = target; }

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;

    // The archive a drag carries (the target's, plus "add_on").
    status_t ArchiveTarget(YMessage* into) const;

private:
    void ShowMenu(YPoint where);

    YView* fTarget;
};
