// HTMLView: the messages it answers, mouse and keys, its scroll bars,
// finding, printing, saving and copying.

#include "HTMLView.h"

#include <cctype>
#include <cstring>

#include <Alert.h>
#include <Beep.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FilePanel.h>
#include <Path.h>
#include <PopUpMenu.h>
#include <MenuItem.h>
#include <PrintJob.h>
#include <ScrollBar.h>
#include <Window.h>
#include <YClipboard.h>
#include <YMessage.h>
#include <YMessenger.h>

#include "Bookmarks.h"
#include "LBBaseView.h"
#include "LinkHistory.h"
#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "YebDrawPort.h"
#include "document/Document.h"
#include "ground/Kernel.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"

// Turns messages, mouse and keys into actions on the page's document, and keeps the scroll bars in
// step with its size. A press is followed in a loop inside MouseDown() until the button is up or a
// menu opens; a link that comes out of it goes to FollowLink(), which loads it here, in a new
// window, or posts it to the views around. The bars are siblings of this view, not children:
// CreateScrollBar() takes their room from the view and DestroyScrollBar() gives it back, so code
// that resizes or deletes the view has to deal with them first. Saving runs in two steps, the file
// panel's answer coming back as a message.
class DownloadWindowFactory;

namespace {

constexpr float kBarThickness = 14;
// In microseconds, as system_time() counts: one second.
constexpr bigtime_t kHoldTime = 1000000;

bigtime_t Now()
{
    return system_time();
}

} // namespace

