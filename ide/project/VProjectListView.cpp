/*
 * Shows a project's groups and files as a scrolling list, drawn first into an offscreen image and
 * copied from there to the screen. The model owns the line objects; fLines holds the displayed
 * ones with their positions and selection, and the image mirrors them row for row. A change must
 * reach both fLines and the image before the Invalidate that makes Draw copy the pixels. Selection
 * changes collect in fLines until TakeChangedLines hands them out for RedrawLine. Mouse, key and
 * drop handlers turn a position into a line index, then select, open or drag lines, or pass the
 * work to the window or application.
 */
#include "VProjectListView.h"

#include "VProjectLine.h"
#include "CursorLock.h"
#include "VPathMenu.h"
#include "VProjectView.h"
#include "VProjectWindow.h"
#include "VString.h"

#include "AppDefs.h"
#include "Beep.h"
#include "Bitmap.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "ScrollBar.h"
#include "Window.h"
#include "YApplication.h"
#include "YAutolock.h"
#include "YLocker.h"
#include "YMessage.h"
#include "YMessageQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// In microseconds, as system_time() counts: half a second.
constexpr bigtime_t kTypeAheadPause = 500000;
// Also microseconds. SetGroupOpen sleeps this long in the calling thread, so a tenth of a second
// is added to each animated turn.
constexpr bigtime_t kTurnPause = 100000;

// Asks the preferences at each call, so a changed highlight colour shows on the next line drawn
// without any notice to the view.
rgb_color Highlight()
{
    const PrefsColor c = HighlightColor();
    return make_color(c.red, c.green, c.blue);
}

const rgb_color kWhite = {255, 255, 255, 255};

}  // namespace

// The flags matter to the methods below: frame events bring FrameResized, the pulse ends the
// type-ahead caption, and navigable lets the list take the key focus.
VProjectListView::VProjectListView(YRect frame, VProjectView* model)
    : YView(frame, "Project List", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE | Y_PULSE_NEEDED),
      fModel(model)
{
    fLines.SetList({}, false);   // the model owns the lines
    fLines.SetMultipleSelection(true);
    SetViewColor(Y_TRANSPARENT_COLOR);   // every pixel comes from the image
    SetLowColor(kWhite);
}

VProjectListView::~VProjectListView()
{
    // The twin is a child of the image, so it is taken out before it is deleted; the image itself
    // goes afterwards with the member that owns it. MakeImage sets both pointers or neither.
    if (fImage != nullptr && fTwin != nullptr) {
        fImage->RemoveChild(fTwin);
        delete fTwin;
    }
}

void VProjectListView::AttachedToWindow()
{
    YView::AttachedToWindow();
    // The height has to be known before Rebuild, which gives it to each line it inserts and sizes
    // the image from the sum.
    fLineHeight = ProjectLineHeight();
    fLines.SetLineHeight(fLineHeight);
    // Bounds count from 0 to the last pixel, so a view whose right edge is 299 is 300 wide.
    // ForWidth then puts the column edges at 280, 240 and 200.
    fWidth = std::floor(Bounds().Width() + 1);
    fColumns = ProjectColumns::ForWidth(fWidth);
    Rebuild();
}

VProjectLine* VProjectListView::LineAt(int32 index) const
{
    // The cast holds because Rebuild and InsertDisplayed put nothing but project lines into the
    // list.
    return static_cast<VProjectLine*>(fLines.ItemAt(index));
}

// The width is the caller's choice because the same line is kImageWidth wide in the image but only
// as wide as the view on the screen. Top and bottom are the same in both.
YRect VProjectListView::LineFrame(int32 index, float width) const
{
    return YRect(0, fLines.LineTop(index), width, fLines.LineBottom(index));
}

// ---- the model's lines

void VProjectListView::Rebuild()
{
    std::vector<VProjectLine*> shown;
    {
        // Held just while the model is read. DrawIntoImage takes the image's lock first and this
        // one second, so the drawing below waits until this scope has ended.
        YAutolock lock(&fModel->FileListLock());
        const std::vector<VSourceFileLine*> files = fModel->FileLines();
        for (VSectionLine* group : fModel->Groups()) {
            shown.push_back(group);
            if (!group->IsExpanded() || group->FirstFileLine() == nullptr)
                continue;
            // The model keeps all files in one flat list, where a group's files are the
            // FileCount() entries from its first file line on. The end check stops the run if the
            // list is shorter than the count says.
            auto first = std::find(files.begin(), files.end(), group->FirstFileLine());
            for (int32 i = 0; i < group->FileCount() && first != files.end(); i++, ++first)
                shown.push_back(*first);
        }
    }
    // Collected before the lines are taken out, since the selection lives in fLines. Afterwards
    // the pointers are only compared, so a line that is no longer shown simply drops out of the
    // selection.
    std::vector<VProjectLine*> selected = SelectedLines();
    fLines.RemoveLines(0, fLines.CountLines(), false);
    for (VProjectLine* line : shown)
        fLines.InsertLine(fLines.CountLines(), line, fLineHeight);
    for (int32 i = 0; i < fLines.CountLines(); i++)
        if (std::find(selected.begin(), selected.end(), LineAt(i)) != selected.end())
            fLines.SelectLine(i, true, true);
    // The result is dropped on purpose: the whole image is redrawn next, so the single changed
    // lines need no redraw of their own.
    fLines.TakeChangedLines();
    RedrawFrom(0);
    UpdateScrollBar();
    Invalidate();
}

