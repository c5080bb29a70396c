#pragma once
// The undo record of a text view: the last cut, paste, clear, drop or run
// of typing. Undoing puts the removed text (and its runs) back in place of
// the inserted text and turns the record into its redo.

#include "TextView.h"

#include <string>

struct YTextView::UndoRecord {
    undo_state kind = Y_UNDO_UNAVAILABLE;
    bool redo = false;
    int32 start = 0;            // where the change happened
    int32 inserted = 0;         // bytes of the change's text from start
    std::string removed;        // what it replaced
    text_run_array* removedRuns = nullptr;
    bool open = false;          // typing goes on into this record

    ~UndoRecord() { yeb::text::FreeRunArray(removedRuns); }
};
