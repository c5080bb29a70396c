/*
 * Runs literal and regular-expression searches over one text and makes the replacements that
 * follow from them. Finds in a text or view, replace-all and the batch listing go through one
 * search routine, which picks the kind of search from the settings. The matcher keeps the groups
 * of its last match, so a replacement has to be expanded before the next search. Replace-all and
 * the batch listing change the settings for a while and restore them before returning. Nested
 * calls count as one operation, which limits error reports to one.
 */
#include "VFindThing.h"

#include "LiteralFind.h"
#include "TextRoutines.h"
#include "VIDETextView.h"
#include "YUTF8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void FindSettings::SetFindString(const char* text)
{
    if (text == nullptr)
        text = "";
    // At most 255 bytes fit beside the NUL. A text of 300 bytes leaves its first 255 in findString
    // and sets the flag, which makes searches refuse to run on the cut text.
    findStringTooLong = std::strlen(text) > sizeof(findString) - 1;
    std::strncpy(findString, text, sizeof(findString) - 1);
    findString[sizeof(findString) - 1] = '\0';
}

void FindSettings::SetReplaceString(const char* text)
{
    std::strncpy(replaceString, text != nullptr ? text : "", sizeof(replaceString) - 1);
    // strncpy writes no NUL when the source fills all 255 bytes, so the last byte is set here. A
    // longer replacement is cut without a flag.
    replaceString[sizeof(replaceString) - 1] = '\0';
}

VFindThing::VFindThing()
{
    fMatcher.SetErrorCallback([this](int16 code) { ReportError(code); });
}

void VFindThing::ReportError(int16 code)
{
    // The flag is cleared only when an outermost Operation begins, so a replace-all that searches
    // many times still reports at most once.
    if (fErrorReported)
        return;
    fErrorReported = true;
    if (fErrorHook)
        fErrorHook(code);
}

// A find text longer than the engine takes finds nothing and says so.
bool VFindThing::RefuseTooLong()
{
    if (!fSettings.findStringTooLong)
        return false;
    ReportError(REGEX_ERR_TOO_BIG);
    return true;
}

VFindThing::~VFindThing()
{
    // A search still running belongs to this engine: stop it, without
    // telling windows, and wait for its thread (the hooks' owner
    // waits for it before it goes away itself).
    {
        std::lock_guard lock(fMultiLock);
        if (fThread != nullptr && !fEndClaimed) {
            fThread->Cancel();
            // Marks the end as taken, so that the thread does not end the search a second time.
            fEndClaimed = true;
        }
        if (fWaitSemaphore >= 0) {
            // Wakes a search waiting for a file to open; otherwise the wait below could last until
            // that wait's timeout.
            fWaitReleased = true;
            release_sem(fWaitSemaphore);
        }
    }
    // Runs after the block has released fMultiLock, because the count of running threads is
    // guarded by that lock and could not drop while it was held here.
    WaitForThreads(-1);
}

void VFindThing::Beep()
{
    if (fBeep)
        fBeep();
}

// Runs one pass without wrapping. end and start count from text + base, while the match is
// reported from text; matchStart and matchLength are written only on success.
bool VFindThing::SearchOnce(const char* text, int32 end, int32 start, bool forward, int32 base,
    int32* matchStart, int32* matchLength)
{
    // base: the searched text begins at text + base (a backward second pass).
    const char* t = text + base;
    if (RefuseTooLong())
        return false;
    if (!fSettings.regularExpression) {
        char pattern[256];
        std::memcpy(pattern, fSettings.findString, sizeof(pattern));
        int32 m = int32(std::strlen(pattern));
        int32 r = LiteralFind(pattern, m, t, end, start, forward, fSettings.entireWord,
            !fSettings.ignoreCase);
        if (r < 0)
            return false;
        *matchStart = r + base;
        *matchLength = m;
        return true;
    }
    fMatcher.ClearError();
    if (!fMatcher.CompilePattern(!fSettings.ignoreCase, fSettings.findString))
        return false;
    int32 s, e;
    if (!fMatcher.RegexSearch(!forward, fSettings.entireWord, t, start, end, &s, &e))
        return false;
    *matchStart = s + base;
    *matchLength = e - s;
    return true;
}

