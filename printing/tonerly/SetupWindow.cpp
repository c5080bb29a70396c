// Tonerly's page setup: paper size, orientation and scaling, with a small
// preview of the paper's shape.

#include "TonerlyDialogs.h"

#include "Bitmap.h"
#include "Button.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "TextControl.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tonerly {

namespace {

// The preview pictures: a page with lines of text, 8-bit, drawn here.
YBitmap* MakePage(float width, float height, bool landscape)
{
    // A YRect includes both edges, so a frame from 0 to width - 1 covers exactly `width` pixels:
    // 96 gives 0 to 95.
    YRect frame(0, 0, width - 1, height - 1);
    auto* bitmap = new YBitmap(frame, Y_CMAP8);
    // An 8-bit bitmap stores palette indices, not colours, so both shades are looked up once
    // before the loop.
    uint8 white = index_for_color(make_color(255, 255, 255));
    uint8 grey = index_for_color(make_color(120, 120, 120));
    uint8* bits = static_cast<uint8*>(bitmap->Bits());
    int32 w = int32(width), h = int32(height);
    for (int32 y = 0; y < h; y++) {
        for (int32 x = 0; x < w; x++) {
            // Eight white pixels are left on each side. Inside them two rows of every six are
            // grey, and `(y / 6) % 3` varies where a line ends. On the 96 pixel landscape page the
            // line at y 8 stops before x 78, the one at y 14 before 68 and the one at y 20 before
            // 88.
            bool margin = x < 8 || x >= w - 8 || y < 8 || y >= h - 8;
            bool line = !margin && (y - 8) % 6 < 2 && x < w - 8 - ((y / 6) % 3) * (landscape ? 10 : 6);
            bits[y * bitmap->BytesPerRow() + x] = line ? grey : white;
        }
    }
    return bitmap;
}

YTextControl* NumberField(YRect frame, const char* name, const char* label, uint32 what, const std::string& text)
{
    // `what` is the code TSetupView::MessageReceived switches on; AttachedToWindow makes the view
    // the target.
    auto* field = new YTextControl(frame, name, label, text.c_str(), new YMessage(what));
    field->SetAlignment(Y_ALIGN_LEFT, Y_ALIGN_RIGHT);
    return field;
}

float Number(YTextControl* field)
{
    // atof gives 0 for empty text or text that is no number, so callers must expect a size or
    // scale of 0.
    return float(atof(field->Text()));
}

void SetFloat(YMessage* message, const char* name, float value)
{
    // An entry already there is replaced, so storing into a copy of earlier settings does not pile
    // up values under one name.
    if (message->HasData(name, Y_FLOAT_TYPE))
        message->ReplaceFloat(name, value);
    else
        message->AddFloat(name, value);
}

void SetInt32(YMessage* message, const char* name, int32 value)
{
    if (message->HasData(name, Y_INT32_TYPE))
        message->ReplaceInt32(name, value);
    else
        message->AddInt32(name, value);
}

void SetRect(YMessage* message, const char* name, YRect value)
{
    if (message->HasData(name, Y_RECT_TYPE))
        message->ReplaceRect(name, value);
    else
        message->AddRect(name, value);
}

}   // namespace

// ---- the preview

TSampleView::TSampleView(YRect frame, int32 orientation, float width, float height)
    : YView(frame, "sample", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW),
      fOrientation(orientation),
      fWidth(width),
      fHeight(height),
      fLandscape(MakePage(96, 80, true)),
      fPortrait(MakePage(80, 95, false))
{
    SetViewColor(216, 216, 216);
}

TSampleView::~TSampleView()
{
    // The view owns both pictures; the constructor makes the pair whichever orientation is shown.
    delete fLandscape;
    delete fPortrait;
}

void TSampleView::SetOrientation(int32 orientation)
{
    // This test is needed for more than speed: the swap below is no fixed assignment, and a second
    // call with the same orientation would turn 11 x 8.5 back into 8.5 x 11.
    if (orientation == fOrientation)
        return;
    fOrientation = orientation;
    std::swap(fWidth, fHeight);
    Invalidate();
}

