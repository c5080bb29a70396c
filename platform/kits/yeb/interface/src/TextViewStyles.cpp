// YTextView: fonts and colours per run, and run arrays.

#include "TextView.h"

#include "TextLayout.h"

#include <algorithm>

// ---- styles

void YTextView::SetFontAndColor(const YFont* font, uint32 mode, const rgb_color* color)
{
    // The merged style is kept in fNullStyle and built on the one already waiting there, so
    // setting a size and then a colour keeps both. Without one waiting, it builds on the character
    // before the caret. A view that is not stylable goes to the range version below instead.
    if (fSelStart == fSelEnd && fStylable) {
        // Nothing selected: the style for what is typed next.
        int32 base = fNullStyle >= 0 ? fNullStyle : fLayout->StyleIndexAt(std::max(fSelStart - 1, 0));
        const yeb::text::Style& old = fLayout->StyleAt(base);
        YFont merged = old.font;
        YFont given = font != nullptr ? *font : old.font;
        if (font != nullptr) {
            if (mode & Y_FONT_FAMILY_AND_STYLE)
                merged.SetFamilyAndStyle(given.FamilyAndStyle());
            if (mode & Y_FONT_SIZE)
                merged.SetSize(given.Size());
            if (mode & Y_FONT_SHEAR)
                merged.SetShear(given.Shear());
            if (mode & Y_FONT_ROTATION)
                merged.SetRotation(given.Rotation());
            if (mode & Y_FONT_SPACING)
                merged.SetSpacing(given.Spacing());
            if (mode & Y_FONT_ENCODING)
                merged.SetEncoding(given.Encoding());
            // A family and style given in the same call decides the face, so the face is applied
            // only without it.
            if ((mode & Y_FONT_FACE) && !(mode & Y_FONT_FAMILY_AND_STYLE))
                merged.SetFace(given.Face());
            if (mode & Y_FONT_FLAGS)
                merged.SetFlags(given.Flags());
        }
        fNullStyle = fLayout->InternStyle(merged, color != nullptr ? *color : old.color);
        // An empty text has no characters to wait for, so the style is also set on the layout at
        // once.
        if (TextLength() == 0) {
            fLayout->SetStyle(0, 0, fNullStyle);
            Changed(0, 0, 0);
        }
        return;
    }
    SetFontAndColor(fSelStart, fSelEnd, font, mode, color);
}

// Changes only the properties named in mode, and the colour if one is given, over the range. The
// offsets are held within the text and moved to character starts, and an end before the start
// gives an empty range.
void YTextView::SetFontAndColor(int32 startOffset, int32 endOffset, const YFont* font, uint32 mode,
    const rgb_color* color)
{
    YFont given = font != nullptr ? *font : *yeb_plain_font;
    // Without a font no font property may change, and the plain font above merely fills the
    // argument.
    if (font == nullptr)
        mode = 0;
    int32 start, end;
    if (!fStylable) {
        // One style for the whole text.
        start = 0;
        end = TextLength();
    } else {
        start = fLayout->CharStart(std::clamp(startOffset, 0, TextLength()));
        end = fLayout->CharStart(std::clamp(endOffset, start, TextLength()));
    }
    // An empty range changes nothing, except in an empty text, where it sets the style of what
    // will come.
    if (start == end && TextLength() > 0)
        return;
    fLayout->ModifyStyle(start, end, given, mode, color);
    // The old and new lengths are equal, because the bytes stay the same and only their look
    // changes.
    Changed(start, end - start, end - start);
}

// An offset at or past the end reads the last character. In a text of 5 bytes, offset 5 reads the
// style at 4, and an empty text reads offset 0.
void YTextView::GetFontAndColor(int32 offset, YFont* font, rgb_color* color) const
{
    offset = std::clamp(offset, 0, std::max(TextLength() - 1, 0));
    const yeb::text::Style& style = fLayout->StyleAt(fLayout->StyleIndexAt(offset));
    if (font != nullptr)
        *font = style.font;
    if (color != nullptr)
        *color = style.color;
}

