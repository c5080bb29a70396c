/*
 * Collects messages in order of arrival and shows a selection of them as lines that can be
 * scrolled, selected and opened. fItems owns the items while fLines holds bare pointers to them,
 * so a line has to leave fLines before its item is destroyed. Adding, removing or resizing lines
 * ends with TakeChangedLines, LinesChanged and an Invalidate, which keep the pending changes, the
 * scroll bar and the picture in step. Mouse, keys and messages change the selection in fLines, and
 * RedrawChanged then repaints just the lines it touched.
 */
#include "VMessageView.h"

#include "PrefsRecords.h"

#include "Font.h"
#include "InterfaceDefs.h"
#include "ScrollBar.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kSmallStep = 10;
constexpr float kLargeStep = 50;

}  // namespace

VMessageView::VMessageView(YRect frame)
    : YView(frame, "Message View", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE),
      fShownKind(kErrorsAndWarnings)
{
    fLines.SetList({}, false);   // the items belong to fItems
    fLines.SetMultipleSelection(false);
    SetViewColor(255, 255, 255);
    SetLowColor(255, 255, 255);
}

VMessageView::~VMessageView() = default;

void VMessageView::AttachedToWindow()
{
    YView::AttachedToWindow();
    // LinesChanged does nothing while there is no scroll bar, so this catches up with lines added
    // before.
    LinesChanged();
}

bool VMessageView::Matches(const VMessageItem& item, int32 kind)
{
    switch (item.GetKind()) {
    case VMessageItem::Kind::Info:
        return kind == kInfoMessages;
    case VMessageItem::Kind::Warning:
        return kind == kErrorsAndWarnings || kind == kWarningMessages;
    case VMessageItem::Kind::Error:
        return kind == kErrorsAndWarnings || kind == kErrorMessages;
    }
    return false;
}

// The items that a clear or hide of `kind` (0, 1 or 4) takes.
bool VMessageView::Selects(const VMessageItem& item, int32 kind)
{
    const bool info = item.GetKind() == VMessageItem::Kind::Info;
    return kind == kAllMessages || (kind == kInfoMessages && info) || (kind == kErrorsAndWarnings && !info);
}

void VMessageView::Count(const VMessageItem& item, int32 delta)
{
    switch (item.GetKind()) {
    case VMessageItem::Kind::Error:
        fErrors += delta;
        return;
    case VMessageItem::Kind::Warning:
        fWarnings += delta;
        return;
    case VMessageItem::Kind::Info:
        fInfos += delta;
        return;
    }
}

// Measured in the view's current font; fLines stores the result, so a font change must be followed
// by UpdateHeights.
float VMessageView::HeightOf(const VMessageItem& item) const
{
    font_height metrics;
    GetFontHeight(&metrics);
    return item.Height(metrics);
}

void VMessageView::AddItem(std::unique_ptr<VMessageItem> item)
{
    Count(*item, 1);
    // The list gets the bare pointer before the move. Moving the unique_ptr does not move the
    // item, so the pointer stays good.
    AppendItem(item.get());
    fItems.push_back(std::move(item));
}

void VMessageView::AddErrorRec(const ErrorRec& record)
{
    AddItem(VMessageItem::FromErrorRec(record, &fSources));
}

void VMessageView::AddPlugInErrors(YMessage* message)
{
    const void* data;
    ssize_t size;
    for (int32 i = 0; message->FindData("PlugInError", kErrorRecType, i, &data, &size) == Y_OK; i++) {
        // A record of another size is skipped, and the loop goes on with the next one.
        if (size != ssize_t(sizeof(PlugInErrorRec)))
            continue;
        PlugInErrorRec record;
        // Copied out so that the strings can be given terminators without touching the message's
        // own data.
        std::memcpy(&record, data, sizeof record);
        record.path[sizeof record.path - 1] = '\0';
        record.text[sizeof record.text - 1] = '\0';
        if (record.textOnly != 0) {
            AddItem(VMessageItem::TextOnly(record.warning != 0, record.text));
            continue;
        }
        auto error = std::make_unique<ErrorRec>();
        // Located messages become ErrorRecs so that they get the same quoting and underlining as a
        // tool's.
        VMessageItem::ErrorRecFromPlugIn(record, error.get());
        AddErrorRec(*error);
    }
}

