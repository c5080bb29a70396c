// HTMLView: loading a document, the pulse that drives it, and the reports to
// the neighbouring views.

#include "HTMLView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <FilePanel.h>
#include <Window.h>
#include <YMessage.h>
#include <YRoster.h>
#include <ground/Kernel.h>

#include "LBBaseView.h"
#include "LinkHistory.h"
#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "MovieWindow.h"
#include "URLView.h"
#include "YebDrawPort.h"
#include "YebPlatform.h"
#include "document/Document.h"
#include "frame/FrameList.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "url/URLParser.h"

namespace {

// How long one pulse may read a page that has fully arrived (the browser
// window pulses every 50 ms).
constexpr bigtime_t kIdleSlice = 30000;

// Matches by substring, so a type with parameters such as "text/html; charset=x" still counts as
// text/html. A null type matches nothing.
bool Contains(const char* type, const char* what)
{
    return type && strstr(type, what);
}

// The part of a URL after its last "/".
std::string LastPart(const char* url)
{
    const char* slash = strrchr(url, '/');
    return slash ? slash + 1 : url;
}

// Text for an HTML page: <, >, & and " as entities.
std::string Escaped(const std::string& text)
{
    // Works on single characters, so text that already holds an entity is escaped again: "&lt;"
    // becomes "&amp;lt;". The quote matters because QualifyNewDoc puts a URL inside SRC="...".
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// A frame's view follows nothing, since RelayoutView hands the new rectangle to RelayoutFrames
// when the frame set changes size. Y_PULSE_NEEDED is essential: loading, layout and titles all
// advance from Pulse.
HTMLView::HTMLView(YRect frame, const char* name, UResource* resource, LinkHistory* history, bool openAsText,
    uint32 encoding, bool isFrame)
    : YView(frame, name, isFrame ? Y_FOLLOW_NONE : Y_FOLLOW_ALL_SIDES,
          Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE)
    , fHistory(history)
{
    InitData(resource, openAsText, encoding, isFrame);
}

// The frame list is reference counted, so the view gives up its reference instead of deleting the
// list. fHistory and fExtra are borrowed and left alone.
HTMLView::~HTMLView()
{
    delete fPending;
    delete fDocument;
    delete fSavePanel;
    if (fFrames)
        fFrames->Dereference();
}

// Shared by both constructors. It overwrites the pointers without freeing what they held, so it
// suits a newly built view and not one already in use. fHistory is left as the constructor set it.
void HTMLView::InitData(UResource* resource, bool openAsText, uint32 encoding, bool isFrame)
{
    fEncoding = encoding;
    fPending = resource;
    fPendingIsForm = false;
    fOpenAsText = openAsText;
    fDocument = nullptr;
    fTitle = nullptr;
    fAnchor.clear();
    fLastStatus = kStoreIdle;
    // No real byte count is -1, so the first comparison in Pulse differs and a report goes out.
    fLastDone = fLastExpected = -1;
    fPendingScroll.Set(-1, -1);
    // The value 3 lasts until the next document: NewHTMLDoc turns it into 2 and keeps any other
    // value.
    fScrolling = 3;
    fFrameNumber = -1;
    fFrames = nullptr;
    fExtra = nullptr;
    fIsFrame = isFrame;
    fSavePanel = nullptr;
}

void HTMLView::AttachedToWindow()
{
    Window()->SetPulseRate(100000);
    YView::AttachedToWindow();
    MakeFocus(true);
}

void HTMLView::Draw(YRect update)
{
    if (!fDocument)
        return;
    // YRect includes its right and bottom edges while OrdRect stops before them, hence the + 1: an
    // update from 0 to 99 becomes 0 to 100. UpdateDocRect does the reverse.
    OrdRect rect(int32(update.left), int32(update.top), int32(update.right + 1), int32(update.bottom + 1));
    fDocument->Draw(rect, !fPrinting);
}

// Records the position in the history entry's extra data as the user scrolls. SetExtra reads it
// back when that entry is shown again.
void HTMLView::ScrollTo(YPoint where)
{
    YView::ScrollTo(where);
    if (fExtra)
        fExtra->SetScrollPosition(where.x, where.y);
}

void HTMLView::SetExtra(ExtraPageData* extra)
{
    fExtra = extra;
    if (extra)
        fPendingScroll.Set(extra->ScrollX(), extra->ScrollY());
}

// Returns the form values of the shown page if they belong to the current history entry, otherwise
// null. The page must be complete, and its URL must equal the entry's, or values would be stored
// with the wrong page once the history has moved on.
CLinkedList* HTMLView::GetUserValues()
{
    if (!fDocument || !fHistory || !fHistory->Current())
        return nullptr;
    int32 done, expected;
    if (fDocument->GetStatus(&done, &expected) != kStoreComplete)
        return nullptr;
    UResource* resource = fDocument->GetResource();
    if (!resource || strcmp(fHistory->Current()->URL(), resource->GetURL() ? resource->GetURL() : "") != 0)
        return nullptr;
    return fDocument->GetUserValues();
}

// Falls back to the window itself when no view has that name. Without a window the message is
// dropped, so the reports can be called on a detached view.
void HTMLView::PostToNamed(const char* name, YMessage* message)
{
    YWindow* window = Window();
    if (!window)
        return;
    YView* view = window->FindView(name);
    window->PostMessage(message, view ? static_cast<YHandler*>(view) : window);
}

void HTMLView::SetButtonEnabled(int32 index, bool enabled)
{
    if (!Window())
        return;
    // The cast also yields null when the view isn't found, so a view embedded without a URLView
    // skips the button quietly.
    if (auto* strip = dynamic_cast<URLView*>(Window()->FindView("URLView")))
        strip->SetButtonEnabled(index, enabled);
}

void HTMLView::SetURLText(const char* url, bool select)
{
    SetButtonEnabled(3, true);
    YMessage message(kMsgSetURLText);
    message.AddString("url", DisplayURL(url).c_str());
    message.AddBool("select", select);
    PostToNamed("url", &message);
}

void HTMLView::SetProgress(StoreStatus status, int32 done, int32 expected)
{
    YMessage message(kMsgProgress);
    message.AddInt32("status", int32(status));
    message.AddInt32("done", done);
    message.AddInt32("of", expected);
    PostToNamed("Progress", &message);
}

void HTMLView::SetProgressStr(const char* text)
{
    YMessage message(kMsgProgressText);
    message.AddString("str", text ? text : "");
    PostToNamed("Progress", &message);
}

void HTMLView::GetVisibleRect(OrdRect& rect) const
{
    YRect b = Bounds();
    rect.top = int32(b.top);
    rect.left = int32(b.left);
    rect.bottom = int32(b.bottom);
    rect.right = int32(b.right);
}

void HTMLView::UpdateDocRect(const OrdRect& rect)
{
    Invalidate(YRect(float(rect.left), float(rect.top), float(rect.right - 1), float(rect.bottom - 1)));
    // Has the invalidated part drawn now instead of waiting for the window to get round to it.
    if (Window())
        Window()->UpdateIfNeeded();
}

void HTMLView::Launch(const char* url)
{
    // The message imitates a command line: the first argument stands for the program name and the
    // second is the URL, which makes argc 2.
    YMessage argv(Y_ARGV_RECEIVED);
    argv.AddString("argv", "E-Mail");
    argv.AddString("argv", url);
    argv.AddInt32("argc", 2);
    yeb_roster->Launch("text/x-email", &argv);
}

// Starts a load and returns; the old page stays on screen until Pulse, through QualifyNewDoc,
// knows the type of the new resource. A URL that fails ValidateURL is ignored, and a mail link
// goes to Launch without touching the view.
void HTMLView::NewHTMLDocFromURL(const char* url, bool isForm, const CString* formData, bool acceptStale,
    bool addToHistory)
{
    CString text(url);
    if (!ValidateURL(text))
        return;
    // Mail links by their scheme, not by "mailto:" anywhere in the URL.
    if (strncasecmp(text.mStr, "mailto:", 7) == 0) {
        Launch(text.mStr);
        return;
    }
    // Only a server takes a form: one whose action is a file (a page on
    // disk sent with GET) is read as its URL with the query, as a link.
    const bool toServer = isForm && strncasecmp(text.mStr, "http:", 5) == 0;
    UResource* resource = toServer ? GetUResourceFromForm(text, formData ? *formData : CString(), this)
                                   : GetUResource(text, this, acceptStale, nullptr);
    if (!resource) {
        ShowOopsAlert(FormatWithURL("Sorry, but I can't find '%s' anywhere", text.mStr).c_str());
        return;
    }
    // Replaced only after the new resource exists, so a URL that can't be found leaves a load
    // already under way undisturbed.
    delete fPending;
    fPending = resource;
    fPendingIsForm = isForm;
    SetProgressStr("Opening...");
    fAddToHistory = addToHistory;
    if (!fIsFrame)
        fScrolling = 3;
    // Detaches the view from the old entry's extra data, so scrolling while the new page loads no
    // longer changes the position stored there.
    SetExtra(nullptr);
    // Form values must be taken while the old document still exists, since NewHTMLDoc deletes it.
    // NewHTMLDoc passes the stored values to the document it builds.
    if (fHistory && fHistory->Current())
        if (CLinkedList* values = GetUserValues())
            fHistory->Current()->Extra()->SetUserValues(values);
    // Button 2 is on while something loads; QualifyNewDoc and Pulse turn it off when the load
    // ends.
    SetButtonEnabled(2, true);
}

void HTMLView::ClearPending()
{
    delete fPending;
    fPending = nullptr;
    fPendingIsForm = false;
}

// Decides what becomes of the pending resource, and is run on every pulse. While the type is
// unknown it returns and leaves fPending for the next pulse. After that the resource is reported
// as failed, handed to the movie window, shown as a page, or offered for saving.
void HTMLView::QualifyNewDoc()
{
    if (!fPending)
        return;
    // Status, type and URL are read together under the lock. The strings are copied because the
    // resource may be deleted further down while they are still needed.
    fPending->Lock();
    StoreStatus status = fPending->GetStatus();
    const char* typeText = fPending->GetContentType();
    std::string type = typeText ? typeText : "";
    std::string url = fPending->GetURL() ? fPending->GetURL() : "";
    fPending->Unlock();
    if (status == kStoreFailed) {
        SetButtonEnabled(2, false);
        SetProgressStr("");
        // fPending is emptied before the alert, so a later pulse can't find the failed resource
        // and report it again.
        UResource* failed = fPending;
        fPending = nullptr;
        fPendingIsForm = false;
        delete failed;
        ShowOopsAlert(("Can't open '" + DisplayURL(url.c_str()) + "'").c_str());
        return;
    }
    if (type.empty())
        return;
    if (Contains(type.c_str(), "video/quicktime") || Contains(type.c_str(), "video/mpeg")) {
        // Movies are not streamed: the movie window takes the resource once
        // it is complete. Until then it stays pending and its progress
        // shows; a movie that can no longer complete is offered for saving.
        if (status != kStoreComplete && status != kStoreUnusable)
            return;
        UResource* movie = fPending;
        fPending = nullptr;
        fPendingIsForm = false;
        SetButtonEnabled(2, false);
        SetProgressStr("");
        // A complete movie passes to the movie window and is not deleted here. In the other branch
        // the view still owns it and must delete it.
        if (status == kStoreComplete)
            OpenMovieWindow(movie);
        else {
            SaveLink(url.c_str(), true);
            delete movie;
        }
        return;
    }
    // Emptied for each document that gets this far and set again for pictures, so a picture's URL
    // never outlives its page.
    fSaveURL = CString();
    if (!Contains(type.c_str(), "text/html") && !Contains(type.c_str(), "text/plain")
        && !Contains(type.c_str(), "text/text")) {
        if (Contains(type.c_str(), "image/gif") || Contains(type.c_str(), "image/jpeg")
            || Contains(type.c_str(), "image/jpg")) {
            fSaveURL = url.c_str();
            // For ".../cat.gif" this builds a small white page titled "cat.gif" whose IMG tag
            // points back to the picture's URL. The generated resource keeps that same URL, so the
            // history and the URL field show the picture's address.
            std::string page = "<HTML><HEAD><TITLE>" + Escaped(LastPart(url.c_str()))
                + "</TITLE></HEAD><BODY BGCOLOR=FFFFFF><CENTER><IMG SRC=\"" + Escaped(url) + "\"></BODY>";
            UResource* generated = NewUResourceFromData(page.data(), int32(page.size()), url.c_str(), "text/html");
            delete fPending;
            fPending = generated;
            SetButtonEnabled(2, false);
            SetProgressStr("");
        } else {
            SetButtonEnabled(2, false);
            SetProgressStr("");
            SaveLink(url.c_str(), true);
            ClearPending();
            return;
        }
    }
    // The document takes the resource over, so fPending is emptied first; otherwise ClearPending
    // or the destructor would delete it a second time.
    UResource* resource = fPending;
    fPending = nullptr;
    NewHTMLDoc(resource, fOpenAsText, false);
    fPendingIsForm = false;
    // Opening as text applies to one document; the next one is shown by its type again.
    fOpenAsText = false;
}

// Replaces whatever the view shows with a new document on resource, which must not be null.
// QualifyNewDoc calls it for a new page and RelayoutView, with reshow set, for the same page
// again. Old frames, document and child views go first, and the new document is then laid out by
// later pulses.
void HTMLView::NewHTMLDoc(UResource* resource, bool openAsText, bool reshow)
{
    // Without a fragment fAnchor is left alone, because OpenLink may have stored one there before
    // the load began.
    if (const char* fragment = resource->GetFragment())
        fAnchor.assign(fragment, std::min<size_t>(strlen(fragment), 255));
    if (fScrolling == 3)
        fScrolling = 2;
    if (fFrames) {
        fFrames->Dereference();
        fFrames = nullptr;
    }
    delete fDocument;
    fDocument = nullptr;
    KillChildren();
    auto* port = static_cast<YebDrawPort*>(gPlatform->NewDrawPort());
    port->SetView(this);
    port->SetEncoding(int32(fEncoding));
    // The entry is added here and not when the link is followed, so failed loads, movies and saved
    // files leave no trace in the history. It has to precede SetExtra, which relies on Current()
    // being the new entry.
    if (fAddToHistory && fHistory) {
        fAddToHistory = false;
        fHistory->Add(CString(resource->GetURL()), Name(), nullptr);
    }
    if (!fIsFrame && fHistory)
        SetExtra(fHistory->Current() ? fHistory->Current()->Extra() : nullptr);
    CLinkedList* saved = nullptr;
    if (fHistory && fHistory->Current())
        saved = fHistory->Current()->Extra()->GetUserValues();
    fDocument = NewDocument(resource, port, this, openAsText, int32(fEncoding), reshow, saved);
    // The title pointer came from the deleted document, so it is dropped and Pulse asks the new
    // document for one.
    fTitle = nullptr;
    fNamedByURL = false;
    fURL = resource->GetURL();
    if (fHistory) {
        SetButtonEnabled(0, fHistory->CanGoBack());
        SetButtonEnabled(1, fHistory->CanGoForward());
    }
    SetButtonEnabled(2, true);
    if (!fIsFrame)
        SetURLText(fURL.mStr, false);
    SetViewColor(255, 255, 255);
    fLastStatus = kStoreIdle;
    fLastDone = fLastExpected = -1;
    // Width() is one less than the number of pixels: a view from 0 to 799 has width 799, giving
    // 800 - 16 = 784. RelayoutView uses the same formula, and the two must agree or a resize would
    // change the layout by itself.
    fDocument->SetWidth(int32(Bounds().Width() + 1) - 16);
    UpdateScrollBars();
    Invalidate();
}

// One step of the view's life. It first settles the pending resource, which may replace the
// document, then works on the document: title, frames, parsing, progress, anchor and refresh. The
// order matters, since a frame set ends the pulse early and deletes the document.
void HTMLView::Pulse()
{
    YView::Pulse();
    // A view rebuilt from an archive starts without a history and takes it from the surrounding
    // LBBaseView. Its first page wasn't requested through NewHTMLDocFromURL, so the entry is added
    // here.
    if (!fHistory && Window()) {
        if (auto* base = dynamic_cast<LBBaseView*>(Window()->FindView("LBBaseView"))) {
            fHistory = base->GetLinkHistory();
            if (fPending && fPending->GetURL())
                fHistory->Add(CString(fPending->GetURL()), nullptr, nullptr);
        }
    }
    QualifyNewDoc();
    if (fPending) {
        StoreStatus status = fPending->GetStatus();
        if (status != fLastStatus) {
            SetProgress(status, 0, 0);
            fLastStatus = status;
        }
    }
    if (!fDocument)
        return;
    // Asked again on each pulse until the document has a title. Frames and replicants keep it
    // without renaming the window, which isn't theirs.
    if (!fTitle) {
        fTitle = fDocument->GetTitle();
        if (fTitle && !gRunningAsReplicant && !fIsFrame) {
            if (Window())
                Window()->SetTitle(DisplayURL(fTitle).c_str());
            if (fHistory && fHistory->Current())
                fHistory->Current()->SetTitle(fTitle);
        }
    }
    FrameList* frames = nullptr;
    if (!fFrames && fDocument->GetNewFrameList(&frames) && frames) {
        if (fHistory && fHistory->Current())
            fHistory->Current()->SetFrameList(frames);
        SetScrolling(0);
        SetViewColor(Y_TRANSPARENT_32_BIT);
        SetupFrames(frames, Frame().OffsetToCopy(0, 0), 0);
        // The view holds the list through SetupFrames; the hand-over's
        // reference goes.
        frames->Dereference();
        // The children show the pages from now on, so the document that described the frames is
        // finished. The rest of the pulse needs a document, hence the return.
        delete fDocument;
        fDocument = nullptr;
        return;
    }
    // Taken before parsing and compared afterwards, so the scroll bars are updated only when the
    // page has changed height.
    int32 height = fDocument->GetHeight();
    OrdRect visible;
    GetVisibleRect(visible);
    // A page whose bytes are all there is read for a slice of the pulse,
    // not one piece per pulse; what changed is drawn once at the end.
    const bigtime_t start = system_time();
    OrdRect changed(0, 0, 0, 0);
    bool anyChange = false;
    do {
        if (fDocument->Idle(visible) == 13) {
            OrdRect invalid;
            if (fDocument->GetInvalidRect(&invalid)) {
                // The first rectangle replaces the zero one, which would otherwise stretch the
                // union to the top left corner. Later ones widen it: (10,10,50,20) and
                // (0,30,40,60), as left, top, right, bottom, give (0,10,50,60).
                if (!anyChange)
                    changed = invalid;
                changed.Set(std::min(changed.left, invalid.left), std::min(changed.top, invalid.top),
                    std::max(changed.right, invalid.right), std::max(changed.bottom, invalid.bottom));
                anyChange = true;
            }
        }
    } while (fDocument->IsParsing() && fDocument->GetResource()
        && fDocument->GetResource()->GetStatus() == kStoreComplete && system_time() - start < kIdleSlice);
    if (anyChange)
        UpdateDocRect(changed);
    if (height != fDocument->GetHeight())
        UpdateScrollBars();
    // While another resource is pending the progress display belongs to that load, so the shown
    // document doesn't report.
    if (!fPending) {
        int32 done, expected;
        StoreStatus status = StoreStatus(fDocument->GetStatus(&done, &expected));
        if (status != fLastStatus || done != fLastDone) {
            SetProgress(status, done, expected);
            // The strip drops a report equal to the one before (a page as
            // quick as the last one): "Opening..." is cleared all the same.
            if (status == kStoreComplete && fLastStatus != kStoreComplete)
                SetProgressStr(" ");
            fLastStatus = status;
            fLastDone = done;
            fLastExpected = expected;
        }
        if (status <= kStoreIdle || status == kStoreComplete || status >= kStoreUnusable)
            SetButtonEnabled(2, false);
        // A page that has come whole without a title (a text file, a bare
        // page of a server): the window is named by its URL; it kept the
        // title of the page before, naming a page no longer shown.
        if (status == kStoreComplete && !fTitle && !fNamedByURL && !gRunningAsReplicant && !fIsFrame && Window()) {
            Window()->SetTitle(DisplayURL(fURL.mStr).c_str());
            fNamedByURL = true;
        }
    }
    if (!fAnchor.empty()) {
        // A negative result means the anchor has no position yet; fAnchor is kept and tried again
        // on the next pulse. An anchor at 500 scrolls to 480, leaving a little room above it.
        int32 top = fDocument->GetAnchorTop(fAnchor.c_str());
        if (top >= 0) {
            ScrollToV(float(top - 20));
            fAnchor.clear();
        }
    }
    CString refresh;
    // A refresh without a URL opens the current page again. OpenLink only posts a message, so the
    // document isn't replaced in the middle of this pulse.
    if (fDocument->CheckRefresh(refresh))
        OpenLink(refresh.Length() ? refresh.mStr : fURL.mStr);
}

// Splits off the anchor and posts the rest to this view. "page.html#top" stores "top" and posts
// "page.html". For "#top" nothing is left to load, so the stored anchor alone makes the next pulse
// scroll the present page.
void HTMLView::OpenLink(const char* url)
{
    if (!url || !*url)
        return;
    fAnchor.clear();
    std::string text = url;
    size_t hash = text.rfind('#');
    if (hash != std::string::npos) {
        fAnchor = text.substr(hash + 1, 255);
        text.erase(hash);
    }
    if (text.empty()) {
        SetURLText(fURL.mStr, false);
        return;
    }
    YMessage message(HM_ANCHOR);
    message.AddString("url", text.c_str());
    if (Window())
        Window()->PostMessage(&message, this);
}

// Fits the content to a new frame size, and does nothing if the frame is the one last laid out.
// With reload set, the document is rebuilt from data already held instead of being fetched.
void HTMLView::RelayoutView(bool reload)
{
    if (!reload && Frame() == fLastFrame)
        return;
    fLastFrame = Frame();
    if (reload) {
        if (fDocument && fDocument->GetResource()) {
            // A second resource on the same imp is made first, because NewHTMLDoc deletes the old
            // document before building the new one.
            auto* again = new UResource(fDocument->GetResource()->GetImp());
            NewHTMLDoc(again, fOpenAsText, true);
        }
        return;
    }
    Invalidate();
    if (fDocument)
        fDocument->SetWidth(int32(Bounds().Width() + 1) - 16);
    else if (fFrames)
        RelayoutFrames(fFrames, Frame().OffsetToCopy(0, 0));
    UpdateScrollBars();
}

// Fetches the page anew. The old resource is let go and its cache entry expired by Reset before
// the request, or the cached copy could be served again.
void HTMLView::Reload()
{
    if (fURL.Length() == 0)
        return;
    if (fDocument && fDocument->GetResource()) {
        UResource* resource = fDocument->GetResource();
        // Prevents a double delete: ClearPending below would free the same resource again.
        // SetResource(nullptr) likewise keeps the document from using it when Reset deletes the
        // document.
        if (resource == fPending)
            fPending = nullptr;
        fDocument->SetResource(nullptr);
        delete resource;
    }
    ClearPending();
    CString url = fURL;
    Reset(true);
    NewHTMLDocFromURL(url.mStr, false, nullptr, false, true);
}

// Empties the view and its named frames but keeps fURL and fFrames. With flush set, the cached
// copy of the page is expired too.
void HTMLView::Reset(bool flush)
{
    for (FrameItem* item = fFrames ? fFrames->FirstItem() : nullptr; item;) {
        if (item->GetName())
            if (auto* child = dynamic_cast<HTMLView*>(FindView(item->GetName())))
                child->Reset(flush);
        FrameItem* next = item->NextItem();
        if (!next && item->GetFrameList())
            next = item->GetFrameList()->FirstItem();
        item = next;
    }
    delete fDocument;
    fDocument = nullptr;
    if (flush && fURL.Length())
        UResourceCache::Expire(fURL.mStr);
    ResetScrollBars();
    // Calls the base class directly, so the jump to the top isn't recorded in fExtra as the user's
    // scroll position.
    YView::ScrollTo(YPoint(0, 0));
}

void HTMLView::KillChildren()
{
    DestroyScrollBar(Y_HORIZONTAL);
    DestroyScrollBar(Y_VERTICAL);
    // Taken from the end, with the count read afresh each time, since removal changes the list.
    // RemoveChild comes first because a view must be detached before it is deleted.
    while (CountChildren() > 0) {
        YView* child = ChildAt(CountChildren() - 1);
        RemoveChild(child);
        delete child;
    }
}

void HTMLView::Stop()
{
    if (!fDocument)
        return;
    OrdRect visible;
    GetVisibleRect(visible);
    // Stopping the images can change how they are drawn, so the visible ones are checked and the
    // area they invalidated is redrawn at once.
    fDocument->StopImages();
    if (fDocument->GetInvalidImages(visible) == 13) {
        OrdRect invalid;
        if (fDocument->GetInvalidRect(&invalid))
            UpdateDocRect(invalid);
    }
}
