/*
 * A list item that shows one line of text. Update measures the text with the list's font and
 * stores the baseline and width; DrawItem later paints with that baseline into the frame it is
 * given. The text itself is kept in fText and travels through the archive.
 */
#include "StringItem.h"

#include "ControlLook.h"
#include "Font.h"
#include "View.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

YStringItem::YStringItem(const char* text, uint32 outlineLevel, bool expanded)
    : YListItem(outlineLevel, expanded),
      fText(text != nullptr ? text : "")
{
}

YStringItem::YStringItem(YMessage* archive)
    : YListItem(archive)
{
    const char* text = nullptr;
    if (archive != nullptr && archive->FindString("_label", &text) == Y_OK)
        fText = text;
}

YStringItem::~YStringItem() = default;

status_t YStringItem::Archive(YMessage* into, bool deep) const
{
    status_t status = YListItem::Archive(into, deep);
    if (status == Y_OK)
        into->AddString("_label", fText.c_str());
    return status;
}

YArchivable* YStringItem::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YStringItem"))
        return nullptr;
    return new YStringItem(from);
}

void YStringItem::SetText(const char* text)
{
    // This only stores the text. The width stays as last measured until Update runs again.
    fText = text != nullptr ? text : "";
}

void YStringItem::Update(YView* owner, const YFont* font)
{
    // The base class goes first so that the width set below is the one that remains.
    YListItem::Update(owner, font);
    font_height height;
    font->GetHeight(&height);
    fBaseline = std::ceil(height.ascent);
    // The 4 is the left margin that DrawItem puts before the text.
    SetWidth(std::ceil(font->StringWidth(fText.c_str())) + 4);
}

void YStringItem::DrawItem(YView* owner, YRect frame, bool complete)
{
    rgb_color background = IsSelected() ? ui_color(Y_LIST_SELECTED_BACKGROUND_COLOR) : owner->ViewColor();
    // A transparent owner has no colour to paint with, so the list background takes its place.
    if (background == Y_TRANSPARENT_32_BIT)
        background = ui_color(Y_LIST_BACKGROUND_COLOR);
    // Without a selection or a complete redraw, the background is taken to be there already and
    // only the text is drawn.
    if (IsSelected() || complete) {
        owner->SetHighColor(background);
        owner->FillRect(frame);
    }
    owner->SetLowColor(background);
    owner->SetHighColor(IsEnabled() ? ui_color(Y_LIST_ITEM_TEXT_COLOR) : ui_color(Y_DISABLED_TEXT_COLOR));
    owner->SetDrawingMode(Y_OP_OVER);
    // Falls back on the general ascent while no baseline above 0 has been measured.
    float baseline = fBaseline > 0 ? fBaseline : yeb::look::Ascent();
    owner->DrawString(fText.c_str(), YPoint(frame.left + 4, frame.top + baseline));
    // The owner's drawing mode is put back, as the owner is used for more than this item.
    owner->SetDrawingMode(Y_OP_COPY);
}
