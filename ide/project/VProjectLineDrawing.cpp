/*
 * Draws the rows of the project list and tests clicks on their pop-up boxes and triangles.
 * DrawProjectLine picks a layout from the line's dynamic type, then passes one ProjectColumns
 * value to the name and size helpers, which skip cells outside the update rectangle. The click
 * tests take the same frame and columns, so changes to the layout have to be made in both places.
 * The small pictures come from character tables turned into bitmaps that all rows share.
 */
#include "VProjectLineDrawing.h"

#include "VProjectLine.h"

#include "Bitmap.h"
#include "Font.h"
#include "Region.h"
#include "View.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The patterns' palette indices.
constexpr uint8 kBlack = 0x00;
constexpr uint8 kFace = 0x3F;
constexpr uint8 kShadow = 0x12;
constexpr uint8 kClear = 0xFF;
constexpr uint8 kMarkDark = 0x26;
constexpr uint8 kMarkLight = 0x6C;

// Character pictures of the 10 x 10 boxes and mark and the 8 x 12
// triangles: 'k' black, 'f' face, 's' shadow, 'd' and 'l' the mark's two
// colours, '.' transparent.
const char* const kFileBox[10] = {
    "kkkkkkkkk.", "kffffffffs", "kffkfffffs", "kffkkffffs", "kffkkkfffs",
    "kffkkffffs", "kffkfffffs", "kffffffffs", "kffffffffs", ".ssssssss.",
};
const char* const kGroupBox[10] = {
    "kkkkkkkkk.", "kffffffffs", "kffffffffs", "kfkkkkkffs", "kffkkkfffs",
    "kfffkffffs", "kffffffffs", "kffffffffs", "kffffffffs", ".ssssssss.",
};
const char* const kCheckMark[10] = {
    "..........", "........dl", ".......dl.", "......dl..", "d....dl...",
    "dl..dl....", ".dldl.....", "..dl......", "...l......", "..........",
};
const char* const kTriangles[3][12] = {
    {"........", ".d......", ".dd.....", ".dld....", ".dlld...", ".dllld..",
        ".dllld..", ".dlld...", ".dld....", ".dd.....", ".d......", "........"},
    {"........", "........", "........", ".dddddd.", "..dllld.", "...dlld.",
        "....dld.", ".....dd.", "......d.", "........", "........", "........"},
    {"........", "........", "........", "dddddddd", ".dlllld.", "..dlld..",
        "...dd...", "........", "........", "........", "........", "........"},
};

// A character without a case of its own, '.' included, becomes transparent.
uint8 PatternIndex(char c)
{
    switch (c) {
    case 'k':
        return kBlack;
    case 'f':
        return kFace;
    case 's':
        return kShadow;
    case 'd':
        return kMarkDark;
    case 'l':
        return kMarkLight;
    default:
        return kClear;
    }
}

YBitmap* MakeBitmap(const char* const* rows, int width, int height)
{
    // YRect edges are inclusive, so a picture 10 pixels wide has its right edge at 9.
    auto* bitmap = new YBitmap(YRect(0, 0, float(width - 1), float(height - 1)), Y_CMAP8);
    // A bitmap row may be padded beyond the picture's width, so pixels are placed by stride. With
    // a stride of 12, the first pixel of row 1 is byte 12, not 10.
    const int32 stride = bitmap->BytesPerRow();
    std::vector<uint8> pixels(size_t(stride * height), kClear);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[size_t(y * stride + x)] = PatternIndex(rows[y][x]);
    bitmap->SetBits(pixels.data(), int32(pixels.size()), 0, Y_CMAP8);
    return bitmap;
}

struct Pictures {
    YBitmap* fileBox;
    YBitmap* groupBox;
    YBitmap* checkMark;
    YBitmap* triangles[3];
};

// The first call builds the bitmaps; call_once makes other threads calling at that moment wait
// until all are ready. Callers borrow the pointers and must not delete them.
const Pictures& Shared()
{
    static std::once_flag once;
    static Pictures pictures;
    std::call_once(once, [] {
        pictures.fileBox = MakeBitmap(kFileBox, 10, 10);
        pictures.groupBox = MakeBitmap(kGroupBox, 10, 10);
        pictures.checkMark = MakeBitmap(kCheckMark, 10, 10);
        for (int i = 0; i < 3; i++)
            pictures.triangles[i] = MakeBitmap(kTriangles[i], 8, 12);
    });
    return pictures;
}

float FontLineHeight(const YFont* font)
{
    font_height h;
    font->GetHeight(&h);
    return h.ascent + h.descent + h.leading;
}

// Overlay mode lets the row's background show through the transparent pixels. The view's previous
// mode is put back for later drawing.
void DrawOver(YView* view, const YBitmap* bitmap, YPoint where)
{
    const drawing_mode mode = view->DrawingMode();
    view->SetDrawingMode(Y_OP_OVER);
    view->DrawBitmap(bitmap, where);
    view->SetDrawingMode(mode);
}

