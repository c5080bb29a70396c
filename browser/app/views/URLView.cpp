/*
 * Lays out the location strip and turns what the user does there into messages. The buttons and
 * the field are made when the strip joins a window, so calls that reach them have to come after
 * that. Buttons post their command to the handler given to SetTargetForButtons(). Enter in the
 * field is caught by TEnterFilter, which calls URLTextControl::Invoke(), and that posts the text
 * as a link to follow.
 */
#include "URLView.h"

#include <cmath>
#include <cstring>

#include <TextView.h>
#include <Window.h>
#include <YMessage.h>

#include "LumbraCommands.h"
#include "TBitmapButton.h"
#include "YebPlatform.h"

namespace {

// The name is also the key by which Button() finds the view, so it must stay unique within the
// strip.
struct ButtonEntry {
    const char* name;
    int32 picture;
    uint32 what;
};

// Left to right on screen; the index is SetButtonEnabled's.
constexpr ButtonEntry kButtons[URLView::kButtonCount] = {
    {"back", 3, kMsgBack},
    {"forw", 2, kMsgForward},
    {"stop", 1, kMsgStop},
    {"relo", 0, kMsgReload},
};

constexpr float kButtonWidth = 36;
constexpr float kButtonHeight = 20;
constexpr float kButtonStep = 38;

} // namespace

URLView::URLView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_LEFT_RIGHT, Y_WILL_DRAW | Y_NAVIGABLE_JUMP | Y_FRAME_EVENTS)
{
    InitData();
}

URLView::URLView(YMessage* archive)
    : YView(archive)
{
    InitData();
}

URLView::~URLView() = default;

void URLView::InitData()
{
    // Starts at the present width, so that a first resize event with the same width repaints
    // nothing.
    fLastWidth = int32(std::lround(Frame().Width()));
}

status_t URLView::Archive(YMessage* into, bool deep) const
{
    into->AddString("add_on", kBrowserSignature);
    return YView::Archive(into, deep);
}

YArchivable* URLView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "URLView"))
        return nullptr;
    return new URLView(from);
}

void URLView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(210, 210, 210);
    // An archived strip brings its children back; only a new one makes them.
    if (!Button(0)) {
        YRect bounds = Bounds();
        YRect rect(bounds.right - 41, bounds.top + 3, bounds.right - 41 + kButtonWidth,
            bounds.top + 3 + kButtonHeight);
        // Placed from the right edge leftwards, so the last entry comes first. With bounds.right =
        // 600, reload starts at 559 and back at 559 - 3 * 38 = 445.
        for (int32 index = kButtonCount - 1; index >= 0; index--) {
            const ButtonEntry& entry = kButtons[index];
            auto* button = new TBitmapButton(rect, entry.name, entry.picture, new YMessage(entry.what),
                Y_FOLLOW_TOP | Y_FOLLOW_RIGHT);
            // Buttons start disabled and wait for SetButtonEnabled().
            button->SetEnabled(false);
            AddChild(button);
            rect.OffsetBy(-kButtonStep, 0);
        }
    }
    // Looked up by name first, so a field restored from an archive is adopted, not doubled.
    fField = dynamic_cast<URLTextControl*>(FindView("url"));
    if (!fField) {
        YRect bounds = Bounds();
        // Button 0 was either found or made above; the field ends 5 pixels to its left.
        float right = Button(0)->Frame().left - 5;
        fField = new URLTextControl(YRect(bounds.left + 5, 0, right, 0), "url");
        AddChild(fField);
        float width, height;
        // The preferred height is known only once the control exists, so it is made with height 0,
        // then sized and centred. In a strip 27 high, a height of 20 gives (27 - 20) / 2 = 3.5,
        // rounded up to 4.
        fField->GetPreferredSize(&width, &height);
        fField->ResizeTo(fField->Frame().Width(), height);
        fField->MoveTo(bounds.left + 5, std::ceil((bounds.Height() - height) / 2));
    }
}

TBitmapButton* URLView::Button(int32 index) const
{
    if (index < 0 || index >= kButtonCount)
        return nullptr;
    // Searched on each call, so no button pointers are kept that an archive or a removed child
    // could upset.
    return dynamic_cast<TBitmapButton*>(FindView(kButtons[index].name));
}

void URLView::Draw(YRect)
{
    YRect b = Bounds();
    SetHighColor(190, 190, 190);
    StrokeLine(b.RightTop(), b.RightBottom());
    StrokeLine(b.LeftBottom());
    SetHighColor(255, 255, 255);
    StrokeLine(b.LeftBottom(), b.LeftTop());
    StrokeLine(b.RightTop());
}

