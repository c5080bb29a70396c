#pragma once
// YStringItem: a list row that shows one line of text.

#include "ListItem.h"

#include <string>

class YStringItem : public YListItem {
public:
    explicit YStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
    explicit YStringItem(YMessage* archive);
    ~YStringItem() override;

    // "_label" (string) besides the item's fields.
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void DrawItem(YView* owner, YRect frame, bool complete = false) override;
    void Update(YView* owner, const YFont* font) override;
    std::string ReportedText() const override { return Text() != nullptr ? Text() : ""; }

    virtual void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }

private:
    std::string fText;
    float fBaseline = 0;   // from the item's top, set by Update
};
