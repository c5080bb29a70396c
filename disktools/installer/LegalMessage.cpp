/*
 * Shows the agreement in a modal window with two buttons and times how long it has been open.
 * "Agree" closes the window once enough time has passed; "Disagree" also asks the application to
 * quit. The engine opens it before the first disk scan and doesn't wait for the answer.
 */
#include "LegalMessage.h"

#include <Alert.h>
#include <Box.h>
#include <Button.h>
#include <ScrollView.h>
#include <TextView.h>
#include <YApplication.h>
#include <YMessage.h>
#include <YStopWatch.h>

namespace {

// An "Agree" sooner than this after the window came (or after the last
// warning) cannot have followed a reading.
constexpr bigtime_t kReadingTime = 400000;

}   // namespace

LegalMessage::LegalMessage()
    : YWindow(YRect(50, 50, 550, 400), "", Y_MODAL_WINDOW, Y_NOT_RESIZABLE),
      fWatch(new YStopWatch("asdfg", true))
{
    YBox* box = new YBox(Bounds(), "box", Y_FOLLOW_ALL, Y_WILL_DRAW | Y_FRAME_EVENTS, Y_PLAIN_BORDER);
    box->SetViewColor(216, 216, 216);
    AddChild(box);

    // Leaves 16 pixels at the right for the scroll bar and 40 below for the buttons: in the 500 by
    // 350 window the text ends at 290 and the buttons start at 320.
    YRect frame = Bounds();
    frame.InsetBy(20, 20);
    frame.right -= 16;
    frame.bottom -= 40;
    YRect textRect(0, 0, frame.Width(), frame.Height());
    YTextView* text = new YTextView(frame, "legal stuff", textRect, Y_FOLLOW_ALL, Y_WILL_DRAW);
    text->SetStylable(true);
    text->SetWordWrap(true);
    text->MakeEditable(false);
    text->SetText(kAgreementText);
    box->AddChild(new YScrollView("", text, Y_FOLLOW_ALL, 0, false, true));

    YRect bounds = Bounds();
    YRect agree(bounds.right - 10 - 60, bounds.bottom - 10 - 20, bounds.right - 10, bounds.bottom - 10);
    YButton* agreeButton = new YButton(agree, "agree", "Agree", new YMessage('__ok'));
    box->AddChild(agreeButton);
    SetDefaultButton(agreeButton);
    YRect disagree(agree.left - 20 - 60, agree.top, agree.left - 20, agree.bottom);
    box->AddChild(new YButton(disagree, "disagree", "Disagree", new YMessage('canc')));
}

LegalMessage::~LegalMessage()
{
    delete fWatch;
}

void LegalMessage::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case '__ok':
            // In microseconds: a click after 300000 is refused, one at exactly 400000 is accepted.
            if (fWatch->ElapsedTime() < kReadingTime) {
                (new YAlert("", "YOU DID NOT READ THE LICENSE AGREEMENT! GO BACK AND READ IT NOW!",
                     "Or else the strong arm of the law will get you", nullptr, nullptr, Y_WIDTH_FROM_LABEL,
                     Y_STOP_ALERT))
                    ->Go();
                // Go() returns when the alert is closed, so the full reading time runs anew from
                // then.
                fWatch->Reset();
                break;
            }
            Quit();
            break;
        case 'canc':
            // Posted first, because Quit() ends this window and the thread that runs this handler.
            yeb_app->PostMessage(Y_QUIT_REQUESTED);
            Quit();
            break;
        default:
            YWindow::MessageReceived(message);
    }
}
