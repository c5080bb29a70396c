/*
 * Builds a browser window and routes its commands. The constructor makes the menus from tables,
 * then nests the location strip, progress bar and page area in one base view, each step relying on
 * views made before it. Menu choices arrive in MessageReceived(), which handles them here, passes
 * them to the main page view or the focused view, or spreads them over all the page views.
 */
#include "HTMLWindow.h"

#include <FilePanel.h>
#include <MenuBar.h>
#include <MenuItem.h>
#include <YMessage.h>

#include "Bookmarks.h"
#include "FindWindow.h"
#include "HTMLView.h"
#include "LBBaseView.h"
#include "LocationWindow.h"
#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "PrefWindow.h"
#include "ProgressView.h"
#include "URLView.h"
#include "resource/UResource.h"

namespace {

// A shortcut of 0 means the item has none.
struct MenuEntry {
    const char* label; // null: a separator
    uint32 what;
    char shortcut;
};

const MenuEntry kFileMenu[] = {
    {"New", kMsgNewWindow, 'N'},
    {"Open Location…", kMsgOpenLocation, 'L'},
    {"Open File…", kMsgOpenFilePanel, 'O'},
    {nullptr, 0, 0},
    {"Save", kMsgSave, 'S'},
    {"Print…", kMsgPrint, 'P'},
    {"Show HTML…", kMsgShowHTML, 'H'},
    {nullptr, 0, 0},
    {"Close", kMsgClose, 'W'},
};

const MenuEntry kEditMenu[] = {
    {"Cut", kMsgCut, 'X'},
    {"Copy", kMsgCopy, 'C'},
    {"Paste", kMsgPaste, 'V'},
    {"Clear", kMsgClear, 0},
    {nullptr, 0, 0},
    {"Select All", kMsgSelectAll, 'A'},
    {nullptr, 0, 0},
    {"Find…", kMsgFind, 'F'},
    {"Find Again", kMsgFindAgain, 'G'},
};

const MenuEntry kBookmarksMenu[] = {
    {"Add to Bookmarks", kMsgAddBookmark, 'B'},
    {"Show Bookmarks", kMsgShowBookmarks, 0},
};

// `what` is sent when the item is chosen; `encoding` is compared with the window's starting
// encoding to set the mark.
struct EncodingEntry {
    const char* label;
    uint32 what;
    uint32 encoding;
};

const EncodingEntry kEncodingMenu[] = {
    {"Western (ISO 8859-1)", kMsgEncodingISO1, kEncodingISO1},
    {"Western (Mac Roman)", kMsgEncodingMacRoman, kEncodingMacRoman},
    {nullptr, 0, 0},
    {"Japanese (Auto Detect)", kMsgEncodingAutoJapanese, kEncodingAutoJapanese},
    {"Japanese (Shift-JIS)", kMsgEncodingShiftJIS, kEncodingShiftJIS},
    {"Japanese (EUC)", kMsgEncodingEUC, kEncodingEUC},
};

// The array is taken by reference so that its length comes from the table itself, with no end
// marker.
template <size_t N>
void AddItems(YMenu* menu, const MenuEntry (&entries)[N], YHandler* target)
{
    for (const MenuEntry& entry : entries) {
        if (!entry.label) {
            menu->AddSeparatorItem();
            continue;
        }
        auto* item = new YMenuItem(entry.label, new YMessage(entry.what), entry.shortcut);
        if (target)
            item->SetTarget(target);
        menu->AddItem(item);
    }
}

// Views of the window's area.
constexpr float kStripHeight = 27;
constexpr float kHandle = 14;

} // namespace

BookmarkMenu::BookmarkMenu(const char* name)
    : YMenu(name, Y_ITEMS_IN_COLUMN)
{
}

void BookmarkMenu::AttachedToWindow()
{
    // The first two items are the fixed ones from kBookmarksMenu; a third entry there means
    // changing this 2. The rest is rebuilt each time the menu is attached, so changed bookmarks
    // show up. Removing index 2 repeatedly works because later items move up.
    while (CountItems() > 2)
        delete RemoveItem(int32(2));
    AddBookmarksToMenu(this);
    YMenu::AttachedToWindow();
}

