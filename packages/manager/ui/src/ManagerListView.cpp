/*
 * Draws the manager's package list, its column header and the horizontal bar that scrolls both
 * together. Header and list share one vector of columns, so dragging an edge in the header changes
 * the widths the list draws with. Each row is painted into a single offscreen bitmap and then
 * copied to the view, using texts cached per row and renewed when the record's stamp changes. A
 * change of selection is posted to the target handler, and changes to columns or records arrive as
 * messages.
 */
#include "manager/ManagerListView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Bitmap.h"
#include "Cursor.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "ScrollView.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/Kernel.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/PackageRoster.h"
#include "manager/PellamDefs.h"

using installer::PackageItem;

namespace pellam {

const uint8 kResizeCursor[68] = {
    0x10, 0x01, 0x07, 0x07,
    0x00, 0x00, 0x02, 0x80, 0x02, 0x80, 0x02, 0x80, 0x02, 0x80, 0x12, 0x90, 0x32, 0x98, 0x7e, 0xfc,
    0xfe, 0xfe, 0x7e, 0xfc, 0x32, 0x98, 0x12, 0x90, 0x02, 0x80, 0x02, 0x80, 0x02, 0x80, 0x02, 0x80,
    0x00, 0x00, 0x07, 0xc0, 0x07, 0xc0, 0x07, 0xc0, 0x17, 0xd0, 0x3f, 0xf8, 0x7f, 0xfc, 0xff, 0xfe,
    0xff, 0xff, 0xff, 0xfe, 0x7f, 0xfc, 0x3f, 0xf8, 0x17, 0xd0, 0x07, 0xc0, 0x07, 0xc0, 0x07, 0xc0,
};

namespace {

// In microseconds, as snooze takes it: the header's drag loop looks at the mouse at most about 33
// times a second.
constexpr bigtime_t kDragInterval = 30000;
const rgb_color kTitleRed = {200, 0, 0, 255};

}   // namespace

// The first number is the kind that DrawItem switches on, not the position: kind 5 stands before
// kind 4. The position is what a kMsgColumn message names by its index, so a change of order here
// must be made in the Display menu too.
std::vector<Column> DefaultColumns()
{
    return {
        {0, 40, 40, ""},
        {1, 108, 60, "Name"},
        {2, 65, 50, "Version"},
        {3, 55, 40, "Size"},
        {5, 65, 60, "Registered"},
        {4, 260, 60, "Description"},
    };
}

// Kilobytes are rounded to the nearest whole and megabytes keep two decimals: 1023 gives "1023
// bytes", 1536 gives "2 K" (1.5 + 0.5) and 1572864 gives "1.50 MB".
std::string SizeText(int64 bytes)
{
    char text[64];
    if (bytes < 1024)
        snprintf(text, sizeof(text), "%lld bytes", (long long)bytes);
    else if (bytes < 1048576)
        snprintf(text, sizeof(text), "%d K", (int)(bytes / 1024.0 + 0.5));
    else
        snprintf(text, sizeof(text), "%.2f MB", bytes / 1048576.0);
    return text;
}

// Returns literals, which live as long as the program; the row cache relies on that and keeps the
// bare pointer.
const char* SoftTypeText(int32 type)
{
    switch (type) {
        case 0: return "Commercial";
        case 1: return "Trialware";
        case 2: return "Freeware";
        case 3: return "Shareware";
        case 4: return "Beta";
        default: return "";
    }
}

const char* RegisteredText(int32 registered)
{
    return registered == 1 ? "Yes" : registered == 0 ? "No" : "Waiting";
}

// Returns how many bytes of the text to draw; a result below the text's length means that "..."
// must follow. The limit leaves room for the dots but never lies left of the start, so a very
// narrow column gives 0. With start 4, maximum 100, dots 9 wide and characters 6 wide, the limit
// is 95: the pen stands at 94 after 15 characters, so a 16th is still taken, and the result is 16.
size_t TruncatedLength(const char* text, float startX, float maximum,
    float (*width)(const char* text, size_t bytes, void* data), void* data)
{
    size_t length = strlen(text);
    float ellipsis = width("...", 3, data);
    float limit = std::max(std::floor(startX + maximum - ellipsis), startX);
    float pen = startX;
    size_t at = 0;
    while (at < length && pen < limit) {
        size_t next = at + 1;
        // Takes in UTF-8 continuation bytes (binary 10xxxxxx), so a cut never falls inside a
        // character: "é" is C3 A9 and counts as one step of two bytes.
        while (next < length && ((uint8)text[next] & 0xC0) == 0x80)
            next++;
        pen += width(text + at, next - at, data);
        at = next;
    }
    return at;
}

namespace {

// The widths of single ASCII characters in one font, each measured once:
// the cut measures a text a character at a time, and a list draws the same
// font row after row.
struct CharWidths {
    YFont font;
    // A separate flag marks what has been measured, because zero can be a real width.
    bool known[128] = {};
    float width[128] = {};
    // The "..." every cut measures first.
    bool ellipsisKnown = false;
    float ellipsis = 0;
};

// The width callback for TruncatedLength. Three bytes equal to "..." can only be the ellipsis,
// since the cut passes characters one at a time and no three-byte UTF-8 character starts with a
// dot. Characters beyond ASCII are measured anew each time.
float CachedWidth(const char* text, size_t bytes, void* data)
{
    auto* cache = static_cast<CharWidths*>(data);
    if (bytes == 3 && std::memcmp(text, "...", 3) == 0) {
        if (!cache->ellipsisKnown) {
            cache->ellipsis = cache->font.StringWidth(text, 3);
            cache->ellipsisKnown = true;
        }
        return cache->ellipsis;
    }
    uint8 c = (uint8)text[0];
    if (bytes != 1 || c >= 128)
        return cache->font.StringWidth(text, (int32)bytes);
    if (!cache->known[c]) {
        cache->width[c] = cache->font.StringWidth(text, 1);
        cache->known[c] = true;
    }
    return cache->width[c];
}

}   // namespace

void DrawTruncatedString(YView* view, const char* text, YPoint where, float maximum)
{
    if (text == nullptr)
        return;
    // One cache per thread needs no lock. It holds the widths of one font, so a different font
    // must empty it before anything is measured; otherwise texts would be cut by the old font's
    // widths.
    thread_local CharWidths cache;
    YFont font;
    view->GetFont(&font);
    if (!(font == cache.font)) {
        cache = CharWidths();
        cache.font = font;
    }
    size_t length = strlen(text);
    size_t shown = TruncatedLength(text, where.x, maximum, CachedWidth, &cache);
    view->MovePenTo(where);
    view->DrawString(text, (int32)shown, where);
    if (shown < length) {
        float x = where.x + view->StringWidth(text, (int32)shown);
        view->DrawString("...", YPoint(x, where.y));
    }
}

// #pragma mark - ManagerListView

ManagerListView::ManagerListView(YRect frame, YHandler* target)
    :
    SimpleListView(frame, "listing", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE),
    fTarget(target),
    fColumns(DefaultColumns())
{
    SetItemList(&fRows);
    SetMultipleSelect(true);
    SetDragReorder(true);
    DeselectAll();
    SetItemHeight(35);
    SetBaselineOffset(2.0f);
    // One row's worth of pixels, 801 by 35, reused for each row drawn. The 800 is also the content
    // width in UpdateHorizontalScrollBar, and the 34 goes with the item height of 35; these must
    // change together. The bitmap owns the drawing view once it is added.
    YRect area(0, 0, 800, 34);
    fBitmap = std::make_unique<YBitmap>(area, Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    fDrawer = new YView(area, "", Y_FOLLOW_ALL, Y_WILL_DRAW);
    fBitmap->AddChild(fDrawer);
    fBitmap->Lock();
    fDrawer->SetFontSize(9);
    fBitmap->Unlock();
}

ManagerListView::~ManagerListView() = default;

PackageItem* ManagerListView::PackageAt(int32 index) const
{
    return static_cast<PackageItem*>(ItemAt(index));
}

void ManagerListView::AttachedToWindow()
{
    SimpleListView::AttachedToWindow();
    SetFont(yeb_plain_font, Y_FONT_ALL);
    SetFontSize(9);
    SetItemHeight(35);
    YView* scroller = Parent();
    YView* holder = scroller != nullptr ? scroller->Parent() : nullptr;
    // The header goes into the scroller's parent, in the 19 pixels above the scroller, so that it
    // stays put when the list scrolls vertically. The null check keeps a second attachment from
    // adding another header.
    if (holder != nullptr && fHeader == nullptr) {
        YRect s = scroller->Frame();
        fHeader = new ColLabelView(YRect(s.left, s.top - 19, s.right - 1, s.top - 1), "collabel",
            Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW);
        holder->AddChild(fHeader);
        fHeader->SetColumns(&fColumns);
        fHeader->SetListView(this);
    }
    // A list attached after its window made the horizontal bar (views that
    // a view adds in its own AttachedToWindow are attached after it) gives
    // the bar its header here.
    if (auto* bar = dynamic_cast<MultiScrollBar*>(ScrollBar(Y_HORIZONTAL)); bar != nullptr
        && fHeader != nullptr)
        bar->AddView(fHeader);
    MakeFocus(true);
    // With a transparent view colour nothing is erased before drawing, which avoids flicker but
    // obliges Draw to fill the space below the last row itself.
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

void ManagerListView::Draw(YRect update)
{
    SimpleListView::Draw(update);
    float next = CountItems() * ItemHeight();
    if (next <= update.bottom)
        FillRect(YRect(update.left, std::max(next, update.top), update.right, update.bottom),
            Y_SOLID_LOW);
}

namespace {

// A record's text field, or "" (the record's default), without a copy.
const char* RecordText(const PackageItem* item, const char* field)
{
    const char* text = nullptr;
    return item->record.FindString(field, &text) == Y_OK && text != nullptr ? text : "";
}

int32 RecordInt32(const PackageItem* item, const char* field)
{
    int32 value = 0;
    item->record.FindInt32(field, &value);
    return value;
}

}   // namespace

// The cache goes by row index, and the stamp alone tells whether the texts still belong to the
// record now at that index, for instance after the rows were rebuilt. The returned reference holds
// only until a later call makes the vector grow.
const ManagerListView::RowTexts& ManagerListView::TextsOf(int32 index, const PackageItem* item)
{
    if ((size_t)index >= fRowTexts.size())
        fRowTexts.resize((size_t)std::max(index + 1, CountItems()));
    RowTexts& row = fRowTexts[(size_t)index];
    uint64 stamp = item->record.FieldsStamp();
    if (row.stamp == stamp)
        return row;
    row.texts.clear();
    int32 which = 0;
    auto add = [&](const char* text) {
        // The texts lie end to end in one string, each closed by a zero byte, and offsets are kept
        // because appending may move the buffer. "Foo" and "Bar" give at[0] = 4, and the third
        // text starts at 8; the first needs no entry.
        if (which > 0)
            row.at[which - 1] = (uint32)row.texts.size();
        row.texts.append(text).push_back('\0');
        which++;
    };
    // In RowTexts::Text's order.
    add(RecordText(item, "package"));
    add(RecordText(item, "developer"));
    add(RecordText(item, "version"));
    add(RecordText(item, "description"));
    int64 size = 0;
    // The size may be stored as a 32-bit field, which a lookup by the 64-bit type does not find.
    if (item->record.FindInt64("installsize", &size) != Y_OK)
        size = RecordInt32(item, "installsize");
    add(SizeText(size).c_str());
    row.softType = SoftTypeText(RecordInt32(item, "softtype"));
    row.registered = RegisteredText(RecordInt32(item, "registered"));
    row.stamp = stamp;
    return row;
}

void ManagerListView::DrawItem(YRect update, int32 index, YRect* given)
{
    PackageItem* item = PackageAt(index);
    if (item == nullptr)
        return;
    YRect frame = given != nullptr ? *given : ItemFrame(index);
    YRect local = frame.OffsetToCopy(0, 0);
    local.right = std::min(local.right, fBitmap->Bounds().right);
    // Only the part of the row that can show is drawn and copied: the
    // columns between the update's (or, wider than the view, the view's)
    // left and right edges. Text of a column left of them may run on into
    // them, so only columns starting past the right edge are left out.
    YRect bounds = Bounds();
    float left = std::max(update.left, bounds.left);
    float right = std::min(update.right, bounds.right);
    if (!(left <= right)) {
        left = bounds.left;
        right = bounds.right;
    }
    YRect span = local;
    // Rounded outward to whole pixels, so no partly covered pixel is left stale: with the frame at
    // 0, an update from 100.4 to 250.2 gives 100 to 251.
    span.left = std::max(local.left, std::floor(left - frame.left));
    span.right = std::min(local.right, std::ceil(right - frame.left));
    if (!(span.left <= span.right))
        return;
    if (!fBitmap->Lock())
        return;
    const RowTexts& texts = TextsOf(index, item);
    YView* v = fDrawer;
    // The bitmap still holds the row drawn before, so the span is cleared first.
    v->FillRect(span, Y_SOLID_LOW);
    float x = std::trunc(frame.left);
    for (const Column& column : fColumns) {
        if (column.hidden)
            continue;
        if (x > span.right)
            break;
        float tx = x + 4;
        float w8 = std::trunc(column.width - 8);
        switch (column.kind) {
            case 0:
                if (installer::gPackageIcon != nullptr) {
                    v->SetDrawingMode(Y_OP_OVER);
                    v->DrawBitmapAsync(installer::gPackageIcon, YPoint(tx, 1));
                    v->SetDrawingMode(Y_OP_COPY);
                }
                break;
            case 1:
                DrawTruncatedString(v, texts.Of(RowTexts::kName), YPoint(tx, 16), w8);
                DrawTruncatedString(v, texts.Of(RowTexts::kDeveloper), YPoint(tx, 28), w8);
                break;
            case 2:
                DrawTruncatedString(v, texts.Of(RowTexts::kVersion), YPoint(tx, 16), w8);
                v->DrawString(texts.softType, YPoint(tx, 28));
                break;
            case 3:
                v->DrawString(texts.Of(RowTexts::kSize), YPoint(tx, 16));
                break;
            case 4:
                DrawTruncatedString(v, texts.Of(RowTexts::kDescription), YPoint(tx, 16), column.width);
                break;
            case 5:
                v->DrawString(texts.registered, YPoint(tx, 16));
                break;
        }
        // Adds up whole pixels as EdgeAt and the header's Draw do; a different rounding would set
        // the texts off from the titles.
        x = std::trunc(column.width + x);
    }
    v->SetHighColor(200, 80, 80);
    v->StrokeLine(YPoint(span.left, local.bottom), YPoint(span.right, local.bottom));
    v->SetHighColor(0, 0, 0);
    // Subtracting darkens what is already drawn, so this must come last: a white ground of 255
    // goes to about 195 while black text stays black.
    if (item->selected) {
        v->SetDrawingMode(Y_OP_SUBTRACT);
        v->SetHighColor(60, 60, 60);
        v->FillRect(span);
        v->SetDrawingMode(Y_OP_COPY);
        v->SetHighColor(0, 0, 0);
    }
    // The drawing must be finished before the bitmap is copied, and the copy made before the
    // bitmap is unlocked and reused for another row.
    v->Sync();
    DrawBitmap(fBitmap.get(), span, span.OffsetByCopy(frame.left, frame.top));
    fBitmap->Unlock();
}

// Darkens the row on the screen itself. Subtraction adds up, so a second call without a redraw
// between would take 255 to 195 and then to 135.
void ManagerListView::DrawItemHighlight(YRect, int32 index, YRect* frame)
{
    PackageItem* item = PackageAt(index);
    if (item == nullptr || !item->selected)
        return;
    SetDrawingMode(Y_OP_SUBTRACT);
    SetHighColor(60, 60, 60);
    FillRect(frame != nullptr ? *frame : ItemFrame(index));
    SetDrawingMode(Y_OP_COPY);
    SetHighColor(0, 0, 0);
}

// Tells the target one of three things: "item" for a single row, "multiple" true for several, or
// neither when nothing is selected. The message is posted, so the target learns of it only when
// its looper gets there.
void ManagerListView::SelectionChanged()
{
    YMessage message(kMsgSelection);
    message.AddBool("multiple", false);
    if (FirstSelected() >= 0) {
        if (FirstSelected() == LastSelected()) {
            message.AddPointer("item", PackageAt(FirstSelected()));
        } else {
            // AddBool appends, so the false has to go first; a lookup would otherwise still find
            // it as the first value.
            message.RemoveName("multiple");
            message.AddBool("multiple", true);
        }
    }
    if (fTarget != nullptr && fTarget->Looper() != nullptr)
        fTarget->Looper()->PostMessage(&message, fTarget);
}

void ManagerListView::InvokeItem(int32)
{
}

void ManagerListView::KeyDown(const char* bytes, int32 numBytes)
{
    YScrollBar* bar = ScrollBar(Y_HORIZONTAL);
    if (numBytes == 1 && bar != nullptr && (bytes[0] == Y_RIGHT_ARROW || bytes[0] == Y_LEFT_ARROW)) {
        bar->SetValue(bar->Value() + (bytes[0] == Y_RIGHT_ARROW ? 32 : -32));
        return;
    }
    SimpleListView::KeyDown(bytes, numBytes);
}

// In a view 435 wide the content is 800, so the bar runs from 0 to 365. From 800 on, the content
// is as wide as the view and the range shrinks to 0.
void ManagerListView::UpdateHorizontalScrollBar()
{
    YScrollBar* bar = ScrollBar(Y_HORIZONTAL);
    if (bar == nullptr)
        return;
    float visible = Bounds().Width();
    float content = std::max(800.0f, visible);
    bar->SetRange(0, content - visible);
    bar->SetProportion(visible / content);
    bar->SetSteps(5, visible);
}

void ManagerListView::FrameResized(float width, float height)
{
    SimpleListView::FrameResized(width, height);
    UpdateHorizontalScrollBar();
}

void ManagerListView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgColumn: {
            int32 index = -1;
            message->FindInt32("index", &index);
            if (index < 0 || index >= (int32)fColumns.size())
                return;
            // Counts the visible columns so that the last one cannot be hidden, which would leave
            // neither rows nor header to see.
            int32 visible = 0;
            for (const Column& column : fColumns)
                visible += column.hidden ? 0 : 1;
            if (!fColumns[(size_t)index].hidden && visible <= 1)
                return;
            Column& column = fColumns[(size_t)index];
            column.hidden = !column.hidden;
            void* source = nullptr;
            if (message->FindPointer("source", &source) == Y_OK && source != nullptr)
                static_cast<YMenuItem*>(source)->SetMarked(!column.hidden);
            Invalidate();
            if (fHeader != nullptr)
                fHeader->Invalidate();
            return;
        }
        case Y_REFS_RECEIVED: {
            entry_ref ref;
            if (message->FindRef("refs", &ref) != Y_OK)
                return;
            for (int32 i = 0; i < CountItems(); i++) {
                if (PackageAt(i)->recordRef != ref)
                    continue;
                DeselectAll();
                Select(i);
                Invalidate();
                ScrollTo(YPoint(Bounds().left, i * ItemHeight()));
                SelectionChanged();
                return;
            }
            return;
        }
        case kMsgItemsChanged: {
            void* pointer = nullptr;
            for (int32 i = 0; message->FindPointer("item", i, &pointer) == Y_OK; i++) {
                // The pointer was stored as a PackageItem and must be cast back to that before it
                // becomes a ListItem, as the two addresses may differ. It is looked up before it
                // is used; a package that is not listed now, such as an older version, is passed
                // over.
                int32 index = IndexOf(static_cast<installer::ListItem*>(
                    static_cast<PackageItem*>(pointer)));
                if (index < 0)
                    continue;
                InvalidateItem(index);
                if (PackageAt(index)->selected)
                    SelectionChanged();
            }
            return;
        }
        case kMsgSelectAll:
            SelectAll();
            SelectionChanged();
            Invalidate();
            return;
        default:
            return;
    }
}

// #pragma mark - ColLabelView

ColLabelView::ColLabelView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    :
    YView(frame, name, resizingMode, flags)
{
}

ColLabelView::~ColLabelView() = default;

void ColLabelView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetFont(yeb_plain_font);
    SetLowColor(230, 230, 230);
    SetViewColor(Y_TRANSPARENT_32_BIT);
}

