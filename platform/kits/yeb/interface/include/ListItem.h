#pragma once
// YListItem: one row of a list view. The list view asks the item for its
// height (set by Update when the item joins a list or the list's font
// changes) and lets it draw itself with DrawItem in the row's frame.
// Items of an outline list have a level and may be expanded.

#include "Rect.h"
#include "YArchivable.h"

#include <ground/Types.h>

#include <string>

class YFont;
class YMessage;
class YView;

class YListItem : public YArchivable {
public:
    explicit YListItem(uint32 outlineLevel = 0, bool expanded = true);
    explicit YListItem(YMessage* archive);
    ~YListItem() override;

    // "_sel", "_disable" (bool), "_li_expanded" (bool),
    // "_li_outline_level" (int32).
    status_t Archive(YMessage* into, bool deep = true) const override;

    float Height() const { return fHeight; }
    float Width() const { return fWidth; }
    void SetHeight(float height);
    void SetWidth(float width);
    bool IsSelected() const { return fSelected; }
    void Select() { fSelected = true; }
    void Deselect() { fSelected = false; }
    virtual void SetEnabled(bool enabled) { fEnabled = enabled; }
    bool IsEnabled() const { return fEnabled; }
    void SetExpanded(bool expanded) { fExpanded = expanded; }
    bool IsExpanded() const { return fExpanded; }
    uint32 OutlineLevel() const { return fLevel; }

    // Draws the row into `owner` within `frame`; with `complete` the item
    // also paints its background (else only a selected item does).
    virtual void DrawItem(YView* owner, YRect frame, bool complete = false) = 0;
    // Sets the height for the owner's font (the plain line by default).
    virtual void Update(YView* owner, const YFont* font);
    // What the row shows, as the display controls report it (a string
    // item's text; none by default).
    virtual std::string ReportedText() const { return std::string(); }

private:
    friend class YOutlineListView;
    float fWidth = 0;
    float fHeight = 0;
    uint32 fLevel;
    bool fSelected = false;
    bool fEnabled = true;
    bool fExpanded;
    bool fHasSubitems = false;   // kept by an outline list
};