void VProjectListView::LineChanged(VProjectLine* line)
{
    // A line inside a closed group is not in the list; the search then ends without drawing
    // anything.
    for (int32 i = 0; i < fLines.CountLines(); i++) {
        if (LineAt(i) == line) {
            RedrawLine(i);
            return;
        }
    }
}

// ---- the offscreen image

void VProjectListView::MakeImage(float height, float keepRows)
{
    // The new image is built beside the old one, so if it turns out invalid the old image and its
    // twin stay in use, and callers go on with the smaller image or with none.
    auto image = std::make_unique<YBitmap>(YRect(0, 0, kImageWidth, height), Y_BITMAP_ACCEPTS_VIEWS, Y_CMAP8);
    if (!image->IsValid())
        return;
    if (fTwin == nullptr) {
        fTwin = new YView(image->Bounds(), "", Y_FOLLOW_NONE, Y_WILL_DRAW);
    } else if (fImage != nullptr) {
        // A view can have one parent at a time, so the twin leaves the old image before it joins
        // the new one.
        fImage->RemoveChild(fTwin);
    }
    fTwin->ResizeTo(kImageWidth, height);
    image->AddChild(fTwin);
    if (fImage != nullptr && keepRows > 0) {
        // The copy stops at the shorter of the two images, whatever keepRows asks for. Rows below
        // it hold no list content until the caller fills or draws them.
        const int32 rows = std::min<int32>(int32(keepRows), std::min(fImage->Height(), image->Height()));
        for (int32 y = 0; y < rows; y++)
            std::memcpy(image->RowAt(y), fImage->RowAt(y), size_t(std::min(fImage->BytesPerRow(), image->BytesPerRow())));
    }
    fImage = std::move(image);
}

void VProjectListView::FillImage(float top, float bottom)
{
    // Both edges are inclusive, so bottom equal to top still fills one row. The callers hold the
    // image's lock.
    if (bottom < top)
        return;
    fTwin->SetHighColor(kWhite);
    fTwin->FillRect(YRect(0, top, kImageWidth, bottom));
}

void VProjectListView::DrawIntoImage(int32 first, int32 last)
{
    if (fImage == nullptr || !fImage->Lock())
        return;
    // The image has its own fixed width, so its columns do not follow the view's. Draw brings the
    // two together when it copies.
    const ProjectColumns columns = ProjectColumns::ForWidth(kImageWidth);
    {
        YAutolock lock(&fModel->FileListLock());
        // Both ends are clamped to the list, so a range that runs past it, or an empty one such as
        // 0 to -1 for an empty list, is harmless.
        for (int32 i = std::max(first, 0); i <= last && i < fLines.CountLines(); i++) {
            const YRect frame = LineFrame(i, kImageWidth);
            const rgb_color low = fLines.IsSelected(i) ? Highlight() : kWhite;
            // The low colour is the line's background while DrawProjectLine works, then goes back
            // to white for the next user of the twin.
            fTwin->SetLowColor(low);
            fTwin->SetHighColor(low);
            fTwin->FillRect(frame);
            DrawProjectLine(LineAt(i), frame, frame, fTwin, columns);
            fTwin->SetLowColor(kWhite);
        }
    }
    // Waits until the drawing has reached the bitmap, because Draw and MoveImageRows read its
    // pixels directly afterwards.
    fTwin->Sync();
    fImage->Unlock();
}

void VProjectListView::RedrawFrom(int32 index)
{
    // The image covers at least the whole view, so the space below a short list comes from white
    // image rows too.
    const float height = std::max(fLines.ListHeight(), Bounds().Height() + 1);
    if (fImage == nullptr || float(fImage->Height()) < height)
        MakeImage(std::max(height, 500.0f), index > 0 ? fLines.LineTop(index) : 0);
    if (fImage == nullptr || !fImage->Lock())
        return;
    // Clears to the image's end, not the list's, so that rows left from a longer list disappear.
    // Rows above the index keep their pixels.
    FillImage(index > 0 ? fLines.LineTop(index) : 0, fImage->Bounds().bottom);
    fImage->Unlock();
    DrawIntoImage(index, fLines.CountLines() - 1);
}

void VProjectListView::RedrawLine(int32 index)
{
    if (index < 0 || index >= fLines.CountLines())
        return;
    // The image is brought up to date before the Invalidate, since Draw copies whatever the image
    // holds.
    DrawIntoImage(index, index);
    Invalidate(LineFrame(index, Bounds().right));
}

// Moves `height` rows of the image from y `from` to y `to` at once.
void VProjectListView::MoveImageRows(float from, float to, float height)
{
    if (fImage == nullptr || height <= 0 || !fImage->Lock())
        return;
    // The rows are cut so that neither the source nor the target runs past the image's end: in an
    // image of 500 rows, a move from 36 to 60 covers at most 440.
    const int32 rows = std::min<int32>(int32(height), fImage->Height() - int32(std::max(from, to)));
    // Source and target overlap when the move is shorter than the block, which memmove allows and
    // memcpy does not.
    if (rows > 0)
        std::memmove(fImage->RowAt(int32(to)), fImage->RowAt(int32(from)), size_t(rows) * size_t(fImage->BytesPerRow()));
    fImage->Unlock();
}

