/*
 * Builds the notice and turns its two buttons into messages to the window. "No" sends a quit
 * request, while "Yes" sends kMsgReport, which launches Pellam with a report request and then
 * closes the window the same way. The view blinks its icon by stepping a counter at each window
 * pulse.
 */
#include "transceiver/TrollWindow.h"

#include <cstring>

#include "Bitmap.h"
#include "Button.h"
#include "MimeType.h"
#include "Screen.h"
#include "YMessage.h"
#include "YRoster.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "manager/TransceiverControl.h"
#include "manager/UpdateCheck.h"

namespace {

constexpr bigtime_t kBlinkRate = 250000;

}   // namespace

TrollView::TrollView(YRect frame) : YView(frame, "trollview", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_PULSE_NEEDED)
{
    SetViewColor(220, 220, 220);
    YRect text = Bounds().InsetByCopy(4, 4);
    text.left = 36;
    text.bottom = text.top + 28;
    AddChild(new installer::LabelView(text,
        "Software updates were found. Would you like to view them now?"));
    YRect row = Bounds().InsetByCopy(8, 0);
    row.top = text.bottom + 32 - 28;
    row.bottom = row.top + 24;
    // With the window's width of 210 the row runs from 8 to 202, so each button is 93 wide with a
    // gap of 8.
    float half = (row.Width() - 8) / 2;
    AddChild(new YButton(YRect(row.left, row.top, row.left + half, row.bottom), "later", "No",
        new YMessage(Y_QUIT_REQUESTED)));
    AddChild(new YButton(YRect(row.right - half, row.top, row.right, row.bottom), "now", "Yes",
        new YMessage(kMsgReport)));

    // The program's own large icon, and a darker copy for the blink.
    auto icon = std::make_unique<YBitmap>(YRect(0, 0, 31, 31), Y_CMAP8);
    YMimeType type(kTransceiverSignature);
    uint8 bits[32 * 32];
    // Without an icon both bitmaps stay null and Draw() leaves the space empty.
    if (type.GetIcon(bits, Y_LARGE_ICON) == Y_OK) {
        for (int32 y = 0; y < 32; y++)
            memcpy(icon->RowAt(y), bits + y * 32, 32);
        fDarkIcon = std::make_unique<YBitmap>(icon->Bounds(), Y_CMAP8);
        installer::DarkenBitmap(icon.get(), fDarkIcon.get(), 75);
        fIcon = std::move(icon);
    }
}

TrollView::~TrollView() = default;

void TrollView::AttachedToWindow()
{
    YView::AttachedToWindow();
    // The pulse rate belongs to the window, so it can be set only once the view is attached.
    Window()->SetPulseRate(kBlinkRate);
}

void TrollView::Draw(YRect update)
{
    YView::Draw(update);
    const YBitmap* shown = fBlink == 0 ? fDarkIcon.get() : fIcon.get();
    if (shown == nullptr)
        return;
    SetDrawingMode(Y_OP_OVER);
    DrawBitmap(shown, YPoint(12, 8));
    SetDrawingMode(Y_OP_COPY);
}

void TrollView::Pulse()
{
    YView::Pulse();
    fBlink = (fBlink + 1) % 3;
    // Step 2 shows the same bitmap as step 1, so it needs no redraw: dark for 250 ms, normal for
    // 500 ms.
    if (fBlink <= 1)
        Invalidate(YRect(12, 8, 43, 39));
}

TrollWindow::TrollWindow()
    :
    YWindow(YRect(0, 0, 210, 70), "Update Notice", Y_MODAL_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    Lock();
    YRect screen = YScreen().Frame();
    MoveTo(screen.right - (Frame().Width() + 16), screen.top + 16);
    AddChild(new TrollView(Bounds()));
    Unlock();
    Show();
}

TrollWindow::~TrollWindow() = default;

void TrollWindow::MessageReceived(YMessage* message)
{
    if (message->what != kMsgReport) {
        YWindow::MessageReceived(message);
        return;
    }
    YMessage report(kMsgReport);
    if (yeb_roster != nullptr)
        yeb_roster->Launch(kPellamSignature, &report);
    // Reached even when there is no roster to launch with, so "Yes" closes the notice either way.
    PostMessage(Y_QUIT_REQUESTED);
}
