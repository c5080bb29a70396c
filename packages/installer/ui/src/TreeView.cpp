#include "installer/TreeView.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Bitmap.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "ScrollBar.h"
#include "Window.h"
#include "YMessage.h"
#include "ground/Kernel.h"
#include "installer/InterfaceBitmaps.h"

namespace installer {

namespace {

constexpr bigtime_t kTrackInterval = 25000;
constexpr bigtime_t kAnimationStep = 10000;
const rgb_color kLatchFill = {200, 200, 255, 255};

// The icon of items given none: a small page, made once and never freed.
YBitmap* DefaultIcon()
{
    static YBitmap* icon = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        static const char* const kRows[19] = {
            "                      ",
            "      kkkkkkkkk       ",
            "      kwwwwwwwkk      ",
            "      kwwwwwwwkwk     ",
            "      kwwwwwwwkkkk    ",
            "      kwwwwwwwwwwk    ",
            "      kwgggggggwwk    ",
            "      kwwwwwwwwwwk    ",
            "      kwgggggggwwk    ",
            "      kwwwwwwwwwwk    ",
            "      kwgggggggwwk    ",
            "      kwwwwwwwwwwk    ",
            "      kwgggggwwwwk    ",
            "      kwwwwwwwwwwk    ",
            "      kwwwwwwwwwwk    ",
            "      kwwwwwwwwwwk    ",
            "      kkkkkkkkkkkk    ",
            "                      ",
            "                      ",
        };
        icon = new YBitmap(YRect(0, 0, 21, 18), Y_CMAP8);
        for (int32 y = 0; y < 19; y++) {
            uint8* row = icon->RowAt(y);
            for (int32 x = 0; x < 22; x++) {
                switch (kRows[y][x]) {
                    case 'k': row[x] = index_for_color(0, 0, 0); break;
                    case 'g': row[x] = index_for_color(128, 128, 128); break;
                    case 'w': row[x] = index_for_color(250, 250, 240); break;
                    default: row[x] = Y_TRANSPARENT_MAGIC_CMAP8; break;
                }
            }
        }
    });
    return icon;
}

void ExpandItem(TreeItem* item)
{
    item->Expand();
}

void SelectItemFlag(TreeItem* item, bool flag)
{
    item->SetSelected(flag);
}

}   // namespace

// #pragma mark - TreeItem

TreeItem::TreeItem()
{
    SetTreeIcon(nullptr);
}

TreeItem::TreeItem(const char* label, YBitmap* icon)
{
    fLabel = label != nullptr ? strdup(label) : nullptr;
    SetTreeIcon(icon);
}

TreeItem::~TreeItem()
{
    if (fParent != nullptr)
        fParent->RemoveChild(this);
    free(fLabel);
    delete fSelectedIcon;
}

void TreeItem::SetTreeIcon(YBitmap* icon)
{
    if (icon == nullptr)
        icon = DefaultIcon();
    fIcon = icon;
    // The darkened copy is made when a selected row first draws it: trees
    // of thousands of rows that never show one selected make none.
    delete fSelectedIcon;
    fSelectedIcon = nullptr;
    fChanged = true;
}

YBitmap* TreeItem::SelectedIcon()
{
    if (fSelectedIcon == nullptr && fIcon != nullptr) {
        fSelectedIcon = new YBitmap(fIcon->Bounds(), Y_CMAP8);
        DarkenBitmap(fIcon, fSelectedIcon, 75);
    }
    return fSelectedIcon;
}

void TreeItem::SetIcon(YBitmap* icon)
{
    SetTreeIcon(icon);
}

void TreeItem::SetLabel(const char* label)
{
    free(fLabel);
    fLabel = label != nullptr ? strdup(label) : nullptr;
    fChanged = true;
}

