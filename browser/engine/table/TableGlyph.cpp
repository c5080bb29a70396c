/*
 * Builds the cell grid of a table as its rows and cells arrive, then lays it out and draws it.
 * StartRow, AddCell and EndRow give each added cell its row and column; EndTable closes the last
 * row. Layout depends on its order: LayoutColumns settles widths and lays out the cells,
 * LayoutRows needs the resulting heights, and LayoutCaption needs the finished table size. The
 * tMeasuring flag reaches nested tables through the layout of the cells that hold them and stops
 * them after the column step. Draw relies on the borders and padding that layout left in the
 * fields.
 */
#include "table/TableGlyph.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "base/Debug.h"
#include "draw/DrawPort.h"
#include "parser/HTMLNames.h"
#include "table/CellGlyph.h"

namespace {

// Set while the cells of a table are laid out only to learn their widths
// (the first pass of the column widths). A table met then sizes its columns
// and takes its width, but neither lays its cells out again at their final
// widths nor places its rows: the full layout that follows does. Without
// this every level of nesting would lay out everything inside it twice.
thread_local bool tMeasuring = false;
// Running totals for this thread over all tables; nothing sets them back to zero.
thread_local int64_t tCellLayouts = 0;
thread_local int64_t tCellMeasures = 0;

// Puts the earlier value back at the end because scopes nest: a cell with floats clears the flag
// in the middle of a measuring pass, and the cells after it must not inherit that.
class MeasureScope {
public:
    explicit MeasureScope(bool measuring) : fSaved(tMeasuring) { tMeasuring = measuring; }
    ~MeasureScope() { tMeasuring = fSaved; }
    MeasureScope(const MeasureScope&) = delete;
    MeasureScope& operator=(const MeasureScope&) = delete;

private:
    bool fSaved;
};

} // namespace

int64_t TableGlyph::CellLayouts()
{
    return tCellLayouts;
}

int64_t TableGlyph::CellMeasures()
{
    return tCellMeasures;
}

TableGlyph::TableGlyph() : fRowVAlign(AV_MIDDLE)
{
    fBreakType = kHardAlign;
    fAlign = AV_BASELINE;
}

TableGlyph::~TableGlyph() = default;

void TableGlyph::GetInfo(CString& info)
{
    PageGlyph::GetInfo(info);
    char buffer[64];
    int32_t n = snprintf(buffer, sizeof(buffer), " [%d,%d]", fColumns, fRows);
    info.Append(buffer, n);
    n = fSpecWidthIsPercent ? snprintf(buffer, sizeof(buffer), " %d%%", fSpecWidth)
                            : snprintf(buffer, sizeof(buffer), " %d", fSpecWidth);
    info.Append(buffer, n);
}

int32_t TableGlyph::GetWidth()
{
    // Layout stores a width of 0 when no WIDTH is given, so LayoutColumns then starts from the
    // parent's width.
    if (fWidth == 0 && GetParent())
        return GetParent()->GetWidth();
    return fWidth;
}

// Gives the total of the low column widths from the last LayoutColumns, taken before any
// squeezing. It can therefore exceed the width the table ended up with.
int32_t TableGlyph::GetMaxWidth(DrawPort*)
{
    return fMinWidth;
}

bool TableGlyph::IsTable()
{
    return true;
}

int32_t TableGlyph::NestingDepth() const
{
    int32_t depth = 0;
    for (TableGlyph* t = fEnclosing; t; t = t->fEnclosing)
        depth++;
    return depth;
}