void VMessageView::AddInfoStructs(YMessage* message, bool multipleDefinitions)
{
    const void* data;
    ssize_t size;
    for (int32 i = 0; message->FindData("InfoStruct", kInfoStructType, i, &data, &size) == Y_OK; i++) {
        if (size != ssize_t(sizeof(InfoStruct)))
            continue;
        InfoStruct record;
        std::memcpy(&record, data, sizeof record);
        record.refSlot = 0;
        entry_ref ref;
        // Ref i belongs to record i. The two are matched by index alone, so a sender that leaves
        // out a ref shifts those after it.
        const bool hasRef = message->FindRef("refs", i, &ref) == Y_OK;
        AddItem(VMessageItem::FromInfo(record, hasRef ? &ref : nullptr, multipleDefinitions));
    }
}

void VMessageView::AppendItem(VMessageItem* item)
{
    // A new line brings a hidden message window back into view.
    if (Window() != nullptr && Window()->IsHidden())
        Window()->Show();
    fLines.InsertLine(fLines.CountLines(), item, HeightOf(*item));
    // The new line is invalidated below, so its entry among the changed lines is dropped; the next
    // RedrawChanged would paint it again.
    fLines.TakeChangedLines();
    LinesChanged();
    const int32 index = fLines.CountLines() - 1;
    Invalidate(YRect(Bounds().left, fLines.LineTop(index), Bounds().right, fLines.LineBottom(index)));
}

const VMessageItem* VMessageView::ShownItemAt(int32 index) const
{
    return static_cast<const VMessageItem*>(fLines.ItemAt(index));
}

void VMessageView::RemoveShown(const std::vector<VMessageItem*>& gone)
{
    if (gone.empty())
        return;
    // Consecutive runs of shown lines go together.
    for (int32 index = fLines.CountLines() - 1; index >= 0;) {
        if (std::find(gone.begin(), gone.end(), fLines.ItemAt(index)) == gone.end()) {
            index--;
            continue;
        }
        int32 first = index;
        while (first > 0 && std::find(gone.begin(), gone.end(), fLines.ItemAt(first - 1)) != gone.end())
            first--;
        fLines.RemoveLines(first, index - first + 1, false);
        index = first - 1;
    }
    fLines.TakeChangedLines();
    LinesChanged();
    Invalidate();
}

// `shown` is taken before anything is removed, so it also tells which matching items already have
// a line. Going from E1 W1 E2 to errors alone leaves E1 E2; going back to both gives E1 E2 W1.
// Items taken away by HideKind return in the same way.
void VMessageView::ShowKind(int32 kind)
{
    fShownKind = kind;
    std::vector<VMessageItem*> shown;
    for (int32 i = 0; i < fLines.CountLines(); i++)
        shown.push_back(static_cast<VMessageItem*>(fLines.ItemAt(i)));
    std::vector<VMessageItem*> gone;
    for (VMessageItem* item : shown)
        if (!Matches(*item, kind))
            gone.push_back(item);
    RemoveShown(gone);
    // Matching items not shown come back at the end, in arrival order.
    for (const auto& item : fItems)
        if (Matches(*item, kind) && std::find(shown.begin(), shown.end(), item.get()) == shown.end())
            AppendItem(item.get());
    Invalidate();
}

void VMessageView::DeleteKind(int32 kind)
{
    std::vector<VMessageItem*> gone;
    for (const auto& item : fItems)
        if (Selects(*item, kind))
            gone.push_back(item.get());
    // The lines go first: fLines would otherwise point to deleted items.
    RemoveShown(gone);
    // Backwards, so that an erase does not move an item past the index.
    for (size_t i = fItems.size(); i-- > 0;)
        if (Selects(*fItems[i], kind))
            fItems.erase(fItems.begin() + ptrdiff_t(i));
    if (kind == kAllMessages || kind == kInfoMessages)
        fInfos = 0;
    if (kind == kAllMessages || kind == kErrorsAndWarnings) {
        fErrors = 0;
        fWarnings = 0;
    }
    // The next message that quotes a file reads it afresh.
    fSources.Clear();
}