void TreeItem::AddChild(TreeItem* item, int32 index)
{
    if (item == nullptr)
        return;
    item->fNextSibling = nullptr;
    if (index == 0 || fFirstChild == nullptr) {
        item->fNextSibling = fFirstChild;
        fFirstChild = item;
        if (fLastChild == nullptr)
            fLastChild = item;
    } else if (index == kAppend) {
        fLastChild->fNextSibling = item;
        fLastChild = item;
    } else {
        TreeItem* after = fFirstChild;
        for (int32 i = 1; i < index && after->fNextSibling != nullptr; i++)
            after = after->fNextSibling;
        item->fNextSibling = after->fNextSibling;
        after->fNextSibling = item;
        if (after == fLastChild)
            fLastChild = item;
    }
    item->fParent = this;
    fChanged = true;
    ChildAdded(item);
}

void TreeItem::AddSibling(TreeItem* item)
{
    if (item == nullptr || fParent == nullptr)
        return;
    item->fNextSibling = fNextSibling;
    fNextSibling = item;
    item->fParent = fParent;
    if (fParent->fLastChild == this)
        fParent->fLastChild = item;
    fParent->ChildAdded(item);
}

bool TreeItem::HasChildren() const
{
    return fFirstChild != nullptr;
}

bool TreeItem::CanHaveChildren() const
{
    return true;
}

float TreeItem::Height() const
{
    return 19.0f;
}

TreeView* TreeItem::Owner() const
{
    return fParent != nullptr ? fParent->Owner() : nullptr;
}

int32 TreeItem::HitTest(TreeView* view, YPoint point) const
{
    if (point.y < fPosition.y || point.y > fPosition.y + Height())
        return 0;
    float indent = view != nullptr ? view->Indent() : 25.0f;
    if (HasChildren() && fPosition.x < point.x
        && point.x < fPosition.x + indent + fLatchOffset - Height() / 2)
        return 1;
    return 2;
}

void TreeItem::Collapse()
{
    if (!fCollapsed) {
        fCollapsed = true;
        fChanged = true;
    }
}

void TreeItem::Expand()
{
    if (fCollapsed) {
        fCollapsed = false;
        fChanged = true;
    }
}

void TreeItem::SetSelected(bool selected)
{
    if (fSelected != selected) {
        fSelected = selected;
        fChanged = true;
    }
}

void TreeItem::Select(bool selected)
{
    if (fSelected != selected) {
        fSelected = selected;
        fChanged = true;
    }
}

void TreeItem::SetPosition(YPoint where)
{
    if (where != fPosition)
        fChanged = true;
    fPosition = where;
}

void TreeItem::SetSavedSelection(bool selected)
{
    fSavedSelection = selected;
}

void TreeItem::Invoked()
{
}

void TreeItem::ChildAdded(TreeItem* item)
{
    if (fParent != nullptr)
        fParent->ChildAdded(item);
}

void TreeItem::ChildRemoved(TreeItem* item)
{
    if (fParent != nullptr)
        fParent->ChildRemoved(item);
}

TreeItem* TreeItem::Unlink(TreeItem* item)
{
    TreeItem* before = nullptr;
    for (TreeItem* child = fFirstChild; child != nullptr; child = child->fNextSibling) {
        if (child != item) {
            before = child;
            continue;
        }
        if (before == nullptr)
            fFirstChild = child->fNextSibling;
        else
            before->fNextSibling = child->fNextSibling;
        if (fLastChild == child)
            fLastChild = before;
        child->fNextSibling = nullptr;
        child->fParent = nullptr;
        fChanged = true;
        return child;
    }
    return nullptr;
}

TreeItem* TreeItem::RemoveChild(TreeItem* item)
{
    if (item == nullptr)
        return nullptr;
    if (item->fParent == this) {
        Unlink(item);
        if (!fCollapsed)
            ChildRemoved(item);
        return item;
    }
    for (TreeItem* child = fFirstChild; child != nullptr; child = child->fNextSibling) {
        if (TreeItem* found = child->RemoveChild(item))
            return found;
    }
    return nullptr;
}

void TreeItem::DeleteChildren()
{
    while (TreeItem* child = fFirstChild) {
        Unlink(child);
        child->DeleteChildren();
        delete child;
    }
}

