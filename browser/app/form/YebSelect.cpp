// SELECT fields of a page's forms: a pop-up menu for one row, a list in a
// scroll view for more.

#include "form/FormControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <MenuItem.h>
#include <PopUpMenu.h>
#include <StringItem.h>
#include <Window.h>
#include <YMessage.h>

#include "glyph/Style.h"

using namespace lumbra_form;

namespace {

// Both kinds of control are created 32000 pixels to the right, out of sight, because Layout adds
// them to the page before Draw knows their place. The width and height here are provisional too;
// Layout resizes the view once it has been measured.
const YRect kMenuFrame = YRect(0, 0, 200, 24).OffsetByCopy(32000, 0);

// Exactly "-" or "- " counts, so a label such as "--" stays an ordinary option. A separator still
// takes up a menu position, which keeps menu item i in step with option i.
bool IsSeparator(const char* text)
{
    return strcmp(text, "-") == 0 || strcmp(text, "- ") == 0;
}

// Gives an empty string for a missing option or text, so callers can measure, compare and copy the
// result without a null check.
const char* OptionText(const Option* option)
{
    return option && option->fText.mStr ? option->fText.mStr : "";
}

} // namespace

// ---- SelectView

Option* SelectView::OptionAt(int32 index) const
{
    if (!fOptions || index < 0)
        return nullptr;
    CLinkable* o = fOptions->First();
    // The walk stops at the end of the list, so an index past the last option gives null just as a
    // negative one does.
    for (int32 i = 0; o && i < index; i++)
        o = o->Next();
    return static_cast<Option*>(o);
}

// Writes one name=value pair per selected option, found by its position in the list: name "c" with
// options a and b selected gives "c=a&c=b". The name must come in already encoded, while the
// values are encoded here through the field. A nameless field leaves out empty.
void SelectView::AppendSubmitData(int32_t encoding, const CString& name, CString& out, InputGlyph* field)
{
    out = "";
    if (!fOptions || !name.Length())
        return;
    int32 i = 0;
    for (CLinkable* o = fOptions->First(); o; o = o->Next(), i++) {
        if (!IsSelected(i))
            continue;
        auto* option = static_cast<Option*>(o);
        // An option without a value of its own submits its visible text instead.
        const char* value = option->fValue.Length() ? option->fValue.mStr : OptionText(option);
        if (out.Length())
            out.Append("&", 1);
        out += name;
        out.Append("=", 1);
        out += field->URLEncode(encoding, value);
    }
}

// ---- MenuView

MenuView::MenuView(YRect frame, const char* name, bool multiple, const YFont& font)
    : YView(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW), SelectView(multiple), fFont(font)
{
}

MenuView::~MenuView()
{
    // The pop-up is never added to a parent view, so this view has to delete it.
    delete fMenu;
}

void MenuView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetFont(&fFont);
    SetViewColor(208, 208, 208);
}

void MenuView::SetOptions(CLinkedList* options)
{
    // The list is borrowed and read again by UpdateSelection and AppendSubmitData, so it must
    // outlive this view. YebSelect holds it as a member and deletes the view in its destructor,
    // before its members go.
    fOptions = options;
    fWidth = 0;
    delete fMenu;
    fMenu = new YPopUpMenu("Popup", true, true, Y_ITEMS_IN_COLUMN);
    fMenu->SetRadioMode(!fMultiple);
    fMenu->SetFont(&fFont);
    for (CLinkable* o = options ? options->First() : nullptr; o; o = o->Next()) {
        auto* option = static_cast<Option*>(o);
        const char* label = OptionText(option);
        YMenuItem* item = IsSeparator(label) ? new YSeparatorItem : new YMenuItem(label, new YMessage('item'));
        fMenu->AddItem(item);
        // The widest label sets the width: 15 pixels for the text inset used in Draw and 24 more,
        // so a label 60 pixels wide asks for 99.
        fWidth = std::max(fWidth, int32(fFont.StringWidth(label) + 15 + 24));
        if (option->fSelected && !IsSeparator(label))
            item->SetMarked(true);
    }
    MarkFirstWhenNone();
}

// Keeps the rule that a menu with items has at least one marked, so Draw has a label to show. For
// a multiple menu this means that unmarking the last choice marks the first item again.
void MenuView::MarkFirstWhenNone()
{
    if (!fMenu || fMenu->CountItems() == 0)
        return;
    for (int32 i = 0; i < fMenu->CountItems(); i++)
        if (fMenu->ItemAt(i)->IsMarked())
            return;
    fMenu->ItemAt(0)->SetMarked(true);
}

