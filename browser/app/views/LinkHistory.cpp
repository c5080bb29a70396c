/*
 * Moves a cursor, fCurrent, along a linked chain of pages and makes the top page view follow it.
 * Shown pages come in through Add, which settles the frame list to store; Record then starts the
 * chain or extends it from the current entry. GoBack and GoForward step to a neighbour through
 * GoTo, which moves the cursor first and then brings the page back by one of three routes.
 */
#include "LinkHistory.h"

#include <cstring>

#include <Window.h>
#include <YMessage.h>

#include "HTMLView.h"
#include "LBBaseView.h"
#include "LumbraCommands.h"
#include "LumbraGlobals.h"

PageHistory::PageHistory(const char* url, const char* target, FrameList* frames)
    : fURL(url), fTarget(target)
{
    SetFrameList(frames);
}

PageHistory::~PageHistory()
{
    if (fFrames)
        fFrames->Dereference();
}

void PageHistory::SetFrameList(FrameList* frames)
{
    if (frames == fFrames)
        return;
    if (frames)
        frames->Reference();
    if (fFrames)
        fFrames->Dereference();
    fFrames = frames;
}

PageHistory* PageHistory::AddEntry(const char* url, const char* target, FrameList* frames)
{
    // A match drops nothing: with A, B, C chained and C current, adding A returns the old A, and B
    // and C stay ahead for GoForward.
    for (PageHistory* entry = this; entry; entry = entry->PreviousEntry())
        if (strcmp(entry->URL(), url ? url : "") == 0)
            return entry;
    auto* entry = new PageHistory(url, target, frames);
    // Everything after this entry is dropped before the new one joins.
    while (PageHistory* next = NextEntry())
        delete next;
    InsertAfter(entry);
    PageHistory* first = entry;
    int32_t count = 1;
    while (first->PreviousEntry()) {
        first = first->PreviousEntry();
        count++;
    }
    // One entry joins per call, so removing one is enough: the sixteenth makes count 16 and the
    // oldest goes.
    if (count > kMaxEntries)
        delete first;
    return entry;
}

LinkHistory::~LinkHistory()
{
    PageHistory* entry = First();
    while (entry) {
        PageHistory* next = entry->NextEntry();
        delete entry;
        entry = next;
    }
}

PageHistory* LinkHistory::First() const
{
    PageHistory* entry = fCurrent;
    while (entry && entry->PreviousEntry())
        entry = entry->PreviousEntry();
    return entry;
}

void LinkHistory::GoBack()
{
    if (CanGoBack())
        GoTo(fCurrent->PreviousEntry());
}

void LinkHistory::GoForward()
{
    if (CanGoForward())
        GoTo(fCurrent->NextEntry());
}

void LinkHistory::Record(const char* url, const char* target, FrameList* frames)
{
    if (!fCurrent)
        fCurrent = new PageHistory(url, target, frames);
    else
        fCurrent = fCurrent->AddEntry(url, target, frames);
}

void LinkHistory::Add(const CString& url, const char* target, FrameList* frames)
{
    if (!fView) {
        Record(url.mStr, target, frames);
        return;
    }
    HTMLView* top = fView->GetTopHTMLView();
    if (!top)
        return;
    // A page aimed at a frame without a list of its own takes the one on screen, which GoTo later
    // compares and rebuilds from.
    if (!frames && top->GetFrameList() && target && *target)
        frames = top->GetFrameList();
    Record(url.mStr, target, frames);
}

void LinkHistory::GoTo(PageHistory* entry)
{
    fCurrent = entry;
    HTMLView* top = fView ? fView->GetTopHTMLView() : nullptr;
    if (!top || !entry)
        return;
    FrameList* wanted = entry->GetFrameList();
    FrameList* shown = top->GetFrameList();
    // The target's item gets this entry's URL before SetupFrames runs, so the rebuilt set is given
    // this page in that frame.
    if (wanted && (!shown || !shown->IsSame(*wanted))) {
        if (FrameItem* item = wanted->FindFrame(entry->Target()))
            item->SetURL(entry->URL());
        if (!gRunningAsReplicant && top->Window())
            top->Window()->SetTitle(entry->Title());
        top->SetScrolling(0);
        top->Reset(false);
        top->KillChildren();
        top->SetupFrames(wanted, top->Frame().OffsetToCopy(0, 0), 0);
        top->ScrollTo(0, 0);
        top->SetURLText(wanted->GetURL(), false);
        return;
    }
    // No rebuild is needed here, so the load goes to the named target as a message.
    if (*entry->Target()) {
        YMessage message(HM_ANCHOR);
        message.AddString("url", entry->URL());
        message.AddString("target", entry->Target());
        if (top->Window())
            top->Window()->PostMessage(&message, top);
        return;
    }
    top->NewHTMLDocFromURL(entry->URL(), false, nullptr, true, true);
}