HTMLWindow::HTMLWindow(YRect frame, UResource* resource, bool openAsText, uint32 encoding)
    : LBWindow(frame, "Lumbra", Y_DOCUMENT_WINDOW, 0)
{
    fMenuBar = new YMenuBar(YRect(0, 0, frame.Width(), 0), "HTMLMenu");
    auto* file = new YMenu("File");
    AddItems(file, kFileMenu, this);
    fMenuBar->AddItem(file);
    auto* edit = new YMenu("Edit");
    AddItems(edit, kEditMenu, this);
    fMenuBar->AddItem(edit);
    auto* bookmarks = new BookmarkMenu("Bookmarks");
    AddItems(bookmarks, kBookmarksMenu, this);
    fMenuBar->AddItem(bookmarks);
    auto* options = new YMenu("Options");
    options->AddItem(new YMenuItem("Preferences…", new YMessage(kMsgPreferences)));
    options->AddSeparatorItem();
    auto* encodings = new YMenu("Document Encoding");
    // In radio mode, marking one item clears the mark on the others.
    encodings->SetRadioMode(true);
    bool marked = false;
    for (const EncodingEntry& entry : kEncodingMenu) {
        if (!entry.label) {
            encodings->AddSeparatorItem();
            continue;
        }
        auto* item = new YMenuItem(entry.label, new YMessage(entry.what));
        if (entry.encoding == encoding && entry.encoding != kEncodingISO1) {
            item->SetMarked(true);
            marked = true;
        }
        encodings->AddItem(item);
    }
    // Item 0 is the ISO 8859-1 entry, so that encoding and any value the table lacks both end up
    // marked there. Keep that entry first.
    if (!marked)
        encodings->ItemAt(0)->SetMarked(true);
    options->AddItem(encodings);
    fMenuBar->AddItem(options);
    AddChild(fMenuBar);

    YRect area = Bounds();
    // Read after the bar was added with its items, since it was created with height 0 and takes
    // its real height then. A bar of height 18 puts the area's top at 19.
    area.top = fMenuBar->Frame().Height() + 1;
    fBaseView = new LBBaseView(area, "LBBaseView");
    AddChild(fBaseView);
    // Must be fetched before the page view is made, which is given the same history.
    fHistory = fBaseView->GetLinkHistory();
    YRect b = fBaseView->Bounds();
    fURLView = new URLView(YRect(b.left, b.top, b.right, b.top + kStripHeight), "URLView");
    // The base view is already in the window, so adding the strip creates its buttons and field at
    // once. The button targets and the focus set further down depend on that.
    fBaseView->AddChild(fURLView);
    auto* resizer = new TResizer(YRect(b.right - kHandle, b.bottom - kHandle, b.right, b.bottom), fBaseView,
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW);
    fBaseView->AddChild(resizer);
    resizer->Hide();
    // The bar starts at 8, right of the dragger that ends at 7, and stops 13 short of the right
    // edge to leave the corner free.
    fBaseView->AddChild(new ProgressView(YRect(b.left + 8, b.bottom - 13, b.right - 13, b.bottom), "Progress",
        Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM));
    fBaseView->AddChild(new TDragger(YRect(b.left, b.bottom - 13, b.left + 7, b.bottom), fBaseView,
        Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW));
    // The strip covers rows 0 to 27, both included, so the page area starts at row 28.
    auto* pageArea = new HTMLAreaView(YRect(b.left, b.top + 28, b.right, b.bottom - kHandle), "HTMLAreaView");
    fBaseView->AddChild(pageArea);
    mHTMLView = new HTMLView(pageArea->Bounds(), "HTMLView", resource, fHistory, openAsText, encoding, false);
    pageArea->AddChild(mHTMLView);

    // In microseconds: twenty pulses a second.
    SetPulseRate(50000);
    fURLView->SetTargetForButtons(fBaseView);
    SetSizeLimits(384, 2048, 128, 2048);
    // These shortcuts go to the page view, whereas the strip's buttons send their commands to the
    // base view.
    AddShortcut(Y_RIGHT_ARROW, Y_COMMAND_KEY, new YMessage(kMsgForward), mHTMLView);
    AddShortcut(Y_LEFT_ARROW, Y_COMMAND_KEY, new YMessage(kMsgBack), mHTMLView);
    AddShortcut(Y_BACKSPACE, Y_COMMAND_KEY, new YMessage(kMsgBack), mHTMLView);
    if (YView* field = FindView("url"))
        field->MakeFocus(true);
    // A window opened without a resource, or with one that has no URL, adds no history entry here.
    if (resource && resource->GetURL())
        fHistory->Add(CString(resource->GetURL()), nullptr, nullptr);
}