void URLView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    // A change of height alone repaints nothing here. Widths are compared as whole pixels, so 300
    // to 300.4 counts as no change.
    if (int32(std::lround(width)) != fLastWidth) {
        Invalidate();
        if (Window())
            Window()->UpdateIfNeeded();
        fLastWidth = int32(std::lround(width));
    }
}

void URLView::SetTargetForButtons(YHandler* handler)
{
    for (int32 i = 0; i < kButtonCount; i++)
        if (TBitmapButton* button = Button(i))
            button->SetTarget(handler);
}

void URLView::SetButtonEnabled(int32 index, bool enabled)
{
    if (TBitmapButton* button = Button(index))
        button->SetEnabled(enabled);
}

URLTextControl::URLTextControl(YRect frame, const char* name)
    : YTextControl(frame, name, "Location:", "", nullptr, Y_FOLLOW_LEFT_RIGHT, Y_WILL_DRAW | Y_NAVIGABLE)
{
    InitData();
}

URLTextControl::URLTextControl(YMessage* archive)
    : YTextControl(archive)
{
    InitData();
}

URLTextControl::~URLTextControl() = default;

void URLTextControl::InitData()
{
    TextView()->SetMaxBytes(kMaxBytes);
    TextView()->DisallowChar('\n');
    // The filter keeps a bare pointer to this control and must not outlive it.
    TextView()->AddFilter(new TEnterFilter(this));
    SetDivider(StringWidth("Location:") + 5);
}

status_t URLTextControl::Archive(YMessage* into, bool deep) const
{
    into->AddString("add_on", kBrowserSignature);
    return YTextControl::Archive(into, deep);
}

YArchivable* URLTextControl::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "URLTextControl"))
        return nullptr;
    return new URLTextControl(from);
}

void URLTextControl::MessageReceived(YMessage* message)
{
    if (message->what != kMsgSetURLText) {
        YTextControl::MessageReceived(message);
        return;
    }
    const char* url = nullptr;
    bool select = false;
    // Without a URL the field keeps its text and focus.
    if (message->FindString("url", &url) != Y_OK)
        return;
    message->FindBool("select", &select);
    SetText(url);
    if (select) {
        MakeFocus(true);
        TextView()->SelectAll();
    }
}

// Posts the typed URL, but only while the window is handling a key message whose byte is 10
// (Enter). Any other call does nothing and still reports Y_OK. The argument is ignored.
status_t URLTextControl::Invoke(YMessage*)
{
    YWindow* window = Window();
    YMessage* current = window ? window->CurrentMessage() : nullptr;
    int8 byte = 0;
    if (!current || current->FindInt8("byte", &byte) != Y_OK || byte != 10)
        return Y_OK;
    TextView()->SelectAll();
    YMessage message(HM_ANCHOR);
    message.AddString("url", Text());
    // The base view gets the request if the window has one; otherwise the window itself does.
    YView* base = window->FindView("LBBaseView");
    window->PostMessage(&message, base ? static_cast<YHandler*>(base) : window);
    return Y_OK;
}

TEnterFilter::TEnterFilter(URLTextControl* control)
    : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE, Y_KEY_DOWN), fControl(control)
{
}

TEnterFilter::TEnterFilter(const TEnterFilter& other) = default;
TEnterFilter& TEnterFilter::operator=(const TEnterFilter& other) = default;
TEnterFilter::~TEnterFilter() = default;

filter_result TEnterFilter::Filter(YMessage* message, YHandler**)
{
    int8 byte = 0;
    if (message->what == Y_KEY_DOWN && message->FindInt8("byte", &byte) == Y_OK && byte == 10) {
        // The key message is still the window's current one here, which is what Invoke() checks.
        // Skipping it afterwards keeps Enter from the text view.
        fControl->Invoke(nullptr);
        return Y_SKIP_MESSAGE;
    }
    return Y_DISPATCH_MESSAGE;
}

// Draws two frames outside `rect`: for (10, 10, 100, 30) they are (9, 9, 101, 31) and (8, 8, 102,
// 32). The inner one uses the high colour the view has on entry; on return that colour is black.
void TextBevel(YView* view, YRect rect)
{
    rect.InsetBy(-1, -1);
    view->StrokeRect(rect);
    rect.InsetBy(-1, -1);
    view->SetHighColor(128, 128, 255);
    view->StrokeLine(rect.LeftBottom(), rect.LeftTop());
    view->StrokeLine(rect.RightTop());
    view->SetHighColor(240, 240, 255);
    view->StrokeLine(rect.RightTop(), rect.RightBottom());
    view->StrokeLine(rect.LeftBottom());
    view->SetHighColor(0, 0, 0);
}
