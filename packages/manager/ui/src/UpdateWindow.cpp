/*
 * Turns a stored report of found updates into a window with one page for each package. Open takes
 * the report from the settings file, and the constructor splits it into item lists and a parallel
 * set of texts, both indexed by the current page. The Next and Previous messages move that index,
 * and ShowPage then passes the page's list down through the display view to the scrolled items
 * view, which builds a button for each item. A pressed button sends its version id back to the
 * window, which adds the page's package and store ids and opens the download dialog.
 */
#include "manager/UpdateWindow.h"

#include <cinttypes>
#include <cstdio>

#include "Button.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringView.h"
#include "installer/Alerts.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "installer/Settings.h"
#include "installer/WindowUtils.h"
#include "manager/PellamDefs.h"
#include "manager/UpdateCheck.h"
#include "manager/UpdateDialog.h"

namespace pellam {

namespace {

enum : uint32 {
    kMsgNext = 'Next',
    kMsgPrevious = 'Prev',
};

constexpr type_code kReportResource = 'Rept';
const rgb_color kLabelRed = {200, 0, 0, 255};

// Reads values by index until one is not found, so a missing field gives an empty text and "en",
// "de" gives "en, de".
std::string Joined(const YMessage* item, const char* field)
{
    std::string text;
    const char* value = nullptr;
    for (int32 i = 0; item->FindString(field, i, &value) == Y_OK; i++)
        text += (i > 0 ? ", " : "") + std::string(value);
    return text;
}

std::string PriceText(const YMessage* item)
{
    // Stays 0 when the field is missing, so an item without a price shows the dash just as a free
    // one does; 19.5 becomes "$19.50 (US)".
    float price = 0;
    item->FindFloat("fprice", &price);
    if (price <= 0)
        return "\xe2\x80\x94";   // an em dash
    char text[64];
    snprintf(text, sizeof(text), "$%.2f (US)", price);
    return text;
}

std::string StringOf(const YMessage* item, const char* field)
{
    const char* value = nullptr;
    return item->FindString(field, &value) == Y_OK && value != nullptr ? value : "";
}

}   // namespace

// #pragma mark - UpItemsView

UpItemsView::UpItemsView(YRect frame)
    :
    YView(frame, "test", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE)
{
}

UpItemsView::~UpItemsView() = default;

void UpItemsView::AttachedToWindow()
{
    YView::AttachedToWindow();
    // The colours are taken here because the parent is known only once the view is attached. The
    // low colour follows the view colour so that text is drawn against the background it stands
    // on.
    if (Parent() != nullptr)
        SetViewColor(Parent()->ViewColor());
    SetLowColor(ViewColor());
    UpdateScrollBar();
}

// Replaces the rows and rebuilds their buttons. The list is borrowed, not copied: Draw and Summary
// read it later through fList, so it must outlive its time in this view. A null list counts as no
// rows.
void UpItemsView::SetItems(const UpgradeItemList* list, const char* emptyText)
{
    // Removing a child moves the next one to index 0, so the loop ends when none are left. A
    // removed view no longer belongs to the tree and has to be deleted here.
    while (YView* child = ChildAt(0)) {
        RemoveChild(child);
        delete child;
    }
    fList = list;
    fEmptyText = emptyText != nullptr ? emptyText : "";
    fRows = list != nullptr ? list->CountItems() : 0;
    fWidth = (int32)Frame().Width();
    fTotalHeight = fRowHeight * fRows;
    // A view named "manageview" in the same window gets the button messages first; otherwise the
    // window itself handles them.
    YView* target = Window() != nullptr ? Window()->FindView("manageview") : nullptr;
    for (int32 i = 0; i < fRows; i++) {
        const YMessage* item = list->ItemAt(i);
        float price = 0;
        item->FindFloat("fprice", &price);
        int64 version = 0;
        item->FindInt64("versionid", &version);
        char vid[32];
        snprintf(vid, sizeof(vid), "%" PRId64, version);
        auto* message = new YMessage(kMsgGetUpdate);
        message->AddString("vid", vid);
        float top = (float)(i * fRowHeight) + 16;
        float right = Bounds().right - 4;
        auto* button = new YButton(YRect(right - 70, top, right, top + 16), "btn",
            price > 0 ? "Purchase" : "Download", message, Y_FOLLOW_RIGHT | Y_FOLLOW_TOP);
        AddChild(button);
        if (target != nullptr)
            button->SetTarget(target);
        else if (Window() != nullptr)
            button->SetTarget(Window());
    }
    if (fRows == 0 && !fEmptyText.empty()) {
        YRect frame = Bounds().InsetByCopy(8, 12);
        frame.bottom = frame.top + 14;
        auto* none = new YStringView(frame, "", fEmptyText.c_str());
        none->SetViewColor(ViewColor());
        AddChild(none);
    }
    UpdateScrollBar();
    Invalidate();
}

// Gives the rows as text, one line each, without needing a drawing pass: package "Hello", version
// "2.0" and price 5 give "Hello 2.0 $5.00 (US)".
std::string UpItemsView::Summary() const
{
    if (fRows == 0)
        return fEmptyText;
    std::string text;
    for (int32 i = 0; i < fRows; i++) {
        const YMessage* item = fList->ItemAt(i);
        text += (i > 0 ? "\n" : "") + StringOf(item, "package") + " " + StringOf(item, "version")
            + " " + PriceText(item);
    }
    return text;
}

void UpItemsView::Draw(YRect update)
{
    YView::Draw(update);
    static const char* const kLabels[] = {"Package:", "Version:", "Price:", "Languages:",
        "Platforms:"};
    for (int32 i = 0; i < fRows; i++) {
        float top = (float)(i * fRowHeight);
        // Row i covers fRowHeight pixels from i * fRowHeight; rows wholly above or below the
        // update rectangle are skipped.
        if (top > update.bottom || top + fRowHeight < update.top)
            continue;
        const YMessage* item = fList->ItemAt(i);
        installer::StrokeEtchedLine(this, Bounds().left, Bounds().right, top);
        SetHighColor(kLabelRed);
        float y = top + 12;
        for (const char* label : kLabels) {
            DrawString(label, YPoint(10, y));
            y += 14;
        }
        bool competitive = false;
        // After five labels y is top + 82, so this line's baseline is top + 88, 20 below the last
        // label.
        if (item->FindBool("competitive", &competitive) == Y_OK && competitive)
            DrawString("Competitive Upgrade", YPoint(20, y - 14 + 20));
        SetHighColor(0, 0, 0);
        // The order must match kLabels, since the two are paired by position alone: both start at
        // top + 12 and step by 14.
        const std::string values[] = {StringOf(item, "package"), StringOf(item, "version"),
            PriceText(item), Joined(item, "language"), Joined(item, "platform")};
        y = top + 12;
        for (const std::string& value : values) {
            DrawString(value.c_str(), YPoint(70, y));
            y += 14;
        }
    }
}

void UpItemsView::MouseDown(YPoint)
{
    MakeFocus(true);
}

void UpItemsView::Highlight()
{
    // The border belongs to the scroll view around this one, so without such a parent nothing
    // happens. It is lit just while the view has the focus in an active window, which is why both
    // focus and activation changes come here.
    if (auto* scroller = dynamic_cast<YScrollView*>(Parent()))
        scroller->SetBorderHighlighted(IsFocus() && Window() != nullptr && Window()->IsActive());
}

void UpItemsView::MakeFocus(bool focus)
{
    // The base class goes first, so that Highlight sees the new focus state.
    YView::MakeFocus(focus);
    Highlight();
}

void UpItemsView::WindowActivated(bool active)
{
    YView::WindowActivated(active);
    Highlight();
}

void UpItemsView::KeyDown(const char* bytes, int32 numBytes)
{
    // Page and arrow keys alike move by one whole row; other keys go to the base class.
    float step = 0;
    switch (bytes[0]) {
        case Y_PAGE_DOWN:
        case Y_DOWN_ARROW:
            step = (float)fRowHeight;
            break;
        case Y_PAGE_UP:
        case Y_UP_ARROW:
            step = -(float)fRowHeight;
            break;
        default:
            YView::KeyDown(bytes, numBytes);
            return;
    }
    if (YScrollBar* bar = ScrollBar(Y_VERTICAL))
        bar->SetValue(bar->Value() + step);
}

void UpItemsView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    UpdateScrollBar();
}