void VProjectListView::InsertDisplayed(int32 index, const std::vector<VProjectLine*>& lines)
{
    if (lines.empty())
        return;
    // Height and top are read before the insertion, while they still describe what the image
    // shows. An index at the end has no line to ask, so the list's height stands in for its top.
    const float oldHeight = fLines.ListHeight();
    const float top = index < fLines.CountLines() ? fLines.LineTop(index) : oldHeight;
    for (size_t i = 0; i < lines.size(); i++)
        fLines.InsertLine(index + int32(i), lines[i], fLineHeight);
    fLines.TakeChangedLines();
    const float added = fLines.ListHeight() - oldHeight;
    // Half as much again is allocated so that opening several groups in a row does not make a new
    // image each time: a list of 720 rows gets 1080. The old rows are all kept, as the move below
    // shifts them.
    if (fImage == nullptr || float(fImage->Height()) < fLines.ListHeight())
        MakeImage(std::max(fLines.ListHeight() * 1.5f, 500.0f), oldHeight);
    MoveImageRows(top, top + added, oldHeight - top);
    if (fImage != nullptr && fImage->Lock()) {
        FillImage(top, top + added - 1);
        fImage->Unlock();
    }
    DrawIntoImage(index, index + int32(lines.size()) - 1);
    UpdateScrollBar();
    Invalidate(YRect(Bounds().left, top, Bounds().right, Bounds().bottom));
}

void VProjectListView::RemoveDisplayed(int32 index, int32 count)
{
    if (count <= 0)
        return;
    const float oldHeight = fLines.ListHeight();
    const float top = fLines.LineTop(index);
    const float bottom = fLines.LineBottom(index + count - 1) + 1;
    MoveImageRows(bottom, top, oldHeight - bottom);
    fLines.RemoveLines(index, count, false);
    fLines.TakeChangedLines();
    if (fImage != nullptr && fImage->Lock()) {
        FillImage(fLines.ListHeight(), oldHeight);
        fImage->Unlock();
    }
    UpdateScrollBar();
    Invalidate(YRect(Bounds().left, top, Bounds().right, Bounds().bottom));
}

// ---- the screen

void VProjectListView::Draw(YRect update)
{
    const YRect bounds = Bounds();
    if (fImage == nullptr) {
        SetHighColor(kWhite);
        FillRect(update);
        return;
    }
    // Below the image (a list shorter than the view): white.
    const float imageBottom = fImage->Bounds().bottom;
    if (update.bottom > imageBottom) {
        SetHighColor(kWhite);
        FillRect(YRect(update.left, std::max(update.top, imageBottom + 1), update.right, update.bottom));
        update.bottom = imageBottom;
        if (update.bottom < update.top)
            return;
    }
    // The view's own width sets the split here: the part left of the name edge is copied from the
    // same place in the image, the rest from further right.
    const ProjectColumns columns = ProjectColumns::ForWidth(fWidth);
    if (update.left < columns.name) {
        const YRect part(update.left, update.top, std::min(update.right, columns.name), update.bottom);
        DrawBitmap(fImage.get(), part, part);
    }
    if (update.right > columns.name) {
        // The size columns always come from the image's right end.
        const YRect part(std::max(update.left, columns.name), update.top, update.right, update.bottom);
        // Lines the image's right edge up with the view's, which keeps the size columns at the
        // right at any width. A resize therefore needs a new copy but no new drawing of the lines.
        const float shift = kImageWidth - bounds.right;
        DrawBitmap(fImage.get(), part.OffsetByCopy(shift, 0), part);
    }
    // The mark is painted on the screen over the copied pixels and is not part of the image, so
    // removing it takes no more than another copy.
    if (fMark >= 0 && MarkFrame(fMark).Intersects(update)) {
        // The insertion mark: 2 pixels along the line's bottom.
        SetHighColor(190, 190, 190);
        FillRect(MarkFrame(fMark));
    }
    Flush();
}

void VProjectListView::FrameResized(float width, float height)
{
    // A later resize waiting makes this one moot.
    if (YWindow* window = Window()) {
        YMessageQueue* queue = window->MessageQueue();
        if (queue->FindMessage(Y_VIEW_RESIZED, 1) != nullptr || queue->FindMessage(Y_WINDOW_RESIZED, 0) != nullptr)
            return;
    }
    YView::FrameResized(width, height);
    // The scroll bar and the image depend on the height, so they are handled before the width test
    // below can return.
    UpdateScrollBar();
    if (fImage == nullptr || float(fImage->Height()) < Bounds().Height() + 1)
        RedrawFrom(0);
    const float w = std::floor(width + 1);
    // A change of height alone moves no column, so what is on the screen can stay.
    if (w == fWidth)
        return;
    fWidth = w;
    fColumns = ProjectColumns::ForWidth(w);
    Invalidate();
}