// Reports the first style of the selection and which properties hold throughout it. For a bare
// caret that is the waiting style or that of the character before it, and everything counts as the
// same.
void YTextView::GetFontAndColor(YFont* font, uint32* sameProperties, rgb_color* color,
    bool* sameColor) const
{
    int32 start = fSelStart, end = fSelEnd;
    int32 firstStyle = fNullStyle >= 0 && start == end
        ? fNullStyle
        : fLayout->StyleIndexAt(start == end ? std::max(start - 1, 0) : start);
    const yeb::text::Style& first = fLayout->StyleAt(firstStyle);
    uint32 same = Y_FONT_ALL;
    bool colorSame = true;
    if (start < end) {
        const auto& runs = fLayout->Runs();
        // Starts at the run that holds the selection's start and stops at the first one beginning
        // at its end. With runs at 0, 5 and 10 and a selection from 3 to 10, those at 0 and 5 are
        // compared. A bit once cleared stays cleared.
        for (size_t i = size_t(fLayout->RunIndexAt(start)); i < runs.size() && runs[i].offset < end; i++) {
            const yeb::text::Style& s = fLayout->StyleAt(runs[i].style);
            if (s.font.FamilyAndStyle() != first.font.FamilyAndStyle())
                same &= ~uint32(Y_FONT_FAMILY_AND_STYLE | Y_FONT_FACE);
            if (s.font.Size() != first.font.Size())
                same &= ~uint32(Y_FONT_SIZE);
            if (s.font.Shear() != first.font.Shear())
                same &= ~uint32(Y_FONT_SHEAR);
            if (s.font.Rotation() != first.font.Rotation())
                same &= ~uint32(Y_FONT_ROTATION);
            if (s.font.Spacing() != first.font.Spacing())
                same &= ~uint32(Y_FONT_SPACING);
            if (s.font.Encoding() != first.font.Encoding())
                same &= ~uint32(Y_FONT_ENCODING);
            if (s.font.Flags() != first.font.Flags())
                same &= ~uint32(Y_FONT_FLAGS);
            if (s.color != first.color)
                colorSame = false;
        }
    }
    if (font != nullptr)
        *font = first.font;
    if (sameProperties != nullptr)
        *sameProperties = same;
    if (color != nullptr)
        *color = first.color;
    if (sameColor != nullptr)
        *sameColor = colorSame;
}

void YTextView::SetRunArray(int32 startOffset, int32 endOffset, const text_run_array* runs)
{
    // A missing or empty array leaves the text as it is. This also lets the code below read the
    // first run without a check.
    if (runs == nullptr || runs->count < 1)
        return;
    int32 start = fLayout->CharStart(std::clamp(startOffset, 0, TextLength()));
    int32 end = fLayout->CharStart(std::clamp(endOffset, start, TextLength()));
    if (!fStylable) {
        // Only the first run counts, for the whole text.
        fLayout->SetStyle(0, TextLength(), fLayout->InternStyle(runs->runs[0].font, runs->runs[0].color));
        Changed(0, TextLength(), TextLength());
        return;
    }
    if (start == end)
        return;
    ApplyRuns(start, end - start, runs);
    Changed(start, end - start, end - start);
}

// Copies the styles of a range into a new array, which the caller frees with FreeRunArray. Offsets
// count from the start of the range. With runs at 0, 5 and 10, the range 3 to 10 gives two runs,
// at 0 and 2.
text_run_array* YTextView::RunArray(int32 startOffset, int32 endOffset, int32* outSize) const
{
    int32 start = std::clamp(startOffset, 0, TextLength());
    int32 end = std::clamp(endOffset, start, TextLength());
    const auto& runs = fLayout->Runs();
    int32 first = fLayout->RunIndexAt(start);
    // The end is not part of the range, so the last byte inside it is looked up. An empty range
    // still yields one run, with the style at that place.
    int32 last = end > start ? fLayout->RunIndexAt(end - 1) : first;
    text_run_array* array = yeb::text::AllocRunArray(last - first + 1, outSize);
    if (array == nullptr)
        return nullptr;
    for (int32 i = first; i <= last; i++) {
        const yeb::text::Style& style = fLayout->StyleAt(runs[size_t(i)].style);
        text_run& run = array->runs[i - first];
        // The first run usually begins before the range, and its negative offset becomes 0.
        run.offset = std::max(runs[size_t(i)].offset - start, 0);
        run.font = style.font;
        run.color = style.color;
    }
    return array;
}

text_run_array* YTextView::AllocRunArray(int32 entryCount, int32* outSize)
{
    return yeb::text::AllocRunArray(entryCount, outSize);
}

// Copies the array with room for countDelta entries more or fewer. Three runs and a delta of 2
// give five entries, of which the first three are filled from the original. A delta of -1 copies
// the first two.
text_run_array* YTextView::CopyRunArray(const text_run_array* orig, int32 countDelta)
{
    if (orig == nullptr)
        return nullptr;
    int32 count = orig->count + countDelta;
    text_run_array* copy = yeb::text::AllocRunArray(count);
    if (copy == nullptr)
        return nullptr;
    for (int32 i = 0; i < std::min(count, orig->count); i++)
        copy->runs[i] = orig->runs[i];
    return copy;
}

void YTextView::FreeRunArray(text_run_array* array)
{
    yeb::text::FreeRunArray(array);
}

// The result is a plain block of memory. Copy, which uses the same function, releases it with free
// and not with FreeRunArray.
void* YTextView::FlattenRunArray(const text_run_array* runArray, int32* outSize)
{
    return yeb::text::FlattenRunArray(runArray, outSize);
}

text_run_array* YTextView::UnflattenRunArray(const void* data, size_t length, int32* outSize)
{
    return yeb::text::UnflattenRunArray(data, length, outSize);
}