void TableGlyph::SetAttribute(int32_t attribute, int32_t value, bool isPercent)
{
    switch (attribute) {
    case A_BORDER:
        fBorder = int16_t(value < 0 ? 1 : std::min(value, 100));
        // A table border brings a one-pixel cell border with it unless the cells already have one.
        // A CELLBORDER handled later still replaces it, even with 0.
        if (fBorder != 0 && fCellBorder == 0)
            fCellBorder = 1;
        break;
    case A_CELLBORDER:
        fCellBorder = int16_t(value < 0 ? 1 : std::min(value, 100));
        break;
    case A_CELLSPACING:
        fSpacing = int16_t(std::clamp(value, 0, 1000));
        break;
    case A_CELLPADDING:
        fPadding = int16_t(std::clamp(value, 0, 1000));
        break;
    case A_ALIGN:
        fAlign = int16_t(value == AV_MIDDLE ? AV_CENTER : value);
        break;
    case A_VALIGN:
        fRowVAlign = int16_t(value);
        break;
    case A_WIDTH:
        // 0 means that no width was given; Layout acts only on values above 0.
        fSpecWidth = std::max(0, value);
        fSpecWidthIsPercent = isPercent;
        break;
    default:
        break;
    }
}

// Cells and the caption join the table; any other glyph goes to the table's parent and so ends up
// outside the grid. Ownership passes with the call: without a parent the child is deleted here.
void TableGlyph::AddChild(Glyph* child)
{
    if (child && child->IsCell()) {
        CompositeGlyph::AddChild(child);
        return;
    }
    Glyph* parent = GetParent();
    LBAssert(parent != nullptr, "GetParent()", "TABLEG", 263);
    if (parent)
        parent->AddChild(child);
    else
        delete child;
}

bool TableGlyph::HasOpenCell()
{
    return fOpenCell != nullptr;
}

bool TableGlyph::HasOpenRow()
{
    return fRowOpen;
}

// ALIGN and VALIGN set during a row are the defaults NewCell copies into its cells. Resetting them
// here keeps them from reaching the next row, so they have to be set after StartRow and before
// NewCell.
void TableGlyph::StartRow()
{
    EndRow();
    fRowOpen = true;
    fCurrentColumn = 0;
    fAlign = AV_BASELINE;
    fRowVAlign = AV_MIDDLE;
}

CellGlyph* TableGlyph::NewCell(bool isHeader)
{
    CellGlyph* cell = new CellGlyph;
    cell->SetVerticalAlign(fRowVAlign);
    cell->SetAlign(isHeader ? int16_t(AV_CENTER) : fAlign);
    return cell;
}

// Places the cell in the first column found free in the current row, whose index is fRows until
// EndRow counts it. The cell's column span must be set beforehand, since it decides where the next
// cell starts.
void TableGlyph::AddCell(CellGlyph* cell)
{
    EndCell();
    if (!fRowOpen)
        StartRow();
    // Cells of this row all lie left of the current column, so only cells
    // of earlier rows that reach into this one can cover the candidate.
    fSpanningCells.erase(std::remove_if(fSpanningCells.begin(), fSpanningCells.end(),
                             [this](CellGlyph* c) { return c->Row() + c->RowSpan() <= fRows; }),
        fSpanningCells.end());
    int32_t candidate = fCurrentColumn;
    auto skip = [&candidate](CellGlyph* c) {
        if (c->Column() <= candidate && candidate < c->Column() + c->ColSpan())
            candidate = c->Column() + c->ColSpan();
    };
    for (CellGlyph* c : fSpanningCells)
        skip(c);
    // The backward pass catches cells listed before the one that moved the candidate. With
    // spanning cells at columns 1 and 0, in that order, the forward pass moves the candidate from
    // 0 to 1 only; this one moves it on to 2.
    for (auto it = fSpanningCells.rbegin(); it != fSpanningCells.rend(); ++it)
        skip(*it);
    // Leaves room for the largest span: 31767 + 1000 is 32767, the last value a 16-bit column can
    // hold.
    candidate = std::min(candidate, int32_t(INT16_MAX - CellGlyph::kMaxSpan));
    cell->SetPosition(int16_t(std::min(fRows, int32_t(INT16_MAX))), int16_t(candidate));
    // Only the starting column counts, not the span. A lone cell with COLSPAN 5 makes a table of
    // one column, and LayoutColumns then cuts the span to 1.
    fColumns = std::max(fColumns, candidate + 1);
    fCurrentColumn = candidate + cell->ColSpan();
    fRowCells.push_back(cell);
    AddChild(cell);
    fOpenCell = cell;
    cell->SetOpen(true);
}