void VProjectListView::UpdateScrollBar()
{
    YScrollBar* bar = ScrollBar(Y_VERTICAL);
    if (bar == nullptr)
        return;
    const float visible = Bounds().Height() + 1;
    const float total = fLines.ListHeight();
    // With 600 rows of lines and 200 visible, the range is 0 to 400 and the proportion a third. A
    // list shorter than the view gets the range 0 to 0.
    bar->SetRange(0, std::max(0.0f, total - visible));
    bar->SetProportion(total > 0 ? std::min(1.0f, visible / total) : 1.0f);
    // A page step is one line less than the view, so a line of the old page stays in sight; in a
    // very low view it is still one line.
    bar->SetSteps(fLineHeight, std::max(fLineHeight, visible - fLineHeight));
}

// ---- selection

int32 VProjectListView::FirstSelected() const
{
    int32 index = -1;
    return fLines.FirstSelected(&index) > 0 ? index : -1;
}

std::vector<VProjectLine*> VProjectListView::SelectedLines() const
{
    std::vector<VProjectLine*> lines;
    for (int32 i = 0; i < fLines.CountLines(); i++)
        if (fLines.IsSelected(i))
            lines.push_back(LineAt(i));
    return lines;
}

void VProjectListView::Select(int32 index, bool extend)
{
    // Out-of-range indexes are ignored, so callers can pass the result of a search unchecked.
    if (index < 0 || index >= fLines.CountLines())
        return;
    fLines.SelectLine(index, extend, true);
    for (int32 changed : fLines.TakeChangedLines())
        RedrawLine(changed);
}

void VProjectListView::SelectAlone(int32 index)
{
    Select(index, false);
    ScrollToLine(index);
}

void VProjectListView::ScrollToLine(int32 index)
{
    if (index < 0 || index >= fLines.CountLines())
        return;
    const YRect bounds = Bounds();
    const float top = fLines.LineTop(index), bottom = fLines.LineBottom(index);
    // Scrolls no further than needed: a line above goes to the top edge, one below to the bottom
    // edge. A line ending at 239 in a view of bounds height 199 scrolls the top to 40.
    if (top < bounds.top)
        ScrollTo(0, top);
    else if (bottom > bounds.bottom)
        ScrollTo(0, bottom - bounds.Height());
}

// ---- groups

void VProjectListView::SetGroupOpen(int32 index, bool open, bool animate)
{
    auto* group = dynamic_cast<VSectionLine*>(LineAt(index));
    // Leaves early for a line that is no group and for a group already in the wanted state;
    // otherwise its files would be inserted a second time.
    if (group == nullptr || group->IsExpanded() == open)
        return;
    // This drawing goes straight to the view. The image still has the old triangle until
    // RedrawLine below replaces both.
    if (animate) {
        // The triangle turns half way, then all the way.
        const YRect cell(0, fLines.LineTop(index), 7, fLines.LineTop(index) + 11);
        SetHighColor(fLines.IsSelected(index) ? Highlight() : kWhite);
        FillRect(cell);
        DrawGroupTriangle(this, LineFrame(index, Bounds().right), TriangleState::HalfTurned);
        Sync();
        snooze(kTurnPause);
    }
    std::vector<VProjectLine*> files;
    {
        // The state and the files are read under one lock, which ends before RedrawLine, as that
        // takes the image's lock first and this one after it.
        YAutolock lock(&fModel->FileListLock());
        group->SetExpanded(open);
        const std::vector<VSourceFileLine*> all = fModel->FileLines();
        auto first = std::find(all.begin(), all.end(), group->FirstFileLine());
        for (int32 i = 0; i < group->FileCount() && first != all.end(); i++, ++first)
            files.push_back(*first);
    }
    RedrawLine(index);
    if (open)
        InsertDisplayed(index + 1, files);
    else
        RemoveDisplayed(index + 1, std::min<int32>(int32(files.size()), fLines.CountLines() - index - 1));
    fModel->PostDirty();
}

void VProjectListView::InvokeLine(int32 index)
{
    VProjectLine* line = LineAt(index);
    if (line == nullptr)
        return;
    if (auto* file = dynamic_cast<VSourceFileLine*>(line)) {
        // A library line also passes as a source file line, so it has to be singled out before the
        // file is looked up; it has nothing to open here.
        if (dynamic_cast<VLibraryFileLine*>(line) != nullptr) {
            beep();
            return;
        }
        entry_ref ref;
        // A line without a file, or whose file gives no entry, ends in a beep and sends no
        // message.
        if (file->SourceFile() == nullptr || file->SourceFile()->GetRef(&ref) != Y_OK) {
            beep();
            return;
        }
        YMessage open('OpFi');
        open.AddRef("refs", &ref);
        open.AddBool("IsProjFile", true);
        if (YLooper* app = IDEApplicationLooper())
            app->PostMessage(&open);
        else if (yeb_app != nullptr)
            yeb_app->PostMessage(&open);
        return;
    }
    // A group is renamed in its dialog (Window()'s 'SNam').
    YMessage rename('GrNm');
    // The message carries the bare pointer, so the group's line must still exist when the window
    // handles it.
    rename.AddPointer("Section", line);
    Window()->PostMessage(&rename);
}

void VProjectListView::ShowFileCount()
{
    const int32 count = fModel->CountFileLines();
    const std::string text = count == 1 ? "1 file" : std::to_string(count) + " files";
    YMessage caption('SCap');
    caption.AddString("Text", text.c_str());
    if (Window() != nullptr)
        Window()->PostMessage(&caption);
}

