#pragma once
// The model under YTextView: the bytes (a gap buffer), the style runs (each
// an index into a table of font-and-colour styles) and the laid-out lines
// (start offset, top, height, ascent, width). No drawing and no window: the
// view draws what this gives, and tests and benchmarks drive it directly.
//
// Every edit names the range it touched; Relayout lays out again only the
// lines from the one before that range until a line ends where an old,
// unchanged line began, so typing in a large text touches a few lines.
// Offsets are bytes; the text is kept valid UTF-8 by the view.

#include "Font.h"
#include "GraphicsDefs.h"
#include "TextBuffer.h"

#include <ground/Types.h>

#include <memory>
#include <unordered_map>
#include <cstdint>
#include <vector>

namespace yeb::text {

struct Style {
    YFont font;
    rgb_color color;
    float ascent = 0;
    float descent = 0;
    float leading = 0;
    float ascii[128] = {};   // pixel advances of the ASCII characters
    mutable std::unordered_map<uint32, float> other;
};

struct Run {
    int32 offset;
    int32 style;
};

struct Line {
    int32 offset;
    float top;      // from the text rect's top
    float height;
    float ascent;
    float width;    // without the trailing spaces and line break
};

enum class Align { Left = 0, Right = 1, Center = 2 };

class TextLayout {
public:
    TextLayout();

    TextBuffer& Buffer() { return fBuffer; }
    const TextBuffer& Buffer() const { return fBuffer; }
    int32 Length() const { return fBuffer.Length(); }

    // ---- styles and runs
    int32 InternStyle(const YFont& font, rgb_color color);
    const Style& StyleAt(int32 index) const { return *fStyles[size_t(index)]; }
    const std::vector<Run>& Runs() const
    {
        SettleRuns();
        return fRuns;
    }
    // The run holding offset (the last run for offset >= length).
    int32 RunIndexAt(int32 offset) const;
    int32 StyleIndexAt(int32 offset) const { return fRuns[size_t(RunIndexAt(offset))].style; }
    // Sets the style of [start, end) to `style`.
    void SetStyle(int32 start, int32 end, int32 style);
    // Changes the style of every run of [start, end): the new style keeps
    // what `mask` does not name of the old font and the old colour when
    // `color` is null.
    void ModifyStyle(int32 start, int32 end, const YFont& font, uint32 mask, const rgb_color* color);

    // ---- edits (the lines are not laid out here; call Relayout)
    // Inserts the bytes at offset in `style`; false when out of memory.
    [[nodiscard]] bool Insert(int32 offset, const char* text, int32 length, int32 style);
    void Remove(int32 start, int32 end);
    void Clear(int32 style);

    // ---- layout
    void SetWidth(float width, bool wrap);
    float Width() const { return fWidth; }
    bool Wraps() const { return fWrap; }
    void SetTabWidth(float width) { fTabWidth = width > 0 ? width : 28; }
    float TabWidth() const { return fTabWidth; }
    // Lays out every line.
    void LayoutAll();
    // After an edit that replaced `removed` old bytes at start by `inserted`
    // new ones (a restyle is removed = inserted = its length), lays out the
    // lines it touched; the others only move. Returns the first and last
    // line laid out (the lines to redraw; below them lines moved only when
    // the height changed, which *heightChanged tells).
    void Relayout(int32 start, int32 removed, int32 inserted, int32* firstLine, int32* lastLine,
        bool* heightChanged);

    int32 CountLines() const { return int32(fLines.size()); }
    Line LineAt(int32 index) const
    {
        Line line = fLines[size_t(index)];
        if (size_t(index) >= fShiftFrom) {
            line.offset += fShiftOffset;
            line.top += fShiftTop;
        }
        return line;
    }
    int32 LineEnd(int32 index) const;   // offset after the line's last byte
    int32 LineIndexAt(int32 offset) const;
    int32 LineIndexAtY(float y) const;
    float TextHeight() const;
    float MaxLineWidth() const;

    // Advance of the character at offset in pixels (tabs from x). Positions
    // along a line are summed in double: an unwrapped line of megabytes is
    // millions of pixels long, where a float sum drifts by pixels a character.
    double Advance(int32 offset, double x, int32* bytes) const;
    // The x of offset within its line, from the line's left edge.
    float XInLine(int32 line, int32 offset) const;
    // The offset in the line nearest to x (from the line's left edge).
    int32 OffsetInLine(int32 line, float x) const;

    // ---- characters
    int32 CharLengthAt(int32 offset) const;
    // The next and previous character as a reader sees one: a letter with
    // the combining marks after it (IsCombining) is one, so the caret,
    // Backspace, Delete and word selection never part a letter from its
    // accent.
    int32 NextChar(int32 offset) const;
    int32 PreviousChar(int32 offset) const;
    // The offset moved back to the start of the character holding it.
    int32 CharStart(int32 offset) const;
    // The offset moved back to the start of the letter whose marks hold it.
    int32 ClusterStart(int32 offset) const;
    // Whether a combining mark starts at offset.
    bool CombinesAt(int32 offset) const;

private:
    Line LayoutLine(int32 start, float top, int32* end) const;
    float CharAdvance(const Style& style, int32 offset, int32* bytes) const;
    // Merges runs that an edit made empty or alike, from run `from` (and the
    // one before it) on; runs past `to` that are kept as they were end it.
    void MergeRuns(size_t from, size_t to);
    void SplitAt(int32 offset);

    TextBuffer fBuffer;
    std::vector<std::unique_ptr<Style>> fStyles;
    // At least one, the first at 0. Typing moves every run after the caret:
    // the runs from fRunShiftFrom on are kept unmoved and RunOffset adds
    // the move, which the next insertion near the same place carries on;
    // any other change settles it first.
    mutable std::vector<Run> fRuns;
    mutable size_t fRunShiftFrom = SIZE_MAX;
    mutable int32 fRunShift = 0;
    int32 RunOffset(size_t index) const
    {
        return fRuns[index].offset + (index >= fRunShiftFrom ? fRunShift : 0);
    }
    void SettleRuns() const;
    std::vector<Line> fLines;   // at least one, the first at 0
    // An edit moves every line after it: the lines from fShiftFrom on are
    // kept unmoved and LineAt adds the move, which the next edit near the
    // same place carries on (typing walks no line but its own).
    size_t fShiftFrom = SIZE_MAX;
    int32 fShiftOffset = 0;
    float fShiftTop = 0;
    int32 LineOffset(size_t index) const
    {
        return fLines[index].offset + (index >= fShiftFrom ? fShiftOffset : 0);
    }
    float LineTop(size_t index) const { return fLines[index].top + (index >= fShiftFrom ? fShiftTop : 0); }
    // Applies the move to the lines in [from, to) (from >= fShiftFrom) by
    // `sign` (1: they then hold their place; -1: undone).
    void ApplyShift(size_t from, size_t to, int sign);
    float fWidth = 1e9f;
    bool fWrap = false;
    float fTabWidth = 28;
};

}   // namespace yeb::text