void TableGlyph::EndCell()
{
    if (!fOpenCell)
        return;
    fOpenCell->SetOpen(false);
    fOpenCell = nullptr;
}

void TableGlyph::EndRow()
{
    EndCell();
    // Cells join the spanning list only when their row ends, because AddCell keeps clear of the
    // current row's cells through fCurrentColumn alone.
    for (CellGlyph* c : fRowCells) {
        if (c->RowSpan() > 1)
            fSpanningCells.push_back(c);
    }
    fRowCells.clear();
    // The test makes repeated calls harmless to the count: StartRow and EndTable both call EndRow,
    // whether or not a row is open.
    if (fRowOpen) {
        fRowOpen = false;
        fRows++;
    }
}

void TableGlyph::EndTable()
{
    EndRow();
    fSpanningCells.clear();
    fSpanningCells.shrink_to_fit();
    SetOpen(false);
}

void TableGlyph::SetCaption(CellGlyph* cell)
{
    fCaption = cell;
    // The caption's alignment names its side of the table, so it must be read before centring
    // overwrites it. Row -1 keeps the caption out of the grid.
    fCaptionSide = cell->GetAlign();
    cell->SetAlign(AV_CENTER);
    cell->SetPosition(-1, -1);
    AddChild(cell);
}

std::vector<CellGlyph*> TableGlyph::Cells()
{
    std::vector<CellGlyph*> cells;
    for (Glyph* g = GetChildren(); g; g = g->NextGlyph()) {
        // The row test also leaves out an earlier caption if SetCaption was called more than once.
        if (g->IsCell() && g != fCaption && static_cast<CellGlyph*>(g)->Row() >= 0)
            cells.push_back(static_cast<CellGlyph*>(g));
    }
    return cells;
}

int32_t TableGlyph::AvailableWidth()
{
    Glyph* parent = GetParent();
    if (parent && parent->IsPage())
        return static_cast<PageGlyph*>(parent)->GetLineWidth();
    return parent ? parent->GetWidth() : 0;
}

void TableGlyph::Layout(DrawPort* port)
{
    if (!GetChildren())
        return;
    fPort = port;
    // LayoutColumns may shrink these four values to make the table fit. Each later layout starts
    // again from the ones kept at the first, so that a table given more room gets its full borders
    // and spacing back.
    if (!fGivenKept) {
        fGivenKept = true;
        fGivenBorder = fBorder;
        fGivenCellBorder = fCellBorder;
        fGivenSpacing = fSpacing;
        fGivenPadding = fPadding;
    } else {
        fBorder = fGivenBorder;
        fCellBorder = fGivenCellBorder;
        fSpacing = fGivenSpacing;
        fPadding = fGivenPadding;
    }
    int32_t avail = AvailableWidth();
    int32_t width = 0;
    if (fSpecWidth > 0)
        width = fSpecWidthIsPercent ? (fSpecWidth * avail + 50) / 100 : fSpecWidth;
    if (width > avail) {
        DebugWarning("Shrinking table width from %d to %d to fit parent", width, avail);
        width = avail;
    }
    SetWidth(width);
    bool measuring = tMeasuring;
    LayoutColumns(port, measuring);
    if (measuring)
        return;
    LayoutRows(port);
    if (fCaption)
        LayoutCaption(port);
}