void HTMLView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgSaveLinkAnswer:
        ReallySaveLink(message);
        return;
    case kMsgFind: {
        const char* text = nullptr;
        if (!fDocument || message->FindString("findthis", &text) != Y_OK)
            return;
        // A search starts behind the selection. If it fails and there is a selection, that is
        // cleared and the search runs once more from the top, so finding wraps around the end of
        // the page.
        if (!FindString(text)) {
            int32 start, length;
            if (fDocument->GetSelection(&start, &length)) {
                fDocument->SelectText(0, 0);
                FindString(text);
            }
        }
        return;
    }
    case kMsgDropped: {
        entry_ref ref;
        for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
            CString url;
            if (!RefToURL(ref, url))
                continue;
            // The first dropped file replaces this page; the later ones go to OpenURL().
            if (i == 0)
                NewHTMLDocFromURL(url.mStr, false, nullptr, false, true);
            else
                OpenURL(url, fEncoding);
        }
        return;
    }
    case kMsgCut:
    // Cut does the same as copy and leaves the page as it is. The text returned is a buffer of the
    // caller's own, hence the free().
    case kMsgCopy: {
        if (!fDocument)
            return;
        int32 length = 0;
        char* text = fDocument->GetSelectedText(&length);
        if (text) {
            CopyToClipboard(text, length);
            free(text);
        }
        return;
    }
    case kMsgPaste:
        return;
    case kMsgSelectAll:
        // The last character stays out of the selection: a text of 120 selects 119, and one of a
        // single character selects nothing.
        if (fDocument && fDocument->GetTextLength() > 1) {
            fDocument->SelectText(0, fDocument->GetTextLength() - 1);
            Invalidate();
        }
        return;
    case kMsgSave:
        if (fSaveURL.Length())
            SaveLink(fSaveURL.mStr, false);
        else if (fURL.Length())
            SaveLink(fURL.mStr, false);
        return;
    case kMsgDumpGlyphs:
        if (fDocument)
            fDocument->DumpGlyphs();
        return;
    case HM_ANCHOR:
        HandleAnchor(message);
        return;
    case kMsgStop:
        // While a load is pending, only that load is dropped and the document on show is left
        // alone; Stop() is for when none is pending.
        if (fPending) {
            ClearPending();
            // The strip shows free text only while it reports no load: the
            // stopped load's last state ("Waiting for reply...") would stay
            // on it for good. The page on show (or, without one, an ended
            // load) is reported first, and taken as reported so that the
            // next pulse does not clear the word again.
            StoreStatus shown = kStoreFailed;
            int32 done = 0, expected = 0;
            if (fDocument)
                shown = StoreStatus(fDocument->GetStatus(&done, &expected));
            SetProgress(shown, done, expected);
            fLastStatus = shown;
            fLastDone = done;
            fLastExpected = expected;
            SetProgressStr("Cancelled");
            if (!fDocument)
                SetButtonEnabled(2, false);   // nothing is loading any more
        } else {
            Stop();
        }
        return;
    case kMsgAddBookmark:
        AddBookmark(fURL.mStr, fTitle);
        return;
    case kMsgOpenBookmark: {
        const char* url = nullptr;
        if (message->FindString("url", &url) == Y_OK)
            NewHTMLDocFromURL(url, false, nullptr, false, true);
        return;
    }
    case kMsgPrint:
        Print();
        return;
    case kMsgShowHTML: {
        UResource* resource = nullptr;
        // The new window gets its own UResource around the same imp, not the document's object.
        // Only a view without such a document asks for the URL again.
        if (fDocument && fDocument->GetResource())
            resource = new UResource(fDocument->GetResource()->GetImp());
        else if (fURL.Length())
            resource = GetUResource(fURL, nullptr, true, nullptr);
        if (resource)
            NewWindow(resource, true, fEncoding);
        return;
    }
    case HM_SUBMIT_FORM: {
        InputGlyph* glyph = nullptr;
        if (!fDocument || message->FindPointer("InputGlyph", reinterpret_cast<void**>(&glyph)) != Y_OK)
            return;
        CString action;
        // The form data belongs to this case, which deletes it on both ways out. An empty action
        // means there is nowhere to send it, and nothing is loaded.
        CString* data = fDocument->SubmitForm(glyph, action);
        if (action.Length() == 0) {
            delete data;
            return;
        }
        NewHTMLDocFromURL(action.mStr, true, data, false, true);
        delete data;
        return;
    }
    case HM_RESET_FORM: {
        InputGlyph* glyph = nullptr;
        if (fDocument && message->FindPointer("InputGlyph", reinterpret_cast<void**>(&glyph)) == Y_OK) {
            fDocument->ResetForm(glyph);
            Invalidate();
        }
        return;
    }
    case kMsgEncodingISO1:
    case kMsgEncodingMacRoman:
    case kMsgEncodingAutoJapanese:
    case kMsgEncodingShiftJIS:
    case kMsgEncodingEUC: {
        // A new encoding needs a case label above and a row here; with the label alone the page
        // would be laid out again in the old encoding.
        static const struct {
            uint32 what;
            uint32 encoding;
        } kEncodings[] = {{kMsgEncodingISO1, kEncodingISO1}, {kMsgEncodingMacRoman, kEncodingMacRoman},
            {kMsgEncodingAutoJapanese, kEncodingAutoJapanese}, {kMsgEncodingShiftJIS, kEncodingShiftJIS},
            {kMsgEncodingEUC, kEncodingEUC}};
        for (const auto& e : kEncodings)
            if (e.what == message->what)
                fEncoding = e.encoding;
        RelayoutView(true);
        return;
    }
    case kMsgRelayoutView:
        RelayoutView(true);
        return;
    case Y_MOUSE_WHEEL_CHANGED:
        // The wheel turns the page's own bars (a frame without them, those
        // of the page it lies in), not the views around the page.
        YView::MessageReceived(message);
        return;
    default:
        // What the page does not answer (back, forward, reload, a URL for
        // another frame) climbs to the views it lies in.
        if (Parent())
            Parent()->MessageReceived(message);
        else
            YView::MessageReceived(message);
    }
}

void HTMLView::MakeFocus(bool focus)
{
    YView::MakeFocus(focus);
}