void TreeItem::ForEach(void (*operation)(TreeItem*))
{
    for (TreeItem* child = fFirstChild; child != nullptr; child = child->fNextSibling) {
        operation(child);
        child->ForEach(operation);
    }
}

void TreeItem::ForEach(void (*operation)(TreeItem*, bool), bool flag)
{
    for (TreeItem* child = fFirstChild; child != nullptr; child = child->fNextSibling) {
        operation(child, flag);
        child->ForEach(operation, flag);
    }
}

bool TreeItem::IsHidden() const
{
    for (TreeItem* up = fParent; up != nullptr; up = up->fParent) {
        if (up->fCollapsed)
            return true;
    }
    return false;
}

TreeItem* TreeItem::NextVisible() const
{
    if (fFirstChild != nullptr && !fCollapsed)
        return fFirstChild;
    for (const TreeItem* item = this; item != nullptr; item = item->fParent) {
        if (item->fNextSibling != nullptr)
            return item->fNextSibling;
    }
    return nullptr;
}

TreeItem* TreeItem::FindItemAt(YPoint point)
{
    if (fPosition.y < point.y && point.y < fPosition.y + Height())
        return this;
    if (fCollapsed)
        return nullptr;
    for (TreeItem* child = fFirstChild; child != nullptr; child = child->fNextSibling) {
        if (TreeItem* found = child->FindItemAt(point))
            return found;
    }
    return nullptr;
}

YRect TreeItem::RowFrame() const
{
    return YRect(fPosition.x, fPosition.y, fPosition.x + 2147483648.0f,
        fPosition.y + Height() - 1);
}

void TreeItem::Draw(TreeView* view, bool recurse, const YRect* update)
{
    if (IsHidden())
        return;
    YRect reference = update != nullptr ? *update : view->Bounds();
    bool visible = RowFrame().Intersects(reference);
    if (HasChildren()) {
        if (!fCollapsed) {
            if (visible)
                DrawExpandedLatch(view);
            if (recurse) {
                float bottom = view->Bounds().bottom;
                for (TreeItem* child = fFirstChild; child != nullptr && child->fPosition.y <= bottom;
                     child = child->fNextSibling)
                    child->Draw(view, true, update);
            }
        } else if (visible) {
            DrawCollapsedLatch(view);
        }
    }
    if (visible) {
        DrawIcon(view);
        DrawLabel(view);
    }
    fChanged = false;
}

void TreeItem::AnimateLatch(TreeView*, bool)
{
}

void TreeItem::InvalidateIfChanged(TreeView* view)
{
    if (!fChanged || IsHidden())
        return;
    view->Invalidate(YRect(0, fPosition.y, fPosition.x + 2000.0f, fPosition.y + Height() - 1));
}

void TreeItem::DrawCollapsedLatch(TreeView* view)
{
    YPoint centre(fPosition.x + fLatchOffset, fPosition.y + Height() / 2);
    view->FillEllipse(centre, fLatchRadius, fLatchRadius);
}

void TreeItem::DrawExpandedLatch(TreeView* view)
{
    YPoint centre(fPosition.x + fLatchOffset, fPosition.y + Height() / 2);
    view->FillEllipse(centre, fLatchRadius - 1, fLatchRadius - 1, Y_SOLID_LOW);
    view->StrokeEllipse(centre, fLatchRadius, fLatchRadius);
}

void TreeItem::DrawIcon(TreeView* view)
{
    YBitmap* icon = fSelected ? SelectedIcon() : fIcon;
    if (icon == nullptr)
        return;
    float h = Height();
    YRect bounds = icon->Bounds();
    float x = fPosition.x + view->Indent() + fLatchOffset - h / 2 + (h - bounds.Width()) / 2;
    float y = fPosition.y + (h - bounds.Height()) / 2;
    view->DrawBitmap(icon, YPoint(std::floor(x), std::floor(y)));
}