void TableGlyph::LayoutColumns(DrawPort* port, bool measuring)
{
    int32_t T = GetWidth();
    int32_t avail = AvailableWidth();
    const int32_t columns = fColumns;
    int32_t pad = fPadding, sp = fSpacing, cb = fCellBorder, bd = fBorder;
    std::vector<CellGlyph*> cells = Cells();
    std::vector<std::vector<CellGlyph*>> starting(size_t(std::max(columns, 0)));
    for (CellGlyph* c : cells) {
        if (c->Column() >= 0 && c->Column() < columns)
            starting[size_t(c->Column())].push_back(c);
    }

    // Each cell's width as given, and as this layout takes it.
    std::unordered_map<CellGlyph*, size_t> index;
    for (size_t i = 0; i < cells.size(); i++)
        index[cells[i]] = i;
    std::vector<int32_t> specWidth(cells.size());
    std::vector<bool> specPercent(cells.size());
    for (size_t i = 0; i < cells.size(); i++) {
        specWidth[i] = cells[i]->SpecifiedWidth();
        specPercent[i] = cells[i]->WidthIsPercent();
    }
    // Both read the local copies, so they see the percentages rescaled in step 1 while the cells
    // keep the widths they were given.
    auto SpecifiedWidth = [&](CellGlyph* c) { return specWidth[index[c]]; };
    auto WidthIsPercent = [&](CellGlyph* c) { return bool(specPercent[index[c]]); };

    // 1. Percentages that do not add up are rescaled to the room they share
    // (for this layout: the next one starts again from the given ones).
    if (columns > 0 && T > 0) {
        // Percentages are held as negative numbers, pixels as positive ones. Rescaling happens
        // only if every column has a single-column cell with a width. With T 400 and columns of
        // 100 pixels and 100%, P and F are both 100 and the percentage becomes 100 / 100 * (300 /
        // 400) * 100, or 75.
        std::vector<int32_t> given(size_t(columns), 0);
        bool all = true;
        int32_t P = 0, F = 0;
        for (int32_t k = 0; k < columns && all; k++) {
            for (CellGlyph* c : starting[size_t(k)]) {
                if (c->ColSpan() == 1 && SpecifiedWidth(c) != 0) {
                    given[size_t(k)] = WidthIsPercent(c) ? -SpecifiedWidth(c) : SpecifiedWidth(c);
                    break;
                }
            }
            if (given[size_t(k)] == 0)
                all = false;
            else if (given[size_t(k)] < 0)
                P -= given[size_t(k)];
            else
                F += given[size_t(k)];
        }
        if (all && P > 0 && (P != 100 || F > 0)) {
            for (int32_t k = 0; k < columns; k++) {
                if (given[size_t(k)] >= 0)
                    continue;
                double p = -given[size_t(k)];
                int32_t percent = int32_t(p / P * (double(T - F) / T) * 100.0);
                for (CellGlyph* c : starting[size_t(k)]) {
                    if (c->ColSpan() == 1) {
                        specWidth[index[c]] = percent;
                        specPercent[index[c]] = true;
                    }
                }
            }
        }
    }

    // 2. Each column's low, max, asked (the width its cells ask for) and min
    // from the cells starting in it.
    std::vector<int32_t> low(size_t(columns), -1), max(size_t(columns), -1), asked(size_t(columns), -1),
        min(size_t(columns), -1);
    std::vector<int32_t> cellMin(cells.size(), 0);
    std::vector<int32_t> measuredWidth(cells.size(), 0);
    for (int32_t k = 0; k < columns; k++) {
        bool single = false;
        CellGlyph* kept = nullptr;
        int32_t keptLow = 0, keptMax = 0, keptAsked = 0, keptMin = 0;
        for (CellGlyph* c : starting[size_t(k)]) {
            // A span of 0 reaches to the last column, and a longer one is cut there. The result is
            // stored in the cell, so the later steps can rely on it.
            if (c->ColSpan() == 0 || k + c->ColSpan() > columns)
                c->SetColSpan(int16_t(columns - k));
            int32_t s = SpecifiedWidth(c);
            // A percentage applies to the table width less padding, table border and spacing. With
            // T 600, two columns, padding 1, border 1 and spacing 2, 588 pixels are left and 50%
            // gives 294.
            if (WidthIsPercent(c))
                s = ((T - (columns * pad * 2 + bd * 2 + (columns + 1) * sp)) * s + 50) / 100;
            c->SetWidth(s != 0 ? s : T);
            {
                // Without floats a cell's lines do not depend on the heights
                // of what they hold, so measuring gives the widths a full
                // layout would.
                bool measure = !c->HasFloats();
                MeasureScope scope(measure);
                c->Layout(port);
                (measure ? tCellMeasures : tCellLayouts)++;
                measuredWidth[index[c]] = c->GetWidth();
            }
            const int32_t m0 = c->GetMaxWidth(port);
            int32_t m = m0;
            int32_t lo = m;
            if (s != 0 && s < m)
                s = m;
            int32_t mx = s == 0 ? 0 : std::min(s, std::max(m, T));
            // In a table of fixed pixel width, a cell's pixel width becomes its low as well as its
            // max. A percentage can raise the low to at most half the table. In the other cases
            // the max comes from the measured content.
            bool fixedTable = fSpecWidth > 0 && !fSpecWidthIsPercent;
            if (mx > 0 && fixedTable) {
                if (!WidthIsPercent(c))
                    lo = mx;
                else if (mx > lo)
                    lo = std::max(lo, std::min(T / 2, mx));
            } else {
                mx = c->GetContentWidth();
            }
            // Differences of up to 16 pixels are evened out. A cell with minimum 90 and content
            // width 100 gets 100 for low, max and min, so its column neither stretches nor shrinks
            // over so little.
            if (mx < lo)
                mx = lo;
            else if (mx - lo <= 16)
                lo = mx;
            if (lo - m <= 16)
                m = lo;
            cellMin[index[c]] = m0;
            // Single-column cells decide the column together. A spanning cell stands in only where
            // no such cell starts; the one with the smallest span is kept, and among equal spans
            // the one with the larger low.
            if (c->ColSpan() == 1) {
                single = true;
                low[size_t(k)] = std::max(low[size_t(k)], lo);
                max[size_t(k)] = std::max(max[size_t(k)], mx);
                min[size_t(k)] = std::max(min[size_t(k)], m);
            } else if (!kept || c->ColSpan() < kept->ColSpan() || (c->ColSpan() == kept->ColSpan() && lo > keptLow)) {
                kept = c;
                keptLow = lo;
                keptMax = mx;
                keptAsked = s;
                keptMin = m;
            }
        }
        if (!single && kept) {
            low[size_t(k)] = keptLow;
            max[size_t(k)] = keptMax;
            asked[size_t(k)] = keptAsked;
            min[size_t(k)] = keptMin;
        }
        // A column in which no cell starts (spans cover it) counts as empty.
        if (low[size_t(k)] < 0) {
            low[size_t(k)] = max[size_t(k)] = min[size_t(k)] = 0;
        }
    }

    // 3. Spanning cells widen the columns they cover when they need more.
    for (size_t i = 0; i < cells.size(); i++) {
        CellGlyph* c = cells[i];
        int32_t first = c->Column();
        int32_t span = c->ColSpan();
        if (span == 1 || first < 0 || first >= columns || span <= 0)
            continue;
        int32_t last = std::min(columns, first + span);
        span = last - first;
        bool pixels = SpecifiedWidth(c) > 0 && !WidthIsPercent(c);
        int32_t s = 0;
        int32_t growable = 0;
        for (int32_t k = first; k < last; k++) {
            s += pad * 2 + low[size_t(k)] + sp + cb * 2;
            if (low[size_t(k)] < max[size_t(k)])
                growable++;
        }
        // The shortfall goes to the columns that can still grow, or to all of them if none can.
        // Two columns with low and max 20 and 30, padding 1, spacing 2 and cell border 1 offer 26
        // + 36 = 62. A cell minimum of 100 needs 106, so each column gains (1 + 44) / 2 = 22.
        int32_t need = pixels ? SpecifiedWidth(c) : cellMin[i] + pad * 2 + sp + cb * 2;
        if (s < need) {
            for (int32_t k = first; k < last; k++) {
                if (growable == 0)
                    low[size_t(k)] += (span / 2 + (need - s)) / span;
                else if (low[size_t(k)] < max[size_t(k)])
                    low[size_t(k)] += (growable / 2 + (need - s)) / growable;
                else
                    continue;
                // Low must not pass max, since the fitting in step 6 stretches columns by max -
                // low.
                max[size_t(k)] = std::max(max[size_t(k)], low[size_t(k)]);
            }
        }
        int32_t m = 0, n = 0;
        for (int32_t k = first; k < last; k++) {
            if (max[size_t(k)] > 0) {
                m += pad * 2 + max[size_t(k)] + sp + cb * 2;
                n++;
            }
        }
        need = pixels ? SpecifiedWidth(c) : cellMin[i];
        if (m < need && n > 0) {
            for (int32_t k = first; k < last; k++) {
                if (max[size_t(k)] > 0)
                    max[size_t(k)] += (n / 2 + (need - m)) / n;
            }
        }
    }

    // 4. Totals.
    int32_t L = bd * 4 + sp, M = bd * 4 + sp;
    for (int32_t k = 0; k < columns; k++) {
        L += pad * 2 + low[size_t(k)] + sp + cb * 2;
        M += pad * 2 + max[size_t(k)] + sp + cb * 2;
    }
    fMinWidth = L;

    // 5, 6. Fit the columns to the table width.
    if (T < L && T < avail)
        T = std::min(L, avail);
    // Each column gets its share of the extra room in proportion to max - low. With L 200, M 400
    // and T 300, a column of low 50 and max 150 gains 50. L < T < M keeps the divisor positive. If
    // T equals L and is below M, no branch applies and the lows stand.
    if (T < M && L < T) {
        for (int32_t k = 0; k < columns; k++)
            low[size_t(k)] += ((max[size_t(k)] - low[size_t(k)]) * (T - L) + (M - L) / 2) / (M - L);
    } else if (T < M && T < L) {
        int32_t S = bd * 4 + sp, n = 0;
        for (int32_t k = 0; k < columns; k++) {
            S += pad * 2 + std::min(min[size_t(k)], low[size_t(k)]) + sp + cb * 2;
            if (min[size_t(k)] < low[size_t(k)])
                n++;
        }
        // Columns give up width in proportion to what they have above their min. With lows 100 and
        // 60, both mins 40 and 40 pixels to save, they lose 40 * 60 / 80 = 30 and 40 * 20 / 80 =
        // 10.
        if (S < L && n > 0) {
            int32_t e = L - S;
            int32_t r = std::min(e, L - T);
            for (int32_t k = 0; k < columns; k++) {
                if (min[size_t(k)] < low[size_t(k)])
                    low[size_t(k)] -= r * (low[size_t(k)] - min[size_t(k)]) / e;
            }
        }
        // Borders are thinned before padding and spacing, a pixel a round. Nothing above 1 drops
        // below 1, so the loops end even if the table still does not fit.
        while (T < L && (bd > 1 || cb > 1)) {
            if (bd > 1) {
                bd--;
                L -= 2;
            }
            if (cb > 1) {
                cb--;
                L -= 2 * columns;
            }
        }
        while (T < L && (pad > 1 || sp > 1)) {
            if (pad > 1) {
                pad--;
                L -= 2 * columns;
            }
            if (sp > 1) {
                sp--;
                L -= columns + 1;
            }
        }
        // LayoutRows, LayoutCaption and Draw read the fields, so they must see the reduced values.
        fBorder = int16_t(bd);
        fCellBorder = int16_t(cb);
        fPadding = int16_t(pad);
        fSpacing = int16_t(sp);
    } else if (T >= M) {
        // Without a given width the table stays at its max widths instead of filling T. With one,
        // the surplus is shared equally: T 500 and M 440 give each of three eligible columns 20
        // more.
        if (fSpecWidth == 0) {
            for (int32_t k = 0; k < columns; k++)
                low[size_t(k)] = max[size_t(k)];
        } else {
            int32_t n = 0;
            for (int32_t k = 0; k < columns; k++) {
                if (max[size_t(k)] > 0 && (asked[size_t(k)] < 1 || columns == 1))
                    n++;
            }
            for (int32_t k = 0; k < columns && n > 0; k++) {
                if (max[size_t(k)] > 0 && (asked[size_t(k)] < 1 || columns == 1))
                    low[size_t(k)] = max[size_t(k)] + (T - M) / n;
            }
        }
    }

    // 7. Placement.
    int32_t left = GetLeft();
    // x is the left edge of a column's content, inside the table border, spacing, cell border and
    // padding.
    int32_t x = left + bd + cb + sp + pad;
    if (measuring) {
        // Only the width is wanted.
        for (int32_t k = 0; k < columns; k++) {
            x += low[size_t(k)];
            if (low[size_t(k)] > 0)
                x += cb * 2 + pad * 2 + sp;
        }
        // Takes back the cell border and padding already added for a next column and adds the
        // right table border. One column of 50 with border, cell border and padding 1 and spacing
        // 2 runs 5, 55, 61 and ends at 60.
        x += bd - cb - pad;
        fWidestLineEnd = x;
        SetWidth(x - left);
        return;
    }
    std::vector<std::vector<CellGlyph*>> ending(size_t(std::max(columns, 0)));
    for (CellGlyph* c : cells) {
        // Cells are grouped by their last column because their width is known only there. A cell
        // over columns of 40 and 60 with 6 pixels between them gets 106.
        int32_t end = c->Column() + c->ColSpan() - 1;
        if (end >= 0 && end < columns)
            ending[size_t(end)].push_back(c);
    }
    for (int32_t k = 0; k < columns; k++) {
        for (CellGlyph* c : starting[size_t(k)])
            c->SetLeft(x);
        x += low[size_t(k)];
        for (CellGlyph* c : ending[size_t(k)]) {
            // Every cell is laid out at its final width; one left without
            // room keeps the lines of its first width.
            int32_t w = x - c->GetLeft();
            MeasureScope scope(false);
            c->SetWidth(w > 0 ? w : measuredWidth[index[c]]);
            c->Layout(port);
            tCellLayouts++;
            c->SetWidth(w);
        }
        if (low[size_t(k)] > 0)
            x += cb * 2 + pad * 2 + sp;
    }
    x += bd - cb - pad;
    fWidestLineEnd = x;
    SetWidth(x - left);
}

