/*
 * Runs a small modal dialog that edits two floats owned by the caller. The view fills its two text
 * fields from them when it is attached and writes them back only on OK, so Cancel leaves both as
 * they were. OK and Cancel both end by posting a quit request to the window. The window passes the
 * dialog's four messages on to the view, so one switch handles them whichever of the two receives
 * them.
 */
#include "TParamWindow.h"

#include "GlyphsmithDefs.h"

#include "Button.h"
#include "Font.h"
#include "TextControl.h"
#include "YMessage.h"

#include <cstdio>
#include <cstdlib>

// Only the pointers are kept, so both floats must outlive the view.
TParamView::TParamView(YRect frame, int16 tool, float* first, float* second)
    : YView(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW), fTool(tool), fFirst(first), fSecond(second)
{
    SetViewColor(216, 216, 216);
    SetLowColor(216, 216, 216);
    SetFont(yeb_plain_font);
    SetFontSize(9);
    SetDrawingMode(Y_OP_OVER);
}

void TParamView::AttachedToWindow()
{
    // Any tool but kToolArc gets the radius labels.
    bool arc = fTool == kToolArc;
    char text[64];
    YFont font(*yeb_plain_font);
    font.SetSize(9);
    font_height height;
    font.GetHeight(&height);
    float lineHeight = height.ascent + height.descent + height.leading + 6;
    snprintf(text, sizeof text, "%f", double(*fFirst));
    fFirstField = new YTextControl(YRect(36, 28, 160, 28 + lineHeight), "first", arc ? "Start Angle" : "X Radius", text,
        new YMessage(kParamFirstEntered));
    snprintf(text, sizeof text, "%f", double(*fSecond));
    fSecondField = new YTextControl(YRect(36, 54, 160, 54 + lineHeight), "second", arc ? "Arc Angle" : "Y Radius", text,
        new YMessage(kParamSecondEntered));
    // Both dividers are measured from "Start Angle", whatever the labels say, so the two inputs
    // begin at the same x.
    for (YTextControl* field : {fFirstField, fSecondField}) {
        field->SetFont(&font);
        field->SetDivider(field->StringWidth("Start Angle") + 6);
        AddChild(field);
        field->SetTarget(this);
    }
    fCancel = new YButton(YRect(72, 88, 142, 103), "cancel", "Cancel", new YMessage(kParamCancel));
    // The default button keeps the room of its ring (3 a side) inside its
    // frame: the frame grows by that room, so that its face stays at
    // (152, 88)-(222, 103) with the label whole inside it.
    fOK = new YButton(YRect(152, 88, 222, 103).InsetByCopy(-3, -3), "ok", "OK", new YMessage(kParamOK));
    AddChild(fCancel);
    AddChild(fOK);
    fCancel->SetTarget(this);
    fOK->SetTarget(this);
    if (Window() != nullptr)
        Window()->SetDefaultButton(fOK);
    fFirstField->MakeFocus(true);
}

void TParamView::Draw(YRect)
{
    YRect b = Bounds();
    // White on the left and top with grey on the right and bottom makes the panel look raised.
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left, b.bottom), YPoint(b.left, b.top));
    StrokeLine(YPoint(b.left, b.top), YPoint(b.right, b.top));
    SetHighColor(120, 120, 120);
    StrokeLine(YPoint(b.right, b.top), YPoint(b.right, b.bottom));
    StrokeLine(YPoint(b.right, b.bottom), YPoint(b.left, b.bottom));
    StrokeLine(YPoint(2, 14), YPoint(226, 14));
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(2, 15), YPoint(226, 15));
    SetHighColor(0, 0, 0);
    DrawString(fTool == kToolArc ? "Arc Parameters" : "Round Rect Parameters", YPoint(4, 12));
}

void TParamView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        // Enter in a field stores nothing; the text is read when OK arrives.
        case kParamFirstEntered:
        case kParamSecondEntered:
            break;
        case kParamOK:
            // Text that is not a number gives 0.
            *fFirst = float(atof(fFirstField->Text()));
            *fSecond = float(atof(fSecondField->Text()));
            // Posted rather than called, so the window quits after this handler has returned.
            Window()->PostMessage(Y_QUIT_REQUESTED);
            break;
        case kParamCancel:
            Window()->PostMessage(Y_QUIT_REQUESTED);
            break;
        default:
            YView::MessageReceived(message);
    }
}

TParamWindow::TParamWindow(YRect frame, int16 tool, float* first, float* second)
    : YWindow(frame, "", Y_MODAL_WINDOW, Y_NOT_RESIZABLE)
{
    // Bounds() starts at (0, 0), so the view fills the window wherever it opens.
    fView = new TParamView(Bounds(), tool, first, second);
    AddChild(fView);
}

void TParamWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kParamFirstEntered:
        case kParamSecondEntered:
        case kParamOK:
        case kParamCancel:
            fView->MessageReceived(message);
            break;
        default:
            YWindow::MessageReceived(message);
    }
}