void TreeItem::DrawLabel(TreeView* view)
{
    if (fLabel == nullptr)
        return;
    view->SetFont(yeb_plain_font, Y_FONT_ALL);
    font_height fh;
    view->GetFontHeight(&fh);
    float h = Height();
    float x = fPosition.x + view->Indent() + fLatchOffset + h / 2 + 4.0f;
    float baseline = std::floor(fPosition.y + (h - fh.ascent) / 2 + fh.ascent);
    if (!fSelected) {
        view->DrawString(fLabel, YPoint(x, baseline));
        return;
    }
    rgb_color high = view->HighColor();
    view->FillRect(YRect(x - 1, baseline - (fh.ascent + fh.leading), x + view->StringWidth(fLabel),
        baseline + fh.descent));
    view->SetHighColor(255, 255, 255);
    view->SetDrawingMode(Y_OP_OVER);
    view->DrawString(fLabel, YPoint(x, baseline));
    view->SetHighColor(high);
    view->SetDrawingMode(Y_OP_COPY);
}

// #pragma mark - CTreeItem

CTreeItem::CTreeItem() = default;

CTreeItem::CTreeItem(const char* label, YBitmap* icon) : TreeItem(label, icon)
{
}

CTreeItem::~CTreeItem()
{
    if (fOwnsIcon && fIcon != DefaultIcon())
        delete fIcon;
}

void CTreeItem::SetIcon(YBitmap* icon)
{
    fIcon = icon;
}

float CTreeItem::Height() const
{
    return 19.0f;
}

YPoint CTreeItem::LatchCentre() const
{
    return YPoint(fPosition.x + fLatchOffset + 8, fPosition.y + Height() / 2);
}

void CTreeItem::DrawCollapsedLatch(TreeView* view)
{
    YPoint c = LatchCentre();
    rgb_color high = view->HighColor();
    view->SetHighColor(kLatchFill);
    view->FillTriangle(YPoint(c.x + 1, c.y), YPoint(c.x - 2, c.y + 4), YPoint(c.x - 2, c.y - 4));
    view->SetHighColor(0, 0, 0);
    view->StrokeTriangle(YPoint(c.x + 2, c.y), YPoint(c.x - 3, c.y + 5), YPoint(c.x - 3, c.y - 5));
    view->SetHighColor(high);
}

void CTreeItem::DrawExpandedLatch(TreeView* view)
{
    YPoint c = LatchCentre();
    rgb_color high = view->HighColor();
    view->SetHighColor(kLatchFill);
    view->FillTriangle(YPoint(c.x, c.y + 1), YPoint(c.x - 4, c.y - 2), YPoint(c.x + 4, c.y - 2));
    view->SetHighColor(0, 0, 0);
    view->StrokeTriangle(YPoint(c.x, c.y + 2), YPoint(c.x - 5, c.y - 3), YPoint(c.x + 5, c.y - 3));
    view->SetHighColor(high);
}

void CTreeItem::AnimateLatch(TreeView* view, bool opening)
{
    YPoint c = LatchCentre();
    YPoint corners[3];
    if (opening) {
        corners[0] = YPoint(c.x + 1, c.y);
        corners[1] = YPoint(c.x - 2, c.y + 4);
        corners[2] = YPoint(c.x - 2, c.y - 4);
    } else {
        corners[0] = YPoint(c.x, c.y + 1);
        corners[1] = YPoint(c.x - 4, c.y - 2);
        corners[2] = YPoint(c.x + 4, c.y - 2);
    }
    double total = opening ? M_PI / 2 : -M_PI / 2;
    rgb_color high = view->HighColor();
    for (int32 i = 1; i <= 7; i++) {
        double angle = i / 8.0 * total;
        double cosine = std::cos(angle), sine = std::sin(angle);
        YPoint turned[3];
        for (int32 k = 0; k < 3; k++) {
            double dx = corners[k].x - c.x, dy = corners[k].y - c.y;
            turned[k] = YPoint((float)(c.x + dx * cosine - dy * sine),
                (float)(c.y + dx * sine + dy * cosine));
        }
        view->SetHighColor(view->ViewColor());
        view->FillRect(YRect(c.x - 8, c.y - 8, c.x + 8, c.y + 8));
        view->SetHighColor(kLatchFill);
        view->FillTriangle(turned[0], turned[1], turned[2]);
        for (YPoint& p : turned) {
            p.x += p.x - c.x > 0 ? 1 : -1;
            p.y += p.y - c.y > 0 ? 1 : -1;
        }
        view->SetHighColor(0, 0, 0);
        view->StrokeTriangle(turned[0], turned[1], turned[2]);
        view->Flush();
        snooze(kAnimationStep);
    }
    view->SetHighColor(high);
}

