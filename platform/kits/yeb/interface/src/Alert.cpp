/*
 * Lays out a modal alert, with an icon, wrapping text and up to three buttons in a row, and
 * reports which button was chosen. Both constructors end in Build, which fixes the window's size
 * and place before it is first shown. Each button posts its index to the window, a shortcut key
 * invokes the button itself, and so both ways reach Pressed. From there the answer goes either to
 * a thread blocked in Go() or, after Go(YInvoker*), out through the invoker. In the blocking case
 * the waiting thread and the window's own thread share the answer fields under fLock, and fDone
 * wakes the waiter.
 */
#include "Alert.h"

#include "Button.h"
#include "ControlLook.h"
#include "Invoker.h"
#include "Polygon.h"
#include "Screen.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TextView.h"
#include "View.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// Carries the button's index in "which", from 0 at the left.
enum : uint32 { kButtonPressed = '_ALB' };

constexpr float kMargin = 10;
constexpr float kIconStripe = 50;   // the darker band behind the icon
constexpr float kMinWidth = 310;
constexpr float kButtonGap = 8;

// The alert's background: the icon of its kind on a darker band.
class AlertView : public YView {
public:
    AlertView(YRect frame, alert_type type)
        : YView(frame, "TAlertView", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW),
          fType(type)
    {
        SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    }

    void Draw(YRect) override
    {
        if (fType == Y_EMPTY_ALERT)
            return;
        YRect bounds = Bounds();
        SetHighColor(tint_color(ui_color(Y_PANEL_BACKGROUND_COLOR), Y_DARKEN_1_TINT));
        // The band is 30 wide (50 - 20), so the icon, which spans 18 to 49, straddles its right
        // edge; the text starts beyond both, at 55.
        FillRect(YRect(bounds.left, bounds.top, bounds.left + kIconStripe - 20, bounds.bottom));
        DrawIcon(YRect(18, 6, 49, 37));
    }

private:
    void DrawIcon(YRect r)
    {
        float cx = (r.left + r.right) / 2;
        switch (fType) {
            case Y_INFO_ALERT:
            case Y_IDEA_ALERT: {
                bool idea = fType == Y_IDEA_ALERT;
                SetHighColor(idea ? make_color(255, 204, 0) : make_color(51, 102, 204));
                FillEllipse(r);
                SetHighColor(make_color(0, 0, 0));
                StrokeEllipse(r);
                if (idea) {
                    // A bulb: its socket below the globe.
                    SetHighColor(make_color(120, 120, 120));
                    FillRect(YRect(cx - 5, r.bottom - 4, cx + 5, r.bottom + 2));
                    SetHighColor(make_color(0, 0, 0));
                    StrokeRect(YRect(cx - 5, r.bottom - 4, cx + 5, r.bottom + 2));
                    SetHighColor(make_color(255, 255, 255));
                    FillEllipse(YRect(cx - 9, r.top + 5, cx - 3, r.top + 11));
                } else {
                    SetHighColor(make_color(255, 255, 255));
                    FillRect(YRect(cx - 2, r.top + 6, cx + 1, r.top + 9));
                    FillRect(YRect(cx - 2, r.top + 12, cx + 1, r.bottom - 6));
                }
                break;
            }
            case Y_WARNING_ALERT: {
                YPoint points[] = {YPoint(cx, r.top), YPoint(r.right, r.bottom), YPoint(r.left, r.bottom)};
                YPolygon triangle(points, 3);
                SetHighColor(make_color(255, 204, 0));
                FillPolygon(&triangle);
                SetHighColor(make_color(0, 0, 0));
                StrokePolygon(&triangle);
                FillRect(YRect(cx - 1, r.top + 10, cx + 1, r.bottom - 9));
                FillRect(YRect(cx - 1, r.bottom - 6, cx + 1, r.bottom - 4));
                break;
            }
            case Y_STOP_ALERT: {
                float w = r.Width(), h = r.Height();
                // Cutting 0.29 of the side off each corner keeps the eight edges nearly equal: 1 -
                // 2 * 0.29 = 0.42 stays straight, and the diagonal is 0.29 * 1.41 = 0.41.
                float a = std::floor(w * 0.29f), b = std::floor(h * 0.29f);
                YPoint points[] = {YPoint(r.left + a, r.top), YPoint(r.right - a, r.top), YPoint(r.right, r.top + b),
                    YPoint(r.right, r.bottom - b), YPoint(r.right - a, r.bottom), YPoint(r.left + a, r.bottom),
                    YPoint(r.left, r.bottom - b), YPoint(r.left, r.top + b)};
                YPolygon octagon(points, 8);
                SetHighColor(make_color(204, 0, 0));
                FillPolygon(&octagon);
                SetHighColor(make_color(0, 0, 0));
                StrokePolygon(&octagon);
                SetHighColor(make_color(255, 255, 255));
                FillRect(YRect(r.left + 7, r.top + h / 2 - 2, r.right - 7, r.top + h / 2 + 2));
                break;
            }
            case Y_EMPTY_ALERT:
                break;
        }
    }