// ---- input

void VProjectListView::MouseDown(YPoint where)
{
    if (!IsFocus())
        MakeFocus(true);
    YMessage* current = Window()->CurrentMessage();
    int32 clicks = 1, modifierKeys = 0;
    if (current != nullptr) {
        current->FindInt32("clicks", &clicks);
        current->FindInt32("modifiers", &modifierKeys);
    }
    // A click in the empty space below the last line clears the selection.
    if (where.y >= fLines.ListHeight()) {
        fLines.SelectAll(false);
        for (int32 changed : fLines.TakeChangedLines())
            RedrawLine(changed);
        return;
    }
    const int32 index = fLines.LineAt(where.y);
    VProjectLine* line = LineAt(index);
    if (line == nullptr)
        return;
    const YRect frame = LineFrame(index, Bounds().right);
    // The tests run from the most special to the general: triangle, pop-up, double click, then
    // selection. Each of the first three ends the click, so opening a group by its triangle leaves
    // the selection alone.
    if (IsTriangleClick(line, frame, where)) {
        auto* group = static_cast<VSectionLine*>(line);
        SetGroupOpen(index, !group->IsExpanded(), true);
        return;
    }
    int32 buttons = Y_PRIMARY_MOUSE_BUTTON;
    if (current != nullptr)
        current->FindInt32("buttons", &buttons);
    if (PopUpClick(index, where, modifierKeys, buttons))
        return;
    // The line list counts the clicks of a quick burst in threes: the
    // second invokes, the third is a single click and the count starts
    // again (so the fifth invokes). The server's count goes on past 3.
    if (clicks % 3 == 2 && index == fLastClick) {
        fLastClick = -1;
        InvokeLine(index);
        return;
    }
    fLastClick = index;
    if (modifierKeys & Y_SHIFT_KEY) {
        const int32 anchor = FirstSelected();
        if (anchor >= 0)
            fLines.SelectLines(std::min(anchor, index), std::max(anchor, index), false, true);
        else
            fLines.SelectLine(index, false, true);
    } else if (modifierKeys & Y_COMMAND_KEY) {
        fLines.SelectLine(index, true, !fLines.IsSelected(index));
    } else if (!fLines.IsSelected(index)) {
        fLines.SelectLine(index, false, true);
    }
    for (int32 changed : fLines.TakeChangedLines())
        RedrawLine(changed);
    // The selected lines are dragged once the pointer moves away.
    if (fLines.IsSelected(index) && (modifierKeys & (Y_SHIFT_KEY | Y_COMMAND_KEY)) == 0) {
        // A plain click on a line already selected changes nothing yet, so that several lines can
        // be dragged together. MouseUp narrows the selection if no drag came of it.
        fPressed = index;
        fPressPoint = where;
        // Keeps the pointer's events coming while the button is down, even when it leaves the
        // view.
        SetMouseEventMask(Y_POINTER_EVENTS);
    }
}

void VProjectListView::MouseUp(YPoint where)
{
    // A click on a line of several selected ones selects it alone.
    if (fPressed >= 0 && fLines.IsSelected(fPressed) && SelectedIndexes().size() > 1) {
        fLines.SelectLine(fPressed, false, true);
        for (int32 changed : fLines.TakeChangedLines())
            RedrawLine(changed);
    }
    fPressed = -1;
    YView::MouseUp(where);
}

void VProjectListView::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    if (fPressed >= 0 && dragMessage == nullptr) {
        // More than 2 pixels on either axis makes it a drag; a smaller tremble still counts as a
        // click. fPressed is cleared first, so one press starts one drag at most.
        if (std::fabs(where.x - fPressPoint.x) > 2 || std::fabs(where.y - fPressPoint.y) > 2) {
            fPressed = -1;
            InitiateDrag();
        }
        return;
    }
    const bool ours = dragMessage != nullptr && (dragMessage->what == 'Drgg' || dragMessage->HasData("refs", Y_REF_TYPE));
    if (!ours || fModel->Commander().Stage() != 0) {
        SetMark(-1);
        return;
    }
    if (transit == Y_EXITED_VIEW) {
        SetMark(-1);
        ShowHiddenCursor();
        return;
    }
    // The flag makes one hide answer to one show, however many moves arrive while the drag is over
    // the list.
    if (!fCursorHidden && yeb_app != nullptr) {
        YAutolock lock(ide_cursor_lock());
        yeb_app->HideCursor();
        fCursorHidden = true;
    }
    // Below the last line the mark belongs to the last one. An empty list gives -1, which SetMark
    // takes as no mark.
    int32 index = where.y < fLines.ListHeight() ? fLines.LineAt(where.y) : fLines.CountLines() - 1;
    int32 type = 0;
    // Type 2 means groups without loose files, which can land just between groups. A mixed drag
    // has type 3 and keeps the line under the pointer.
    if (dragMessage->what == 'Drgg' && dragMessage->FindInt32("DragType", &type) == Y_OK && type == 2)
        index = GroupBoundary(index);
    SetMark(index);
}

