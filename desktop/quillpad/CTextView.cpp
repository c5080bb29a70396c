#include "CTextView.h"

#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

CTextView::CTextView(YRect frame, const char* name, YRect textRect)
    : YTextView(frame, name, textRect, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED | Y_FRAME_EVENTS)
{
}

void CTextView::InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs)
{
    YTextView::InsertText(text, length, offset, runs);
    if (fChanged)
        fChanged();
}

void CTextView::DeleteText(int32 fromOffset, int32 toOffset)
{
    YTextView::DeleteText(fromOffset, toOffset);
    if (fChanged)
        fChanged();
}

YRect CTextView::WrappedTextRect() const
{
    return Frame().OffsetToCopy(0, 0).InsetByCopy(3, 3);
}

void CTextView::FrameResized(float width, float height)
{
    // Wrapped first, so that the scroll bars take the new height of the text.
    if (DoesWordWrap())
        SetTextRect(WrappedTextRect());
    YTextView::FrameResized(width, height);
}

void CTextView::GetDragParameters(YMessage* drag, YBitmap** bitmap, YPoint* point, YHandler** handler)
{
    YTextView::GetDragParameters(drag, bitmap, point, handler);
    std::string name = std::string("Clipping from ") + (Window() != nullptr ? Window()->Title() : "");
    drag->AddString("yeb:clip_name", name.c_str());
}

namespace {

// The offset of the match at or after `from` (forward) or starting before
// `from` (backward); -1 when none.
int32 Search(const std::string& hay, const std::string& needle, int32 from, bool forward, bool caseSensitive)
{
    if (needle.empty() || needle.size() > hay.size())
        return -1;
    auto same = [caseSensitive](char a, char b) {
        return caseSensitive ? a == b
                             : std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    int32 last = int32(hay.size() - needle.size());
    if (forward) {
        for (int32 i = std::max<int32>(0, from); i <= last; i++)
            if (std::equal(needle.begin(), needle.end(), hay.begin() + i, same))
                return i;
    } else {
        for (int32 i = std::min<int32>(from - 1, last); i >= 0; i--)
            if (std::equal(needle.begin(), needle.end(), hay.begin() + i, same))
                return i;
    }
    return -1;
}

}   // namespace

bool CTextView::Find(const char* text, bool forward, bool wrap, bool caseSensitive)
{
    std::string hay(Text(), size_t(TextLength()));
    std::string needle = text != nullptr ? text : "";
    int32 start, end;
    GetSelection(&start, &end);
    int32 at = Search(hay, needle, forward ? end : start, forward, caseSensitive);
    if (at < 0 && wrap)
        at = Search(hay, needle, forward ? 0 : int32(hay.size()) + 1, forward, caseSensitive);
    if (at < 0)
        return false;
    Select(at, at + int32(needle.size()));
    ScrollToSelection();
    return true;
}

int32 CTextView::Replace(bool once, const char* text, const char* replacement, bool forward, bool wrap,
    bool caseSensitive)
{
    std::string needle = text != nullptr ? text : "";
    std::string with = replacement != nullptr ? replacement : "";
    // A read-only document is shown, not edited.
    if (needle.empty() || !IsEditable())
        return 0;
    int32 count = 0;
    int32 start, end;
    GetSelection(&start, &end);
    // A selection that is the text already found is replaced first.
    std::string selected(Text() + start, size_t(end - start));
    bool selectionMatches = Search(selected, needle, 0, true, caseSensitive) == 0 && selected.size() == needle.size();
    if (!selectionMatches && !Find(needle.c_str(), forward, once && wrap, caseSensitive))
        return 0;
    // Going forward, every further match lies past the last replacement,
    // where the text is as it was: matches are looked for in one copy of
    // the text taken before the first (a copy of the whole text for each
    // replacement made Replace All in a large text run for hours), and
    // found at their place moved by what the replacements added.
    GetSelection(&start, &end);
    const std::string before(Text(), size_t(TextLength()));
    int32 original = start;
    for (;;) {
        GetSelection(&start, &end);
        Delete(start, end);
        Insert(start, with.c_str(), int32(with.size()));
        Select(start + int32(with.size()), start + int32(with.size()));
        count++;
        if (once)
            break;
        // Every further one, never into what was put in.
        int32 at;
        if (forward) {
            at = Search(before, needle, original + int32(needle.size()), true, caseSensitive);
            original = at;
            if (at >= 0)
                at += TextLength() - int32(before.size());
        } else {
            std::string hay(Text(), size_t(TextLength()));
            at = Search(hay, needle, start, false, caseSensitive);
        }
        if (at < 0)
            break;
        Select(at, at + int32(needle.size()));
    }
    ScrollToSelection();
    return count;
}