void MenuView::GetPreferredSize(float* width, float* height)
{
    font_height metrics;
    // The line height is rounded up before the 7 pixels of margin are added: ascent 9.6 and
    // descent 2.7 make 12.3, then 13, then 20.
    fFont.GetHeight(&metrics);
    *width = float(fWidth);
    *height = float(int32(std::ceil(metrics.ascent + metrics.descent) + 3 + 4));
}

// Joins the labels of the marked items in menu order, for example "red, blue"; without a menu or a
// mark the text is empty.
std::string MenuView::ReportedText() const
{
    std::string text;
    for (int32 i = 0; fMenu && i < fMenu->CountItems(); i++) {
        YMenuItem* item = fMenu->ItemAt(i);
        if (!item->IsMarked())
            continue;
        if (!text.empty())
            text += ", ";
        text += item->Label() ? item->Label() : "";
    }
    return text;
}

void MenuView::Draw(YRect)
{
    YRect r = Bounds();
    SetHighColor(96, 96, 96);
    StrokeRect(r);
    // Inside the outer frame, light lines on the left and top and dark ones on the right and
    // bottom make the box look raised.
    r.InsetBy(1, 1);
    SetHighColor(240, 240, 240);
    StrokeLine(r.LeftBottom(), r.LeftTop());
    StrokeLine(r.LeftTop(), r.RightTop());
    SetHighColor(128, 128, 128);
    StrokeLine(r.RightTop(), r.RightBottom());
    StrokeLine(r.RightBottom(), r.LeftBottom());
    SetLowColor(208, 208, 208);
    SetHighColor(0, 0, 0);
    // One label is drawn even when several items are marked; the full set is available from
    // ReportedText.
    if (YMenuItem* marked = fMenu ? fMenu->FindMarked() : nullptr)
        DrawString(marked->Label() ? marked->Label() : "", YPoint(r.left + 15, r.bottom - 4));
    SetLowColor(0, 0, 0);
}

void MenuView::MouseDown(YPoint)
{
    if (!fMenu)
        return;
    // The menu opens in screen coordinates, at the view's own top left corner, so the point has to
    // be converted first.
    YPoint where = ConvertToScreen(YPoint(Bounds().left + 1, Bounds().top));
    if (YMenuItem* chosen = fMenu->Go(where, false, true)) {
        // Several choices toggle; one choice is marked by the menu itself.
        if (fMultiple)
            chosen->SetMarked(!chosen->IsMarked());
        MarkFirstWhenNone();
    }
    Invalidate();
    // Draws the new label at once instead of leaving it to the window's next update.
    if (Window())
        Window()->UpdateIfNeeded();
}

// Carries the options' fSelected flags over to the menu marks by position, stopping at the shorter
// of the two. IsSelected reads in the other direction, from the marks.
void MenuView::UpdateSelection()
{
    if (!fMenu)
        return;
    YMenuItem* before = fMenu->FindMarked();
    int32 i = 0;
    for (CLinkable* o = fOptions ? fOptions->First() : nullptr; o && i < fMenu->CountItems(); o = o->Next(), i++) {
        YMenuItem* item = fMenu->ItemAt(i);
        bool selected = static_cast<Option*>(o)->fSelected && !IsSeparator(OptionText(static_cast<Option*>(o)));
        if (item->IsMarked() != selected)
            item->SetMarked(selected);
    }
    MarkFirstWhenNone();
    // A single-choice menu is redrawn when another item has become the marked one; a multiple menu
    // is redrawn each time.
    if (fMenu->FindMarked() != before || fMultiple)
        Invalidate();
}

bool MenuView::IsSelected(int32 index)
{
    YMenuItem* item = fMenu ? fMenu->ItemAt(index) : nullptr;
    return item && item->IsMarked();
}

// ---- ListView

ListView::ListView(const char* name, YListView* list, int32 rows, bool multiple, const YFont& font)
    : YScrollView(name, list, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true, Y_FANCY_BORDER),
      SelectView(multiple),
      fList(list),
      fRows(rows),
      fFont(font)
{
}

void ListView::AttachedToWindow()
{
    YScrollView::AttachedToWindow();
    fList->SetFont(&fFont);
}

void ListView::SetOptions(CLinkedList* options)
{
    fOptions = options;
    fList->SetFont(&fFont);
    // Rows are added to those already present, so this is meant to run once per view. Layout sees
    // to that by returning early once fView exists.
    for (CLinkable* o = options ? options->First() : nullptr; o; o = o->Next())
        fList->AddItem(new YStringItem(OptionText(static_cast<Option*>(o))));
}