void TSampleView::SetSize(float width, float height)
{
    if (width == fWidth && height == fHeight)
        return;
    fWidth = width;
    fHeight = height;
    Invalidate();
}

void TSampleView::Draw(YRect)
{
    // The orientation picks the picture, while the paper size alone decides the shape it is scaled
    // to.
    bool portrait = fOrientation == kPortrait;
    YBitmap* picture = portrait ? fPortrait : fLandscape;
    YRect source = portrait ? YRect(0, 0, 79, 94) : YRect(0, 0, 94, 79);
    float pictureWidth = portrait ? 79 : 94, pictureHeight = portrait ? 94 : 79;
    float w = pictureWidth, h = pictureHeight;
    // The longer side keeps the picture's full length and the other follows the paper's ratio.
    // Letter paper, 8.5 x 11, gives h 94 and w 8.5 / 11 * 94, about 72.6. A size of 0, as from an
    // emptied field, keeps the picture's own shape and avoids a division by zero.
    if (fWidth > 0 && fHeight > 0) {
        if (fWidth > fHeight)
            h = fHeight / fWidth * pictureWidth;
        else
            w = fWidth / fHeight * pictureHeight;
    }
    YRect bounds = Bounds();
    float left = bounds.left + (bounds.Width() - w) / 2, top = bounds.top + (bounds.Height() - h) / 2;
    YRect page(left, top, left + w, top + h);
    // A negative inset grows the rectangle by 4 on each side. The fill comes before the outline
    // and the bitmap last, so neither covers the next.
    YRect grown = page.InsetByCopy(-4, -4);
    SetHighColor(255, 255, 255);
    FillRect(grown);
    SetHighColor(0, 0, 0);
    StrokeRect(grown);
    DrawBitmap(picture, source, page);
}

// ---- the controls

TSetupView::TSetupView(YRect frame, YMessage* settings)
    : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
{
    // Settings count orientation from 0 while the view uses the menu codes from 200, so 1 becomes
    // kLandscape (201). Store takes the 200 off again.
    int32 orientation = 0;
    fOrientation = settings->FindInt32("orientation", &orientation) == Y_OK ? orientation + 200 : int32(kPortrait);
    float scale = 100;
    fScaling = settings->FindFloat("scale", &scale) == Y_OK ? scale : 100;
    YRect paper;
    // The rectangle is in points, 72 to the inch, and the fields are in inches: 612 x 792 becomes
    // 8.5 x 11.
    if (settings->FindRect("paper_rect", &paper) == Y_OK) {
        fWidth = paper.Width() / 72;
        fHeight = paper.Height() / 72;
    } else {
        fWidth = 8.5f;
        fHeight = 11;
    }
    SetViewColor(216, 216, 216);
    SetDrawingMode(Y_OP_OVER);
    SetFontSize(12);
}

void TSetupView::MarkPaper()
{
    // PaperCode expects portrait order, so a landscape size is turned round first: 11 x 8.5 is
    // looked up as 8.5 x 11. A size without a row marks "Other".
    bool landscape = fOrientation == kLandscape;
    int32 code = landscape ? PaperCode(fHeight, fWidth) : PaperCode(fWidth, fHeight);
    if (YMenuItem* item = fPaperField->Menu()->FindItem(uint32(code)))
        item->SetMarked(true);
}

