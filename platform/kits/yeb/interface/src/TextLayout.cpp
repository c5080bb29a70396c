#include "TextLayout.h"

#include "TextUTF8.h"

#include <algorithm>
#include <cmath>

namespace yeb::text {

TextLayout::TextLayout()
{
    int32 plain = InternStyle(*yeb_plain_font, make_color(0, 0, 0));
    fRuns.push_back({0, plain});
    fLines.push_back({0, 0, 0, 0, 0});
    LayoutAll();
}

// ---- styles and runs

int32 TextLayout::InternStyle(const YFont& font, rgb_color color)
{
    for (size_t i = 0; i < fStyles.size(); i++) {
        if (fStyles[i]->color == color && fStyles[i]->font == font)
            return int32(i);
    }
    auto style = std::make_unique<Style>();
    style->font = font;
    style->color = color;
    font_height height;
    font.GetHeight(&height);
    style->ascent = std::ceil(height.ascent);
    style->descent = std::ceil(height.descent);
    style->leading = std::ceil(height.leading);
    char chars[128];
    float escapements[128];
    for (int i = 0; i < 128; i++)
        chars[i] = char(i == 0 ? ' ' : i);
    font.GetEscapements(chars, 128, escapements);
    float size = font.Size();
    for (int i = 0; i < 128; i++)
        style->ascii[i] = i < 32 ? 0 : escapements[i] * size;
    style->ascii[int(' ')] = escapements[int(' ')] * size;
    fStyles.push_back(std::move(style));
    return int32(fStyles.size() - 1);
}

int32 TextLayout::RunIndexAt(int32 offset) const
{
    size_t low = 0, high = fRuns.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (offset < RunOffset(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low == 0 ? 0 : int32(low) - 1;
}

void TextLayout::SettleRuns() const
{
    if (fRunShiftFrom < fRuns.size() && fRunShift != 0) {
        for (size_t i = fRunShiftFrom; i < fRuns.size(); i++)
            fRuns[i].offset += fRunShift;
    }
    fRunShiftFrom = SIZE_MAX;
    fRunShift = 0;
}

void TextLayout::SplitAt(int32 offset)
{
    SettleRuns();
    if (offset <= 0 || offset >= Length())
        return;
    int32 index = RunIndexAt(offset);
    if (fRuns[size_t(index)].offset == offset)
        return;
    fRuns.insert(fRuns.begin() + index + 1, Run{offset, fRuns[size_t(index)].style});
}

void TextLayout::MergeRuns(size_t from, size_t to)
{
    SettleRuns();
    // Runs before `from` are as a merge leaves them and an edit did not
    // touch them; from the one before it on, runs are merged until one past
    // `to` is kept as it was: the rest are as they were too.
    int32 length = Length();
    size_t out = from > 0 ? from - 1 : 0;
    size_t i = out;
    for (; i < fRuns.size(); i++) {
        Run run = fRuns[i];
        if (i > 0 && run.offset >= length && length > 0) {
            // Nothing starts at or past the end.
            fRuns.resize(std::max<size_t>(out, 1));
            fRuns[0].offset = 0;
            return;
        }
        bool kept = false;
        if (out > 0 && fRuns[out - 1].offset == run.offset) {
            fRuns[out - 1] = run;   // an empty run gives way to the next
        } else if (out > 0 && fRuns[out - 1].style == run.style) {
            continue;
        } else {
            fRuns[out++] = run;
            kept = true;
        }
        if (out > 1 && fRuns[out - 2].style == fRuns[out - 1].style) {
            out--;
            kept = false;
        }
        if (kept && i > to) {
            i++;
            break;
        }
    }
    fRuns.erase(fRuns.begin() + std::ptrdiff_t(std::max<size_t>(out, 1)), fRuns.begin() + std::ptrdiff_t(i));
    fRuns[0].offset = 0;
}

void TextLayout::SetStyle(int32 start, int32 end, int32 style)
{
    start = std::clamp(start, 0, Length());
    end = std::clamp(end, start, Length());
    if (Length() == 0) {
        SettleRuns();
        fRuns.assign(1, Run{0, style});
        return;
    }
    if (start == end)
        return;
    // Already in that style, within one run (a typed character, mostly):
    // nothing to split and merge again.
    int32 holding = RunIndexAt(start);
    if (fRuns[size_t(holding)].style == style
        && (size_t(holding) + 1 == fRuns.size() || RunOffset(size_t(holding) + 1) >= end))
        return;
    SettleRuns();
    SplitAt(start);
    SplitAt(end);
    int32 first = RunIndexAt(start);
    int32 last = end >= Length() ? int32(fRuns.size()) : RunIndexAt(end);
    fRuns.erase(fRuns.begin() + first + 1, fRuns.begin() + last);
    fRuns[size_t(first)].style = style;
    MergeRuns(size_t(first), size_t(first) + 1);
}

void TextLayout::ModifyStyle(int32 start, int32 end, const YFont& font, uint32 mask,
    const rgb_color* color)
{
    SettleRuns();
    start = std::clamp(start, 0, Length());
    end = std::clamp(end, start, Length());
    auto modified = [&](int32 index) {
        const Style& old = StyleAt(index);
        YFont merged = old.font;
        if (mask & Y_FONT_FAMILY_AND_STYLE)
            merged.SetFamilyAndStyle(font.FamilyAndStyle());
        if (mask & Y_FONT_SIZE)
            merged.SetSize(font.Size());
        if (mask & Y_FONT_SHEAR)
            merged.SetShear(font.Shear());
        if (mask & Y_FONT_ROTATION)
            merged.SetRotation(font.Rotation());
        if (mask & Y_FONT_SPACING)
            merged.SetSpacing(font.Spacing());
        if (mask & Y_FONT_ENCODING)
            merged.SetEncoding(font.Encoding());
        if ((mask & Y_FONT_FACE) && !(mask & Y_FONT_FAMILY_AND_STYLE))
            merged.SetFace(font.Face());
        if (mask & Y_FONT_FLAGS)
            merged.SetFlags(font.Flags());
        return InternStyle(merged, color != nullptr ? *color : old.color);
    };
    if (Length() == 0 || start == end) {
        if (Length() == 0)
            fRuns[0].style = modified(fRuns[0].style);
        return;
    }
    SplitAt(start);
    SplitAt(end);
    size_t first = size_t(RunIndexAt(start));
    size_t i = first;
    for (; i < fRuns.size() && fRuns[i].offset < end; i++)
        fRuns[i].style = modified(fRuns[i].style);
    MergeRuns(first, i);
}

// ---- edits

bool TextLayout::Insert(int32 offset, const char* text, int32 length, int32 style)
{
    if (length <= 0)
        return true;
    offset = std::clamp(offset, 0, Length());
    if (!fBuffer.Insert(offset, text, length))
        return false;
    // The runs from the first that starts at or after the insertion move:
    // they take the move still owed to them, the runs before them get what
    // they were owed.
    size_t low = 1, high = fRuns.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (RunOffset(middle) < offset)
            low = middle + 1;
        else
            high = middle;
    }
    size_t moved = low;
    size_t owed = std::min(fRunShiftFrom, fRuns.size());
    if (fRunShift != 0) {
        for (size_t i = owed; i < moved; i++)
            fRuns[i].offset += fRunShift;
        for (size_t i = moved; i < owed; i++)
            fRuns[i].offset -= fRunShift;
    }
    fRunShiftFrom = moved;
    fRunShift += length;
    SetStyle(offset, offset + length, style);
    return true;
}

void TextLayout::Remove(int32 start, int32 end)
{
    start = std::clamp(start, 0, Length());
    end = std::clamp(end, start, Length());
    if (start == end)
        return;
    SettleRuns();
    int32 removed = end - start;
    int32 firstStyle = StyleIndexAt(start);
    fBuffer.Remove(start, end);
    // The runs that started inside the removed bytes now start at `start`.
    size_t first = fRuns.size(), last = 0;
    for (size_t i = 0; i < fRuns.size(); i++) {
        Run& run = fRuns[i];
        if (run.offset >= end) {
            run.offset -= removed;
        } else if (run.offset > start) {
            run.offset = start;
            first = std::min(first, i);
            last = i;
        }
    }
    if (Length() == 0) {
        // The style of the first byte removed stays for what is typed next.
        fRuns.assign(1, Run{0, firstStyle});
        return;
    }
    if (first > last) {
        // No run started inside: the runs at `start` and after it may meet.
        first = size_t(RunIndexAt(start));
        last = first + 1;
    }
    MergeRuns(first, last + 1);
}

void TextLayout::Clear(int32 style)
{
    fBuffer.Clear();
    SettleRuns();
    fRuns.assign(1, Run{0, style});
}

// ---- characters

int32 TextLayout::CharLengthAt(int32 offset) const
{
    if (offset < 0 || offset >= Length())
        return 0;
    int32 n = 1;
    while (offset + n < Length() && n < 4 && IsContinuation(uint8(fBuffer.ByteAt(offset + n))))
        n++;
    return n;
}

int32 TextLayout::NextChar(int32 offset) const
{
    if (offset >= Length())
        return Length();
    int32 next = offset + std::max(1, CharLengthAt(std::max(offset, 0)));
    while (next < Length() && CombinesAt(next))
        next += std::max(1, CharLengthAt(next));
    return next;
}

int32 TextLayout::PreviousChar(int32 offset) const
{
    if (offset <= 0)
        return 0;
    return ClusterStart(offset - 1);
}

int32 TextLayout::ClusterStart(int32 offset) const
{
    int32 start = CharStart(offset);
    while (start > 0 && CombinesAt(start))
        start = CharStart(start - 1);
    return start;
}

bool TextLayout::CombinesAt(int32 offset) const
{
    // U+0300, the first combining mark, is 0xCC 0x80: lower lead bytes
    // (ASCII above all) need no decoding.
    if (offset < 0 || offset >= Length() || uint8(fBuffer.ByteAt(offset)) < 0xcc)
        return false;
    char bytes[4];
    int32 n = std::min(4, Length() - offset);
    for (int32 i = 0; i < n; i++)
        bytes[i] = fBuffer.ByteAt(offset + i);
    uint32 code;
    return DecodeValid(bytes, size_t(n), &code) > 0 && IsCombining(code);
}

int32 TextLayout::CharStart(int32 offset) const
{
    offset = std::clamp(offset, 0, Length());
    int32 back = 0;
    while (offset > 0 && back < 3 && IsContinuation(uint8(fBuffer.ByteAt(offset))))
        offset--, back++;
    return offset;
}

// ---- layout

float TextLayout::CharAdvance(const Style& style, int32 offset, int32* bytes) const
{
    uint8 lead = uint8(fBuffer.ByteAt(offset));
    if (lead < 0x80) {
        *bytes = 1;
        return style.ascii[lead];
    }
    char encoded[5] = {};
    int32 n = std::max(1, CharLengthAt(offset));
    for (int32 i = 0; i < n; i++)
        encoded[i] = fBuffer.ByteAt(offset + i);
    *bytes = n;
    uint32 code = 0;
    if (DecodeValid(encoded, size_t(n), &code) == 0)
        code = 0xfffd;
    auto it = style.other.find(code);
    if (it != style.other.end())
        return it->second;
    float escapement = 0;
    style.font.GetEscapements(encoded, 1, &escapement);
    float advance = escapement * style.font.Size();
    style.other.emplace(code, advance);
    return advance;
}

double TextLayout::Advance(int32 offset, double x, int32* bytes) const
{
    char c = fBuffer.ByteAt(offset);
    if (c == '\t') {
        *bytes = 1;
        double next = (std::floor(x / fTabWidth) + 1) * fTabWidth;
        return next - x;
    }
    if (c == '\n') {
        *bytes = 1;
        return 0;
    }
    return CharAdvance(StyleAt(StyleIndexAt(offset)), offset, bytes);
}

Line TextLayout::LayoutLine(int32 start, float top, int32* endOut) const
{
    int32 length = Length();
    int32 runIndex = RunIndexAt(start);
    auto runEndOf = [this](int32 index) {
        return size_t(index + 1) < fRuns.size() ? RunOffset(size_t(index) + 1) : INT32_MAX;
    };
    int32 runEnd = runEndOf(runIndex);
    const Style* style = &StyleAt(fRuns[size_t(runIndex)].style);
    double x = 0;
    double visible = 0;
    int32 breakAt = -1;   // after the last space of the line
    double breakVisible = 0;
    int32 at = start;
    int32 end = length;
    while (at < length) {
        while (at >= runEnd) {
            runIndex++;
            runEnd = runEndOf(runIndex);
            style = &StyleAt(fRuns[size_t(runIndex)].style);
        }
        char c = fBuffer.ByteAt(at);
        if (c == '\n') {
            end = at + 1;
            break;
        }
        int32 bytes = 1;
        double advance;
        if (c == '\t')
            advance = (std::floor(x / fTabWidth) + 1) * fTabWidth - x;
        else
            advance = CharAdvance(*style, at, &bytes);
        bool space = c == ' ' || c == '\t';
        // Spaces hang past the edge; a word that does not fit goes to the
        // next line, or is cut when it is the line's first.
        if (fWrap && !space && at > start && x + advance > fWidth) {
            if (breakAt > start) {
                end = breakAt;
                visible = breakVisible;
            } else {
                end = at;
            }
            break;
        }
        x += advance;
        at += bytes;
        if (space) {
            breakAt = at;
            breakVisible = visible;
        } else {
            visible = x;
        }
    }
    *endOut = end;
    // The height comes from the styles of the line's own bytes only (the
    // scan above may have looked at the first word of the next line).
    int32 first = RunIndexAt(start);
    const Style& firstStyle = StyleAt(fRuns[size_t(first)].style);
    float ascent = firstStyle.ascent;
    float descent = firstStyle.descent + firstStyle.leading;
    for (size_t i = size_t(first) + 1; i < fRuns.size() && RunOffset(i) < end; i++) {
        const Style& s = StyleAt(fRuns[i].style);
        ascent = std::max(ascent, s.ascent);
        descent = std::max(descent, s.descent + s.leading);
    }
    return Line{start, top, ascent + descent, ascent, float(visible)};
}

void TextLayout::ApplyShift(size_t from, size_t to, int sign)
{
    if (fShiftOffset == 0 && fShiftTop == 0)
        return;
    for (size_t i = from; i < to && i < fLines.size(); i++) {
        fLines[i].offset += sign * fShiftOffset;
        fLines[i].top += float(sign) * fShiftTop;
    }
}

void TextLayout::LayoutAll()
{
    fLines.clear();
    fShiftFrom = SIZE_MAX;
    fShiftOffset = 0;
    fShiftTop = 0;
    int32 length = Length();
    int32 at = 0;
    float top = 0;
    while (true) {
        int32 end;
        Line line = LayoutLine(at, top, &end);
        fLines.push_back(line);
        top += line.height;
        if (end >= length) {
            // A text ending in a line break has an empty line after it.
            if (end > at && fBuffer.ByteAt(length - 1) == '\n') {
                Line last = LayoutLine(length, top, &end);
                fLines.push_back(last);
            }
            break;
        }
        at = end;
    }
}

int32 TextLayout::LineEnd(int32 index) const
{
    if (size_t(index) + 1 < fLines.size())
        return LineOffset(size_t(index) + 1);
    return Length();
}

void TextLayout::SetWidth(float width, bool wrap)
{
    fWidth = std::max(width, 1.0f);
    fWrap = wrap;
}

int32 TextLayout::LineIndexAt(int32 offset) const
{
    // The first line after `offset`, then the one before it.
    size_t low = 0, high = fLines.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (offset < LineOffset(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low == 0 ? 0 : int32(low) - 1;
}

int32 TextLayout::LineIndexAtY(float y) const
{
    size_t low = 0, high = fLines.size();
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (y < LineTop(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low == 0 ? 0 : int32(low) - 1;
}

float TextLayout::TextHeight() const
{
    return LineTop(fLines.size() - 1) + fLines.back().height;
}

float TextLayout::MaxLineWidth() const
{
    float width = 0;
    for (const Line& line : fLines)
        width = std::max(width, line.width);
    return width;
}

float TextLayout::XInLine(int32 line, int32 offset) const
{
    int32 at = LineOffset(size_t(line));
    offset = std::min(offset, LineEnd(line));
    double x = 0;
    while (at < offset) {
        int32 bytes = 1;
        x += Advance(at, x, &bytes);
        at += bytes;
    }
    return float(x);
}

int32 TextLayout::OffsetInLine(int32 line, float x) const
{
    int32 at = LineOffset(size_t(line));
    int32 end = LineEnd(line);
    // The caret never goes after the line's break or its wrapping space.
    if (end > at && (size_t(line) + 1 < fLines.size() || fBuffer.ByteAt(end - 1) == '\n')) {
        char last = fBuffer.ByteAt(end - 1);
        if (last == '\n' || (fWrap && last == ' ' && size_t(line) + 1 < fLines.size()))
            end--;
    }
    double position = 0;
    while (at < end) {
        // A letter and its marks are one: the offset never falls between.
        int32 next = std::min(NextChar(at), end);
        double advance = 0;
        for (int32 p = at; p < next;) {
            int32 bytes = 1;
            advance += Advance(p, position + advance, &bytes);
            p += std::max(1, bytes);
        }
        if (x < position + advance / 2)
            return at;
        position += advance;
        at = next;
    }
    return end;
}

void TextLayout::Relayout(int32 start, int32 removed, int32 inserted, int32* firstOut,
    int32* lastOut, bool* heightChanged)
{
    int32 delta = inserted - removed;
    int32 length = Length();
    start = std::clamp(start, 0, length);
    // In old offsets: the line holding the edit, and one before it when
    // wrapping (its last word may now fit, or no longer fit). Without
    // wrapping a line ends at a line break, which the edit did not touch.
    int32 first = LineIndexAt(start);
    if (fWrap && first > 0)
        first--;
    int32 oldCount = int32(fLines.size());
    float oldBottom = TextHeight();
    int32 oldEditEnd = start + removed;
    std::vector<Line> fresh;
    int32 at = LineOffset(size_t(first));
    float top = LineTop(size_t(first));
    int32 resume = oldCount;   // the first old line kept after the new ones
    // Old lines that start after the edit are candidates to resume at: the
    // first whose old offset is at or after the edit's old end.
    int32 candidate = first + 1;
    while (true) {
        int32 end;
        Line line = LayoutLine(at, top, &end);
        fresh.push_back(line);
        top += line.height;
        if (end >= length) {
            if (end > at && length > 0 && fBuffer.ByteAt(length - 1) == '\n') {
                Line last = LayoutLine(length, top, &end);
                fresh.push_back(last);
                top += last.height;
            }
            break;
        }
        // Did this line end where an unchanged old line begins?
        while (candidate < oldCount
            && (LineOffset(size_t(candidate)) < oldEditEnd
                || LineOffset(size_t(candidate)) + delta < end))
            candidate++;
        if (candidate < oldCount && LineOffset(size_t(candidate)) + delta == end
            && LineOffset(size_t(candidate)) >= oldEditEnd) {
            resume = candidate;
            break;
        }
        at = end;
    }
    float shift = 0;
    if (resume < oldCount)
        shift = top - LineTop(size_t(resume));
    int32 freshCount = int32(fresh.size());
    // The lines kept before the new ones hold their places; those kept after
    // them get one move: the old one, which lines from fShiftFrom on still
    // lack, and this edit's.
    size_t from = std::min(fShiftFrom, fLines.size());
    if (from < size_t(first))
        ApplyShift(from, size_t(first), 1);
    else if (from > size_t(resume))
        ApplyShift(size_t(resume), from, -1);
    if (freshCount == resume - first) {
        // As many lines as before (a typed character, mostly): in place.
        std::copy(fresh.begin(), fresh.end(), fLines.begin() + first);
    } else {
        fLines.erase(fLines.begin() + first, fLines.begin() + resume);
        fLines.insert(fLines.begin() + first, fresh.begin(), fresh.end());
    }
    fShiftFrom = size_t(first + freshCount);
    fShiftOffset += delta;
    fShiftTop += shift;
    if (firstOut != nullptr)
        *firstOut = first;
    if (lastOut != nullptr)
        *lastOut = first + freshCount - 1;
    if (heightChanged != nullptr)
        *heightChanged = shift != 0 || TextHeight() != oldBottom || resume == oldCount;
}

}   // namespace yeb::text