// Finds the line after which dragged groups would go: the one before the pointed group or the last
// one of it, whichever half of the group the index is in.
int32 VProjectListView::GroupBoundary(int32 index) const
{
    VProjectLine* line = LineAt(index);
    if (line == nullptr)
        return index;
    VSectionLine* group = line->Group();
    int32 start = -1, end = fLines.CountLines();
    for (int32 i = 0; i < fLines.CountLines(); i++) {
        if (LineAt(i) == group)
            start = i;
        else if (start >= 0 && dynamic_cast<VSectionLine*>(LineAt(i)) != nullptr) {
            end = i;
            break;
        }
    }
    const std::vector<VSectionLine*>& groups = fModel->Groups();
    // For the first and last group the answer is the end of the group, whichever half is pointed
    // at. A group that was not found leaves end at the line count, so the last line is returned.
    if (start < 0 || groups.empty() || group == groups.front() || group == groups.back())
        return end - 1;
    return index < end - (end - start) / 2 ? start - 1 : end - 1;
}

YRect VProjectListView::MarkFrame(int32 index) const
{
    const float bottom = fLines.LineBottom(index);
    return YRect(0, bottom - 1, Bounds().right, bottom);
}

void VProjectListView::SetMark(int32 index)
{
    if (index == fMark)
        return;
    // Lines may have gone while the mark stood, so the old index is checked again. The negative
    // inset widens the area by a pixel above and below.
    if (fMark >= 0 && fMark < fLines.CountLines())
        Invalidate(LineFrame(fMark, Bounds().right).InsetByCopy(0, -1));
    fMark = index >= 0 && index < fLines.CountLines() ? index : -1;
    if (fMark >= 0)
        Invalidate(MarkFrame(fMark));
}

void VProjectListView::InitiateDrag()
{
    if (fModel->Commander().Stage() != 0)
        return;
    // The selected lines from the top; an open group's own files go with it.
    YMessage drag('Drgg');
    bool files = false, groups = false;
    VSectionLine* skipping = nullptr;
    for (int32 i = 0; i < fLines.CountLines(); i++) {
        VProjectLine* line = LineAt(i);
        if (auto* group = dynamic_cast<VSectionLine*>(line)) {
            // Each group line ends the skipping of the one before. With group G, its file a and a
            // file c of an unselected group H selected, the message gets G and c, and a travels
            // with G.
            skipping = nullptr;
            if (!fLines.IsSelected(i))
                continue;
            drag.AddPointer("ProjLine", line);
            groups = true;
            skipping = group;
        } else if (fLines.IsSelected(i) && line->Group() != skipping) {
            drag.AddPointer("ProjLine", line);
            files = true;
        }
    }
    // Bit 1 stands for files and bit 2 for groups, so the types are 1, 2 or 3 for both; MouseMoved
    // reads this to place the mark.
    drag.AddInt32("DragType", (files ? 1 : 0) | (groups ? 2 : 0));
    DragMessage(&drag, YRect());
}

int32 VProjectListView::IndexOf(const VProjectLine* line) const
{
    for (int32 i = 0; i < fLines.CountLines(); i++)
        if (LineAt(i) == line)
            return i;
    return -1;
}

std::vector<int32> VProjectListView::SelectedIndexes() const
{
    std::vector<int32> indexes;
    for (int32 i = 0; i < fLines.CountLines(); i++)
        if (fLines.IsSelected(i))
            indexes.push_back(i);
    return indexes;
}

void VProjectListView::SelectOnly(const std::vector<VProjectLine*>& lines)
{
    // The old selection is cleared first, then each match is added to it. Lines hidden in a closed
    // group are not in the list and stay unselected.
    fLines.SelectAll(false);
    for (int32 i = 0; i < fLines.CountLines(); i++)
        if (std::find(lines.begin(), lines.end(), LineAt(i)) != lines.end())
            fLines.SelectLine(i, true, true);
    for (int32 changed : fLines.TakeChangedLines())
        RedrawLine(changed);
}

void VProjectListView::OpenPopUp(YPopUpMenu* menu, YPoint screenPoint)
{
    // Go returns the chosen item, or null if none was. The item belongs to the caller's menu, so
    // it is handled here while that menu still exists.
    if (YMenuItem* chosen = menu->Go(screenPoint, false, true))
        HandlePathItem(chosen, Window());
}

