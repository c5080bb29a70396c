#pragma once
// HTMLView: the view that shows one web page. It asks the resource layer
// for a URL, waits on its pulse until the type is known, then shows it as a
// page (or text, or a picture on a generated page) through the engine's
// Document, which it feeds, lays out and redraws from the window's pulse;
// the engine runs only on the window's thread. A frame set fills the view
// with one child HTMLView per frame. The view reports title, progress and
// button states by messages to its neighbours, found by name: "URLView",
// "url", "Progress", "LBBaseView". Exported, and archivable so that another
// application can embed it.
//
// Owns its document, the pending resource, the save panel and one
// reference to the frame list it shows; the history is its LBBaseView's.

#include <string>
#include <vector>

#include <View.h>

#include "base/CString.h"
#include "base/OrdRect.h"
#include "store/Store.h"

class CLinkedList;
class Document;
class ExtraPageData;
class FrameList;
class LinkHistory;
class UResource;
class YFilePanel;
class YScrollBar;
struct Style;

class HTMLView : public YView {
public:
    HTMLView(YRect frame, const char* name, UResource* resource, LinkHistory* history, bool openAsText,
        uint32 encoding, bool isFrame);
    explicit HTMLView(YMessage* archive);
    ~HTMLView() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void MessageReceived(YMessage* message) override;
    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 count) override;
    void Pulse() override;
    void ScrollTo(YPoint where) override;
    using YView::ScrollTo;
    void MakeFocus(bool focus = true) override;

    void InitData(UResource* resource, bool openAsText, uint32 encoding, bool isFrame);
    void NewHTMLDocFromURL(const char* url, bool isForm, const CString* formData, bool acceptStale,
        bool addToHistory);
    void QualifyNewDoc();
    void NewHTMLDoc(UResource* resource, bool openAsText, bool reshow);
    void OpenLink(const char* url);
    void Reload();
    void Reset(bool flush);
    void Stop();
    void KillChildren();
    void RelayoutView(bool reload);

    // Frames.
    void SetupFrames(FrameList* frames, YRect rect, int32 frameNumber);
    // One rectangle per item of `frames`, each a copy of `rect` on entry.
    static void SetupFrameRects(FrameList* frames, YRect rect, std::vector<YRect>& rects);
    void RelayoutFrames(FrameList* frames, YRect rect);
    void SetFrameNum(int32 number) { fFrameNumber = number; }
    int32 FrameNum() const { return fFrameNumber; }
    FrameList* GetFrameList() const { return fFrames; }

    void SetExtra(ExtraPageData* extra);
    CLinkedList* GetUserValues();
    void SetScrolling(int32 mode);
    void SetURLText(const char* url, bool select);
    void SetProgress(StoreStatus status, int32 done, int32 expected);
    void SetProgressStr(const char* text);
    void GetVisibleRect(OrdRect& rect) const;
    void UpdateDocRect(const OrdRect& rect);

    // Input, scrolling, finding, printing, saving.
    void CreateScrollBar(orientation posture);
    void DestroyScrollBar(orientation posture);
    // Moves the view into `frame` with its scroll bars beside it, in the
    // places CreateScrollBar gives them (the frame is the room of both).
    void FitInto(YRect frame);
    void UpdateScrollBars();
    void ResetScrollBars();
    void ScrollToV(float y);
    bool FindString(const char* text);
    void Print();
    void SaveLink(const char* url, bool openWhenDone);
    void ReallySaveLink(YMessage* message);
    void CopyLink(const char* url);
    void GetFontFromStyle(const Style& style, YFont* font);

    const char* URL() const { return fURL.mStr ? fURL.mStr : ""; }
    uint32 Encoding() const { return fEncoding; }
    Document* GetDocument() const { return fDocument; }
    // A page of `height` printed in bands of `bandHeight`: the page count.
    static int32 PrintedPages(int32 height, int32 bandHeight);
    // The proposed file name for saving a URL ("untitled" for an empty,
    // "." or ".." name or one with control characters).
    static std::string SaveName(const char* url);

private:
    // Whether this view, or a page view it lies in, shows the page at url.
    bool ShowsAroundFrame(const char* url);
    void SetButtonEnabled(int32 index, bool enabled);
    void PostToNamed(const char* name, YMessage* message);
    void ClearPending();
    void ShowOrWrap(const char* text);
    void FollowLink(const CString& url, const CString& target);
    bool IsPrinting() const { return fPrinting; }
    void HandleAnchor(YMessage* message);
    void CopyToClipboard(const char* bytes, int32 length);
    void Launch(const char* url);

    uint32 fEncoding = 0;
    UResource* fPending = nullptr;
    bool fPendingIsForm = false;
    bool fOpenAsText = false;
    std::string fAnchor;
    const char* fTitle = nullptr;
    bool fNamedByURL = false; // the window took the URL of a page without a title
    Document* fDocument = nullptr;
    CString fURL;
    FrameList* fFrames = nullptr;
    ExtraPageData* fExtra = nullptr;
    bool fIsFrame = false;
    CString fSaveURL;
    StoreStatus fLastStatus = kStoreIdle;
    int32 fLastDone = -1;
    int32 fLastExpected = -1;
    YPoint fPendingScroll{-1, -1};
    int32 fScrolling = 3;
    int32 fFrameNumber = -1;
    LinkHistory* fHistory = nullptr;
    bool fAddToHistory = false;
    YRect fLastFrame;
    YFilePanel* fSavePanel = nullptr;
    bool fPrinting = false;
};
