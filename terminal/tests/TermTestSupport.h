#pragma once
// Helpers shared by the terminal's tests: a view on a shared set of nodes
// and readable dumps of its screen.

#include "YTermView.h"

#include <memory>
#include <string>
#include <vector>

namespace termtest {

// The views of one test process share five nodes, so that the table of 99
// node ids is not used up by the many views a test binary makes.
// What the views send through them goes to a closed node and is dropped,
// so that nothing piles up in the nodes' queues.
struct SharedNodes {
    RNode data, ack, scroller, boss, control;
    SharedNodes()
    {
        RNode sink;
        sink.Close();
        for (RNode* node : {&data, &ack, &scroller, &boss, &control})
            node->Connect(sink);
    }
    static SharedNodes& Get()
    {
        static SharedNodes* nodes = new SharedNodes;
        return *nodes;
    }
};

inline std::unique_ptr<YTermView> MakeView(int32 columns, int32 rows)
{
    SharedNodes& n = SharedNodes::Get();
    auto view = std::make_unique<YTermView>(n.data, n.ack, n.scroller, n.boss, n.control);
    view->SetSize(columns, rows);
    return view;
}

inline void Feed(YTermView& view, const std::string& bytes)
{
    view.Interpret(reinterpret_cast<const uint8*>(bytes.data()), uint32(bytes.size()));
}

inline void FeedBytewise(YTermView& view, const std::string& bytes)
{
    for (char c : bytes) {
        uint8 byte = uint8(c);
        view.Interpret(&byte, 1);
    }
}

// The text of a stored line, trailing spaces removed.
inline std::string LineText(const YTermView& view, int32 line, int32 width)
{
    std::string text;
    for (int32 column = 0; column < width; column++)
        text += char(view.ReadCell(line, column) & 0xFF);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The screen's rows, trailing spaces removed and trailing empty rows dropped.
inline std::vector<std::string> ScreenText(const YTermView& view)
{
    std::vector<std::string> rows;
    for (int32 row = 0; row < view.Height(); row++)
        rows.push_back(LineText(view, view.TopLine() + row, view.Width()));
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// Everything a test compares: every stored line's cells (cursor flag
// removed) up to its length, the screen position and the cursor.
inline std::string FullState(const YTermView& view)
{
    std::string state;
    for (int32 line = 0; line < kTermLines; line++) {
        int32 length = view.LineLength(line);
        if (length == 0)
            continue;
        state += std::to_string(line) + ":";
        for (int32 column = 0; column < length; column++) {
            char cell[16];
            snprintf(cell, sizeof(cell), "%08x,", view.ReadCell(line, column) & ~uint32(kTermCursor << 8));
            state += cell;
        }
        state += "\n";
    }
    state += "top " + std::to_string(view.TopLine()) + " cursor " + std::to_string(view.CursorRow())
        + "," + std::to_string(view.CursorColumn()) + " attr " + std::to_string(view.CurrentAttribute())
        + " region " + std::to_string(view.RegionTop()) + "+" + std::to_string(view.RegionHeight())
        + " insert " + std::to_string(view.InsertMode()) + " appkeys "
        + std::to_string(view.ApplicationCursorKeys());
    return state;
}

}   // namespace termtest