// Returns true when the click is used up, even if no menu could be opened, and false to let
// MouseDown go on to the selection.
bool VProjectListView::PopUpClick(int32 index, YPoint where, int32 modifierKeys, int32 buttons)
{
    VProjectLine* line = LineAt(index);
    const YRect frame = LineFrame(index, Bounds().right);
    const YRect box = fColumns.PopUpBox(frame.top);
    const bool secondary = (buttons & Y_SECONDARY_MOUSE_BUTTON) != 0;
    auto* file = dynamic_cast<VSourceFileLine*>(line);
    // Library and ignored lines have no pop-up box, so a click at its place counts as one
    // elsewhere on the line.
    const bool plain = dynamic_cast<VLibraryFileLine*>(line) != nullptr || dynamic_cast<VIgnoreFileLine*>(line) != nullptr;
    const bool inBox = !plain && box.Contains(where);
    const bool folderKeys = (modifierKeys & (Y_OPTION_KEY | Y_CONTROL_KEY)) != 0 || secondary;
    // The box works with any button or key. Elsewhere on the line, a file needs option, control or
    // the secondary button; a group has nothing to offer there.
    if (!inBox && (file == nullptr || !folderKeys))
        return false;
    // A line outside the selection becomes the only one selected, while a click inside a selection
    // of several leaves it as it is.
    if (!fLines.IsSelected(index)) {
        fLines.SelectLine(index, false, true);
        for (int32 changed : fLines.TakeChangedLines())
            RedrawLine(changed);
    }
    const YPoint anchor = ConvertToScreen(YPoint(box.right + 3, box.top));
    if (inBox && file == nullptr) {
        // A group's files, to open.
        auto* group = static_cast<VSectionLine*>(line);
        YPopUpMenu menu("header", false, false);
        // Goes through the model's files rather than the displayed lines, so the menu of a closed
        // group lists its files as well.
        for (VSourceFileLine* member : fModel->FileLines()) {
            entry_ref ref;
            if (member->Group() != group || member->SourceFile() == nullptr || member->SourceFile()->GetRef(&ref) != Y_OK)
                continue;
            auto* open = new YMessage('OpFi');
            open->AddRef("refs", &ref);
            menu.AddItem(new YMenuItem(member->Name(), open));
        }
        OpenPopUp(&menu, anchor);
        return true;
    }
    if (inBox) {
        // Touch, then the files the line's file includes.
        YPopUpMenu menu("header", false, false);
        auto* touch = new YMessage('Tuch');
        touch->AddString("File", file->Name());
        menu.AddItem(new YMenuItem("Touch", touch));
        menu.AddSeparatorItem();
        std::vector<VSourceFile*> includes;
        {
            // Covers the sorting and the building of the items, both of which use the model's file
            // objects. The messages carry entry refs, so the menu can run after the lock is
            // released.
            YAutolock lock(&fModel->FileListLock());
            for (int32 i = 0; i < file->Dependencies().CountItems(); i++)
                includes.push_back(file->Dependencies().ItemAt(i));
            std::sort(includes.begin(), includes.end(),
                [](const VSourceFile* a, const VSourceFile* b) { return VSourceFileList::MenuOrder(a, b) < 0; });
            entry_ref own;
            const bool haveOwn = file->SourceFile() != nullptr && file->SourceFile()->GetRef(&own) == Y_OK;
            for (VSourceFile* include : includes) {
                entry_ref ref;
                // The compiler lists the source itself among its files.
                if (include->GetRef(&ref) != Y_OK || (haveOwn && ref == own))
                    continue;
                auto* open = new YMessage('OpFi');
                open->AddRef("refs", &ref);
                // A file the compiler named by its path shows by its name.
                std::string name = include->Name();
                // "/a/b/Foo.h" becomes "Foo.h", and a system file of that name is labelled
                // "<Foo.h>".
                if (name[0] == '/')
                    name = name.substr(name.find_last_of('/') + 1);
                const std::string label = include->IsSystem() ? "<" + name + ">" : name;
                menu.AddItem(new YMenuItem(label.c_str(), open));
            }
        }
        OpenPopUp(&menu, anchor);
        return true;
    }
    // The folder pop-up, at the click: the link's own place for a file
    // reached through a link.
    entry_ref ref;
    if (file->SourceFile() == nullptr || file->SourceFile()->GetRefOrLink(&ref) != Y_OK)
        return true;
    VFilePopUp menu(ref, Window());
    OpenPopUp(&menu, ConvertToScreen(where));
    return true;
}

void VProjectListView::KeyDown(const char* bytes, int32 numBytes)
{
    const int32 count = fLines.CountLines();
    const float page = Bounds().Height();
    switch (bytes[0]) {
    case Y_UP_ARROW:
    case Y_DOWN_ARROW: {
        // A negative result means there is no line to go to, and the selection stays.
        const int32 next = bytes[0] == Y_UP_ARROW ? fLines.PreviousLineToSelect() : fLines.NextLineToSelect();
        if (next >= 0)
            SelectAlone(next);
        return;
    }
    case Y_ENTER:
    case '\r': {
        const int32 first = FirstSelected();
        if (first >= 0)
            InvokeLine(first);
        return;
    }
    case Y_TAB:
        // Passed on so that the base view can move the focus to the next view.
        YView::KeyDown(bytes, numBytes);
        return;
    case Y_HOME:
        if (count > 0)
            SelectAlone(0);
        return;
    case Y_END:
        if (count > 0)
            SelectAlone(count - 1);
        return;
    case Y_PAGE_UP: {
        if (count == 0)
            return;
        // The scroll comes first because the line to select is read from the new bounds.
        // SelectAlone may then scroll a little more to show a half-hidden line in full.
        ScrollTo(0, std::max(0.0f, Bounds().top - page));
        SelectAlone(fLines.LineAt(Bounds().top));
        return;
    }
    case Y_PAGE_DOWN: {
        if (count == 0)
            return;
        // The bounds height is one less than the visible rows, hence the extra 1: a list of 600
        // rows in a view of 200 has page 199 and limit 400.
        const float limit = std::max(0.0f, fLines.ListHeight() - page - 1);
        ScrollTo(0, std::min(limit, Bounds().top + page));
        // The clamp to the list's last row matters when the list is shorter than the view, where
        // the bottom edge lies below every line.
        SelectAlone(fLines.LineAt(std::min(Bounds().bottom, fLines.ListHeight() - 1)));
        return;
    }
    default:
        TypeAhead(bytes, numBytes);
    }
}

