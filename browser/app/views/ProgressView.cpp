/*
 * Turns load reports into a line of text and an animation step, and redraws as little of the strip
 * as it can. A kMsgProgress message reaches SetStatus, which stores the counts and either goes
 * through UpdateBar, for the states that move data, or just sets the text. Both paths end in
 * SetStr, which invalidates the changed tail; Draw later paints from the stored fields alone. Free
 * text takes the shorter way through SetStatusStr, which the current load state can block.
 */
#include "ProgressView.h"

#include <algorithm>
#include <cstring>

#include <Bitmap.h>
#include <Font.h>
#include <YMessage.h>

#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "YebPlatform.h"

ProgressView::ProgressView(YRect frame, const char* name, uint32 resizingMode)
    : YView(frame, name, resizingMode, Y_WILL_DRAW | Y_FRAME_EVENTS)
{
    InitData();
}

ProgressView::ProgressView(YMessage* archive)
    : YView(archive)
{
    InitData();
}

ProgressView::~ProgressView() = default;

void ProgressView::InitData()
{
    fMargin = 6;
    fStatus = kStoreIdle;
    // Counts of -1 differ from the zeros a report without fields yields, so even such a first
    // report gets past the comparison in MessageReceived.
    fDone = fExpected = -1;
    // Without the platform object fBarBits stays null and Draw leaves the bar out; the text works
    // all the same.
    if (gYebPlatform)
        fBarBits = gYebPlatform->GetButtonBitmap(9, 0, &fBarSource);
    fBarShown = false;
    fPhase = 0;
    fText.clear();
}

status_t ProgressView::Archive(YMessage* into, bool deep) const
{
    into->AddString("add_on", kBrowserSignature);
    return YView::Archive(into, deep);
}

YArchivable* ProgressView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "ProgressView"))
        return nullptr;
    return new ProgressView(from);
}

void ProgressView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(216, 216, 216);
    SetLowColor(216, 216, 216);
    SetFont(yeb_plain_font);
}

void ProgressView::MouseDown(YPoint) {}

void ProgressView::FrameResized(float, float) {}

void ProgressView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kMsgProgress: {
        int32 status = 0, done = 0, expected = 0;
        message->FindInt32("status", &status);
        message->FindInt32("done", &done);
        message->FindInt32("of", &expected);
        // A repeated report is dropped, so the bar advances only when the state or a count has
        // changed.
        if (StoreStatus(status) != fStatus || done != fDone || expected != fExpected)
            SetStatus(StoreStatus(status), done, expected);
        return;
    }
    case kMsgProgressText: {
        const char* text = nullptr;
        if (message->FindString("str", &text) == Y_OK)
            SetStatusStr(text);
        return;
    }
    default:
        YView::MessageReceived(message);
    }
}

YRect ProgressView::GetBarRect() const
{
    YRect r = Bounds();
    r.InsetBy(3, 3);
    // With bounds 400 wide, from 0 to 399, the inset gives a right edge of 396 and the bar starts
    // at 332.
    r.left = r.right - 64;
    return r;
}

void ProgressView::Draw(YRect update)
{
    YRect b = Bounds();
    SetHighColor(152, 152, 152);
    StrokeLine(b.LeftTop(), b.RightTop());
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left, b.bottom - 1), YPoint(b.left, b.top + 1));
    // Continues from the pen position the line before left at the top left corner.
    StrokeLine(YPoint(b.right, b.top + 1));
    SetHighColor(0, 0, 0);
    if (fBarShown && fBarBits) {
        YRect bar = GetBarRect();
        YRect source = fBarSource;
        // The source window slides one pixel left per phase, from offset 7 at phase 0 to offset 0
        // at phase 7, so the pattern seems to move right. Cutting it to the bar's size keeps the
        // bitmap unscaled.
        source.OffsetBy(float(7 - fPhase), 0);
        source.right = source.left + bar.Width();
        source.bottom = source.top + bar.Height();
        DrawBitmap(fBarBits, source, bar);
    }
    if (!fText.empty() && float(fMargin) < update.right)
        DrawString(fText.c_str(), YPoint(b.left + float(fMargin), b.bottom - 2));
}

void ProgressView::SetStr(const char* text)
{
    if (!text)
        return;
    std::string next(text, std::min(strlen(text), kTextCapacity - 1));
    size_t common = 0;
    while (common < fText.size() && common < next.size() && fText[common] == next[common])
        common++;
    bool changed = next != fText;
    fText = next;
    if (!changed && common != 0)
        return;
    if (!changed)
        return;
    // Text before the first difference stays on screen: going from "Loading Text 10K" to "Loading
    // Text 12K" keeps 14 characters and redraws from there. The area runs to the right edge, so
    // the rest of a longer old text is erased too. The margin must match the one Draw uses.
    float x = StringWidth(fText.c_str(), int32(common)) + float(fMargin);
    YRect area = Bounds();
    area.InsetBy(2, 2);
    area.left = x;
    area.right += 1;
    Invalidate(area);
}

void ProgressView::ShowBar(bool show)
{
    if (show == fBarShown)
        return;
    Invalidate(GetBarRect());
    fBarShown = show;
}

std::string ProgressView::StatusText(StoreStatus status, int32 done, int32 expected)
{
    const char* head = nullptr;
    switch (status) {
    case kStoreIdle: head = "Saving "; break;
    case kStoreLookingUp: return "Looking up Host...";
    case kStoreConnecting: return "Connecting to Host...";
    case kStoreWaiting: return "Waiting for reply...";
    case kStoreLoadingText: head = "Loading Text "; break;
    case kStoreLoadingImages: head = "Loading Images "; break;
    default: return " ";
    }
    CString size;
    FormatByteSize(done, size);
    std::string text = std::string(head) + (size.mStr ? size.mStr : "");
    // A zero total gives no percentage, which also avoids dividing by zero. The product is taken
    // in 64 bits because 30000000 bytes times 100 exceeds an int32; of 40000000 that gives 75%.
    if (expected != 0)
        text += " (" + std::to_string(int64(done) * 100 / expected) + "%)";
    return text;
}

void ProgressView::SetStatus(StoreStatus status, int32 done, int32 expected)
{
    fStatus = status;
    fDone = done;
    fExpected = expected;
    // Hides the bar for the states without data; UpdateBar turns it on again for the others.
    ShowBar(false);
    if (status == kStoreIdle || status == kStoreLoadingText || status == kStoreLoadingImages) {
        UpdateBar(status);
        return;
    }
    SetStr(StatusText(status, done, expected).c_str());
}

void ProgressView::UpdateBar(StoreStatus status)
{
    // Runs through 0 to 7 and wraps, the range Draw's offset is built on.
    fPhase = (fPhase + 1) % 8;
    ShowBar(true);
    Invalidate(GetBarRect());
    SetStr(StatusText(status, fDone, fExpected).c_str());
}

void ProgressView::SetStatusStr(const char* text)
{
    if (!text)
        return;
    // In these states the strip's own text wins and free text is discarded, not kept for later.
    switch (fStatus) {
    case kStoreIdle:
    case kStoreLookingUp:
    case kStoreConnecting:
    case kStoreWaiting:
    case kStoreLoadingText:
    case kStoreLoadingImages:
        return;
    default:
        SetStr(text);
    }
}