// Follows one press from start to end. The document's return codes steer it: 0 from MouseDown()
// ends it at once, 6 there and from MouseMoved() means pressed on a link and still on it, and 7
// from MouseUp() means a link was clicked. The loop leaves either a menu command in chosen, a
// cancelled press, or neither, which is an ordinary release. If the button is already up at the
// first GetMouse(), the loop is skipped and the release is handled straight away.
void HTMLView::MouseDown(YPoint where)
{
    if (!fDocument)
        return;
    MakeFocus(true);
    int32 state = fDocument->MouseDown(int32(where.x), int32(where.y));
    if (state == 0)
        return;
    uint32 chosen = 0;
    bool cancelled = false;
    CString menuURL;
    bigtime_t pressTime = Now();
    YPoint point = where;
    uint32 buttons = 0;
    GetMouse(&point, &buttons, true);
    YPoint screenPress = ConvertToScreen(where);
    bool released = false;
    while (buttons) {
        int32 code = fDocument->MouseMoved(int32(where.x), int32(where.y));
        GetMouse(&point, &buttons, true);
        if (!buttons)
            break;
        bool secondary = buttons & Y_SECONDARY_MOUSE_BUTTON;
        if (!chosen && !cancelled && state == 4 && (Now() - pressTime > kHoldTime || secondary)) {
            // The document is told of the release before the menu takes over the mouse, so that
            // its own tracking of the press ends here.
            fDocument->MouseUp(int32(point.x), int32(point.y));
            released = true;
            YPopUpMenu menu("Popup", true, true, Y_ITEMS_IN_COLUMN);
            menu.AddItem(new YMenuItem("Back", new YMessage(kMsgBack)));
            menu.AddItem(new YMenuItem("Forward", new YMessage(kMsgForward)));
            menu.AddSeparatorItem();
            menu.AddItem(new YMenuItem("Add This Page to Bookmark", new YMessage(kMsgAddBookmark)));
            AddBookmarksToMenu(&menu);
            if (YMenuItem* item = menu.Go(screenPress, false, true)) {
                // Go() was told not to deliver the message itself. Posted to this view, Back and
                // Forward are not answered here and climb to the views around through
                // MessageReceived().
                if (item->Message() && Window())
                    Window()->PostMessage(item->Message(), this);
            }
            cancelled = true;
            break;
        }
        bool onLink = !chosen && !cancelled && state == 6 && code == 6;
        if (onLink && (Now() - pressTime > kHoldTime || secondary)) {
            // Only the URL is taken, not the link's target: "Open This Link" reaches FollowLink()
            // with an empty target and so opens in this view.
            fDocument->GetLinkUnderMouse(menuURL);
            fDocument->MouseUp(int32(point.x), int32(point.y));
            released = true;
            YPopUpMenu menu("Popup", true, true, Y_ITEMS_IN_COLUMN);
            menu.AddItem(new YMenuItem("Open This Link", new YMessage(kMsgLinkOpen)));
            auto* newWindow = new YMenuItem("New Window With This Link", new YMessage(kMsgLinkNewWindow));
            menu.AddItem(newWindow);
            menu.AddSeparatorItem();
            auto* bookmark = new YMenuItem("Add Link To Bookmark", new YMessage(kMsgLinkBookmark));
            menu.AddItem(bookmark);
            menu.AddItem(new YMenuItem("Save This Link as...", new YMessage(kMsgLinkSave)));
            menu.AddItem(new YMenuItem("Copy Link Location", new YMessage(kMsgLinkCopy)));
            newWindow->SetEnabled(!gRunningAsReplicant);
            bookmark->SetEnabled(!gRunningAsReplicant);
            YMenuItem* item = menu.Go(screenPress, false, true);
            if (item && item->Message())
                chosen = item->Message()->what;
            else
                cancelled = true;
            break;
        }
        // The holding time starts again whenever the pointer is off the link, so a link's menu
        // needs a full second spent on it without a break, or the secondary button.
        if (!onLink)
            pressTime = Now();
        // Dragging past an edge scrolls one small step per pass. With the 12 pixels set in
        // UpdateScrollBars() and at least 15 milliseconds of sleep in each pass, that is at most
        // 800 pixels a second.
        if (code == 4) {
            YRect bounds = Bounds();
            if (YScrollBar* bar = YView::ScrollBar(Y_VERTICAL)) {
                float small, big;
                bar->GetSteps(&small, &big);
                if (point.y < bounds.top)
                    bar->SetValue(bar->Value() - small);
                else if (point.y >= bounds.bottom)
                    bar->SetValue(bar->Value() + small);
            }
            if (YScrollBar* bar = YView::ScrollBar(Y_HORIZONTAL)) {
                float small, big;
                bar->GetSteps(&small, &big);
                if (point.x < bounds.left)
                    bar->SetValue(bar->Value() - small);
                else if (point.x >= bounds.right)
                    bar->SetValue(bar->Value() + small);
            }
            // This loop keeps the window's thread busy, so update messages would wait until the
            // button is up; drawing is forced here to make the scrolling visible.
            if (Window())
                Window()->UpdateIfNeeded();
        }
        where = point;
        snooze(15000);
    }
    if (cancelled && !chosen)
        return;
    CString url, target;
    if (chosen) {
        url = menuURL;
    } else {
        // An ordinary release follows a link only when the document answers 7; any other answer,
        // as after dragging a selection, ends here.
        if (released || fDocument->MouseUp(int32(point.x), int32(point.y)) != 7)
            return;
        fDocument->GetClickedLink(url, target);
    }
    // Applies to links from the menu as well. A URL or target of exactly 1024 characters still
    // passes, a longer one is ignored without a word.
    if (url.Length() == 0 || url.Length() > 1024 || target.Length() > 1024)
        return;
    switch (chosen) {
    case 0:
    case kMsgLinkOpen:
        FollowLink(url, target);
        break;
    case kMsgLinkNewWindow:
        OpenURL(url, fEncoding);
        break;
    case kMsgLinkSave:
        SaveLink(url.mStr, false);
        break;
    case kMsgLinkBookmark:
        AddBookmark(url.mStr, nullptr);
        break;
    case kMsgLinkCopy:
        CopyLink(url.mStr);
        break;
    default:
        break;
    }
}

