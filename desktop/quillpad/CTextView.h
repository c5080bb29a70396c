#pragma once
// CTextView: Quillpad's editing view, the platform's styled text view that
// tells its window of every change of the text.

#include "TextView.h"

#include <functional>

class CTextView : public YTextView {
public:
    CTextView(YRect frame, const char* name, YRect textRect);

    // Called after every insertion and deletion.
    void SetChanged(std::function<void()> changed) { fChanged = std::move(changed); }

protected:
    void InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs) override;
    void DeleteText(int32 fromOffset, int32 toOffset) override;
    void GetDragParameters(YMessage* drag, YBitmap** bitmap, YPoint* point, YHandler** handler) override;

private:
    std::function<void()> fChanged;
};
