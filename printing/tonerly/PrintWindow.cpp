// Tonerly's job dialog: copies, page range and quality.

#include "TonerlyDialogs.h"

#include "Button.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include "TextControl.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include <cstdlib>

namespace tonerly {

namespace {

// Adding under a name that already exists would append a second value, so an existing entry is
// replaced instead.
void SetInt32(YMessage* message, const char* name, int32 value)
{
    if (message->HasData(name, Y_INT32_TYPE))
        message->ReplaceInt32(name, value);
    else
        message->AddInt32(name, value);
}

YTextControl* Field(YRect frame, const char* name, const char* label, uint32 what, const char* text)
{
    auto* field = new YTextControl(frame, name, label, text, new YMessage(what));
    field->SetAlignment(Y_ALIGN_LEFT, Y_ALIGN_RIGHT);
    return field;
}

}   // namespace

TPrintView::TPrintView(YRect frame, YMessage* settings)
    : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    int32 quality = 0;
    // The settings hold the menu command minus 300, and Store subtracts it again: a saved 1
    // becomes command 301 here and goes back as 1. Without a saved value the choice is Best.
    fQuality = settings->FindInt32("quality", &quality) == Y_OK ? quality + 300 : int32(kBest);
    SetViewColor(216, 216, 216);
    SetDrawingMode(Y_OP_OVER);
    SetFontSize(12);
}

void TPrintView::AttachedToWindow()
{
    // The dialog always opens with one copy and all pages.
    fCopies = Field(YRect(10, 12, 90, 28), "tc:copies", "Copies", kCopiesChanged, "1");
    fAll = new YRadioButton(YRect(52, 42, 88, 58), "rb:all", "All", new YMessage(kAllPages));
    fRange = new YRadioButton(YRect(120, 42, 136, 58), "rb:range", nullptr, new YMessage(kPageRange));
    fFrom = Field(YRect(137, 42, 210, 58), "tc:from", "From", kFromChanged, "");
    fTo = Field(YRect(223, 42, 282, 58), "tc:to", "To", kToChanged, "");
    AddChild(fCopies);
    AddChild(fAll);
    AddChild(fRange);
    AddChild(fFrom);
    AddChild(fTo);
    fAll->SetValue(Y_CONTROL_ON);
    // The fields report to this view, not to the window, so that MessageReceived sees edits of
    // From and To. This waits until they are attached, as a target is looked up through the
    // window.
    for (YTextControl* field : {fCopies, fFrom, fTo}) {
        field->SetDivider(StringWidth(field->Label()) + 7);
        field->SetTarget(this);
    }
    auto* qualities = new YPopUpMenu("Quality");
    qualities->AddItem(new YMenuItem("Draft", new YMessage(kDraft)));
    qualities->AddItem(new YMenuItem("Good", new YMessage(kGood)));
    qualities->AddItem(new YMenuItem("Best", new YMessage(kBest)));
    fQualityField = new YMenuField(YRect(6, 71, 156, 87), "mf:quality", "Quality", qualities);
    fQualityField->SetDivider(StringWidth("Quality") + 7);
    AddChild(fQualityField);
    qualities->SetTargetForItems(this);
    // A saved quality that matches no item leaves the menu unmarked, but fQuality keeps it and
    // Store writes it back unless another one is picked.
    if (YMenuItem* item = qualities->FindItem(uint32(fQuality)))
        item->SetMarked(true);
    AddChild(new YButton(YRect(138, 110, 208, 130), "bt:cancel", "Cancel", new YMessage(kCancel)));
    auto* ok = new YButton(YRect(220, 110, 290, 130), "bt:ok", "OK", new YMessage(kOK));
    AddChild(ok);
    Window()->SetDefaultButton(ok);
}

void TPrintView::Draw(YRect)
{
    DrawRaisedFrame(this, Bounds(), make_color(120, 120, 120));
    YRect b = Bounds();
    SetHighColor(120, 120, 120);
    // A grey line with a white one right below it looks like a groove; it separates the fields
    // from the buttons, which start at 110.
    StrokeLine(YPoint(b.left + 3, 101), YPoint(b.right - 3, 101));
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left + 3, 102), YPoint(b.right - 3, 102));
    SetHighColor(0, 0, 0);
    DrawString("Pages", YPoint(17, 54));
}

void TPrintView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kFromChanged:
    case kToChanged:
        // Editing either end of the range selects the range button. Both radio buttons share this
        // parent, so All goes off with it, and Store looks at All alone to choose between the two
        // cases.
        fRange->SetValue(Y_CONTROL_ON);
        return;
    case kDraft:
    case kGood:
    case kBest:
        fQuality = int32(message->what);
        return;
    default:
        return;
    }
}

void TPrintView::Store(YMessage* settings)
{
    SetInt32(settings, "copies", atoi(fCopies->Text()));
    if (fAll->Value() == Y_CONTROL_ON) {
        // All pages is stored as 1 to -1, so -1 stands for an open end and not for a page number.
        SetInt32(settings, "first_page", 1);
        SetInt32(settings, "last_page", -1);
    } else {
        // atoi turns an empty field into 0. The numbers are stored as typed, without comparing
        // first and last.
        SetInt32(settings, "first_page", atoi(fFrom->Text()));
        SetInt32(settings, "last_page", atoi(fTo->Text()));
    }
    SetInt32(settings, "quality", fQuality - 300);
}

YPrint::YPrint(YMessage* settings, const char* printerName)
    : TSettingsWindow(YRect(100, 100, 400, 241), (std::string(printerName) + " Print").c_str(), settings)
{
    Lock();
    // The controls are created in AttachedToWindow, which runs during AddChild, so Store may only
    // be called once the view is in the window.
    fView = new TPrintView(Bounds(), settings);
    AddChild(fView);
    // Copies and page numbers are whole, hence no decimal point. The filter sits on the window and
    // sees every key there, but it judges only those for fields directly inside fView.
    fFilter = MakeNumberFilter(fView, false);
    AddCommonFilter(fFilter);
    Unlock();
}

void YPrint::StoreSettings()
{
    // The cast holds because the constructor puts a TPrintView into fView.
    static_cast<TPrintView*>(fView)->Store(fSettings);
}

// The range tests depend on the order of the command constants: a new one placed between kAllPages
// and kToChanged, or between kDraft and kBest, is counted as the view's too. OK and Cancel are not
// listed here.
bool YPrint::ForView(uint32 what) const
{
    return what == kCopiesChanged || (what >= kAllPages && what <= kToChanged) || (what >= kDraft && what <= kBest);
}

}   // namespace tonerly