void CTreeItem::DrawIcon(TreeView* view)
{
    if (fIcon == nullptr)
        return;
    float h = Height();
    YRect bounds = fIcon->Bounds();
    float x = fPosition.x + view->Indent() + fLatchOffset - h / 2 + (h - bounds.Width()) / 2;
    float y = fPosition.y + (h - bounds.Height()) / 2;
    view->SetDrawingMode(Y_OP_OVER);
    view->DrawBitmap(fIcon, YPoint(std::floor(x), std::floor(y)));
    view->SetDrawingMode(Y_OP_COPY);
}

void CTreeItem::DrawLabel(TreeView* view)
{
    if (fLabel == nullptr)
        return;
    view->SetFont(yeb_plain_font, Y_FONT_ALL);
    font_height fh;
    view->GetFontHeight(&fh);
    float h = Height();
    float x = fPosition.x + view->Indent() + fLatchOffset + h / 2 + 4.0f;
    float baseline = std::floor(fPosition.y + (h - fh.ascent) / 2 + fh.ascent);
    view->DrawString(fLabel, YPoint(x, baseline));
}

// #pragma mark - TreeRoot

TreeRoot::TreeRoot() = default;

TreeRoot::~TreeRoot() = default;

void TreeRoot::ChildAdded(TreeItem*)
{
    if (fView != nullptr)
        fView->Update(true);
}

void TreeRoot::ChildRemoved(TreeItem* item)
{
    if (fView == nullptr)
        return;
    if (fView->CurrentItem() == item)
        fView->SetCurrentItem(nullptr);
    fView->Update(true);
}

// #pragma mark - TreeView

TreeView::TreeView(YRect frame, const char* name, const char* label, YMessage* message,
    uint32 resizingMode, uint32 flags)
    :
    YControl(frame, name, label, message, resizingMode, flags | Y_WILL_DRAW | Y_FRAME_EVENTS),
    fRoot(new TreeRoot)
{
    fRoot->SetView(this);
}

TreeView::~TreeView()
{
    fRoot->SetView(nullptr);
    fRoot->DeleteChildren();
    delete fRoot;
}

void TreeView::MakeEmpty()
{
    fCurrent = nullptr;
    TreeView* view = this;
    fRoot->SetView(nullptr);
    fRoot->DeleteChildren();
    fRoot->SetView(view);
    Update(true);
}

void TreeView::AddItem(TreeItem* item)
{
    fRoot->AddChild(item, TreeItem::kAppend);
}

TreeItem* TreeView::RemoveItem(TreeItem* item)
{
    return fRoot->RemoveChild(item);
}

void TreeView::ExpandAll()
{
    fRoot->ForEach(ExpandItem);
    Update(true);
}

void TreeView::SelectAll(bool selected)
{
    fRoot->ForEach(SelectItemFlag, selected);
    Update(false);
}

void TreeView::SetCurrentItem(TreeItem* item)
{
    if (item == fCurrent)
        return;
    TreeItem* previous = fCurrent;
    fCurrent = item;
    if (previous != nullptr)
        previous->InvalidateIfChanged(this);
    if (item != nullptr)
        item->InvalidateIfChanged(this);
}

void TreeView::SetSelectionMode(int32 mode)
{
    if (mode == fSelectionMode)
        return;
    SelectAll(false);
    fSelectionMode = mode;
}