// The items stay in fItems and in the counts, so ShowKind can bring them back.
void VMessageView::HideKind(int32 kind)
{
    std::vector<VMessageItem*> gone;
    for (const auto& item : fItems)
        if (Selects(*item, kind))
            gone.push_back(item.get());
    RemoveShown(gone);
}

// Copies only the lines now shown, in their shown order. An item of several lines keeps its own
// line feeds, and an empty list gives an empty string.
std::string VMessageView::CopyText() const
{
    std::string text;
    for (int32 i = 0; i < fLines.CountLines(); i++) {
        if (i > 0)
            text += '\n';
        text += ShownItemAt(i)->Text().String();
    }
    return text;
}

void VMessageView::UpdateHeights()
{
    for (int32 i = 0; i < fLines.CountLines(); i++)
        fLines.ResizeLine(i, HeightOf(*ShownItemAt(i)));
    fLines.TakeChangedLines();
    LinesChanged();
    Invalidate();
}

void VMessageView::SetFontPrefs(const FontPrefs& prefs)
{
    YFont font;
    // One byte longer than the stored names and zeroed, so a name that fills its field still has a
    // terminator.
    char family[sizeof prefs.fontFamily + 1] = {};
    char style[sizeof prefs.fontStyle + 1] = {};
    std::memcpy(family, prefs.fontFamily, sizeof prefs.fontFamily);
    std::memcpy(style, prefs.fontStyle, sizeof prefs.fontStyle);
    font.SetFamilyAndStyle(family, style);
    font.SetSize(prefs.fontSize);
    SetFont(&font);
    // Must follow SetFont, because the heights are measured in the view's font.
    UpdateHeights();
}

// The scroll bar follows the list's height.
void VMessageView::LinesChanged()
{
    YScrollBar* bar = ScrollBar(Y_VERTICAL);
    if (bar == nullptr)
        return;
    // A rectangle's height is one less than the pixels it covers.
    const float visible = Bounds().Height() + 1;
    const float total = fLines.ListHeight();
    // A list 500 high in a view showing 200 gets the range 0 to 300 and the proportion 0.4. A list
    // that fits gets an empty range and a full proportion, and an empty one never reaches the
    // division.
    bar->SetRange(0, std::max(0.0f, total - visible));
    bar->SetProportion(total > 0 ? std::min(1.0f, visible / total) : 1.0f);
    bar->SetSteps(kSmallStep, kLargeStep);
}

void VMessageView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    LinesChanged();
}

void VMessageView::DrawLine(int32 index, YRect frame)
{
    const bool selected = fLines.IsSelected(index);
    const PrefsColor highlight = HighlightColor();
    const rgb_color background = selected ? make_color(highlight.red, highlight.green, highlight.blue)
                                          : make_color(255, 255, 255);
    // The low colour is what the edges of the letters blend into, so it has to match the
    // background of a selected line too. It goes back to white at the end.
    SetLowColor(background);
    SetHighColor(background);
    FillRect(frame);
    SetHighColor(0, 0, 0);
    const_cast<VMessageItem*>(ShownItemAt(index))->Draw(frame, this);
    SetLowColor(255, 255, 255);
}

void VMessageView::Draw(YRect updateRect)
{
    const int32 count = fLines.CountLines();
    if (count == 0)
        return;
    // Starts at the line under the top of the update area and stops at the first one below it, so
    // a long list costs no more than its visible part.
    int32 first = fLines.LineAt(updateRect.top);
    if (first < 0)
        return;
    for (int32 i = first; i < count; i++) {
        const float top = fLines.LineTop(i);
        if (top > updateRect.bottom)
            break;
        DrawLine(i, YRect(Bounds().left, top, Bounds().right, fLines.LineBottom(i)));
    }
}

void VMessageView::RedrawChanged()
{
    // Taking the changes empties the list. An index may belong to a line removed since, hence the
    // range test.
    for (int32 index : fLines.TakeChangedLines())
        if (index >= 0 && index < fLines.CountLines())
            Invalidate(YRect(Bounds().left, fLines.LineTop(index), Bounds().right, fLines.LineBottom(index)));
}

// Scrolls so that the line is in view.
void VMessageView::ShowLine(int32 index)
{
    // With bounds from 0 to 199, a line ending at 350 scrolls to 151, which puts its end on the
    // last row. A line that starts above the view is aligned by its top instead.
    const YRect bounds = Bounds();
    const float top = fLines.LineTop(index), bottom = fLines.LineBottom(index);
    if (top < bounds.top)
        ScrollTo(bounds.left, top);
    else if (bottom > bounds.bottom)
        ScrollTo(bounds.left, std::max(0.0f, bottom - bounds.Height()));
}