void UpItemsView::UpdateScrollBar()
{
    YScrollBar* bar = ScrollBar(Y_VERTICAL);
    if (bar == nullptr)
        return;
    float height = Bounds().Height();
    // The range is what does not fit: rows of 300 in a view 200 high scroll from 0 to 100. Rows
    // that all fit give a range of 0, not a negative one. The result depends on the view's height,
    // so this runs after a resize as well as after new items.
    bar->SetRange(0, std::max(0.0f, fTotalHeight - height));
    bar->SetProportion(fTotalHeight > 0 ? height / fTotalHeight : 1.0f);
    bar->SetSteps(10, (float)fRowHeight);
}

// #pragma mark - UpdateDisplayView

UpdateDisplayView::UpdateDisplayView(YRect frame)
    :
    YView(frame, "updates", Y_FOLLOW_ALL, Y_WILL_DRAW)
{
    YRect inner = Bounds();
    // The scroll view wraps its target and adds the bar and border outside it, so the target is
    // made smaller by that much to keep the whole inside this view.
    inner.right -= Y_V_SCROLL_BAR_WIDTH + 1;
    inner.InsetBy(1, 1);
    fItems = new UpItemsView(inner);
    AddChild(new YScrollView("scroller", fItems, Y_FOLLOW_ALL, 0, false, true));
}