// An empty name and "_self" load here, "_blank" goes to OpenURL(), and everything else is sent on
// as HM_ANCHOR. That message is posted, not handled by a direct call, because its handling may
// delete this very view (LBBaseView::NewHTML() removes frames), and MouseDown() has to return
// first.
void HTMLView::FollowLink(const CString& url, const CString& target)
{
    const char* name = target.mStr ? target.mStr : "";
    if (!*name || strcmp(name, "_self") == 0) {
        OpenLink(url.mStr);
        return;
    }
    if (strcmp(name, "_blank") == 0) {
        OpenURL(url, fEncoding);
        return;
    }
    YWindow* window = Window();
    if (!window)
        return;
    YMessage message(HM_ANCHOR);
    message.AddString("url", url.mStr);
    if (strcmp(name, "_parent") == 0) {
        // LBBaseView collects the views with this frame number, keeps the first, deletes the
        // others and loads the URL into the room they covered together.
        message.AddInt32("parent", fFrameNumber);
        YView* base = window->FindView("LBBaseView");
        window->PostMessage(&message, base ? static_cast<YHandler*>(base) : window);
        return;
    }
    // "_top" travels without a target, so the view that handles the message loads the URL in its
    // own place and does not look for a frame of that name.
    if (strcmp(name, "_top") != 0)
        message.AddString("target", name);
    YView* parent = Parent();
    window->PostMessage(&message, parent ? static_cast<YHandler*>(parent) : window);
}

// Codes other than 1 and 3 leave the strip's text as it was, and a pointer outside the bounds is
// not passed to the document.
void HTMLView::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    YView::MouseMoved(where, transit, dragMessage);
    if (!fDocument || !Bounds().Contains(where))
        return;
    int32 code = fDocument->MouseMoved(int32(where.x), int32(where.y));
    if (code == 1) {
        CString url;
        fDocument->GetLinkUnderMouse(url);
        SetProgressStr(DisplayURL(url.mStr ? url.mStr : "").c_str());
    } else if (code == 3) {
        SetProgressStr(" ");
    }
}

