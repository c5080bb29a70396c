#pragma once
// The back/forward history of one browser area (an LBBaseView with its top
// page view and frames): a chain of PageHistory entries, oldest first, at
// most kMaxEntries long. An entry keeps the URL, the frame it was shown in,
// the frame set that was on screen (one reference held), the title and
// the scroll position and form values (ExtraPageData). Used on the
// window's thread only.

#include "base/CLinkable.h"
#include "base/CString.h"
#include "frame/FrameList.h"

class LBBaseView;

class PageHistory : public CLinkable {
public:
    PageHistory(const char* url, const char* target, FrameList* frames);
    ~PageHistory() override;

    const char* URL() const { return fURL.mStr ? fURL.mStr : ""; }
    const char* Target() const { return fTarget.mStr ? fTarget.mStr : ""; }
    FrameList* GetFrameList() const { return fFrames; }
    // Holds a reference to the new list, lets the old one go.
    void SetFrameList(FrameList* frames);
    const char* Title() const { return fTitle.mStr ? fTitle.mStr : ""; }
    void SetTitle(const char* title) { fTitle = title; }
    ExtraPageData* Extra() { return &fExtra; }
    PageHistory* NextEntry() const { return static_cast<PageHistory*>(Next()); }
    PageHistory* PreviousEntry() const { return static_cast<PageHistory*>(Previous()); }

    // The entry that becomes current: an entry of that URL found from this
    // one backwards, unchanged; otherwise a new one right after this one,
    // with every later entry dropped and the oldest dropped beyond the
    // chain's limit.
    PageHistory* AddEntry(const char* url, const char* target, FrameList* frames);

    static constexpr int32_t kMaxEntries = 15;

private:
    CString fURL;
    CString fTarget;
    FrameList* fFrames = nullptr;
    ExtraPageData fExtra;
    CString fTitle;
};

class LinkHistory {
public:
    LinkHistory() = default;
    LinkHistory(const LinkHistory&) = delete;
    LinkHistory& operator=(const LinkHistory&) = delete;
    ~LinkHistory();

    void SetView(LBBaseView* view) { fView = view; }
    PageHistory* Current() const { return fCurrent; }
    bool CanGoBack() const { return fCurrent && fCurrent->PreviousEntry(); }
    bool CanGoForward() const { return fCurrent && fCurrent->NextEntry(); }
    void GoBack();
    void GoForward();
    // Records a page shown in the area; nothing without a top page view
    // unless the history stands alone (no view, as in the tests).
    void Add(const CString& url, const char* target, FrameList* frames);
    void GoTo(PageHistory* entry);
    // The entries, oldest first (for tests and the dump).
    PageHistory* First() const;

private:
    void Record(const char* url, const char* target, FrameList* frames);

    PageHistory* fCurrent = nullptr;
    LBBaseView* fView = nullptr;
};
