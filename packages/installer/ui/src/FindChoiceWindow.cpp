/*
 * Asks the user to pick one path out of several that were found and hands the pick back through
 * two pointers supplied by the caller. The view builds the buttons and the list once it joins the
 * window. A selection change writes the chosen file into the result straight away, and the quit
 * request then records whether Continue was the cause. The result is therefore filled in even when
 * the user cancels, so the accepted flag has to be looked at first.
 */
#include "installer/FindChoiceWindow.h"

#include "Button.h"
#include "Font.h"
#include "Path.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringView.h"
#include "YMessage.h"
#include "ground/SystemRoot.h"
#include "installer/Alerts.h"
#include "installer/Groups.h"
#include "installer/InstallContext.h"
#include "installer/InstallWindow.h"
#include "installer/WindowUtils.h"

namespace installer {

FindChoiceWind::FindChoiceWind(REntryList* found, bool* accepted, entry_ref* result,
    const FindItem* item)
    :
    YWindow(YRect(0, 0, 420, 220), "Multiple Items Found", Y_TITLED_WINDOW, 0),
    fFound(found),
    fAccepted(accepted),
    fResult(result),
    fItem(item)
{
    Lock();
    PlaceWindow(this, 0.5f, 1.0f / 3);
    SetSizeLimits(250, 8192, 160, 8192);
    AddChild(new FindChoiceView(Bounds()));
    Unlock();
}

FindChoiceWind::~FindChoiceWind() = default;

void FindChoiceWind::Go()
{
    Show();
    Lock();
    WaitForLooper(this);
}

bool FindChoiceWind::QuitRequested()
{
    // Both buttons send the same quit message, so the sender tells them apart: a control puts its
    // own address into "source". Cancel gives a different address and a quit request from
    // elsewhere gives none, and both leave the flag false. The pointer is compared, not followed.
    void* source = nullptr;
    *fAccepted = CurrentMessage() != nullptr
        && CurrentMessage()->FindPointer("source", &source) == Y_OK && source != nullptr
        && source == fContinue;
    return YWindow::QuitRequested();
}

void FindChoiceWind::SetResult(const char* path)
{
    get_ref_for_path(path, fResult);
}

FindChoiceView::FindChoiceView(YRect frame)
    :
    YView(frame, nullptr, Y_FOLLOW_ALL, Y_WILL_DRAW)
{
    SetViewColor(230, 230, 230);
}

void FindChoiceView::AttachedToWindow()
{
    YView::AttachedToWindow();
    auto* window = static_cast<FindChoiceWind*>(Window());
    YRect r = Bounds().InsetByCopy(12, 8);
    auto* go = new YButton(YRect(r.right - 4 - 75, r.bottom - 26, r.right - 4, r.bottom),
        "continue", "Continue", new YMessage(Y_QUIT_REQUESTED), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    YRect goFrame = go->Frame();
    auto* cancel = new YButton(goFrame.OffsetByCopy(-110, 0), "cancel", "Cancel",
        new YMessage(Y_QUIT_REQUESTED), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    AddChild(cancel);
    AddChild(go);
    window->SetDefaultButton(go);
    window->SetContinueButton(go);

    const FindItem* item = window->Item();
    std::string text = FormatAlertText("%s returned multiple search results.",
        item != nullptr ? item->path.c_str() : "");
    auto* first = new YStringView(YRect(r.left, r.top, r.right, r.top + 16), "", text.c_str(),
        Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP);
    auto* second = new YStringView(YRect(r.left, r.top + 14 + 16, r.right, r.top + 14 + 32), "",
        "Select the location where you would like to install:", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP);
    for (YStringView* view : {first, second})
        view->SetFont(yeb_bold_font);
    AddChild(first);
    AddChild(second);

    std::vector<std::string> paths;
    REntryList* found = window->Found();
    for (int32 i = 0; found != nullptr && i < found->CountEntries(); i++) {
        YPath path;
        YEntry entry(&found->RefAt(i));
        // An entry without a path is left out, so row numbers can differ from positions in the
        // found list. The result is made from the row's text, not from its number.
        if (entry.GetPath(&path) == Y_OK && path.Path() != nullptr)
            paths.push_back(unmap_system_path(path.Path()));
    }
    float top = second->Frame().bottom + 12;
    auto* list = new FindListView(YRect(r.left, top, r.right - 14 - Y_V_SCROLL_BAR_WIDTH,
        r.bottom - 48), std::move(paths));
    auto* scroller = new YScrollView("scroller", list, Y_FOLLOW_ALL, 0, false, true);
    AddChild(scroller);
    list->MakeFocus(true);
    if (list->CountItems() > 0) {
        list->Select(0);
        // Puts row 0's path into the result, so that Continue pressed at once has a choice behind
        // it.
        list->SelectionChanged();
    }
}

FindListView::FindListView(YRect frame, std::vector<std::string> paths)
    :
    SimpleListView(frame, "foundlist", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_NAVIGABLE)
{
    for (std::string& path : paths) {
        // fRows owns the items while fList holds plain pointers to them. When the vector grows it
        // moves the unique_ptrs, not the items, so the pointers stay good.
        fRows.push_back(std::make_unique<StringItem>(std::move(path)));
        fList.AddItem(static_cast<ListItem*>(fRows.back().get()));
    }
    SetItemList(&fList);
    SetMultipleSelect(false);
    SetDragReorder(false);
}

FindListView::~FindListView() = default;

void FindListView::SelectionChanged()
{
    auto* window = dynamic_cast<FindChoiceWind*>(Window());
    int32 first = FirstSelected();
    if (window == nullptr || first < 0 || first >= (int32)fRows.size())
        return;
    // The list shows the system's names; the result is the file itself.
    window->SetResult(map_system_path(fRows[(size_t)first]->text).c_str());
}

void FindListView::InvokeItem(int32)
{
}

void FindListView::DrawItem(YRect, int32 index, YRect* frame)
{
    if (index < 0 || index >= (int32)fRows.size())
        return;
    // The old row has to be wiped first: a selected row is shown by inverting it, and inverting
    // what is already inverted would undo the highlight.
    FillRect(*frame, Y_SOLID_LOW);
    DrawString(fRows[(size_t)index]->text.c_str(), YPoint(10, frame->bottom - BaselineOffset() + 1));
    if (fRows[(size_t)index]->selected)
        InvertRect(*frame);
}

}   // namespace installer