// The scrolling keys work through the vertical bar, so without one they go to YView like any other
// key. The large step is the view's height, as UpdateScrollBars() sets it: a page key moves by one
// full view.
void HTMLView::KeyDown(const char* bytes, int32 count)
{
    YScrollBar* bar = YView::ScrollBar(Y_VERTICAL);
    if (!bar || count < 1) {
        YView::KeyDown(bytes, count);
        return;
    }
    float small, big, low, high;
    bar->GetSteps(&small, &big);
    bar->GetRange(&low, &high);
    switch (bytes[0]) {
    case Y_UP_ARROW: bar->SetValue(bar->Value() - small); break;
    case Y_DOWN_ARROW: bar->SetValue(bar->Value() + small); break;
    case Y_HOME: bar->SetValue(0); break;
    case Y_END: bar->SetValue(high); break;
    case Y_BACKSPACE:
    case Y_PAGE_UP: bar->SetValue(bar->Value() - big); break;
    case Y_PAGE_DOWN:
    case Y_SPACE: bar->SetValue(bar->Value() + big); break;
    default: YView::KeyDown(bytes, count);
    }
}

// Mode 0 means no bars and 1 means both bars even when the page fits; with any other value a bar
// appears when there is at least one pixel to scroll.
void HTMLView::SetScrolling(int32 mode)
{
    fScrolling = mode;
    UpdateScrollBars();
}

// Brings both bars in line with the document's size, the view's size and fScrolling. It has to run
// after each change of one of these. CreateScrollBar() calls it again from within, which ends
// because the bar just made is then found.
void HTMLView::UpdateScrollBars()
{
    if (!fDocument)
        return;
    struct Axis {
        orientation posture;
        float viewSize;
        float content;
        float* pending;
    };
    float viewHeight = float(int32(Frame().Height()));
    float viewWidth = float(int32(Frame().Width()));
    Axis axes[2] = {{Y_VERTICAL, viewHeight, float(fDocument->GetHeight()), &fPendingScroll.y},
        {Y_HORIZONTAL, viewWidth, float(fDocument->GetWidth() + 8), &fPendingScroll.x}};
    for (Axis& axis : axes) {
        // Creating or removing one bar changes the other axis's room.
        if (axis.posture == Y_HORIZONTAL)
            axis.viewSize = float(int32(Frame().Width()));
        else
            axis.viewSize = float(int32(Frame().Height()));
        // A page 1000 high in a view of 400 has a range of 600 and a proportion of 0.4.
        float range = std::max(0.0f, axis.content - axis.viewSize);
        YScrollBar* bar = YView::ScrollBar(axis.posture);
        if (!bar) {
            // Without a bar the user could not get back from a scrolled position, so this axis is
            // returned to 0 and the other one is left where it is.
            if ((range < 1 && fScrolling != 1) || fScrolling == 0) {
                YPoint at = Bounds().LeftTop();
                if (axis.posture == Y_VERTICAL)
                    at.y = 0;
                else
                    at.x = 0;
                if (at != Bounds().LeftTop())
                    YView::ScrollTo(at);
            } else {
                // The nested call has already set the new bar's range, steps and any pending
                // position, so this pass has nothing left to do for the axis.
                CreateScrollBar(axis.posture);
            }
            continue;
        }
        if ((range < 1 || fScrolling == 0) && fScrolling != 1) {
            DestroyScrollBar(axis.posture);
            continue;
        }
        float low, high;
        bar->GetRange(&low, &high);
        if (high != range) {
            bar->SetRange(0, range);
            bar->SetProportion(axis.content > 0 ? axis.viewSize / axis.content : 1);
            bar->SetSteps(12, axis.viewSize);
        }
        // A wanted position waits until the page is long enough: 900 is kept while the range is
        // 600 and applied once it reaches 900. The value -1 means none is waiting, which also
        // keeps later calls from pulling the page back.
        if (*axis.pending != -1 && *axis.pending <= range) {
            bar->SetValue(*axis.pending);
            *axis.pending = -1;
        }
    }
}