    alert_type fType;
};

// Gives the width of one button by itself. For Y_WIDTH_FROM_WIDEST this is only the preferred
// width; Build evens the row out once it knows them all.
float ButtonWidth(YButton* button, button_width mode)
{
    float width = 0, height = 0;
    button->GetPreferredSize(&width, &height);
    if (mode == Y_WIDTH_FROM_LABEL)
        width = std::ceil(button->StringWidth(button->Label())) + 26;
    return width;
}

}   // namespace

YAlert::YAlert(const char* title, const char* text, const char* button0, const char* button1,
    const char* button2, button_width width, alert_type type)
    : YAlert(title, text, button0, button1, button2, width, Y_EVEN_SPACING, type)
{
}

// The height of 100 is provisional: Build measures the text and buttons and resizes the window.
// fType must be set before Build runs, as it decides where the text starts.
YAlert::YAlert(const char* title, const char* text, const char* button0, const char* button1,
    const char* button2, button_width width, button_spacing spacing, alert_type type)
    : YWindow(YRect(0, 0, kMinWidth, 100), title != nullptr ? title : "", Y_MODAL_WINDOW_LOOK,
          Y_MODAL_APP_WINDOW_FEEL, Y_NOT_CLOSABLE | Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE),
      fType(type)
{
    const char* labels[3] = {button0, button1, button2};
    Build(text, labels, width, spacing);
}

YAlert::~YAlert()
{
    // An invoker handed to Go(YInvoker*) belongs to the alert from then on, so the caller must
    // neither delete it nor pass one that lives on the stack.
    delete fInvoker;
}

