#pragma once
// CTextView: Quillpad's editing view, the platform's styled text view that
// tells its window of every change of the text.

#include "TextView.h"

#include <functional>

class CTextView : public YTextView {
public:
    CTextView(YRect frame, const char* name, YRect textRect);

    // Looks for `text` from the selection on (forward: after it; backward:
    // before it), from the other end when `wrap`; selects what it found
    // and shows it. False when there is none.
    bool Find(const char* text, bool forward, bool wrap, bool caseSensitive);
    // Replaces the next occurrence (once), or every one from the selection
    // on; the number replaced (none in a view that is not editable).
    int32 Replace(bool once, const char* text, const char* replacement, bool forward, bool wrap, bool caseSensitive);

    // Called after every insertion and deletion.
    void SetChanged(std::function<void()> changed) { fChanged = std::move(changed); }

    // The text rectangle that wraps at the view's width: its frame moved to
    // the origin, inset by 3 on each side.
    YRect WrappedTextRect() const;

protected:
    void InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs) override;
    void DeleteText(int32 fromOffset, int32 toOffset) override;
    void GetDragParameters(YMessage* drag, YBitmap** bitmap, YPoint* point, YHandler** handler) override;
    // A wrapping view wraps again at its new width.
    void FrameResized(float width, float height) override;

private:
    std::function<void()> fChanged;
};