// Cuts the bar's strip out of the view's own frame. For a view from (0, 0) to (400, 300) the
// vertical bar covers 387 to 401 across and -1 to 301 down, and the view shrinks to end at 386.
// FitInto() relies on the same one-pixel offsets. A view without a parent gets no bar, since there
// is nothing to hold it.
void HTMLView::CreateScrollBar(orientation posture)
{
    if (YView::ScrollBar(posture) || !Parent())
        return;
    YRect frame = Frame();
    YRect rect;
    if (posture == Y_HORIZONTAL) {
        rect = frame;
        rect.top = rect.bottom - kBarThickness;
        rect.InsetBy(-1, 0);
        rect.OffsetBy(0, 1);
        // The other bar is shortened along with the view, which leaves the corner between the two
        // free.
        if (YScrollBar* other = YView::ScrollBar(Y_VERTICAL))
            other->ResizeBy(0, -kBarThickness);
        ResizeBy(0, -kBarThickness);
    } else {
        rect = frame;
        rect.left = rect.right - kBarThickness;
        rect.InsetBy(0, -1);
        rect.OffsetBy(1, 0);
        if (YScrollBar* other = YView::ScrollBar(Y_HORIZONTAL))
            other->ResizeBy(-kBarThickness, 0);
        ResizeBy(-kBarThickness, 0);
    }
    auto* bar = new YScrollBar(rect, nullptr, this, 0, 0, posture);
    // A frame's bars do not follow their parent's size: RelayoutFrames() removes them and has them
    // made again for the new rectangle.
    if (fIsFrame)
        bar->SetResizingMode(Y_FOLLOW_NONE);
    else if (posture == Y_HORIZONTAL)
        bar->SetResizingMode(Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM);
    else
        bar->SetResizingMode(Y_FOLLOW_TOP_BOTTOM | Y_FOLLOW_RIGHT);
    // The parent holds the bar so that it does not scroll with the page. It also means that
    // deleting this view leaves the bar behind unless DestroyScrollBar() was called before.
    Parent()->AddChild(bar);
    // The bar was made with an empty range; this call gives it its real one, and checks the other
    // axis, which has just lost room.
    UpdateScrollBars();
}

// Undoes CreateScrollBar(): the view and the other bar, if there is one, grow back by the bar's
// thickness. Without a bar nothing happens, so callers need not check first.
void HTMLView::DestroyScrollBar(orientation posture)
{
    YScrollBar* bar = YView::ScrollBar(posture);
    if (!bar)
        return;
    bar->RemoveSelf();
    delete bar;
    if (posture == Y_VERTICAL) {
        ResizeBy(kBarThickness, 0);
        if (YScrollBar* other = YView::ScrollBar(Y_HORIZONTAL))
            other->ResizeBy(kBarThickness, 0);
    } else {
        ResizeBy(0, kBarThickness);
        if (YScrollBar* other = YView::ScrollBar(Y_VERTICAL))
            other->ResizeBy(0, kBarThickness);
    }
}

// Places the view and the bars it has so that together they fill frame. For a frame 400 wide with
// a vertical bar, the view ends at 386 and the bar starts at 387. The bars themselves are kept, so
// a later DestroyScrollBar() returns the right amount of room.
void HTMLView::FitInto(YRect frame)
{
    YScrollBar* vertical = YView::ScrollBar(Y_VERTICAL);
    YScrollBar* horizontal = YView::ScrollBar(Y_HORIZONTAL);
    YRect view = frame;
    if (vertical)
        view.right -= kBarThickness;
    if (horizontal)
        view.bottom -= kBarThickness;
    MoveTo(view.LeftTop());
    ResizeTo(view.Width(), view.Height());
    if (vertical) {
        vertical->MoveTo(view.right + 1, view.top - 1);
        vertical->ResizeTo(kBarThickness, view.Height() + 2);
    }
    if (horizontal) {
        horizontal->MoveTo(view.left - 1, view.bottom + 1);
        horizontal->ResizeTo(view.Width() + 2, kBarThickness);
    }
}