void TSetupView::AttachedToWindow()
{
    // The controls are built here and not in the constructor because Window() is needed below for
    // the default button.
    auto* papers = new YPopUpMenu("Page Size");
    for (const Paper& paper : kPapers)
        papers->AddItem(new YMenuItem(paper.name, new YMessage(uint32(paper.code))));
    fPaperField = new YMenuField(YRect(17, 12, 167, 28), "mf:page", "Page Size", papers);
    fPaperField->SetDivider(StringWidth("Page Size") + 7);
    AddChild(fPaperField);
    papers->SetTargetForItems(this);
    // MarkPaper reaches the menu through fPaperField, so the field must exist and hold its items
    // by now.
    MarkPaper();
    fWidthText = NumberField(YRect(38, 40, 128, 56), "tc:width", "Width", kWidthChanged, FormatFloat(fWidth));
    fHeightText = NumberField(YRect(138, 40, 228, 56), "tc:height", "Height", kHeightChanged, FormatFloat(fHeight));
    fScalingText = NumberField(YRect(33, 66, 188, 82), "tc:scaling", "Scaling", kScalingChanged, FormatFloat(fScaling));
    for (YTextControl* field : {fWidthText, fHeightText, fScalingText}) {
        field->SetDivider(StringWidth(field->Label()) + 7);
        AddChild(field);
        field->SetTarget(this);
    }
    auto* orientations = new YPopUpMenu("Orientation");
    orientations->AddItem(new YMenuItem("Portrait", new YMessage(kPortrait)));
    orientations->AddItem(new YMenuItem("Landscape", new YMessage(kLandscape)));
    // Wide enough for "Landscape" beside the label and the arrow in this
    // system's font; the layout's 150 pixels cut it.
    float divider = StringWidth("Orientation") + 7;
    // With a divider of 70 and a word 60 wide the edge is 8 + 70 + 60 + 30 = 168; shorter text
    // falls back to 158.
    float right = std::max(158.0f, std::ceil(8 + divider + StringWidth("Landscape") + 30));
    fOrientationField = new YMenuField(YRect(8, 94, right, 110), "mf:orientation", "Orientation", orientations);
    fOrientationField->SetDivider(divider);
    AddChild(fOrientationField);
    orientations->SetTargetForItems(this);
    // fOrientation doubles as the message code of its menu item, so it serves as the search key.
    if (YMenuItem* item = orientations->FindItem(uint32(fOrientation)))
        item->SetMarked(true);
    fSample = new TSampleView(YRect(246, 8, 356, 118), fOrientation, fWidth, fHeight);
    AddChild(fSample);
    // The two buttons are not targeted at this view; TSettingsWindow::MessageReceived answers
    // their codes.
    AddChild(new YButton(YRect(198, 133, 268, 153), "bt:cancel", "Cancel", new YMessage(kCancel)));
    auto* ok = new YButton(YRect(280, 133, 350, 153), "bt:ok", "OK", new YMessage(kOK));
    AddChild(ok);
    Window()->SetDefaultButton(ok);
}

void TSetupView::Draw(YRect)
{
    DrawRaisedFrame(this, Bounds(), make_color(120, 120, 120));
    YRect b = Bounds();
    SetHighColor(120, 120, 120);
    // A grey line with a white one just below it looks like a groove between the settings and the
    // buttons.
    StrokeLine(YPoint(b.left + 3, 124), YPoint(b.right - 3, 124));
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left + 3, 125), YPoint(b.right - 3, 125));
}

void TSetupView::MessageReceived(YMessage* message)
{
    uint32 what = message->what;
    // The code minus 100 is used as the row number, so row i of kPapers must carry code 100 + i.
    if (what >= 100 && what <= 107) {
        const Paper& paper = kPapers[what - 100];
        float width = paper.width, height = paper.height;
        if (fOrientation == kLandscape)
            std::swap(width, height);
        if (width != fWidth) {
            fWidth = width;
            fWidthText->SetText(FormatFloat(fWidth).c_str());
        }
        if (height != fHeight) {
            fHeight = height;
            fHeightText->SetText(FormatFloat(fHeight).c_str());
        }
        fSample->SetSize(fWidth, fHeight);
        return;
    }
    switch (what) {
    case kWidthChanged:
    case kHeightChanged: {
        float value = Number(what == kWidthChanged ? fWidthText : fHeightText);
        float& current = what == kWidthChanged ? fWidth : fHeight;
        // A typed size may leave the chosen paper, so the menu mark is found anew: 8.5 x 11 with
        // the height changed to 12 moves to "Other".
        if (value != current) {
            current = value;
            MarkPaper();
            fSample->SetSize(fWidth, fHeight);
        }
        return;
    }
    // Nothing is kept here, since Store reads the scaling from the field itself.
    case kScalingChanged:
        return;
    case kPortrait:
    case kLandscape:
        // Choosing the current orientation again must not swap the sides. SetOrientation swaps the
        // preview's own copy, so SetSize is not called as well. The paper mark stays right because
        // MarkPaper compares in portrait order.
        if (int32(what) != fOrientation) {
            fOrientation = int32(what);
            fSample->SetOrientation(fOrientation);
            std::swap(fWidth, fHeight);
            fWidthText->SetText(FormatFloat(fWidth).c_str());
            fHeightText->SetText(FormatFloat(fHeight).c_str());
        }
        return;
    default:
        YView::MessageReceived(message);
        return;
    }
}