void TreeView::Update(bool invalidate)
{
    if (LayoutDeferred())
        return;
    Relayout();
    if (invalidate)
        Invalidate();
}

float TreeView::Indent() const
{
    return fIndent;
}

void TreeView::SetIndent(float indent)
{
    if (indent == fIndent)
        return;
    fIndent = indent;
    Update(true);
}

void TreeView::Relayout()
{
    YPoint end = LayoutItems(fRoot, YPoint(0, 0));
    fDataHeight = end.y;
    YRect frame = Frame();
    UpdateScrollBars(frame.Width(), frame.Height());
}

YPoint TreeView::LayoutItems(TreeItem* parent, YPoint point)
{
    for (TreeItem* child = parent->FirstChild(); child != nullptr; child = child->NextSibling()) {
        child->SetPosition(point);
        point.y += child->Height();
        if (!child->IsCollapsed() && child->HasChildren()) {
            point.x += fIndent;
            point = LayoutItems(child, point);
            point.x -= fIndent;
        }
    }
    return point;
}

void TreeView::SetScrollBars(YScrollBar* horizontal, YScrollBar* vertical)
{
    fHorizontal = horizontal;
    fVertical = vertical;
    if (fVertical != nullptr)
        fVertical->SetSteps(19.0f, 38.0f);
    YRect bounds = Bounds();
    UpdateScrollBars(bounds.Width(), bounds.Height());
}

void TreeView::UpdateScrollBars(float width, float height)
{
    (void)width;
    if (fVertical == nullptr)
        return;
    float proportion = fDataHeight > 0 ? height / fDataHeight : 1.0f;
    if (proportion < 1.0f) {
        fVertical->SetProportion(proportion);
        fVertical->SetRange(0, fDataHeight - height);
    } else {
        fVertical->SetRange(0, 0);
        fVertical->SetProportion(1.0f);
    }
}

void TreeView::AllAttached()
{
    YControl::AllAttached();
    if (!fAttached) {
        fAttached = true;
        // The one layout of a tree filled before it was attached.
        Relayout();
        Invalidate();
    }
    YRect frame = Frame();
    UpdateScrollBars(frame.Width(), frame.Height());
}

void TreeView::FrameResized(float width, float height)
{
    YControl::FrameResized(width, height);
    YRect frame = Frame();
    UpdateScrollBars(frame.Width(), frame.Height());
}

void TreeView::Draw(YRect update)
{
    for (TreeItem* item = fRoot->FirstChild(); item != nullptr; item = item->NextSibling()) {
        YPoint at = item->Position();
        if (!item->HasChildren() && at.y + item->Height() < update.top)
            continue;
        if (update.bottom < at.y)
            break;
        item->Draw(this, true, &update);
    }
}

void TreeView::MouseDown(YPoint where)
{
    int32 modifiers = 0, buttons = 0, clicks = 1;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr) {
        YMessage* message = Window()->CurrentMessage();
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("buttons", &buttons);
        message->FindInt32("clicks", &clicks);
    }
    HandleMouseDown(where, modifiers, buttons, clicks);
}

void TreeView::HandleMouseDown(YPoint where, int32 modifiers, int32 buttons, int32 clicks)
{
    if ((buttons & Y_PRIMARY_MOUSE_BUTTON) == 0)
        return;
    TreeItem* item = nullptr;
    for (TreeItem* top = fRoot->FirstChild(); top != nullptr && item == nullptr;
         top = top->NextSibling())
        item = top->FindItemAt(where);
    if (item == nullptr)
        return;
    switch (item->HitTest(this, where)) {
        case 1: {
            bool opening = item->IsCollapsed();
            item->AnimateLatch(this, opening);
            if (opening)
                item->Expand();
            else
                item->Collapse();
            Relayout();
            YRect bounds = Bounds();
            Invalidate(YRect(bounds.left, item->Position().y, bounds.right, bounds.bottom));
            return;
        }
        case 2:
            if (clicks == 2 && item == fCurrent
                && (modifiers & (Y_SHIFT_KEY | Y_COMMAND_KEY)) == 0) {
                item->Invoked();
                Invoke();
                return;
            }
            SetCurrentItem(item);
            TrackSelection(where, modifiers);
            return;
        default:
            return;
    }
}