bool VFindThing::FindInText(const char* text, int32 length, int32 start, int32* matchStart,
    int32* matchLength, bool wrap)
{
    Operation operation(*this);
    if (fSettings.findString[0] == '\0' || text == nullptr)
        return false;
    // A start outside the text is moved to its nearest end, so loops that advance the start must
    // test for the end themselves.
    start = std::clamp(start, 0, length);
    bool forward = fSettings.forward;
    if (SearchOnce(text, length, start, forward, 0, matchStart, matchLength))
        return true;
    if (!wrap)
        return false;
    // The second forward pass covers the bytes from 0 up to the old start.
    if (forward)
        return SearchOnce(text, start, 0, true, 0, matchStart, matchLength);
    // The second backward pass covers the part from start to the end, entered from its end. With
    // length 10 and start 4 it searches 6 bytes at text + 4, and a hit at 2 there is reported as
    // 6.
    return SearchOnce(text, length - start, length - start, false, start, matchStart, matchLength);
}

bool VFindThing::FindInView(VIDETextView* view, bool beep)
{
    Operation operation(*this);
    int32 s, e;
    view->GetSelection(&s, &e);
    // Starting at the selection's edge in the search direction moves on from an occurrence that is
    // already selected.
    int32 start = fSettings.forward ? e : s;
    const char* text = view->Text();
    int32 r, n;
    if (FindInText(text, view->TextLength(), start, &r, &n, fSettings.wrap)) {
        view->Select(r, r + n);
        view->ScrollToSelection();
        return true;
    }
    if (beep)
        Beep();
    return false;
}

bool VFindThing::SelectionMatches(const char* text, int32 s, int32 e)
{
    Operation operation(*this);
    if (fSettings.findString[0] == '\0' || text == nullptr || e < s || RefuseTooLong())
        return false;
    if (!fSettings.regularExpression) {
        int32 m = int32(std::strlen(fSettings.findString));
        // A literal occurrence is exactly as long as the find text, so any other selection length
        // is settled without comparing bytes.
        if (e - s != m)
            return false;
        // Folding changes the pattern in place, so it works on a copy and leaves the settings as
        // they were.
        char pattern[256];
        std::memcpy(pattern, fSettings.findString, sizeof(pattern));
        if (fSettings.ignoreCase) {
            FoldCase(pattern, m);
            for (int32 i = 0; i < m; ++i) {
                if (FoldCaseAt(text, s + i) != uint8(pattern[i]))
                    return false;
            }
        } else if (std::memcmp(text + s, pattern, size_t(m)) != 0) {
            return false;
        }
        if (fSettings.entireWord && IsLiteralWordChar(uint8(text[e])))
            return false;
        return true;
    }
    fMatcher.ClearError();
    if (!fMatcher.CompilePattern(!fSettings.ignoreCase, fSettings.findString))
        return false;
    int32 ms, me;
    if (!fMatcher.RegexSearch(false, fSettings.entireWord, text, s, e, &ms, &me))
        return false;
    // The match has to cover the whole selection: for the pattern "a+" and the selection "aab" it
    // ends one byte early, and the answer is false.
    return ms == s && me == e;
}

bool VFindThing::ReplaceSelection(VIDETextView* view)
{
    Operation operation(*this);
    int32 s, e;
    view->GetSelection(&s, &e);
    // Besides guarding the replacement, the test leaves the matcher holding the groups of this
    // selection, which the expansion below needs.
    if (!view->IsEditable() || !SelectionMatches(view->Text(), s, e)) {
        Beep();
        return false;
    }
    if (fSettings.regularExpression) {
        char* expansion = fMatcher.ExpandReplacement(fSettings.replaceString);
        if (expansion == nullptr) {
            Beep();
            return false;
        }
        view->ReplaceSelection(expansion);
        // The expansion is allocated with malloc, and the caller has to free it.
        std::free(expansion);
    } else {
        view->ReplaceSelection(fSettings.replaceString);
    }
    view->SetChanged(true);
    return true;
}

bool VFindThing::ReplaceAndFind(VIDETextView* view)
{
    Operation operation(*this);
    // When nothing was replaced, no search follows and the selection stays put.
    if (!ReplaceSelection(view))
        return false;
    if (fSettings.multiFile && fHooks != nullptr)
        return StartMultiFind();
    return FindInView(view, false);
}