void TSetupView::Store(YMessage* settings)
{
    // The numbers come from the fields' text and not from fWidth and fHeight, so an edit that has
    // not yet sent its message still counts.
    SetInt32(settings, "orientation", fOrientation - 200);
    SetFloat(settings, "scale", Number(fScalingText));
    SetRect(settings, "paper_rect", YRect(0, 0, Number(fWidthText) * 72, Number(fHeightText) * 72));
}

// ---- the window

TSettingsWindow::TSettingsWindow(YRect frame, const char* title, YMessage* settings)
    : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_MINIMIZABLE | Y_NOT_ZOOMABLE | Y_NOT_CLOSABLE | Y_NOT_RESIZABLE),
      fSemaphore(create_sem(0, "print_setup")),
      fSettings(settings)
{
}

TSettingsWindow::~TSettingsWindow()
{
    // The filter leaves the window before it is deleted, so the window never holds a dangling
    // pointer.
    if (fFilter != nullptr) {
        RemoveCommonFilter(fFilter);
        delete fFilter;
    }
}

int32 TSettingsWindow::Go()
{
    Show();
    // The semaphore starts at 0, so this blocks until OK, Cancel or QuitRequested releases it.
    acquire_sem(fSemaphore);
    delete_sem(fSemaphore);
    // The result is copied out first because the object is gone after Quit.
    int32 result = fResult;
    if (Lock())
        Quit();
    return result;
}

bool TSettingsWindow::QuitRequested()
{
    // Closing it any other way counts as Cancel.
    fResult = -1;
    release_sem(fSemaphore);
    // Refusing the quit keeps the window alive for Go, which still has to read fResult and then
    // quits it.
    return false;
}

void TSettingsWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kOK:
        // The settings must be complete before the release, as the waiting thread may use them at
        // once.
        StoreSettings();
        fResult = 0;
        release_sem(fSemaphore);
        return;
    case kCancel:
        fResult = -1;
        release_sem(fSemaphore);
        return;
    default:
        // Codes that belong to the view but arrive at the window are handed on by a direct call.
        if (ForView(message->what)) {
            fView->MessageReceived(message);
            return;
        }
        YWindow::MessageReceived(message);
        return;
    }
}

YSetup::YSetup(YMessage* settings, const char* printerName)
    : TSettingsWindow(YRect(100, 100, 460, 264), (std::string(printerName) + " Setup").c_str(), settings)
{
    Lock();
    fView = new TSetupView(Bounds(), settings);
    AddChild(fView);
    fFilter = MakeNumberFilter(fView, true);
    // The base class destructor removes and deletes this filter through fFilter.
    AddCommonFilter(fFilter);
    Unlock();
}

void YSetup::StoreSettings()
{
    static_cast<TSetupView*>(fView)->Store(fSettings);
}

bool YSetup::ForView(uint32 what) const
{
    // The same numbers mean other things in the job dialog (100 is also kCopiesChanged), so each
    // window names the codes of its own view.
    return (what >= 100 && what <= 107) || what == kPortrait || what == kLandscape
        || (what >= kWidthChanged && what <= kScalingChanged);
}

}   // namespace tonerly