void TableGlyph::LayoutRows(DrawPort*)
{
    const int32_t rows = fRows;
    int32_t pad = fPadding, sp = fSpacing, cb = fCellBorder, bd = fBorder;
    std::vector<CellGlyph*> cells = Cells();
    std::vector<int32_t> h(size_t(std::max(rows, 0)), -1);
    std::vector<std::vector<CellGlyph*>> starting(h.size());
    for (CellGlyph* c : cells) {
        int32_t r = c->Row();
        if (r < 0 || r >= rows)
            continue;
        // A span of 0 or one past the end is cut to the last row: in row 1 of 4 it becomes 3.
        if (c->RowSpan() == 0 || r + c->RowSpan() > rows)
            c->SetRowSpan(int16_t(rows - r));
        starting[size_t(r)].push_back(c);
        // A cell's given height counts only when it covers a single row.
        if (c->RowSpan() == 1)
            h[size_t(r)] = std::max({h[size_t(r)], c->SpecifiedHeight(), c->GetHeight()});
    }
    // A row in which no cell of its own starts counts as empty.
    for (int32_t& height : h)
        height = std::max(height, 0);
    for (CellGlyph* c : cells) {
        int32_t r = c->Row();
        int32_t span = c->RowSpan();
        if (span <= 1 || r < 0 || r >= rows)
            continue;
        int32_t s = 0;
        for (int32_t k = r; k < r + span; k++)
            s += pad * 2 + h[size_t(k)];
        // Rows share a shortfall equally, rounded. Two rows of 20 with padding 1 offer 44; a cell
        // 61 high needs 63, so each row gains (1 + 19) / 2 = 10. Later spanning cells see the
        // raised rows.
        int32_t need = c->GetHeight() + pad * 2;
        if (s < need) {
            for (int32_t k = r; k < r + span; k++)
                h[size_t(k)] += (span / 2 + (need - s)) / span;
        }
    }
    int32_t top = GetTop();
    int32_t y = top + bd + cb + sp + pad;
    // Cells covering each row, so that every row visits only its own cells.
    std::vector<std::vector<CellGlyph*>> covering(h.size());
    for (CellGlyph* c : cells) {
        for (int32_t k = std::max(0, int32_t(c->Row())); k < std::min(rows, c->Row() + c->RowSpan()); k++)
            covering[size_t(k)].push_back(c);
    }
    for (int32_t r = 0; r < rows; r++) {
        for (CellGlyph* c : starting[size_t(r)])
            c->SetTop(y);
        // A cell over several rows is aligned once for each of them, and the last call sets its
        // final height. Its top must already be set, which the loop above does in the cell's first
        // row.
        for (CellGlyph* c : covering[size_t(r)])
            c->VAlign(y + h[size_t(r)] - c->GetTop());
        y += h[size_t(r)] + cb * 2 + pad * 2 + sp;
    }
    SetHeight(y + bd - cb - pad - top);
}

