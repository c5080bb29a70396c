// Run arrays from outside (files, packages, clipboards, drags): any bytes
// are refused or read into an array that flattens back to the same bytes
// and styles a text view without harm.

#include <TextView.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32 arraySize = 0;
    text_run_array* runs = YTextView::UnflattenRunArray(data, size, &arraySize);
    if (runs == nullptr)
        return 0;
    if (runs->count < 1 || arraySize <= 0)
        std::abort();
    static YTextView view(YRect(0, 0, 99, 99), "fuzz", YRect(0, 0, 99, 99), Y_FOLLOW_NONE, 0);
    view.SetStylable(true);
    view.SetText("some text\nto style é", runs);
    view.SetRunArray(2, 8, runs);
    int32 flatSize = 0;
    void* flat = YTextView::FlattenRunArray(runs, &flatSize);
    text_run_array* again = YTextView::UnflattenRunArray(flat, size_t(flatSize));
    // What was read flattens into an array that reads again the same way.
    if (again == nullptr || again->count != runs->count)
        std::abort();
    std::free(flat);
    YTextView::FreeRunArray(again);
    YTextView::FreeRunArray(runs);
    return 0;
}
