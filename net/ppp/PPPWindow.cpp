/*
 * Shows the state of the PPP link, asks before dialing and serves as a terminal for a manual
 * login. Other threads reach it through PPPWindowLink, whose messages are handled on the window
 * thread. AskToConnect waits for a reply: Ask keeps the request in fAsk, and Answer replies when a
 * button, the countdown or a close decides. fWindowState then moves from kAsking to kConnecting,
 * kConnected, kDisconnecting and back to kIdle as the device's notices arrive, and decides what OK
 * and Cancel mean. Reconnect and Disconnect carry the user's wishes back to the device.
 */
#include "PPPWindow.h"

#include "Chat.h"
#include "PPP.h"

#include "Alert.h"
#include "Button.h"
#include "Font.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include <arpa/inet.h>
#include <cstdio>

namespace {

// What the device and the dialer ask of the window (PPPWindowLink).
enum : uint32 {
    kAskRequest = 'pAsk',
    kConnectedNotice = 'pCon',
    kDisconnectingNotice = 'pDig',
    kDisconnectedNotice = 'pDcd',
    kShowTerminalRequest = 'pTSh',
    kHideTerminalRequest = 'pTHd',
    kStartButtonRequest = 'pTSt',
    kTerminalText = 'pTCh',
    kSpeedText = 'pSpd',
    kReleaseTerminal = 'pTRl',
    kCloseRequest = 'pQut',
};

constexpr int32 kCountdown = 10;
constexpr float kTerminalGrowth = 100;
const rgb_color kGrey = {216, 216, 216, 255};

const YRect kFrame(200, 180, 440, 325);
const YRect kStatusFrame(10, 5, 230, 20);
const YRect kPhoneFrame(8, 25, 230, 40);
const YRect kAddressFrame(10, 45, 230, 60);
const YRect kSpeedFrame(10, 65, 230, 80);
const YRect kCancelFrame(90, 105, 150, 125);
const YRect kOKFrame(170, 105, 230, 125);
const YRect kTerminalFrame(10, 50, 315, 185);
const YRect kStartFrame(10, 205, 70, 225);
constexpr float kTerminalInset = 10;

YButton* Button(YRect frame, const char* label, uint32 what)
{
    return new YButton(frame, label, label, new YMessage(what), Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE);
}

}   // namespace

