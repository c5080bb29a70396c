/*
 * Sends a search text and the case option to one probe window. The open panel is kept in gPanel;
 * other code gets it through Open, aims it with SetTarget and starts it with DoFind, both of which
 * take the window's lock. The Find button reaches the same TFindView::DoFind by message. The case
 * option is written straight into the settings record passed in, so it outlasts the panel.
 */
#include "TFindWindow.h"

#include "TProbeWindow.h"

#include "Button.h"
#include "CheckBox.h"
#include "TextView.h"
#include "YApplication.h"
#include "YMessage.h"

#include <mutex>

using namespace byteview;

namespace {

const uint32 kFind = 'Find';
const uint32 kCase = 'Case';

std::mutex gPanelLock;
TFindWindow* gPanel = nullptr;
// Where the next panel opens; the destructor stores the last position here, for this run only.
YRect gPanelFrame(100, 300, 380, 400);

// TFindWindow casts ChildAt(0) to this type, so this view must remain its first child.
class TFindView : public YView {
public:
    TFindView(YRect frame, probe_settings* settings)
        : YView(frame, "find", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW), fSettings(settings)
    {
        SetViewColor(216, 216, 216);
        YRect textFrame(8, 8, frame.Width() - 8, 52);
        // The text rectangle is in the text view's own coordinates: for a width of 280 the frame
        // is 8, 8, 272, 52 and the text area 2, 2, 262, 42.
        fText = new YTextView(textFrame, "text", textFrame.OffsetToCopy(0, 0).InsetByCopy(2, 2),
            Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
        AddChild(fText);
        fCase = new YCheckBox(YRect(10, 74, 110, 90), "case", "Case-Sensitive", new YMessage(kCase));
        fCase->SetValue(settings->case_sensitive ? 1 : 0);
        AddChild(fCase);
        fButton = new YButton(YRect(200, 68, 270, 88), "find", "Find", new YMessage(kFind));
        AddChild(fButton);
    }
    void AttachedToWindow() override
    {
        Window()->SetDefaultButton(fButton);
        // Directs the control's message to this view, where MessageReceived handles it, rather
        // than to the window.
        fButton->SetTarget(this);
        fCase->SetTarget(this);
        fText->MakeFocus(true);
    }
    void Draw(YRect) override
    {
        SetHighColor(128, 128, 128);
        StrokeRect(fText->Frame().InsetByCopy(-1, -1));
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what == kFind)
            DoFind();
        else if (message->what == kCase)
            fSettings->case_sensitive = fCase->Value() ? 1 : 0;
        else
            YView::MessageReceived(message);
    }
    void DoFind()
    {
        fText->SelectAll();
        std::string text = fText->Text();
        if (text.empty())
            return;
        // The window asked last while it exists, else the first probe window.
        YMessenger target = fTarget;
        // The fallback stays in the local copy and not in fTarget, so the next search looks for a
        // window afresh.
        if (!target.IsValid()) {
            std::vector<YMessenger> windows = TProbeWindow::All();
            if (!windows.empty())
                target = windows.front();
        }
        if (!target.IsValid())
            return;
        YMessage find(M_SEARCH);
        find.AddString("find_string", text.c_str());
        find.AddBool("case", fSettings->case_sensitive != 0);
        // The length is in bytes, not characters: an accented letter that takes two bytes in UTF-8
        // counts as two.
        find.AddInt32("length", int32(text.size()));
        target.SendMessage(&find);
    }
    YMessenger fTarget;

private:
    YButton* fButton;
    YCheckBox* fCase;
    YTextView* fText;
    probe_settings* fSettings;
};

}   // namespace

TFindWindow::TFindWindow(probe_settings* settings)
    : YWindow(gPanelFrame, "Byteview Find", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    AddChild(new TFindView(Bounds(), settings));
    std::lock_guard<std::mutex> lock(gPanelLock);
    gPanel = this;
}

TFindWindow::~TFindWindow()
{
    std::lock_guard<std::mutex> lock(gPanelLock);
    gPanelFrame = Frame();
    // A panel opened since may have taken the place, and must not be forgotten.
    if (gPanel == this)
        gPanel = nullptr;
}

TFindWindow* TFindWindow::Open()
{
    std::lock_guard<std::mutex> lock(gPanelLock);
    return gPanel;
}

void TFindWindow::DoFind()
{
    if (!Lock())
        return;
    static_cast<TFindView*>(ChildAt(0))->DoFind();
    Unlock();
}

void TFindWindow::SetTarget(TProbeWindow* window)
{
    if (!Lock())
        return;
    // The panel's own thread reads fTarget when Find is pressed, so it is changed only under the
    // window's lock.
    static_cast<TFindView*>(ChildAt(0))->fTarget = YMessenger(window);
    Unlock();
}