void TreeView::TrackSelection(YPoint start, int32 modifiers)
{
    bool shift = (modifiers & Y_SHIFT_KEY) != 0;
    bool command = !shift && (modifiers & Y_COMMAND_KEY) != 0;
    if (shift || command) {
        for (TreeItem* item = fRoot->FirstChild(); item != nullptr; item = item->NextVisible())
            item->SetSavedSelection(item->IsSelected());
    }
    YRect band(start, start);
    auto drawBand = [this](YRect rect) {
        SetDrawingMode(Y_OP_INVERT);
        StrokeRect(rect, Y_MIXED_COLORS);
        SetDrawingMode(Y_OP_COPY);
    };
    drawBand(band);
    bool decided = false;
    bool commandState = true;
    bool first = true;
    bool scrolling = false;
    YPoint last = start;
    while (true) {
        YPoint where;
        uint32 down = 0;
        GetMouse(&where, &down, true);
        // The first pass runs even when the button is already up again, so
        // that a quick click selects.
        if (down == 0 && !first)
            break;
        if (first || scrolling || where != last) {
            first = false;
            last = where;
            drawBand(band);
            YRect bounds = Bounds();
            scrolling = false;
            if ((fHorizontal != nullptr || fVertical != nullptr) && !bounds.Contains(where)) {
                float dx = where.x < bounds.left ? where.x - bounds.left
                    : where.x > bounds.right ? where.x - bounds.right : 0;
                float dy = where.y < bounds.top ? where.y - bounds.top
                    : where.y > bounds.bottom ? where.y - bounds.bottom : 0;
                if (fHorizontal != nullptr && dx != 0)
                    fHorizontal->SetValue(fHorizontal->Value() + dx);
                if (fVertical != nullptr && dy != 0)
                    fVertical->SetValue(fVertical->Value() + dy);
                scrolling = true;
            }
            band = YRect(std::min(start.x, where.x), std::min(start.y, where.y),
                std::max(start.x, where.x), std::max(start.y, where.y));
            for (TreeItem* item = fRoot->FirstChild(); item != nullptr; item = item->NextVisible()) {
                float top = item->Position().y;
                bool inside = top + item->Height() > band.top && top < band.bottom;
                if (inside) {
                    if (shift) {
                        item->Select(!item->SavedSelection());
                    } else if (command) {
                        if (!decided) {
                            commandState = !item->SavedSelection();
                            decided = true;
                        }
                        item->Select(commandState);
                        item->SetSavedSelection(commandState);
                    } else {
                        item->Select(true);
                    }
                } else if (shift || command) {
                    item->SetSelected(item->SavedSelection());
                } else {
                    item->SetSelected(false);
                }
                item->InvalidateIfChanged(this);
            }
            Window()->UpdateIfNeeded();
            drawBand(band);
            Flush();
        }
        if (down == 0)
            break;
        snooze(kTrackInterval);
    }
    drawBand(band);
}

std::string TreeView::ReportedText() const
{
    std::string text;
    for (TreeItem* item = fRoot->FirstChild(); item != nullptr; item = item->NextVisible()) {
        int32 depth = 0;
        for (TreeItem* parent = item->Parent(); parent != nullptr && parent != fRoot; parent = parent->Parent())
            depth++;
        if (!text.empty())
            text += "\n";
        text += std::string(2 * depth, ' ') + (item->Label() != nullptr ? item->Label() : "");
    }
    return text;
}

std::string TreeView::ReportedValue() const
{
    std::string value;
    int32 index = 0;
    for (TreeItem* item = fRoot->FirstChild(); item != nullptr; item = item->NextVisible(), index++) {
        if (item->IsSelected())
            value += (value.empty() ? "" : ",") + std::to_string(index);
    }
    return value;
}

}   // namespace installer