int32 VFindThing::ReplaceAll(VIDETextView* view, bool beep)
{
    Operation operation(*this);
    if (!view->IsEditable()) {
        if (beep)
            Beep();
        return 0;
    }
    // Every match, and so every ^ and $, is decided on the text as it was
    // before the first replacement; the replacements are then made from the
    // last to the first so that the offsets found stay valid.
    struct Edit {
        int32 start;
        int32 length;
        std::string replacement;
    };
    std::vector<Edit> edits;
    const bool wrap = fSettings.wrap;
    const bool forward = fSettings.forward;
    fSettings.wrap = false;
    // FindInText takes its direction from the settings; with a backward search, from would not
    // move through the text as the loop expects.
    fSettings.forward = true;
    const char* text = view->Text();
    const int32 length = view->TextLength();
    // No match can start at -1, so an empty match at offset 0 is accepted. For "x*" on "xa" the
    // edits are the x at 0 and the empty match at 2; the empty one at 1 touches the first and is
    // skipped.
    int32 from = 0, lastEnd = -1;
    bool searchFailed = false;
    while (from <= length) {
        int32 r, n;
        if (!FindInText(text, length, from, &r, &n, false)) {
            searchFailed = true;
            break;
        }
        if (n == 0 && r == lastEnd) {
            // An empty match right where the last one ended: step over one
            // character so the search always moves forward.
            if (r >= length)
                break;
            // Steps by the size of the character, so that the next search does not begin inside a
            // multi-byte one.
            from = r + view->CharSizeAt(r);
            continue;
        }
        Edit edit{r, n, fSettings.replaceString};
        if (fSettings.regularExpression) {
            // Expanded now, because the next search overwrites the groups. A failed expansion ends
            // the collecting, but the edits gathered so far are still made.
            char* expansion = fMatcher.ExpandReplacement(fSettings.replaceString);
            if (expansion == nullptr)
                break;
            edit.replacement = expansion;
            std::free(expansion);
        }
        edits.push_back(std::move(edit));
        lastEnd = r + n;
        from = lastEnd;
    }
    fSettings.wrap = wrap;
    fSettings.forward = forward;
    if (searchFailed && beep)
        Beep();   // as the search that finds no more occurrences does
    if (edits.empty()) {
        view->Select(0, 0);
        return 0;
    }
    int32 growth = 0;
    for (const Edit& edit : edits)
        growth += int32(edit.replacement.size()) - edit.length;
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        view->Select(it->start, it->start + it->length);
        view->ReplaceSelection(it->replacement.c_str());
    }
    view->SetChanged(true);
    // The selection ends up after the last replacement.
    const Edit& last = edits.back();
    // Earlier edits shift the last one by their share of the growth. Replacing both a's of "a a"
    // with "bbb" gives growth 4, so the caret lands at 2 + 3 + (4 - 2) = 7, the end of "bbb bbb".
    const int32 after = last.start + int32(last.replacement.size())
        + (growth - (int32(last.replacement.size()) - last.length));
    view->Select(after, after);
    return int32(edits.size());
}

bool VFindThing::BatchFindInText(const char* text, int32 length, const char* name)
{
    return BatchFindInText(text, length, nullptr, name);
}

bool VFindThing::BatchFindInText(const char* text, int32 length, const entry_ref* ref,
    const char* name)
{
    Operation operation(*this);
    int32 p = 0, line = 0, lineStart = 0, scanned = 0;
    bool any = false;
    std::vector<BatchFindRecord> batch;
    bool forward = fSettings.forward;
    // Matches have to come in ascending order, since the line count below only moves forward.
    fSettings.forward = true;
    for (;;) {
        int32 r, k;
        if (!FindInText(text, length, p, &r, &k, false))
            break;
        any = true;
        for (; scanned < r; ++scanned) {
            if (text[scanned] == '\n') {
                ++line;
                lineStart = scanned + 1;
            }
        }
        BatchFindRecord record;
        record.line = line;
        // The record starts zeroed, so copying at most 255 bytes leaves a NUL at the end; lineText
        // and tokenText rely on the same.
        std::strncpy(record.name, name != nullptr ? name : "", 255);
        const char* end = FindLineEnd(text + lineStart, length - lineStart);
        // Cut between characters: the message window shows the line.
        size_t lineLength = utf8_cut_length(text + lineStart, size_t(end - (text + lineStart)), 255);
        std::memcpy(record.lineText, text + lineStart, lineLength);
        record.offset = r;
        record.length = k;
        record.tokenTextLength = std::min(k, 31);
        if (ref != nullptr) {
            record.hasRef = true;
            record.ref = *ref;
        }
        std::memcpy(record.tokenText, text + r, size_t(record.tokenTextLength));
        batch.push_back(record);
        if (batch.size() == 20) {
            if (fBatchSink)
                fBatchSink(batch);
            // The sink is handed this very vector, so it must copy whatever it wants to keep.
            batch.clear();
        }
        // An empty match advances by one byte, or the same one would be found again.
        p = k > 0 ? r + k : r + 1;
        // FindInText would move a start past the end back to length: in a text of 3 bytes, an
        // empty match at 3 gives p = 4, and without this test it would be found forever.
        if (p > length)
            break;
    }
    // Delivers the last records when they do not fill a batch of 20.
    if (!batch.empty() && fBatchSink)
        fBatchSink(batch);
    fSettings.forward = forward;
    return any;
}