// The order of steps matters: button widths give the window width, that gives the wrapping width,
// the wrapped text gives the height, and only then can the buttons be placed. Labels "A", null,
// "C" make one button.
void YAlert::Build(const char* text, const char* const labels[3], button_width widthMode, button_spacing spacing)
{
    // The buttons first: they decide the least width.
    for (int32 i = 0; i < 3; i++) {
        // A missing button ends the row (later ones are not shown).
        if (labels[i] == nullptr)
            break;
        YMessage* message = new YMessage(kButtonPressed);
        message->AddInt32("which", i);
        fButtons[i] = new YButton(YRect(0, 0, 10, 10), "_b_", labels[i], message,
            Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
        fButtonCount++;
    }
    float widths[3] = {0, 0, 0};
    float widest = 0, total = 0, buttonHeight = 0;
    for (int32 i = 0; i < fButtonCount; i++) {
        float w = 0;
        // buttonHeight keeps the value of the last button, and the whole row uses it; without
        // buttons it stays 0.
        fButtons[i]->GetPreferredSize(&w, &buttonHeight);
        widths[i] = ButtonWidth(fButtons[i], widthMode);
        widest = std::max(widest, widths[i]);
    }
    for (int32 i = 0; i < fButtonCount; i++) {
        if (widthMode == Y_WIDTH_FROM_WIDEST)
            widths[i] = widest;
        total += widths[i] + (i > 0 ? kButtonGap : 0);
    }
    float textLeft = fType == Y_EMPTY_ALERT ? kMargin : kIconStripe + 5;
    // Three even buttons of 80 take 80 * 3 + 8 * 2 = 256, so with an icon the window is 55 + 256 +
    // 10 = 321 wide, or 341 with offset spacing. One such button leaves it at the minimum of 310.
    float width = std::max(kMinWidth, textLeft + total + kMargin + (spacing == Y_OFFSET_SPACING ? 20 : 0));

    // The text wraps in the room beside the icon; the window grows to it,
    // up to most of the screen, past which the text scrolls. The views are
    // in the window before the text is measured (it is laid out there).
    YRect screen = YScreen().Frame();
    // Without a usable screen frame a 640 by 480 one is assumed, so that the height limit and the
    // centring below still have sensible numbers.
    if (!screen.IsValid() || screen.Width() < 100)
        screen = YRect(0, 0, 639, 479);
    float textWidth = width - textLeft - kMargin;
    // The final width is set before the background is made from Bounds(), so the later resize
    // changes only the height, which the background follows.
    ResizeTo(width, Bounds().Height());
    auto* background = new AlertView(Bounds(), fType);
    AddChild(background);
    YRect textFrame(textLeft, 6, textLeft + textWidth, 6 + 20);
    // Follows nothing for now, so that resizing the window below does not stretch it; the final
    // mode is set once its size is settled.
    fTextView = new YTextView(textFrame, "_tv_", textFrame.OffsetToCopy(0, 0), Y_FOLLOW_NONE, Y_WILL_DRAW);
    fTextView->SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    fTextView->SetLowColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    fTextView->MakeEditable(false);
    fTextView->MakeSelectable(false);
    fTextView->SetWordWrap(true);
    background->AddChild(fTextView);
    fTextView->SetText(text != nullptr ? text : "");
    float textHeight = std::ceil(fTextView->TextHeight(0, fTextView->CountLines() - 1));
    float maxText = std::floor(screen.Height() * 2 / 3);
    bool scrolls = textHeight > maxText;
    float shownHeight = std::max(std::min(textHeight, maxText), 16.0f);
    float height = 6 + shownHeight + 10 + buttonHeight + kMargin;
    // Short text must still leave room for the 32-unit icon above the buttons. With one 16-high
    // line and buttons 24 high, the text alone would ask for 66, and this raises it to 82.
    height = std::max(height, 6 + 32 + 10 + buttonHeight + kMargin);
    ResizeTo(width, height);
    if (scrolls) {
        // Room for the bar and the border on the right.
        float inner = textWidth - Y_V_SCROLL_BAR_WIDTH - 5;
        // A view has one parent at a time, so the text view leaves the background before the
        // scroll view takes it in.
        fTextView->RemoveSelf();
        fTextView->MoveTo(textLeft + 2, 8);
        fTextView->ResizeTo(inner, shownHeight - 4);
        fTextView->SetTextRect(YRect(0, 0, inner, shownHeight - 4));
        auto* scroll = new YScrollView("_tv_scroll_", fTextView, Y_FOLLOW_ALL_SIDES, 0, false, true);
        background->AddChild(scroll);
    } else {
        fTextView->ResizeTo(textWidth, shownHeight);
        fTextView->SetTextRect(YRect(0, 0, textWidth, shownHeight));
    }
    fTextView->SetResizingMode(Y_FOLLOW_ALL_SIDES);

    // Buttons from the right edge leftwards; with offset spacing the first
    // one stands apart at the left.
    float right = width - kMargin;
    float top = height - kMargin - buttonHeight;
    for (int32 i = fButtonCount - 1; i >= 0; i--) {
        float left = right - widths[i];
        // Continuing the 341-wide example, the buttons land at 251 to 331, 163 to 243 and, for the
        // first, 55 to 135. The gap of 28 is the usual 8 plus the 20 added to the width. A lone
        // button stays at the right.
        if (spacing == Y_OFFSET_SPACING && i == 0 && fButtonCount > 1)
            left = textLeft, right = left + widths[i];
        fButtons[i]->MoveTo(left, top);
        fButtons[i]->ResizeTo(widths[i], buttonHeight);
        right = left - kButtonGap;
    }
    // Added from the left, so that Tab goes through them as they read.
    for (int32 i = 0; i < fButtonCount; i++) {
        background->AddChild(fButtons[i]);
        fButtons[i]->SetTarget(this);
    }
    // The rightmost button is the one Enter invokes.
    if (fButtonCount > 0)
        fButtons[fButtonCount - 1]->MakeDefault(true);

    // Centred across, a third of the way down.
    MoveTo(std::floor(screen.left + (screen.Width() - width) / 2),
        std::floor(screen.top + (screen.Height() - height) / 3));
}

YButton* YAlert::ButtonAt(int32 index) const
{
    return index >= 0 && index < fButtonCount ? fButtons[index] : nullptr;
}

void YAlert::SetShortcut(int32 index, char key)
{
    if (index >= 0 && index < fButtonCount)
        fKeys[index] = key;
}

char YAlert::Shortcut(int32 index) const
{
    return index >= 0 && index < fButtonCount ? fKeys[index] : 0;
}

// Looks at keys before the focused view gets them. Only single-byte characters without Command
// count; anything else goes the usual way.
void YAlert::DispatchMessage(YMessage* message, YHandler* handler)
{
    if (message->what == Y_KEY_DOWN) {
        const char* bytes = nullptr;
        int32 modifierKeys = 0;
        message->FindInt32("modifiers", &modifierKeys);
        if (message->FindString("bytes", &bytes) == Y_OK && bytes[0] != '\0' && bytes[1] == '\0'
            && !(modifierKeys & Y_COMMAND_KEY)) {
            for (int32 i = 0; i < fButtonCount; i++) {
                char key = fKeys[i];
                // Letters match in either case, so 'y' also answers to 'Y'; other characters must
                // match exactly. The first button with the key wins.
                if (key != 0 && (key == bytes[0] || (isalpha(static_cast<unsigned char>(key))
                                    && tolower(key) == tolower(static_cast<unsigned char>(bytes[0]))))) {
                    // The key of a disabled button is swallowed, not passed on.
                    if (fButtons[i]->IsEnabled())
                        fButtons[i]->Invoke();
                    return;
                }
            }
        }
    }
    YWindow::DispatchMessage(message, handler);
}

void YAlert::MessageReceived(YMessage* message)
{
    if (message->what == kButtonPressed) {
        int32 which = -1;
        message->FindInt32("which", &which);
        Pressed(which);
        return;
    }
    YWindow::MessageReceived(message);
}

void YAlert::Pressed(int32 index)
{
    if (fAsync) {
        if (fInvoker != nullptr) {
            // The index goes into a copy, so the invoker's own message stays as it was. An invoker
            // without a message sends nothing, and the alert just closes.
            YMessage copy(fInvoker->Message() != nullptr ? *fInvoker->Message() : YMessage());
            copy.AddInt32("which", index);
            if (fInvoker->Message() != nullptr)
                fInvoker->Invoke(&copy);
        }
        // Quit deletes the alert, so no member may be touched after it.
        Quit();
        return;
    }
    // The first answer stands; a second press is ignored. Hide runs with fLock held, so Go cannot
    // see the answer and quit the window before it is hidden.
    std::lock_guard<std::mutex> guard(fLock);
    if (fAnswered)
        return;
    fAnswered = true;
    fAnswer = index;
    Hide();
    fDone.notify_all();
}

bool YAlert::QuitRequested()
{
    // Closed without a button (by the system): Go answers -1.
    if (!fAsync) {
        std::lock_guard<std::mutex> guard(fLock);
        // Refusing the close keeps the object alive for the thread in Go, which still has to read
        // fAnswer. An asynchronous alert closes without telling its invoker.
        if (fWaiting && !fAnswered) {
            fAnswered = true;
            fAnswer = -1;
            fDone.notify_all();
            return false;   // Go quits it
        }
    }
    return true;
}

int32 YAlert::Go()
{
    YLooper* caller = YLooper::LooperForThread(find_thread(nullptr));
    if (caller == this)
        return -1;   // waiting in its own thread could never end
    // Null when the caller is no looper or a looper without a window; the wait is then a plain
    // one.
    auto* callerWindow = dynamic_cast<YWindow*>(caller);
    {
        std::lock_guard<std::mutex> guard(fLock);
        // Set before Show, so that a close request arriving right after it already finds someone
        // waiting.
        fWaiting = true;
    }
    Show();
    // No answer could come to a program whose alert no one sees.
    EndWithoutDisplay();
    int32 answer;
    {
        std::unique_lock<std::mutex> lock(fLock);
        // The flag decides, not the wakeup: this covers spurious wakeups and an answer given while
        // the lock is released below, whose notification no one was waiting for.
        while (!fAnswered) {
            if (callerWindow == nullptr) {
                fDone.wait(lock);
                continue;
            }
            // The window that waits keeps drawing.
            fDone.wait_for(lock, std::chrono::milliseconds(50));
            if (fAnswered)
                break;
            // Updating runs the drawing code of the caller's views, which may take long; with
            // fLock held, Pressed would be stuck until it ended.
            lock.unlock();
            callerWindow->UpdateIfNeeded();
            lock.lock();
        }
        // Copied out because the alert, and fAnswer with it, is gone after Quit.
        answer = fAnswer;
    }
    if (Lock())
        Quit();
    return answer;
}

// Returns at once; the alert later deletes itself. The mode and invoker are set before Show
// because a press may be handled in the window's thread as soon as it is visible. A null invoker
// is allowed and means no one is told.
status_t YAlert::Go(YInvoker* invoker)
{
    fAsync = true;
    fInvoker = invoker;
    Show();
    return Y_OK;
}