void ListView::GetPreferredSize(float* width, float* height)
{
    // With no rows there is no first item to take a row height from, so an empty list gets a fixed
    // 50 by 50.
    if (fList->CountItems() == 0) {
        *width = *height = 50;
        return;
    }
    // The height follows the requested rows, not the number of options; the rest is reached by
    // scrolling. Four rows of height 13 give 13 * 4 + 4 + 3 = 59, and a widest row of 80.3 gives
    // 81 + 16 = 97.
    float widest = 50;
    for (int32 i = 0; i < fList->CountItems(); i++)
        widest = std::max(widest, fList->ItemAt(i)->Width());
    *width = std::ceil(widest) + 2 + 14;
    *height = std::floor(fList->ItemFrame(0).Height()) * float(fRows) + float(fRows) + 3;
}

void ListView::UpdateSelection()
{
    // The old selection is cleared first because Select with fMultiple true adds to it. With
    // fMultiple false each Select replaces the one before, so the last selected option wins.
    fList->DeselectAll();
    int32 i = 0;
    for (CLinkable* o = fOptions ? fOptions->First() : nullptr; o; o = o->Next(), i++)
        if (static_cast<Option*>(o)->fSelected && i < fList->CountItems())
            fList->Select(i, fMultiple);
    fList->ScrollToSelection();
}

bool ListView::IsSelected(int32 index)
{
    return index >= 0 && index < fList->CountItems() && fList->IsItemSelected(index);
}

// ---- YebSelect

YebSelect::~YebSelect()
{
    // The view is taken out of its parent before it is deleted, so the parent keeps no pointer to
    // it. fSelect refers to the same object and needs no delete of its own.
    if (fView) {
        fView->RemoveSelf();
        delete fView;
    }
}

// Builds the control once and takes the field's size from it; later calls keep both. Without a
// view to put it in nothing is made, fView and fSelect stay null, and a later call tries again.
void YebSelect::Layout(DrawPort* port)
{
    if (fView)
        return;
    YView* view = PortView(port);
    if (!view)
        return;
    // A SIZE of one (or none that makes sense) is a pop-up menu.
    fMenu = fSelectSize <= 1;
    YFont font;
    if (fMenu) {
        FontFromStyle(port, 0, &font);
        auto* menu = new MenuView(kMenuFrame, "MenuSelect", fMultiple, font);
        fView = menu;
        // The same object is kept under two types: fView for placing and removing it, fSelect for
        // the options and the selection.
        fSelect = menu;
    } else {
        FontFromStyle(port, kStyleFixed, &font);
        auto* list = new YListView(YRect(0, 0, 200, float(fSelectSize * 14)).OffsetByCopy(32000, 0), nullptr,
            fMultiple ? Y_MULTIPLE_SELECTION_LIST : Y_SINGLE_SELECTION_LIST, Y_FOLLOW_ALL,
            Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE);
        auto* scroll = new ListView("ListView", list, fSelectSize, fMultiple, font);
        fView = scroll;
        fSelect = scroll;
    }
    view->AddChild(fView);
    // The options go in before the size is asked for, since both kinds of control measure their
    // items to find it.
    fSelect->SetOptions(&fOptions);
    fSelect->UpdateSelection();
    float width = 0, height = 0;
    fSelect->GetPreferredSize(&width, &height);
    fView->ResizeTo(width, height);
    // Leaves room around the control: Draw puts it 4 pixels in and 2 down, so 4 remain on the
    // right and 4 below. A 97 by 59 list makes a 105 by 65 field.
    fWidth = int32_t(width) + 8;
    fHeight = int32_t(height) + 6;
}

void YebSelect::Draw(DrawPort*)
{
    if (fView)
        PlaceControl(fView, fLeft + 4, fTop + 2);
}

// The base class goes first, and the control is then set from the options' fSelected flags,
// discarding what the user had picked on screen.
void YebSelect::Reset(DrawPort* port)
{
    InputGlyph::Reset(port);
    if (fSelect)
        fSelect->UpdateSelection();
}

void YebSelect::UpdateControl()
{
    InputGlyph::UpdateControl();
    if (fSelect)
        fSelect->UpdateSelection();
}

// The reverse of UpdateSelection: the control's present state is written into the item's options,
// matched by position. Before Layout has made a control, the flags stay as they are.
InputValueItem* YebSelect::GetUserValue()
{
    InputValueItem* item = InputGlyph::GetUserValue();
    if (!fSelect || !item->fOptions)
        return item;
    int32 i = 0;
    for (CLinkable* o = item->fOptions->First(); o; o = o->Next(), i++)
        static_cast<Option*>(o)->fSelected = fSelect->IsSelected(i);
    return item;
}

void YebSelect::GetSubmitData(int32_t encoding, CString& out)
{
    out = "";
    if (!fSelect)
        return;
    // The name is encoded once here, because AppendSubmitData repeats it for each selected option.
    CString name = URLEncode(encoding, fName.mStr);
    fSelect->AppendSubmitData(encoding, name, out, this);
}