// Uses the view's current font, so the caller sets it first.
void DrawName(VProjectLine* line, YRect frame, YRect update, YView* view, const ProjectColumns& columns, float x)
{
    const YRect cell(0, frame.top, columns.name, frame.bottom);
    if (!cell.Intersects(update) || columns.name < 0)
        return;
    // Clipping stops a long name from running into the size columns. It has to be lifted again
    // below, or the sizes drawn next would be cut off.
    YRegion clip(YRect(0, frame.top, columns.name, frame.bottom));
    view->ConstrainClippingRegion(&clip);
    view->DrawString(line->Name(), YPoint(x, frame.bottom - 3));
    view->ConstrainClippingRegion(nullptr);
}

// Leaves the view in the fixed font, so a name needing the bold font must be drawn before this.
void DrawSizes(VProjectLine* line, YRect frame, YRect update, YView* view, const ProjectColumns& columns)
{
    view->SetFont(yeb_fixed_font);
    const struct {
        float left, right;
        int32 size;
    } cells[] = {{columns.name + 1, columns.code, line->CodeSize()},
        {columns.code + 1, columns.data, line->DataSize()}};
    for (const auto& cell : cells) {
        if (!YRect(cell.left, frame.top, cell.right, frame.bottom).Intersects(update))
            continue;
        const std::string text = ProjectSizeText(cell.size);
        // Subtracting the text's width aligns the number with the right edge of its column.
        view->DrawString(text.c_str(), YPoint(cell.right - view->StringWidth(text.c_str()), frame.bottom - 3));
    }
}

bool IsIgnored(VProjectLine* line)
{
    return dynamic_cast<VIgnoreFileLine*>(line) != nullptr;
}

bool IsLibrary(VProjectLine* line)
{
    return dynamic_cast<VLibraryFileLine*>(line) != nullptr;
}

}  // namespace

// The values are the right edges of the columns: a width of 300 gives data 280, code 240 and name
// 200. Below 100 the name edge turns negative and DrawName draws nothing.
ProjectColumns ProjectColumns::ForWidth(float width)
{
    ProjectColumns columns;
    columns.data = width - 20;
    columns.code = columns.data - 40;
    columns.name = columns.code - 40;
    return columns;
}

std::string ProjectSizeText(int32 size)
{
    if (size < 0)
        return "n/a";
    // Keeps the number within five digits here: 99998 is written out, while 99999 becomes "97K"
    // because the division drops the remainder.
    if (size >= 99999)
        return std::to_string(size / 1024) + "K";
    return std::to_string(size);
}

float ProjectLineHeight()
{
    // Rows mix both fonts, so the taller one decides the height.
    return std::max(FontLineHeight(yeb_fixed_font), FontLineHeight(yeb_bold_font));
}

void DrawGroupTriangle(YView* view, YRect frame, TriangleState state)
{
    // The state's value is the index into kTriangles, so the enum and that table must keep the
    // same order.
    DrawOver(view, Shared().triangles[int(state)], YPoint(frame.left, frame.top));
}

void DrawProjectLine(VProjectLine* line, YRect frame, YRect update, YView* view, const ProjectColumns& columns)
{
    view->SetHighColor(0, 0, 0);
    if (auto* group = dynamic_cast<VSectionLine*>(line)) {
        view->SetFont(yeb_bold_font);
        DrawName(line, frame, update, view, columns, frame.left + 12);
        DrawOver(view, Shared().groupBox, columns.PopUpBox(frame.top).LeftTop());
        DrawGroupTriangle(view, frame, group->IsExpanded() ? TriangleState::Open : TriangleState::Closed);
        return;
    }
    auto* file = dynamic_cast<VSourceFileLine*>(line);
    if (file == nullptr || file->SourceFile() == nullptr)
        return;
    // These two kinds get neither running mark nor pop-up box, and IsPopUpBoxClick refuses them to
    // match.
    if (IsLibrary(line) || IsIgnored(line)) {
        view->SetFont(IsLibrary(line) ? yeb_bold_font : yeb_fixed_font);
        DrawName(line, frame, update, view, columns, 22);
        DrawSizes(line, frame, update, view, columns);
        return;
    }
    if (file->IsActionRunning())
        DrawOver(view, Shared().checkMark, YPoint(5, frame.top + 1));
    // Only the first five characters are compared, so any text subtype gets the fixed font and
    // everything else the bold one.
    view->SetFont(std::strncmp(file->MimeType(), "text/", 5) == 0 ? yeb_fixed_font : yeb_bold_font);
    DrawName(line, frame, update, view, columns, 22);
    DrawSizes(line, frame, update, view, columns);
    DrawOver(view, Shared().fileBox, columns.PopUpBox(frame.top + 1).LeftTop());
}

bool IsPopUpBoxClick(VProjectLine* line, YRect frame, YPoint where, const ProjectColumns& columns)
{
    if (IsLibrary(line) || IsIgnored(line))
        return false;
    return columns.PopUpBox(frame.top).Contains(where);
}

bool IsTriangleClick(VProjectLine* line, YRect frame, YPoint where)
{
    // The 12 pixels match the indent DrawProjectLine gives a group's name, so a click on the name
    // itself falls outside, apart from the shared edge.
    return dynamic_cast<VSectionLine*>(line) != nullptr && where.x >= frame.left && where.x <= frame.left + 12
        && where.y >= frame.top && where.y <= frame.bottom;
}
