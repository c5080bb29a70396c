/*
 * Builds one view tree of sample controls, puts it into named states, draws it into bitmaps and
 * turns the controls' messages into log lines. Build gives the controls names and stores them in
 * their messages; ApplyState finds controls again by name, and Describe reads the name back from a
 * message. The names, their types and the words of the sample text are therefore shared between
 * Build and ApplyState and must change together. ApplyState expects a tree fresh from Build, since
 * no state undoes another.
 */
#include "Gallery.h"

#include "Alert.h"
#include "Bitmap.h"
#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "ColorControl.h"
#include "ControlLook.h"
#include "Font.h"
#include "ListView.h"
#include "OutlineListView.h"
#include "Picture.h"
#include "PictureButton.h"
#include "RadioButton.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "Slider.h"
#include "StatusBar.h"
#include "StringItem.h"
#include "StringView.h"
#include "TabView.h"
#include "TextControl.h"
#include "TextView.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <cstdio>
#include <cstring>
#include <functional>

namespace gallery {

namespace {

// The name tells apart controls that share a code, as the three 'BUTN' buttons do.
YMessage* Message(uint32 what, const char* name)
{
    auto* message = new YMessage(what);
    message->AddString("gallery:name", name);
    return message;
}

// The gallery view owns its list items.
class GalleryView : public YView {
public:
    GalleryView() : YView(gallery::Frame(), "gallery", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
    {
        SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    }
    ~GalleryView() override
    {
        for (YListItem* item : fItems)
            delete item;
    }
    // Records each row so that the destructor frees it; a row made with plain new would have no
    // owner here. With `expanded` false an outline item starts closed.
    YStringItem* Item(const char* text, uint32 level = 0, bool expanded = true)
    {
        auto* item = new YStringItem(text, level, expanded);
        fItems.push_back(item);
        return item;
    }

private:
    std::vector<YListItem*> fItems;
};

YPicture Swatch(rgb_color fill, bool on)
{
    YPicture picture;
    YView recorder(YRect(0, 0, 31, 23), "recorder", 0, 0);
    recorder.BeginPicture(&picture);
    recorder.SetHighColor(fill);
    recorder.FillRect(YRect(0, 0, 31, 23));
    recorder.SetHighColor(make_color(0, 0, 0));
    recorder.StrokeRect(YRect(0, 0, 31, 23));
    recorder.SetHighColor(make_color(255, 255, 255));
    if (on)
        recorder.FillEllipse(YRect(10, 6, 21, 17));
    else
        recorder.StrokeEllipse(YRect(10, 6, 21, 17));
    recorder.EndPicture();
    return picture;
}

// Gives nullptr both when no view has the name and when the view is of another type. ApplyState
// uses the result at once, so it must ask for names and types that Build made.
template <typename T>
T* Find(YView* gallery, const char* name)
{
    return dynamic_cast<T*>(gallery->FindView(name));
}

// Visits a view before its children. The child count is read anew at each step, so an action must
// not add or remove views.
void ForEachView(YView* view, const std::function<void(YView*)>& action)
{
    action(view);
    for (int32 i = 0; i < view->CountChildren(); i++)
        ForEachView(view->ChildAt(i), action);
}

}   // namespace

YRect Frame()
{
    // Inclusive edges make this 740 by 450 pixels. The last column in Build reaches 580 + 150 =
    // 730, just inside the right edge.
    return YRect(0, 0, 739, 449);
}

// Lays out three columns. The first two run down by `y`, taken from the frame of the control
// placed before, so a larger font moves what lies below; the third has fixed positions.
// ResizeToPreferred must come before a control's bottom or height is read.
YView* Build(YHandler*)
{
    auto* gallery = new GalleryView;
    float line = yeb::look::LineHeight();

    // Buttons, check boxes, radio buttons, picture buttons, a string view.
    auto* defaultButton = new YButton(YRect(10, 10, 100, 10), "default", "Default", Message('BUTN', "default"));
    defaultButton->ResizeToPreferred();
    defaultButton->MakeDefault(true);
    gallery->AddChild(defaultButton);
    auto* button = new YButton(YRect(110, 10, 200, 10), "button", "Button", Message('BUTN', "button"));
    button->ResizeToPreferred();
    gallery->AddChild(button);
    auto* disabled = new YButton(YRect(10, 10 + defaultButton->Bounds().Height() + 6, 100, 10), "disabled button",
        "Disabled", Message('BUTN', "disabled button"));
    disabled->ResizeToPreferred();
    disabled->SetEnabled(false);
    gallery->AddChild(disabled);
    float y = disabled->Frame().bottom + 8;
    auto* check = new YCheckBox(YRect(10, y, 200, y), "check", "Check box", Message('CHCK', "check"));
    check->ResizeToPreferred();
    gallery->AddChild(check);
    y = check->Frame().bottom + 4;
    auto* disabledCheck = new YCheckBox(YRect(10, y, 200, y), "disabled check", "Disabled check box",
        Message('CHCK', "disabled check"));
    disabledCheck->ResizeToPreferred();
    // Turned on before it is disabled, so the plain gallery also shows a mark in the disabled
    // look.
    disabledCheck->SetValue(1);
    disabledCheck->SetEnabled(false);
    gallery->AddChild(disabledCheck);
    y = disabledCheck->Frame().bottom + 8;

    // Three rows of line + 7, a line for the label and 8 to spare: with a line of 16 that is 3 *
    // 23 + 16 + 8 = 93. A fourth radio button needs a larger factor here too.
    auto* radioBox = new YBox(YRect(10, y, 200, y + 3 * (line + 7) + line + 8), "radio box");
    radioBox->SetLabel("Radio buttons");
    const char* radios[] = {"First choice", "Second choice", "Third choice"};
    // Counted from the top of the box, not of the gallery, and below the box's label.
    float ry = line + 2;
    for (int i = 0; i < 3; i++) {
        std::string name = std::string("radio ") + std::to_string(i + 1);
        auto* radio = new YRadioButton(YRect(10, ry, 180, ry), name.c_str(), radios[i], Message('RDIO', name.c_str()));
        radio->ResizeToPreferred();
        if (i == 0)
            radio->SetValue(1);
        radioBox->AddChild(radio);
        ry = radio->Frame().bottom + 4;
    }
    gallery->AddChild(radioBox);
    y = radioBox->Frame().bottom + 8;

    YPicture off = Swatch(make_color(51, 102, 204), false);
    YPicture on = Swatch(make_color(204, 0, 0), true);
    auto* picture = new YPictureButton(YRect(10, y, 41, y + 23), "picture", &off, &on, Message('PICT', "picture"));
    gallery->AddChild(picture);
    auto* toggle = new YPictureButton(YRect(50, y, 81, y + 23), "toggle", &off, &on, Message('PICT', "toggle"),
        Y_TWO_STATE_BUTTON);
    gallery->AddChild(toggle);
    // The buttons cover 24 rows, y to y + 23, so 32 leaves a gap of 8.
    y += 32;
    auto* stringView = new YStringView(YRect(10, y, 200, y + line), "string",
        "A string view, truncated where it does not fit the width");
    stringView->SetTruncation(Y_TRUNCATE_END);
    gallery->AddChild(stringView);
    y += line + 4;
    auto* centred = new YStringView(YRect(10, y, 200, y + line), "centred", "Centred text");
    centred->SetAlignment(Y_ALIGN_CENTER);
    gallery->AddChild(centred);
    y += line + 8;
    auto* status = new YStatusBar(YRect(10, y, 200, y + 10), "status", "Copying: ", " of 40");
    status->ResizeToPreferred();
    // Keeps the preferred height but sets the width back to 190, the span from 10 to 200.
    status->ResizeTo(190, status->Bounds().Height());
    status->SetMaxValue(40);
    // Update adds to the value: 0 + 15 here, and the slider state adds 20 more to reach 35. The
    // trailing text does not follow by itself, so each call passes the matching number.
    status->Update(15, "photo.png", "15");
    gallery->AddChild(status);

    // Slider, colour control, text control, styled text.
    float x = 220;
    auto* slider = new YSlider(YRect(x, 10, x + 337, 10), "slider", "Volume", Message('SLID', "slider"), 0, 100);
    slider->SetHashMarks(Y_HASH_MARKS_BOTTOM);
    // Eleven marks over 0 to 100 stand 10 apart, since both ends have one; a key press moves half
    // that distance.
    slider->SetHashMarkCount(11);
    slider->SetLimitLabels("Quiet", "Loud");
    slider->SetKeyIncrementValue(5);
    slider->SetValue(30);
    // Comes after the marks and limit labels, so that the preferred height can allow for them.
    slider->ResizeToPreferred();
    slider->ResizeTo(337, slider->Bounds().Height());
    // Sent while the thumb is dragged. It has the same name as the slider's final message, so only
    // the code tells them apart in the log.
    slider->SetModificationMessage(Message('SMOD', "slider"));
    gallery->AddChild(slider);
    y = slider->Frame().bottom + 8;
    auto* color = new YColorControl(YPoint(x, y), Y_CELLS_32x8, 8, "color", Message('CCCk', "color"));
    color->SetValue(make_color(51, 102, 204));
    gallery->AddChild(color);
    y = color->Frame().bottom + 10;
    auto* textControl = new YTextControl(YRect(x, y, x + 337, y + line + 6), "name", "Name:", "Verdan",
        Message('TEXT', "name"));
    textControl->SetDivider(50);
    gallery->AddChild(textControl);
    y = textControl->Frame().bottom + 10;
    // The scroll view adds its border and bar around the text view, so 2 is left free at the left
    // and top, and the bar's width plus 3 at the right. The list and outline keep the same
    // margins.
    YRect textFrame(x + 2, y + 2, x + 337 - 2 - Y_V_SCROLL_BAR_WIDTH - 1, y + 100);
    // The text rectangle is in the view's own coordinates, hence the move to 0, 0 before the
    // inset.
    auto* text = new YTextView(textFrame, "text", textFrame.OffsetToCopy(0, 0).InsetByCopy(3, 3),
        Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_NAVIGABLE);
    text->SetStylable(true);
    // ApplyState looks for the first "bold", "large" and "selection" in this text, so these words
    // must stay and not occur earlier.
    text->SetText("A styled text view: plain, bold and large, with a selection. "
                  "It wraps at its text rectangle and scrolls in its scroll view.");
    gallery->AddChild(new YScrollView("text scroll", text, Y_FOLLOW_NONE, 0, false, true));

    // Lists, outline, tabs.
    x = 580;
    auto* list = new YListView(YRect(x + 2, 12, x + 150 - Y_V_SCROLL_BAR_WIDTH - 3, 120), "list",
        Y_MULTIPLE_SELECTION_LIST);
    const char* rows[] = {"Apricot", "Banana", "Cherry", "Damson", "Elderberry", "Fig", "Grape", "Huckleberry",
        "Kiwi", "Lemon", "Mango"};
    for (const char* row : rows)
        list->AddItem(gallery->Item(row));
    list->SetSelectionMessage(Message('LSEL', "list"));
    list->SetInvocationMessage(Message('LINV', "list"));
    gallery->AddChild(new YScrollView("list scroll", list, Y_FOLLOW_NONE, 0, false, true));
    auto* outline = new YOutlineListView(YRect(x + 2, 134, x + 150 - Y_V_SCROLL_BAR_WIDTH - 3, 240), "outline");
    YStringItem* fruit = gallery->Item("Fruit");
    // Starts closed, like Pear below, so the outline state has something to open.
    YStringItem* vegetables = gallery->Item("Vegetables", 0, false);
    outline->AddItem(fruit);
    outline->AddUnder(gallery->Item("Apple"), fruit);
    YStringItem* pear = gallery->Item("Pear", 0, false);
    // The parent must be in the outline before its children, so Pear goes in ahead of Green pear.
    outline->AddUnder(pear, fruit);
    outline->AddUnder(gallery->Item("Green pear"), pear);
    outline->AddItem(vegetables);
    outline->AddUnder(gallery->Item("Leek"), vegetables);
    outline->AddUnder(gallery->Item("Onion"), vegetables);
    outline->SetSelectionMessage(Message('OSEL', "outline"));
    gallery->AddChild(new YScrollView("outline scroll", outline, Y_FOLLOW_NONE, 0, false, true));

    auto* tabs = new YTabView(YRect(x, 256, x + 150, 360), "tabs", Y_WIDTH_FROM_LABEL, Y_FOLLOW_NONE);
    auto* first = new YView(YRect(0, 0, 10, 10), "First", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    first->SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    auto* firstText = new YStringView(YRect(6, 6, 130, 6 + line), "page text", "The first page");
    first->AddChild(firstText);
    auto* second = new YView(YRect(0, 0, 10, 10), "Second", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    second->SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    tabs->AddTab(first);
    tabs->AddTab(second);
    gallery->AddChild(tabs);

    // A horizontal scroll bar on its own.
    auto* bar = new YScrollBar(YRect(x, 372, x + 150, 372 + Y_H_SCROLL_BAR_HEIGHT), "bar", nullptr, 0, 100,
        Y_HORIZONTAL);
    // With no target view to scroll, the thumb's size is set by hand: three tenths of the track.
    bar->SetProportion(0.3f);
    bar->SetValue(40);
    gallery->AddChild(bar);
    auto* box = new YBox(YRect(x, 395, x + 150, 440), "plain box", Y_FOLLOW_NONE, Y_WILL_DRAW, Y_PLAIN_BORDER);
    box->SetLabel("Plain box");
    gallery->AddChild(box);
    return gallery;
}

void SetTarget(YView* gallery, YHandler* target)
{
    // The cast finds any view that is also an invoker, whatever its class, and passes over the
    // rest. Views added later are not reached.
    ForEachView(gallery, [target](YView* view) {
        if (auto* invoker = dynamic_cast<YInvoker*>(view))
            invoker->SetTarget(target);
    });
}

std::vector<std::string> States()
{
    return {"plain", "focused", "disabled", "pressed", "marked", "slider", "list", "outline", "text"};
}

status_t ApplyState(YView* gallery, const std::string& state)
{
    // Leaves the tree as it stands; it does not reset an earlier state.
    if (state == "plain")
        return Y_OK;
    if (state == "focused") {
        if (YView* view = gallery->FindView("default"))
            view->MakeFocus(true);
        return Y_OK;
    }
    if (state == "disabled") {
        ForEachView(gallery, [](YView* view) {
            if (auto* control = dynamic_cast<YControl*>(view))
                control->SetEnabled(false);
        });
        return Y_OK;
    }
    if (state == "pressed") {
        Find<YButton>(gallery, "button")->SetValue(Y_CONTROL_ON);
        Find<YPictureButton>(gallery, "picture")->SetValue(Y_CONTROL_ON);
        return Y_OK;
    }
    if (state == "marked") {
        Find<YCheckBox>(gallery, "check")->SetValue(Y_CONTROL_ON);
        Find<YRadioButton>(gallery, "radio 3")->SetValue(Y_CONTROL_ON);
        Find<YPictureButton>(gallery, "toggle")->SetValue(Y_CONTROL_ON);
        return Y_OK;
    }
    if (state == "slider") {
        Find<YSlider>(gallery, "slider")->SetValue(80);
        Find<YColorControl>(gallery, "color")->SetValue(make_color(255, 204, 0));
        Find<YStatusBar>(gallery, "status")->Update(20, "movie.avi", "35");
        return Y_OK;
    }
    if (state == "list") {
        auto* list = Find<YListView>(gallery, "list");
        list->Select(1);
        // `true` extends the selection, so rows 1, 3 and 4 end up selected; without it row 1 would
        // be dropped.
        list->Select(3, 4, true);
        list->MakeFocus(true);
        return Y_OK;
    }
    if (state == "outline") {
        auto* outline = Find<YOutlineListView>(gallery, "outline");
        // Walks the full list because the visible one lacks the rows under closed items and grows
        // as they open.
        for (int32 i = 0; i < outline->FullListCountItems(); i++)
            outline->Expand(outline->FullListItemAt(i));
        // Select wants a position among the visible rows, hence IndexOf; the item has one because
        // everything is open by now.
        outline->Select(outline->IndexOf(outline->FullListItemAt(3)));
        return Y_OK;
    }
    if (state == "text") {
        auto* text = Find<YTextView>(gallery, "text");
        std::string content = text->Text();
        // Gives the start of a word, and the calls below add its length for an exclusive end:
        // "bold" starts at 27, so its range is 27 to 31. A missing word would give -1.
        auto at = [&content](const char* word) { return static_cast<int32>(content.find(word)); };
        YFont bold(*yeb_bold_font);
        text->SetFontAndColor(at("bold"), at("bold") + 4, &bold);
        YFont large(*yeb_plain_font);
        large.SetSize(16);
        rgb_color red = make_color(204, 0, 0);
        text->SetFontAndColor(at("large"), at("large") + 5, &large, Y_FONT_ALL, &red);
        text->MakeFocus(true);
        text->Select(at("selection"), at("selection") + 9);
        return Y_OK;
    }
    return Y_BAD_VALUE;
}

void DrawViewTree(YView* view)
{
    // Returning here skips the children of a hidden view as well.
    if (view->IsHidden(nullptr))
        return;
    YRect bounds = view->Bounds();
    if (view->ViewColor() != Y_TRANSPARENT_32_BIT) {
        // The saved state keeps the copy mode and background colour to this fill; otherwise Draw
        // would start with the background as its high colour.
        view->PushState();
        view->SetDrawingMode(Y_OP_COPY);
        view->SetHighColor(view->ViewColor());
        view->FillRect(bounds);
        view->PopState();
    }
    if (view->Flags() & Y_WILL_DRAW)
        view->Draw(bounds);
    for (int32 i = 0; i < view->CountChildren(); i++)
        DrawViewTree(view->ChildAt(i));
    // Compared with the whole mask because both flags are needed; a nonzero test would accept
    // Y_WILL_DRAW alone. It runs last so that this drawing lies over the children.
    if ((view->Flags() & (Y_WILL_DRAW | Y_DRAW_ON_CHILDREN)) == (Y_WILL_DRAW | Y_DRAW_ON_CHILDREN))
        view->DrawAfterChildren(bounds);
}

void DrawOffscreen(YBitmap* bitmap)
{
    if (!bitmap->Lock())
        return;
    for (int32 i = 0; i < bitmap->CountChildren(); i++)
        DrawViewTree(bitmap->ChildAt(i));
    // Waits for the drawing sent so far, so that the pixels are ready for the caller. The count is
    // tested because an empty bitmap has no child 0.
    if (bitmap->CountChildren() > 0)
        bitmap->ChildAt(0)->Sync();
    bitmap->Unlock();
}

// An unknown kind gives nullptr, which the caller must test for. A nullptr label leaves out the
// third button.
YAlert* MakeAlert(const std::string& kind)
{
    if (kind == "info")
        return new YAlert("", "The copy is complete: 42 files were copied to \"Backup\".", "OK");
    if (kind == "idea")
        return new YAlert("", "Did you know? You can drag files onto the icon to open them.", "Later", "Show me",
            nullptr, Y_WIDTH_AS_USUAL, Y_IDEA_ALERT);
    if (kind == "warning")
        return new YAlert("", "Save changes to the document \"Untitled\" before closing?", "Cancel",
            "Don't save", "Save", Y_WIDTH_AS_USUAL, Y_OFFSET_SPACING, Y_WARNING_ALERT);
    if (kind == "stop")
        return new YAlert("", "The file \"notes.txt\" could not be written: the disk is full.", "Stop",
            "Try again", nullptr, Y_WIDTH_FROM_WIDEST, Y_STOP_ALERT);
    return nullptr;
}

std::string Describe(const YMessage* message)
{
    const char* name = message->GetString("gallery:name", "?");
    // Splits the code into letters, high byte first, and ends the string with 0: for 'BUTN' the
    // shift by 24 gives 'B' and the lowest byte 'N'.
    char what[5] = {static_cast<char>(message->what >> 24), static_cast<char>(message->what >> 16),
        static_cast<char>(message->what >> 8), static_cast<char>(message->what), 0};
    std::string line = std::string(name) + " " + what;
    int32 value = 0;
    // A field the message lacks is left out, not printed as 0. A slider message with value 30
    // reads "slider SLID value=30".
    if (message->FindInt32("yeb:value", &value) == Y_OK)
        line += " value=" + std::to_string(value);
    int32 index = 0;
    // Reads the entries of one field until the first gap, so rows 1, 3 and 4 add " index=1 index=3
    // index=4".
    for (int32 i = 0; message->FindInt32("index", i, &index) == Y_OK; i++)
        line += " index=" + std::to_string(index);
    int32 which = 0;
    if (message->FindInt32("which", &which) == Y_OK)
        line += " which=" + std::to_string(which);
    return line;
}

}   // namespace gallery