UpdateDisplayView::~UpdateDisplayView() = default;

void UpdateDisplayView::AttachedToWindow()
{
    YView::AttachedToWindow();
    if (Parent() != nullptr)
        SetViewColor(Parent()->ViewColor());
}

void UpdateDisplayView::SetList(const UpgradeItemList* list, const char* emptyText)
{
    fItems->SetItems(list, emptyText);
}

std::string UpdateDisplayView::ReportedText() const
{
    return fItems->Summary();
}

// #pragma mark - UpdateWindow

YMessenger UpdateWindow::Open(bool)
{
    YMessage report;
    // The report is taken from the file as it is read: an empty one is
    // left in its place, so the next opening finds nothing new.
    if (installer::gSettings != nullptr
        && installer::gSettings->ReadMessage(kReportResource, 0, &report) == Y_OK)
        installer::gSettings->WriteMessage(kReportResource, 0, YMessage());
    // A missing settings file, a failed read and an emptied report all leave this message without
    // lists, and end in the same alert and an invalid messenger.
    if (!report.HasData("upgradelist")) {
        installer::ShowAlert("No newly available software updates were found. Currently available "
            "updates for software you have installed can be viewed in the \"Manage\" window.");
        return YMessenger();
    }
    return YMessenger(new UpdateWindow(report));
}