// Finds the column whose right edge lies near x and gives its left side in start, which may be
// null. A first column 40 wide has its edge at 39 and is caught for x between 35 and 42, both
// excluded; the next column then starts at 40. Hidden columns take no room.
int32 ColLabelView::EdgeAt(float x, float* start) const
{
    if (fColumns == nullptr)
        return -1;
    float left = 0;
    for (size_t i = 0; i < fColumns->size(); i++) {
        const Column& column = (*fColumns)[i];
        if (column.hidden)
            continue;
        if (x < left)
            return -1;
        float edge = left + std::trunc(column.width) - 1;
        if (edge - 4 < x && x < edge + 3) {
            if (start != nullptr)
                *start = left;
            return (int32)i;
        }
        left = edge + 1;
    }
    return -1;
}

void ColLabelView::Draw(YRect)
{
    if (fColumns == nullptr)
        return;
    YRect b = Bounds();
    SetHighColor(232, 232, 232);
    FillRect(b);
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left, b.top + 2), YPoint(b.right, b.top + 2));
    SetHighColor(232, 232, 232);
    StrokeLine(YPoint(b.left, b.top + 1), YPoint(b.right, b.top + 1));
    SetHighColor(188, 188, 188);
    StrokeLine(YPoint(b.left, b.bottom - 2), YPoint(b.right, b.bottom - 2));
    SetHighColor(148, 148, 148);
    StrokeLine(YPoint(b.left, b.bottom - 1), YPoint(b.right, b.bottom - 1));
    SetHighColor(90, 90, 90);
    StrokeLine(YPoint(b.left, b.top), YPoint(b.right, b.top));
    StrokeLine(YPoint(b.left, b.bottom), YPoint(b.right, b.bottom));

    SetDrawingMode(Y_OP_OVER);
    SetLowColor(Y_TRANSPARENT_32_BIT);
    float x = 0;
    for (const Column& column : *fColumns) {
        if (column.hidden)
            continue;
        float edge = x + std::trunc(column.width) - 1;
        SetHighColor(90, 90, 90);
        StrokeLine(YPoint(edge - 1, b.top), YPoint(edge - 1, b.bottom));
        SetHighColor(255, 255, 255);
        StrokeLine(YPoint(edge, b.top + 1), YPoint(edge, b.bottom - 1));
        SetHighColor(kTitleRed);
        const char* newline = strchr(column.title, '\n');
        if (newline == nullptr) {
            DrawString(column.title, YPoint(x + 6, b.top + 13));
        } else {
            DrawString(column.title, (int32)(newline - column.title), YPoint(x + 6, b.top + 8));
            DrawString(newline + 1, YPoint(x + 6, b.top + 18));
        }
        x = edge + 1;
    }
    SetHighColor(0, 0, 0);
    SetDrawingMode(Y_OP_COPY);
    SetLowColor(230, 230, 230);
}