void TableGlyph::LayoutCaption(DrawPort* port)
{
    int32_t pad = fPadding;
    fCaption->SetWidth(GetWidth() - pad * 2);
    fCaption->Layout(port);
    // The extra height stands for the padding above and below; with middle alignment the content
    // moves down by one padding.
    fCaption->VAlign(fCaption->GetHeight() + pad * 2);
    int32_t captionHeight = fCaption->GetHeight();
    int32_t y;
    if (fCaptionSide == AV_BOTTOM) {
        y = GetTop() + GetHeight();
    } else {
        y = GetTop();
        // This moves all children, the caption included, so the caption's own top is set only
        // afterwards.
        OffsetChildren(0, captionHeight);
    }
    fCaption->SetTop(y);
    fCaption->SetLeft(GetLeft());
    SetHeight(GetHeight() + captionHeight);
}

void TableGlyph::Draw(DrawPort* port)
{
    OrdRect r;
    GetBounds(&r);
    // The table's height includes the caption, but the raised border surrounds only the grid.
    if (fCaption) {
        if (fCaptionSide == AV_BOTTOM)
            r.bottom -= fCaption->GetHeight();
        else
            r.top += fCaption->GetHeight();
    }
    for (int32_t i = 0; i < fBorder; i++) {
        port->DrawRaisedBevel(r);
        r.Inset(1, 1);
    }
    const OrdRect& update = port->GetUpdateRect();
    int32_t pad = fPadding, cb = fCellBorder;
    for (Glyph* g = GetChildren(); g; g = g->NextGlyph()) {
        if (!g->IsCell())
            continue;
        CellGlyph* cell = static_cast<CellGlyph*>(g);
        OrdRect bounds;
        cell->GetBounds(&bounds);
        int32_t color = cell->GetBackColor();
        // Cells without a border, empty cells and the caption get no bevel, but their background
        // is still painted out to the padding.
        if (cb == 0 || !cell->GetChildren() || cell == fCaption) {
            if (bounds.top >= update.bottom)
                break;
            bounds.Inset(-pad, -pad);
            if (color != -1) {
                port->SetForeRGB(uint32_t(color));
                port->PaintRect(bounds);
            }
            if (bounds.Intersects(update))
                cell->Draw(port);
            continue;
        }
        // A cell's bounds cover only its content box, so they are widened by padding and border.
        // The bevel loop then insets one pixel a step, leaving the background just inside the
        // border.
        bounds.Inset(-(cb + pad), -(cb + pad));
        if (bounds.top >= update.bottom)
            break;
        if (!bounds.Intersects(update))
            continue;
        OrdRect inner = bounds;
        // True only for a positive width: a cell squeezed to nothing gets no bevel.
        if (cell->GetLeft() < cell->GetLeft() + cell->GetWidth()) {
            for (int32_t i = 0; i < cb; i++) {
                port->DrawBevel(inner);
                inner.Inset(1, 1);
            }
        }
        if (color != -1) {
            port->SetForeRGB(uint32_t(color));
            port->PaintRect(inner);
        }
        cell->Draw(port);
    }
}
