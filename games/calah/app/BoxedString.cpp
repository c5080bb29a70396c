/*
 * Shows a line of text in a labelled box, with the text supplied by messages: the inner view binds
 * its node to the window on attachment, and each message that arrives replaces the text.
 */
#include "BoxedString.h"

#include "CalahDefs.h"

#include "Font.h"
#include "Window.h"
#include "YMessage.h"

using namespace calah;

void show_text_of(YStringView* view, YMessage* message)
{
    // The end of input leaves the last text standing, while a message without a string clears it.
    if (message->what == kEndOfInput)
        return;
    const char* text = nullptr;
    view->SetText(message->FindString(kField, &text) == Y_OK ? text : "");
    if (view->Window() != nullptr)
        view->Window()->Flush();
}

BoxedString::S::S(const RNode& node, YRect frame) : YStringView(frame, "BoxedString", ""), fNode(node) {}

void BoxedString::S::AttachedToWindow()
{
    YStringView::AttachedToWindow();
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    fNode.Bind(this, Window(), "BoxedString");
}

void BoxedString::S::MessageReceived(YMessage* message)
{
    show_text_of(this, message);
}

BoxedString::BoxedString(const RNode& node, YRect frame, const char* label, const YFont* font, float fontSize)
    : YBox(frame, label, Y_FOLLOW_LEFT | Y_FOLLOW_TOP)
{
    SetLabel(label);
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    // A frame 100 by 40 gives (15, 15, 95, 35): 15 free at the left and top, where the label sits,
    // and 5 at the right and bottom.
    YRect inner = frame.OffsetToCopy(0, 0).InsetByCopy(10, 10).OffsetByCopy(5, 5);
    auto* text = new S(node, inner);
    if (font != nullptr)
        text->SetFont(font);
    // Set after the font, which brings its own size; 0 keeps that size.
    if (fontSize != 0)
        text->SetFontSize(fontSize);
    AddChild(text);
}

BoxedString::~BoxedString() = default;