HTMLWindow::~HTMLWindow() = default;

bool HTMLWindow::CanClose()
{
    // Stored before the base class decides, so the frame is remembered even if the window then
    // stays open.
    SetDefaultWindowFrame(Frame());
    return LBWindow::CanClose();
}

// Walks the view tree depth first; a null view stands for the window's top level. It also goes
// down into page views themselves, so those nested inside another one, such as frames, get the
// message too.
void HTMLWindow::PostToHTMLViews(uint32 what, YView* view)
{
    int32 count = view ? view->CountChildren() : CountChildren();
    for (int32 i = 0; i < count; i++) {
        YView* child = view ? view->ChildAt(i) : ChildAt(i);
        if (dynamic_cast<HTMLView*>(child))
            PostMessage(what, child);
        PostToHTMLViews(what, child);
    }
}

void HTMLWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgOpenFilePanel:
        run_open_panel();
        return;
    case kMsgCut:
    case kMsgCopy:
    case kMsgPaste:
    case kMsgSelectAll: {
        YView* focus = CurrentFocus();
        // With no focus the page gets the command. Otherwise the focused view does, so Copy in the
        // location field acts on the field's text.
        if (!focus || focus == mHTMLView)
            PostMessage(message->what, mHTMLView);
        else
            PostMessage(message->what, focus);
        return;
    }
    case kMsgClose:
        if (QuitRequested())
            Quit();
        return;
    // Ends here without action and is not passed on to the base class.
    case kMsgSaveLinkAnswer:
        return;
    case kMsgOpenBookmark: {
        const char* url = nullptr;
        if (message->FindString("url", &url) == Y_OK)
            mHTMLView->NewHTMLDocFromURL(url, false, nullptr, false, true);
        return;
    }
    case kMsgAddBookmark:
    case kMsgShowHTML:
    case kMsgSave:
    case kMsgPrint:
        // These act on the main page view, even when the location field or a nested page has the
        // focus.
        PostMessage(message->what, mHTMLView);
        return;
    case kMsgShowBookmarks:
        ShowBookmarks();
        return;
    case kMsgOpenLocation:
        LocationWindow::ShowWindow();
        return;
    case kMsgNewWindow:
        NewWindow(nullptr, false, 0);
        return;
    case kMsgFind:
    case kMsgFindAgain:
        // One entry point serves both commands; the flag tells a repeated search from merely
        // bringing the find window up.
        FindWindow::Open(this, message->what == kMsgFindAgain);
        return;
    case kMsgEncodingAutoJapanese:
    case kMsgEncodingEUC:
    case kMsgEncodingISO1:
    case kMsgEncodingMacRoman:
    case kMsgEncodingShiftJIS:
    case kMsgRelayoutView:
        // Sent to every page view in the window, so frames change encoding or layout along with
        // the main page.
        PostToHTMLViews(message->what);
        return;
    case kMsgPreferences:
        PrefsWindow::OpenPreferences();
        return;
    default:
        LBWindow::MessageReceived(message);
    }
}