UpdateWindow::UpdateWindow(const YMessage& report)
    :
    YWindow(YRect(0, 0, 280, 290), "Software Updates Report", Y_DOCUMENT_WINDOW, Y_NOT_ZOOMABLE)
{
    Lock();
    YMessage list;
    for (int32 i = 0; report.FindMessage("upgradelist", i, &list) == Y_OK; i++) {
        fPages.push_back(std::make_unique<UpgradeItemList>(&list));
        for (const char* field : {"package", "version", "sid", "pid"}) {
            const char* value = "";
            // An absent text is stored as an empty one, so each field keeps one value for each
            // page: with two pages and one version, index 1 of "version" is "".
            if (report.FindString(field, i, &value) != Y_OK)
                value = "";
            fEntries.AddString(field, value);
        }
    }
    fPageCount = (int32)fPages.size();

    installer::PlaceWindow(this, 0.6f, 0.4f);
    auto* background = new YView(Bounds(), "background", Y_FOLLOW_ALL, Y_WILL_DRAW);
    background->SetViewColor(230, 230, 230);
    AddChild(background);
    // With bounds of 280 by 290 the inner area is 8 to 272 across and 12 to 278 down; the header
    // takes 12 to 40, the list 44 to 250 and the buttons 258 to 278.
    YRect inner = Bounds().InsetByCopy(8, 12);
    YRect headerFrame = inner;
    headerFrame.bottom = headerFrame.top + 28;
    fHeader = new installer::LabelView(headerFrame,
        "Pellam found the following new software updates:");
    background->AddChild(fHeader);
    YRect displayFrame = inner;
    displayFrame.top = headerFrame.bottom + 4;
    displayFrame.bottom = inner.bottom - 28;
    fDisplay = new UpdateDisplayView(displayFrame);
    background->AddChild(fDisplay);
    YRect row(inner.left, inner.bottom - 20, inner.left + 75, inner.bottom);
    auto* previous = new YButton(row, "prev", "Previous", new YMessage(kMsgPrevious),
        Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM);
    previous->SetEnabled(false);
    background->AddChild(previous);
    auto* next = new YButton(YRect(inner.right - 75, row.top, inner.right, row.bottom), "next",
        "Next", new YMessage(kMsgNext), Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    background->AddChild(next);
    fCount = new YStringView(YRect(row.right + 8, row.top + 3, inner.right - 83, row.bottom),
        "count", "", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM);
    fCount->SetAlignment(Y_ALIGN_CENTER);
    fCount->SetViewColor(background->ViewColor());
    background->AddChild(fCount);

    // The first page comes up through the same path as a press of Next. This relies on fIndex
    // starting just before the first page and on fPageCount being set already.
    PostMessage(kMsgNext);
    SetSizeLimits(280, 320, 200, 8192);
    Unlock();
    Show();
}

UpdateWindow::~UpdateWindow() = default;

// Brings the list, the count, both buttons and the header in line with fIndex. It does not check
// the index, so callers must have put it within the pages.
void UpdateWindow::ShowPage()
{
    fDisplay->SetList(fPages[(size_t)fIndex].get());
    char text[128];
    snprintf(text, sizeof(text), "%d of %d %s", (int)fIndex + 1, (int)fPageCount,
        fPageCount == 1 ? "package" : "packages");
    fCount->SetText(text);
    if (auto* next = dynamic_cast<YButton*>(FindView("next")))
        next->SetEnabled(fIndex < fPageCount - 1);
    if (auto* previous = dynamic_cast<YButton*>(FindView("prev")))
        previous->SetEnabled(fIndex > 0);
    const char* package = "";
    const char* version = "";
    if (fEntries.FindString("package", fIndex, &package) != Y_OK)
        package = "";
    if (fEntries.FindString("version", fIndex, &version) != Y_OK)
        version = "";
    // An empty version leaves its space in place, so the header then ends in " :".
    std::string header = std::string("Pellam found the following new software updates to ") + package
        + " " + version + ":";
    fHeader->SetText(header.c_str());
}

void UpdateWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgPrevious:
            // The limits are checked here as well as by the disabled buttons, since a message
            // already queued can arrive when the index is at its end.
            if (fIndex > 0) {
                fIndex--;
                ShowPage();
            }
            return;
        case kMsgNext:
            if (fIndex < fPageCount - 1) {
                fIndex++;
                ShowPage();
            }
            return;
        case kMsgGetUpdate: {
            if (fIndex < 0 || fIndex >= fPageCount)
                return;
            YMessage request;
            // The button knows just its version id; the package and store ids come from the page
            // being shown.
            for (const char* field : {"pid", "sid"}) {
                const char* value = "";
                if (fEntries.FindString(field, fIndex, &value) != Y_OK)
                    value = "";
                request.AddString(field, value);
            }
            const char* vid = message->GetString("vid", "");
            request.AddString("vid", vid);
            new GetUpdateDialog(request);
            return;
        }
        default:
            YWindow::MessageReceived(message);
            return;
    }
}

}   // namespace pellam