// Selects the first line whose name starts with what was typed within half
// a second of the key before, in any case.
void VProjectListView::TypeAhead(const char* bytes, int32 numBytes)
{
    const bigtime_t now = system_time();
    const std::string key(bytes, size_t(numBytes));
    // Within the deadline a key extends or shortens the prefix; after it, the key starts a new
    // one. Control characters are not added in either case.
    if (now <= fPrefixDeadline) {
        if (key[0] == Y_BACKSPACE) {
            if (!fPrefix.empty()) {
                // Back over the whole last character.
                size_t start = fPrefix.size() - 1;
                // Bytes of the form 10xxxxxx continue a UTF-8 character. For an "é" stored as C3
                // A9, the loop steps from A9 back to C3 and both are erased.
                while (start > 0 && (uint8(fPrefix[start]) & 0xC0) == 0x80)
                    start--;
                fPrefix.erase(start);
            }
        } else if (uint8(key[0]) > 31) {
            fPrefix += key;
        }
    } else {
        fPrefix = uint8(key[0]) < 32 ? std::string() : key;
    }
    VString wanted(fPrefix.c_str());
    wanted.ToUpper();
    for (int32 i = 0; i < fLines.CountLines(); i++) {
        VString name(LineAt(i)->Name());
        name.ToUpper();
        // Both sides are in upper case by now. An empty prefix compares no characters and so
        // matches the first line.
        if (std::strncmp(name.String(), wanted.String(), size_t(wanted.Length())) == 0) {
            SelectAlone(i);
            break;
        }
    }
    YMessage caption('SCap');
    caption.AddString("Text", fPrefix.c_str());
    Window()->PostMessage(&caption);
    fPrefixDeadline = now + kTypeAheadPause;
    fPrefixShown = true;
    // Lets Pulse look about ten times a second, so the caption changes back soon after the
    // deadline.
    Window()->SetPulseRate(100000);
}

void VProjectListView::Pulse()
{
    if (fPrefixShown && system_time() > fPrefixDeadline) {
        // Cleared before the stage is looked at, so a caption that ran out during a build is not
        // replaced by the file count later on.
        fPrefixShown = false;
        if (fModel->Commander().Stage() == 0)
            ShowFileCount();
    }
}

void VProjectListView::MessageReceived(YMessage* message)
{
    // Drops are sorted out before the switch, so a dropped message goes to DropMessage whatever
    // its code is.
    if (message->WasDropped()) {
        DropMessage(message);
        return;
    }
    switch (message->what) {
    case 'CMRa':
    case 'CMLa': {
        const std::vector<VProjectLine*> selected = SelectedLines();
        // Works for a single selected group only. SetGroupOpen ignores the request if the group is
        // already open or closed as asked.
        if (selected.size() == 1 && dynamic_cast<VSectionLine*>(selected[0]) != nullptr)
            SetGroupOpen(FirstSelected(), message->what == 'CMRa', true);
        return;
    }
    default:
        YView::MessageReceived(message);
    }
}

// The cursor hidden while a drag passed over the list, shown again.
void VProjectListView::ShowHiddenCursor()
{
    // Does nothing unless MouseMoved has hidden the cursor, so it can be called at the end of any
    // drag.
    if (fCursorHidden && yeb_app != nullptr) {
        YAutolock lock(ide_cursor_lock());
        yeb_app->ShowCursor();
    }
    fCursorHidden = false;
}

// Files dropped go below the line under the point; lines dragged within the
// list move there. Nothing is taken while a build runs.
void VProjectListView::DropMessage(YMessage* message)
{
    const YPoint where = ConvertFromScreen(message->DropPoint());
    // Mark and cursor are put back before any of the refusals below, so a refused drop leaves
    // neither behind.
    SetMark(-1);
    ShowHiddenCursor();
    auto* window = dynamic_cast<VProjectWindow*>(Window());
    if (window == nullptr || fModel->Commander().Stage() != 0) {
        beep();
        return;
    }
    // Below the last line the drop counts as on the last line; in an empty list the index passed
    // on is -1.
    const int32 index = where.y < fLines.ListHeight() ? fLines.LineAt(where.y) : fLines.CountLines() - 1;
    if (message->what == 'Drgg') {
        window->MoveLines(message, index);
        return;
    }
    if (!message->HasData("refs", Y_REF_TYPE)) {
        beep();
        return;
    }
    window->DropFiles(message, index);
}

// The names of the displayed lines from the top, one to a row, without a line break at the end.
// Files in closed groups are missing.
std::string VProjectListView::ReportedText() const
{
    std::string text;
    for (int32 i = 0; i < fLines.CountLines(); i++)
        text += (i > 0 ? "\n" : "") + std::string(LineAt(i)->Name());
    return text;
}

// The selected indexes in rising order with commas between, such as "0,3,4", and an empty string
// when nothing is selected.
std::string VProjectListView::ReportedValue() const
{
    std::string value;
    for (int32 index : SelectedIndexes())
        value += (value.empty() ? "" : ",") + std::to_string(index);
    return value;
}