void VMessageView::MouseDown(YPoint where)
{
    if (!IsFocus())
        MakeFocus(true);
    // Stays 1, a single click, when the current message carries no count.
    int32 clicks = 1;
    if (YMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
        current->FindInt32("clicks", &clicks);
    const int32 index = fLines.LineAt(where.y);
    // A click below the last line clears the selection. The second test compares with the list's
    // height, so it does not depend on what LineAt gives down there.
    if (index < 0 || where.y > fLines.ListHeight()) {
        fLines.SelectAll(false);
        RedrawChanged();
        return;
    }
    fLines.SelectLine(index, false, true);
    RedrawChanged();
    // The line list counts the clicks of a quick burst in threes: the
    // second invokes, the third is a single click and the count starts
    // again (so the fifth invokes). The server's count goes on past 3.
    if (clicks % 3 == 2 && index == fLastClick) {
        // Opening needs two clicks on the same line. Forgetting the line here means that a plain
        // click has to come first again.
        fLastClick = -1;
        InvokeLine(index);
        return;
    }
    fLastClick = index;
}

// Accepts any index and ignores one outside the list. The cast is needed because ShownItemAt gives
// a const item and Open is not const.
void VMessageView::InvokeLine(int32 index)
{
    if (index >= 0 && index < fLines.CountLines())
        const_cast<VMessageItem*>(ShownItemAt(index))->Open();
}

// Unlike the up arrow in KeyDown, this also opens the line it moves to. A negative index means
// there is no line to go to, and the selection stays.
void VMessageView::SelectPreviousLine()
{
    const int32 index = fLines.PreviousLineToSelect();
    if (index < 0)
        return;
    fLines.SelectLine(index, false, true);
    RedrawChanged();
    ShowLine(index);
    InvokeLine(index);
}

void VMessageView::SelectNextLine()
{
    const int32 index = fLines.NextLineToSelect();
    if (index < 0)
        return;
    fLines.SelectLine(index, false, true);
    RedrawChanged();
    ShowLine(index);
    InvokeLine(index);
}

void VMessageView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes != 1) {
        YView::KeyDown(bytes, numBytes);
        return;
    }
    // The arrows only choose an index and share the selecting at the end; the other keys return
    // from inside the switch.
    int32 index = -1;
    switch (bytes[0]) {
    case Y_UP_ARROW:
        index = fLines.PreviousLineToSelect();
        break;
    case Y_DOWN_ARROW:
        index = fLines.NextLineToSelect();
        break;
    case Y_ENTER: {
        int32 selected;
        // `selected` is read only when the list reports a selection, as it has no value of its own
        // before.
        if (fLines.FirstSelected(&selected) > 0)
            InvokeLine(selected);
        return;
    }
    case Y_HOME:
        ScrollTo(0, 0);
        return;
    case Y_END:
        // The same limit as the scroll bar's range: 500 high with a bounds height of 199 gives
        // 300.
        ScrollTo(0, std::max(0.0f, fLines.ListHeight() - Bounds().Height() - 1));
        return;
    case Y_PAGE_UP:
        // Never goes past the start: at top 50 with a height of 199 it moves up by 50.
        ScrollBy(0, -std::min(Bounds().top, Bounds().Height()));
        return;
    case Y_PAGE_DOWN:
        // What is left below limits the step: a list 500 high with the view's bottom at 449 moves
        // by 50. A list that ends above the bottom gives a negative rest, which becomes 0.
        ScrollBy(0, std::max(0.0f, std::min(Bounds().Height(), fLines.ListHeight() - Bounds().bottom - 1)));
        return;
    default:
        YView::KeyDown(bytes, numBytes);
        return;
    }
    if (index < 0)
        return;
    fLines.SelectLine(index, false, true);
    RedrawChanged();
    ShowLine(index);
}

void VMessageView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 4003:
        SelectPreviousLine();
        return;
    case 4004:
        SelectNextLine();
        return;
    default:
        YView::MessageReceived(message);
    }
}
