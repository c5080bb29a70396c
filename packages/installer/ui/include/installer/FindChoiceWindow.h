#pragma once
// The "Multiple Items Found" window: when a package's destination is found
// in several places, the user picks one (the first at the start) or cancels
// the install. The install thread waits in Go() and then reads the answer
// the window wrote into its variables.

#include <memory>
#include <vector>

#include "Entry.h"
#include "View.h"
#include "Window.h"
#include "YList.h"
#include "installer/ListItem.h"
#include "installer/SimpleListView.h"

class YButton;

namespace installer {

class REntryList;
struct FindItem;

class FindChoiceWind : public YWindow {
public:
    FindChoiceWind(REntryList* found, bool* accepted, entry_ref* result, const FindItem* item);
    ~FindChoiceWind() override;

    // Shows the window and waits until it has closed.
    void Go();
    bool QuitRequested() override;

    void SetResult(const char* path);
    void SetContinueButton(YButton* button) { fContinue = button; }
    REntryList* Found() const { return fFound; }
    const FindItem* Item() const { return fItem; }

private:
    REntryList* fFound;
    bool* fAccepted;
    entry_ref* fResult;
    const FindItem* fItem;
    YButton* fContinue = nullptr;
};

class FindChoiceView : public YView {
public:
    explicit FindChoiceView(YRect frame);
    void AttachedToWindow() override;
};

struct StringItem : ListItem {
    explicit StringItem(std::string t) : text(std::move(t)) {}
    std::string text;
};

class FindListView : public SimpleListView {
public:
    FindListView(YRect frame, std::vector<std::string> paths);
    ~FindListView() override;

    void SelectionChanged() override;
    void InvokeItem(int32 index) override;
    void DrawItem(YRect update, int32 index, YRect* frame) override;

private:
    std::vector<std::unique_ptr<StringItem>> fRows;
    YList fList;
};

}   // namespace installer