void HTMLView::ResetScrollBars()
{
    DestroyScrollBar(Y_HORIZONTAL);
    DestroyScrollBar(Y_VERTICAL);
    // Leaves the view scrolled away from the page's origin; the next UpdateScrollBars() brings an
    // axis that gets no bar back to 0.
    YView::ScrollTo(YPoint(-10000, -10000));
}

// A y that is already in view moves nothing: with bounds from 100 to 500, 480 stays put while 500
// scrolls. Negative values, which FindString() can pass for a match near the top, count as 0.
void HTMLView::ScrollToV(float y)
{
    if (y < 0)
        y = 0;
    YRect bounds = Bounds();
    if (bounds.top <= y && y < bounds.bottom)
        return;
    if (YScrollBar* bar = YView::ScrollBar(Y_VERTICAL))
        bar->SetValue(y);
    else
        ScrollTo(YPoint(bounds.left, y));
}

// Compares byte by byte without regard to case, from the end of the selection: with 4 bytes
// selected at 10 it starts at 14, so repeated calls step from match to match. A match is selected
// and scrolled into view; a failure beeps and leaves the selection alone.
bool HTMLView::FindString(const char* text)
{
    if (!fDocument || !text || !*text)
        return false;
    const char* page = fDocument->GetText();
    int32 length = fDocument->GetTextLength();
    int32 start = 0, selected = 0;
    if (fDocument->GetSelection(&start, &selected))
        start += selected;
    else
        start = 0;
    size_t textLength = strlen(text);
    char first = text[0];
    // The casts matter: tolower() and toupper() are undefined for negative values, which bytes
    // from 0x80 up would be where char is signed.
    char lower = char(tolower(uint8(first))), upper = char(toupper(uint8(first)));
    for (int32 p = start; page && p + int32(textLength) <= length; p++) {
        if (page[p] != lower && page[p] != upper)
            continue;
        bool match = true;
        for (size_t i = 1; i < textLength && match; i++)
            match = tolower(uint8(page[p + int32(i)])) == tolower(uint8(text[i]));
        if (!match)
            continue;
        if (Window())
            Window()->Activate(true);
        fDocument->SelectText(p, int32(textLength));
        MakeFocus(true);
        int32 top = fDocument->GetSelectionTop();
        // Keeps 20 pixels of the page above the match; a top of -1 gives no position to scroll to.
        if (top != -1)
            ScrollToV(float(top - 20));
        Invalidate();
        return true;
    }
    beep();
    return false;
}

// With bands of 500, a height of 1000 gives 2 pages and 1001 gives 3. An empty page or band gives
// 0, which also avoids dividing by zero.
int32 HTMLView::PrintedPages(int32 height, int32 bandHeight)
{
    if (height <= 0 || bandHeight <= 0)
        return 0;
    // A page of exactly n bands is n pages, not n + 1.
    return (height + bandHeight - 1) / bandHeight;
}

void HTMLView::Print()
{
    if (!fDocument || fDocument->GetHeight() == 0)
        return;
    YPrintJob job(fTitle ? fTitle : "Lumbra Print");
    if (job.ConfigPage() != Y_OK || job.ConfigJob() != Y_OK)
        return;
    YRect r = job.PrintableRect();
    r.OffsetTo(0, 0);
    int32 pages = PrintedPages(fDocument->GetHeight(), int32(r.Height()));
    job.BeginJob();
    fPrinting = true;
    for (int32 i = 0; i < pages && job.CanContinue(); i++) {
        int32 page = i + 1;
        // Pages outside the chosen range are not drawn, yet r still moves on below, so page 3
        // shows the third band whichever page the printing starts from.
        if (page >= job.FirstPage() && page <= job.LastPage()) {
            job.DrawView(this, r, YPoint(0, 0));
            job.SpoolPage();
            if (!job.CanContinue())
                break;
        }
        r.OffsetBy(0, r.Height());
    }
    // The loop is left only by its condition or a break, so the flag is reset also when the job
    // stops halfway.
    fPrinting = false;
    if (job.CanContinue())
        job.CommitJob();
    // A job that could not be written or handed to the print server is
    // told: nothing will come out of the printer.
    const status_t status = job.InitCheck();
    if (status != Y_OK && status != Y_CANCELED)
        ShowOopsAlert((std::string("The page could not be printed: ") + status_string(status) + ".").c_str());
}