YTextView* ppp_text_line(YRect frame, const char* name)
{
    // The text rectangle is in the view's own coordinates: the status frame, 220 by 15 at (10, 5),
    // gives (2, 2, 218, 13).
    YRect textRect = frame.OffsetToCopy(0, 0).InsetByCopy(2, 2);
    YFont font(yeb_plain_font);
    font.SetSize(12);
    auto* view = new YTextView(frame, name, textRect, &font, nullptr, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    view->MakeEditable(false);
    view->MakeSelectable(false);
    view->SetViewColor(kGrey);
    view->SetLowColor(kGrey);
    view->SetHighColor(0, 0, 0);
    return view;
}

// Leaves the hours out below one hour: 75 seconds give 01:15, 3725 give 01:02:05.
std::string ppp_connected_text(int32 seconds)
{
    char text[64];
    if (seconds < 3600)
        snprintf(text, sizeof text, "Connected: %02d:%02d", (int)(seconds / 60), (int)(seconds % 60));
    else
        snprintf(text, sizeof text, "Connected: %02d:%02d:%02d", (int)(seconds / 3600), (int)(seconds / 60 % 60),
            (int)(seconds % 60));
    return text;
}

std::string ppp_countdown_text(int32 secondsLeft)
{
    char text[64];
    snprintf(text, sizeof text, "PPP will auto-connect in %d seconds", (int)secondsLeft);
    return text;
}

// Keys typed while the terminal takes the login go to the modem.
class TerminalKeyFilter : public YMessageFilter {
public:
    // Takes the address of the window's callback field, not its value, so a new or cleared
    // callback takes effect at the next key without replacing the filter.
    explicit TerminalKeyFilter(TerminalCallback** callback) : YMessageFilter(Y_KEY_DOWN), fCallback(callback) {}
    filter_result Filter(YMessage* message, YHandler**) override
    {
        int8 byte = 0;
        if (*fCallback != nullptr && message->FindInt8("byte", &byte) == Y_OK) {
            // A missing key code leaves 0, so the typed byte is sent; the two codes tested below
            // send a carriage return whatever byte they came with.
            int32 key = 0;
            message->FindInt32("key", &key);
            (*fCallback)->SendByte(key == 0x47 || key == 0x5B ? '\r' : (char)byte);
        }
        return Y_DISPATCH_MESSAGE;
    }

private:
    TerminalCallback** fCallback;
};

PPPWindow::PPPWindow(PPPCallback* device)
    : YWindow(kFrame, "PPP Window", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE | Y_NOT_MINIMIZABLE),
      fDevice(device)
{
    fBackground = new YView(Bounds(), "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    fBackground->SetViewColor(kGrey);
    fStatus = ppp_text_line(kStatusFrame, "status");
    fAddressText = ppp_text_line(kAddressFrame, "address");
    fSpeedText = ppp_text_line(kSpeedFrame, "speed");
    fPhoneField = new YTextControl(kPhoneFrame, "Phone number", "Phone number", "", new YMessage(kPhoneNumber),
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE);
    fPhoneField->SetFont(yeb_plain_font);
    fCancel = Button(kCancelFrame, "Cancel", kCancel);
    fOK = Button(kOKFrame, "OK", kOK);

    Lock();
    AddChild(fBackground);
    fBackground->AddChild(fStatus);
    fBackground->AddChild(fPhoneField);
    fBackground->AddChild(fCancel);
    fBackground->AddChild(fOK);
    Unlock();
}

PPPWindow::~PPPWindow()
{
    fTimer.Cancel();
    // A question left unanswered answers itself (no reply: not dialed).
    delete fAsk;
    // The window deletes its attached views; a line that is detached at this point has no parent
    // to do so and is deleted here.
    if (fAddressText->Parent() == nullptr)
        delete fAddressText;
    if (fSpeedText->Parent() == nullptr)
        delete fSpeedText;
}

void PPPWindow::SetStatus(const char* text)
{
    fStatus->SetText(text);
}

void PPPWindow::ShowIfHidden()
{
    if (IsHidden())
        Show();
}

void PPPWindow::Ask(YMessage* request)
{
    bool ask = false;
    const char* phone = "";
    request->FindBool("ask", &ask);
    request->FindString("phone", &phone);
    if (fAsk != nullptr)
        Answer(kCancel);   // one question at a time
    // Detaching takes the message from the looper, so it outlives this call and can be answered
    // later; meanwhile the asking thread waits in AskToConnect.
    fAsk = DetachCurrentMessage();
    // A reconnect from the OK button needs no second question: the reply takes the number as it
    // now stands in the field, not the one in the request.
    if (!ask) {
        Answer(kOK);
        return;
    }
    fWindowState = kAsking;
    fOK->SetEnabled(true);
    fCancel->SetEnabled(true);
    SetStatus(ppp_countdown_text(kCountdown).c_str());
    ShowIfHidden();
    fPhoneField->SetText(phone);
    fSeconds = 0;
    fTimer.Start(this, kTick, 1000);
}

// Ends the device's question: `reply` is the button that answered it.
void PPPWindow::Answer(int32 reply)
{
    if (fAsk == nullptr)
        return;
    fTimer.Cancel();
    YMessage answer('pAns');
    // OK, from the button or the countdown, gives dial true, the field's number and kConnecting;
    // Cancel gives dial false, hides the window and returns to kIdle. A closing window always
    // declines, without being hidden here.
    bool dial = fWindowState != kClosing && reply != kCancel;
    if (!dial && fWindowState != kClosing)
        Hide();
    if (dial) {
        SetStatus("Connecting...");
        fCancel->SetEnabled(true);
        fOK->SetEnabled(false);
        ShowIfHidden();
        fWindowState = kConnecting;
        answer.AddString("phone", fPhoneField->Text());
    } else if (fWindowState == kAsking) {
        fWindowState = kIdle;
    }
    answer.AddBool("dial", dial);
    fAsk->SendReply(&answer);
    delete fAsk;
    fAsk = nullptr;
}

void PPPWindow::ShowConnected(uint32 address)
{
    fAddress = address;
    SetStatus(ppp_connected_text(0).c_str());
    fOK->SetEnabled(false);
    fCancel->SetEnabled(true);
    char dotted[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &address, dotted, sizeof dotted);
    fAddressText->SetText(("IP address: " + std::string(dotted)).c_str());
    if (fAddressText->Parent() == nullptr)
        fBackground->AddChild(fAddressText);
    if (!fSpeed.empty()) {
        fSpeedText->SetText(("Speed: " + fSpeed).c_str());
        if (fSpeedText->Parent() == nullptr)
            fBackground->AddChild(fSpeedText);
    }
    // An open question keeps its state and its countdown, so the connected timer is not started
    // over it.
    if (fWindowState == kAsking)
        return;
    fWindowState = kConnected;
    fSeconds = 0;
    fTimer.Start(this, kTick, 1000);
}

void PPPWindow::ShowDisconnecting()
{
    if (IsMinimized())
        Minimize(false);
    SetStatus("Disconnecting...");
    fCancel->SetEnabled(false);
    fOK->SetEnabled(false);
    if (fWindowState == kAsking)
        return;
    fTimer.Cancel();
    // Removed, not deleted: the same views come back at the next connection.
    if (fAddressText->Parent() != nullptr)
        fBackground->RemoveChild(fAddressText);
    if (fSpeedText->Parent() != nullptr)
        fBackground->RemoveChild(fSpeedText);
    fWindowState = kDisconnecting;
}

void PPPWindow::ShowDisconnected()
{
    if (IsMinimized())
        Minimize(false);
    // A lost line or a failed dial arrives without the disconnecting step, so that step runs first
    // to stop the timer and take the address and speed away.
    if (fWindowState != kDisconnecting)
        ShowDisconnecting();
    SetStatus("Disconnected. Reconnect?");
    fOK->SetEnabled(true);
    fCancel->SetEnabled(true);
    if (fWindowState != kAsking)
        fWindowState = kIdle;
}

void PPPWindow::ShowTerminal()
{
    if (fTerminal != nullptr)
        return;
    // The window grows from 240 by 145 to 340 by 245, and the buttons move from y 105 to 205, in
    // line with the Start PPP button. HideTerminal undoes the same amounts, so the test above
    // keeps the growth from being applied twice.
    ResizeBy(kTerminalGrowth, kTerminalGrowth);
    fCancel->MoveBy(0, kTerminalGrowth);
    fOK->MoveBy(0, kTerminalGrowth);
    YRect frame = kTerminalFrame;
    frame.right -= Y_V_SCROLL_BAR_WIDTH;
    YRect textRect = frame.OffsetToCopy(0, 0).InsetByCopy(kTerminalInset, kTerminalInset);
    YFont font(yeb_fixed_font);
    font.SetSize(10);
    fTerminal = new YTextView(frame, "text", textRect, &font, nullptr, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    fTerminal->MakeEditable(false);
    fTerminal->MakeSelectable(false);
    fScroll = new YScrollView("scroll", fTerminal, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true);
    fBackground->AddChild(fScroll);
}

void PPPWindow::HideTerminal()
{
    if (fStartButton != nullptr) {
        fBackground->RemoveChild(fStartButton);
        // The filter is taken off the window before it is deleted, or the next key would reach a
        // freed object.
        RemoveCommonFilter(fKeyFilter);
        delete fKeyFilter;
        delete fStartButton;
        fStartButton = nullptr;
        fKeyFilter = nullptr;
    }
    if (fTerminal == nullptr)
        return;
    fBackground->RemoveChild(fScroll);
    delete fScroll;   // and the terminal in it
    fScroll = nullptr;
    fTerminal = nullptr;
    ResizeBy(-kTerminalGrowth, -kTerminalGrowth);
    fCancel->MoveBy(0, -kTerminalGrowth);
    fOK->MoveBy(0, -kTerminalGrowth);
}

void PPPWindow::AddStartButton(TerminalCallback* callback)
{
    fTerminalCallback = callback;
    if (fStartButton != nullptr)
        return;
    YRect frame = kStartFrame;
    fStartButton = Button(frame, "Start PPP", kStartPPP);
    fBackground->AddChild(fStartButton);
    fKeyFilter = new TerminalKeyFilter(&fTerminalCallback);
    AddCommonFilter(fKeyFilter);
}

void PPPWindow::AppendTerminalText(char character)
{
    // Carriage returns are dropped, so a CR LF pair makes one line break.
    if (character == '\r' || fTerminal == nullptr)
        return;
    fTerminal->Insert(fTerminal->TextLength(), &character, 1);
    fTerminal->ScrollToOffset(fTerminal->TextLength());
}

// One timer serves two uses, told apart by the state: the time connected, or the countdown. In the
// countdown the first tick shows 9, the ninth shows 1 and the tenth answers as OK. In other states
// the tick is not renewed and the timer stops.
void PPPWindow::Tick()
{
    fSeconds++;
    if (fWindowState == kConnected) {
        SetStatus(ppp_connected_text(fSeconds).c_str());
        fTimer.Start(this, kTick, 1000);
        return;
    }
    if (fWindowState != kAsking)
        return;
    if (fSeconds < kCountdown) {
        SetStatus(ppp_countdown_text(kCountdown - fSeconds).c_str());
        fTimer.Start(this, kTick, 1000);
        return;
    }
    SetStatus("PPP is auto-connecting...");
    Answer(kOK);
}

void PPPWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kCancel:
        // A terminal login is told how it ended, 1 for Cancel here and 0 for Start PPP below,
        // before its view goes.
        if (fTerminalCallback != nullptr)
            fTerminalCallback->TerminalDone(1);
        HideTerminal();
        if (fWindowState == kAsking) {
            Answer(kCancel);
        } else if (fWindowState == kIdle) {
            Hide();
            fDevice->Disconnect();
        } else {
            fDevice->Disconnect();
        }
        break;
    case kOK:
        // On a dial-up line Reconnect starts a thread that sends this window an ask request with
        // `ask` false, which Ask answers at once. Reconnect must return first, as this thread
        // gives the answer.
        if (fWindowState == kAsking)
            Answer(kOK);
        else
            fDevice->Reconnect();
        break;
    case kStartPPP:
        if (fTerminalCallback != nullptr)
            fTerminalCallback->TerminalDone(0);
        HideTerminal();
        break;
    case kTick:
        if (fTimer.Take(message))
            Tick();
        break;
    case kAskRequest:
        Ask(message);
        break;
    case kConnectedNotice: {
        uint32 address = 0;
        message->FindUInt32("address", &address);
        ShowConnected(address);
        break;
    }
    case kDisconnectingNotice:
        ShowDisconnecting();
        break;
    case kDisconnectedNotice:
        ShowDisconnected();
        break;
    case kShowTerminalRequest:
        ShowTerminal();
        break;
    case kHideTerminalRequest:
        HideTerminal();
        break;
    case kStartButtonRequest: {
        void* callback = nullptr;
        message->FindPointer("callback", &callback);
        AddStartButton(static_cast<TerminalCallback*>(callback));
        break;
    }
    case kTerminalText: {
        int8 character = 0;
        if (message->FindInt8("char", &character) == Y_OK)
            AppendTerminalText((char)character);
        break;
    }
    case kSpeedText: {
        const char* speed = message->GetString("speed", "");
        // Kept for the next ShowConnected; a speed that arrives after it is not shown until the
        // following connection.
        fSpeed = speed;
        break;
    }
    case kReleaseTerminal:
        fTerminalCallback = nullptr;
        break;
    case kCloseRequest:
        // The device closes: nothing more is asked or told.
        fWindowState = kClosing;
        // With kClosing set, Answer replies with dial false, so a thread waiting in AskToConnect
        // is let go before the window quits.
        Answer(kCancel);
        fTerminalCallback = nullptr;
        Quit();
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

bool PPPWindow::QuitRequested()
{
    // A quit of the whole server is recognised by GlobalQuit, as a bool or an int32, or by
    // _shutdown_. It skips the confirmation.
    YMessage* current = CurrentMessage();
    bool globalQuit = false;
    int32 flag = 0;
    if (current != nullptr
        && ((current->FindBool("GlobalQuit", &globalQuit) == Y_OK && globalQuit)
            || (current->FindInt32("GlobalQuit", &flag) == Y_OK && flag != 0)
            || (current->FindBool("_shutdown_", &globalQuit) == Y_OK && globalQuit)))
        globalQuit = true;
    if ((fWindowState == kConnecting || fWindowState == kConnected) && !globalQuit) {
        int32 answer = (new YAlert("", "Really disconnect?", "Cancel", "OK"))->Go();
        // Go returns the index of the button pressed: 0 is Cancel and keeps the link, 1 is OK and
        // goes on.
        if (answer != 1)
            return false;
    }
    if (fWindowState == kAsking) {
        // kClosing lasts just for this call: it makes Answer decline without hiding the window,
        // and kIdle then leaves it ready for the next dial.
        fWindowState = kClosing;
        Answer(kCancel);
        fWindowState = kIdle;
    }
    fTimer.Cancel();
    fDevice->WindowClosed();
    if (globalQuit) {
        // The whole server is quitting: the line is hung up before it goes.
        fDevice->WaitDisconnected();
        return true;
    }
    // The device keeps its window: closing hides it until the next dial.
    if (!IsHidden())
        Hide();
    return false;
}

// PPPWindowLink -----------------------------------------------------------------

void PPPWindowLink::Send(uint32 what) const
{
    fWindow.SendMessage(what);
}

// Blocks until the window answers, so it must not be called on the window's own thread. A failed
// send or a reply without `dial`, as when the window goes with the question open, counts as a
// refusal; *phoneNumber changes only when dialing was agreed.
bool PPPWindowLink::AskToConnect(bool ask, std::string* phoneNumber) const
{
    YMessage request(kAskRequest);
    request.AddBool("ask", ask);
    request.AddString("phone", phoneNumber->c_str());
    YMessage reply;
    if (fWindow.SendMessage(&request, &reply) != Y_OK)
        return false;
    bool dial = false;
    if (reply.FindBool("dial", &dial) != Y_OK || !dial)
        return false;
    const char* phone = nullptr;
    if (reply.FindString("phone", &phone) == Y_OK)
        *phoneNumber = phone;
    return true;
}

void PPPWindowLink::ShowConnected(uint32 address) const
{
    YMessage notice(kConnectedNotice);
    notice.AddUInt32("address", address);
    fWindow.SendMessage(&notice);
}

// These notices do not wait for the window: they return once sent, and the change shows when the
// window thread handles them.
void PPPWindowLink::ShowDisconnecting() const { Send(kDisconnectingNotice); }
void PPPWindowLink::ShowDisconnected() const { Send(kDisconnectedNotice); }
void PPPWindowLink::ShowTerminal() const { Send(kShowTerminalRequest); }
void PPPWindowLink::HideTerminal() const { Send(kHideTerminalRequest); }
void PPPWindowLink::ReleaseTerminal() const { Send(kReleaseTerminal); }
void PPPWindowLink::Close() const { Send(kCloseRequest); }

// The message carries the bare address, which the window uses until ReleaseTerminal or Close
// clears it, so the callback must outlive that use.
void PPPWindowLink::AddStartButton(TerminalCallback* callback) const
{
    YMessage request(kStartButtonRequest);
    request.AddPointer("callback", callback);
    fWindow.SendMessage(&request);
}

void PPPWindowLink::AppendTerminalText(char character) const
{
    YMessage text(kTerminalText);
    text.AddInt8("char", (int8)character);
    fWindow.SendMessage(&text);
}

void PPPWindowLink::SetSpeedText(const char* text) const
{
    YMessage speed(kSpeedText);
    speed.AddString("speed", text);
    fWindow.SendMessage(&speed);
}
