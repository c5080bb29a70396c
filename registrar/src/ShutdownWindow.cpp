// The "Shutdown Status" window: the shutdown sequence's face. It runs the
// state machine on its own looper thread and shows the team being asked,
// with its icon wiping to a dimmed copy while the team does not quit.

#include "Shutdown.h"

#include "RegistrarRecord.h"

#include "Bitmap.h"
#include "Box.h"
#include "Button.h"
#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "Screen.h"
#include "TextView.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessageRunner.h"
#include "ground/Kernel.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace registrar {

namespace {

// The least size: the constructor grows the window when the buttons need more room. The saved
// position is checked against these numbers.
constexpr float kWidth = 260;
constexpr float kHeight = 90;
constexpr bigtime_t kPulse = 100000;
constexpr int32 kIconSize = 32;
constexpr uint32 kWindowFlags = 0x4062;   // not resizable, closable, zoomable or minimisable

uint8 sDarken[256];
bool sDarkenMade = false;

// Each colour index of the main screen, darkened to two thirds.
void make_darkening_map()
{
    if (sDarkenMade)
        return;
    YScreen screen;
    for (int i = 0; i < 256; i++) {
        rgb_color color = screen.ColorForIndex((uint8)i);
        // The arithmetic is in whole numbers: 255 becomes 510 / 3 = 170, and 200 becomes 133. The
        // darkened colour is then turned back into an index.
        sDarken[i] = screen.IndexForColor(color.red * 2 / 3, color.green * 2 / 3, color.blue * 2 / 3);
    }
    // The transparent index has to map to itself, or the dimmed copy would paint the pixels the
    // icon leaves open.
    sDarken[Y_TRANSPARENT_8_BIT] = Y_TRANSPARENT_8_BIT;
    sDarkenMade = true;
}

// The icon: two 32 x 32 colour-mapped bitmaps, the second dimmed; a step of
// the animation moves the cut between them up by four rows.
class TBitmapView : public YView {
public:
    explicit TBitmapView(YRect frame) : YView(frame, nullptr, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
    {
        SetDrawingMode(Y_OP_OVER);
    }

    // A null icon leaves both bitmaps empty, and Draw, MouseDown and the window's StepIcon then do
    // nothing. The bits are copied, so the caller's array may go away after the call.
    void SetIcon(const uint8* bits)
    {
        fBitmap.reset();
        fDimmed.reset();
        fCut = 32;
        fSwapped = false;
        if (bits != nullptr) {
            YRect bounds(0, 0, kIconSize - 1, kIconSize - 1);
            fBitmap = std::make_unique<YBitmap>(bounds, Y_CMAP8);
            fDimmed = std::make_unique<YBitmap>(bounds, Y_CMAP8);
            for (int32 y = 0; y < kIconSize; y++) {
                std::memcpy(fBitmap->RowAt(y), bits + y * kIconSize, kIconSize);
                for (int32 x = 0; x < kIconSize; x++)
                    fDimmed->RowAt(y)[x] = sDarken[bits[y * kIconSize + x]];
            }
        }
        Invalidate();
    }

    // The cut goes 32, 28 and so on down to 0, and the ninth step reaches -4, which restores 32
    // and swaps the bitmaps. At 0 the second bitmap already fills the view, so the swap shows the
    // same picture and the next wipe brings the other one back.
    void Step()
    {
        fCut -= 4;
        if (fCut <= -4) {
            fCut = 32;
            fSwapped = !fSwapped;
        }
        Invalidate();
    }

    bool HasIcon() const { return fBitmap != nullptr; }

    void Draw(YRect) override
    {
        if (!fBitmap || !fDimmed)
            return;
        const YBitmap* first = fSwapped ? fDimmed.get() : fBitmap.get();
        const YBitmap* second = fSwapped ? fBitmap.get() : fDimmed.get();
        float cut = std::max(0.0f, fCut);
        if (cut >= 32) {
            DrawBitmap(first, YPoint(0, 0));
            return;
        }
        if (cut <= 0) {
            DrawBitmap(second, YPoint(0, 0));
            return;
        }
        // A rectangle includes its last row, so a cut of 28 draws rows 0 to 28 from the first
        // bitmap and 29 to 31 from the second.
        DrawBitmap(first, YRect(0, 0, 31, cut), YRect(0, 0, 31, cut));
        DrawBitmap(second, YRect(0, cut + 1, 31, 31), YRect(0, cut + 1, 31, 31));
    }

    void MouseDown(YPoint) override
    {
        int32 clicks = 0;
        if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
            Window()->CurrentMessage()->FindInt32("clicks", &clicks);
        // A double click on the icon asks the machine to activate the team being asked; the
        // machine ignores this once its state is past 1.
        if (clicks == 2 && fBitmap && fDimmed)
            Window()->PostMessage(ShutdownMachine::kActivate);
    }

private:
    std::unique_ptr<YBitmap> fBitmap;
    std::unique_ptr<YBitmap> fDimmed;
    float fCut = 32;
    bool fSwapped = false;
};

class TShutdownWindow : public YWindow, public ShutdownPanel {
public:
    // The window serves as both the machine's looper and its panel. Passing it this early works
    // because the machine just stores the pointers; the views it uses are made before Start posts
    // the first message.
    TShutdownWindow(YRect frame, Roster* roster, bool reboot)
        : YWindow(frame, "Shutdown Status", Y_TITLED_WINDOW_LOOK, Y_NORMAL_WINDOW_FEEL, kWindowFlags,
              Y_ALL_WORKSPACES),
          fMachine(this, this, roster, reboot)
    {
        YBox* top = new YBox(Bounds(), "top", Y_FOLLOW_ALL);
        top->SetViewColor(220, 220, 220);
        top->SetLowColor(220, 220, 220);
        AddChild(top);
        fIcon = new TBitmapView(YRect(10, 8, 42, 40));
        fIcon->SetViewColor(220, 220, 220);
        top->AddChild(fIcon);

        fKillButton = new YButton(YRect(0, 0, 10, 10), "kill", "Kill Application", new YMessage(ShutdownMachine::kKill));
        fCancelButton = new YButton(YRect(0, 0, 10, 10), "quit", "Cancel Shutdown", new YMessage(ShutdownMachine::kCancel));
        fRebootButton = new YButton(YRect(0, 0, 10, 10), "reboot", "Reboot System", new YMessage(ShutdownMachine::kReboot));
        float width = 0, height = 0;
        for (YButton* button : {fKillButton, fCancelButton, fRebootButton}) {
            float w, h;
            button->GetPreferredSize(&w, &h);
            width = std::max(width, w);
            height = std::max(height, h);
        }
        // All three buttons take the largest preferred width and height. With 100 by 24, the
        // window stays 260 wide (the buttons need 230), buttonTop is 20 + 28 + 14 = 62, and the
        // height becomes 62 + 24 + 10 = 96.
        float windowWidth = std::max(kWidth, 10 + width + 10 + width + 10);
        float buttonTop = 20 + 2 * 14 + 14;
        float windowHeight = std::max(kHeight, buttonTop + height + 10);
        ResizeTo(windowWidth, windowHeight);
        top->ResizeTo(windowWidth, windowHeight);

        fText = new YTextView(YRect(50, 20, windowWidth - 10, 20 + 2 * 14), "text",
            YRect(0, 0, windowWidth - 60, 2 * 14), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
        fText->MakeEditable(false);
        fText->MakeSelectable(false);
        fText->SetWordWrap(false);
        fText->SetViewColor(220, 220, 220);
        fText->SetText("Tidying things up a bit...");
        top->AddChild(fText);
        fText->SetViewColor(220, 220, 220);
        fText->SetLowColor(220, 220, 220);

        float right = windowWidth - 10;
        fCancelButton->MoveTo(right - width, buttonTop);
        fCancelButton->ResizeTo(width, height);
        fKillButton->MoveTo(right - width - 10 - width, buttonTop);
        fKillButton->ResizeTo(width, height);
        fKillButton->SetEnabled(false);
        fRebootButton->MoveTo((windowWidth - width) / 2, buttonTop);
        fRebootButton->ResizeTo(width, height);
        top->AddChild(fKillButton);
        top->AddChild(fCancelButton);
        top->AddChild(fRebootButton);
        // Hidden until ShowFinal swaps it for the other two buttons.
        fRebootButton->Hide();
        YMessage watch(ShutdownMachine::kWatch);
        // The runner beats from construction on, but the machine ignores it while no team is being
        // asked.
        fWatch = std::make_unique<YMessageRunner>(YMessenger(this, this), &watch, kPulse);
    }

    void MessageReceived(YMessage* message) override
    {
        if (!fMachine.Handle(message))
            YWindow::MessageReceived(message);
    }

    // The machine gets here as well, by posting Y_QUIT_REQUESTED after a cancel. Clearing the
    // running mark lets a later start_shutdown open a new window. StorePosition does nothing when
    // the record has already been saved and deleted.
    bool QuitRequested() override
    {
        StorePosition();
        shutdown_window_closed();
        return true;
    }

    // ShutdownPanel; called on the window's thread with the window locked.
    void SetText(const char* text) override { fText->SetText(text); }
    void SetIcon(const uint8* bits) override { fIcon->SetIcon(bits); }
    void StepIcon() override
    {
        if (fIcon->HasIcon())
            fIcon->Step();
    }
    void SetKillEnabled(bool enabled) override { fKillButton->SetEnabled(enabled); }
    void SetCancelEnabled(bool enabled) override { fCancelButton->SetEnabled(enabled); }
    void ShowFinal() override
    {
        fCancelButton->Hide();
        fKillButton->Hide();
        fRebootButton->Show();
        SetDefaultButton(fRebootButton);
        fText->SetText("It's now safe to turn off the computer.");
        SetTitle("System is Shut Down");
    }
    void StorePosition() override
    {
        if (RegistrarRecord* record = registrar::record()) {
            record->windowLeft = Frame().left;
            record->windowTop = Frame().top;
        }
    }

    void Start() { PostMessage(ShutdownMachine::kNextState); }

private:
    ShutdownMachine fMachine;
    std::unique_ptr<YMessageRunner> fWatch;
    YTextView* fText;
    TBitmapView* fIcon;
    YButton* fCancelButton;
    YButton* fKillButton;
    YButton* fRebootButton;
};

}   // namespace

bool start_shutdown_window(Roster* roster, bool restart)
{
    // The map has to exist before the first SetIcon, which looks up each pixel in sDarken; later
    // calls find it made.
    make_darkening_map();
    YPoint position(kDefaultWindowLeft, kDefaultWindowTop);
    if (RegistrarRecord* record = registrar::record())
        position = YPoint(record->windowLeft, record->windowTop);
    YRect screen = YScreen().Frame();
    // Both corners must lie on the screen, which may be smaller than when the position was saved:
    // from (900, 700) on 1024 by 768 the far corner would be (1160, 790), so the default is taken.
    if (!screen.Contains(YPoint(position.x + kWidth, position.y + kHeight)) || !screen.Contains(position))
        position = YPoint(kDefaultWindowLeft, kDefaultWindowTop);
    TShutdownWindow* window = new TShutdownWindow(
        YRect(position.x, position.y, position.x + kWidth, position.y + kHeight), roster, restart);
    window->Show();
    window->Sync();
    // Without a looper thread the window cannot run the machine; false sends start_shutdown on to
    // the looper without a window.
    if (window->Thread() < 0)
        return false;
    window->Start();
    return true;
}

}   // namespace registrar