// Takes an explicit length, so bytes need not end in a zero. Nothing is copied if the clipboard
// cannot be locked; Commit() is what makes the new data available to others.
void HTMLView::CopyToClipboard(const char* bytes, int32 length)
{
    if (!yeb_clipboard->Lock())
        return;
    yeb_clipboard->Clear();
    if (YMessage* data = yeb_clipboard->Data())
        data->AddData("text/plain", Y_MIME_TYPE, bytes, length);
    yeb_clipboard->Commit();
    yeb_clipboard->Unlock();
}

void HTMLView::CopyLink(const char* url)
{
    if (url)
        CopyToClipboard(url, int32(strlen(url)));
}

// Proposes the part after the last slash: "docs/page.html" gives "page.html", and "docs/" gives
// "untitled". The uint8 cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as control
// characters where char is signed.
std::string HTMLView::SaveName(const char* url)
{
    const char* slash = url ? strrchr(url, '/') : nullptr;
    std::string name = slash ? slash + 1 : (url ? url : "");
    bool control = false;
    for (char c : name)
        control |= uint8(c) < 0x20 || c == 0x7F;
    if (name.empty() || name == "." || name == ".." || control)
        return "untitled";
    return name;
}

// Only opens the panel; the save itself happens in ReallySaveLink() when the answer arrives. URL
// and flag travel in the message, to which the panel adds the directory and name. There is one
// panel per view, made on first use: while it is showing, a second request beeps and brings it
// forward.
void HTMLView::SaveLink(const char* url, bool openWhenDone)
{
    if (fSavePanel && fSavePanel->IsShowing()) {
        beep();
        if (fSavePanel->Window())
            fSavePanel->Window()->Activate(true);
        return;
    }
    if (!fSavePanel)
        fSavePanel = new YFilePanel(Y_SAVE_PANEL, nullptr, nullptr, 0, true, nullptr, nullptr, false, true);
    YMessage message(kMsgSaveLinkAnswer);
    message.AddString("url", url);
    message.AddBool("open", openWhenDone);
    fSavePanel->SetTarget(YMessenger(this));
    fSavePanel->SetMessage(&message);
    fSavePanel->SetSaveText(SaveName(url).c_str());
    fSavePanel->Show();
}

// An answer lacking the URL, name or directory is dropped silently, while a missing "open" counts
// as false. A path or resource that cannot be had leaves resource null and ends in the alert.
void HTMLView::ReallySaveLink(YMessage* message)
{
    const char* url = nullptr;
    const char* name = nullptr;
    bool open = false;
    entry_ref directory;
    if (message->FindString("url", &url) != Y_OK || message->FindString("name", &name) != Y_OK
        || message->FindRef("directory", &directory) != Y_OK)
        return;
    message->FindBool("open", &open);
    // The file is not made (nor an old one of that name emptied) before
    // the save: one that cannot be made leaves what had the name as it was.
    YDirectory folder(&directory);
    YEntry entry;
    YPath path;
    UResource* resource = nullptr;
    if (folder.InitCheck() == Y_OK && entry.SetTo(&folder, name) == Y_OK && entry.GetPath(&path) == Y_OK)
        resource = GetUResource(CString(url), nullptr, false, path.Path());
    if (!resource) {
        YAlert* alert = new YAlert("Error", FormatWithURL("There was an error saving '%s'", url).c_str(), "OK",
            nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT);
        alert->Go();
        return;
    }
    OpenDownloadWindow(resource, url, path.Path(), open);
}