void ColLabelView::MouseMoved(YPoint where, uint32 transit, const YMessage*)
{
    if (Window() == nullptr || !Window()->IsActive() || yeb_app == nullptr)
        return;
    bool onEdge = transit != Y_EXITED_VIEW && EdgeAt(where.x, nullptr) >= 0;
    yeb_app->SetCursor(onEdge ? (const void*)kResizeCursor : Y_HAND_CURSOR);
}

void ColLabelView::MouseDown(YPoint where)
{
    float start = 0;
    int32 index = EdgeAt(where.x, &start);
    if (index < 0 || fColumns == nullptr)
        return;
    Column& column = (*fColumns)[(size_t)index];
    // Follows the drag by polling until the button is released. The window's thread is held here
    // meanwhile, so redrawing has to be forced with UpdateIfNeeded.
    while (true) {
        YPoint at;
        uint32 buttons = 0;
        GetMouse(&at, &buttons, true);
        if ((buttons & Y_PRIMARY_MOUSE_BUTTON) == 0)
            break;
        if (at.x <= Bounds().right - 1) {
            // With start 40 and a minimum of 60, a pointer at 130.7 gives a width of 90, and one
            // at 70 gives 30, which is raised to 60.
            float width = std::max(std::trunc(at.x - start), column.minimumWidth);
            if (width != column.width) {
                column.width = width;
                // The column cannot get narrower than its minimum, so nothing changes left of
                // there except the two edge lines, which the 2 takes in.
                Invalidate(YRect(start + column.minimumWidth - 2, Bounds().top, Bounds().right,
                    Bounds().bottom));
                Window()->UpdateIfNeeded();
                if (fList != nullptr) {
                    YRect b = fList->Bounds();
                    fList->Invalidate(YRect(start, b.top, b.right, b.bottom));
                    Window()->UpdateIfNeeded();
                }
            }
        }
        snooze(kDragInterval);
    }
}

// #pragma mark - MultiScrollBar

MultiScrollBar::MultiScrollBar(YRect frame, const char* name, YView* target, float min,
    float max, orientation posture)
    :
    YScrollBar(frame, name, target, min, max, posture)
{
}

MultiScrollBar::~MultiScrollBar() = default;

// A view may be offered both by the manager view and by the list when it is attached; held twice,
// it would scroll twice as far as the list.
void MultiScrollBar::AddView(YView* view)
{
    if (view != nullptr && std::find(fViews.begin(), fViews.end(), view) == fViews.end())
        fViews.push_back(view);
}

// Moves the added views by the change since the last value: from 10 to 42 gives -(10 - 42) = 32.
// The base class scrolls the bar's own target, so that view must not be among the added ones.
void MultiScrollBar::ValueChanged(float value)
{
    int32 delta = -(int32)std::trunc(fLastValue - value);
    fLastValue = (int32)std::trunc(value);
    YScrollBar::ValueChanged(value);
    for (auto it = fViews.rbegin(); it != fViews.rend(); ++it) {
        if (Orientation() == Y_HORIZONTAL)
            (*it)->ScrollBy(delta, 0);
        else
            (*it)->ScrollBy(0, delta);
    }
}

}   // namespace pellam
