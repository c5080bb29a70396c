/*
 * Builds the visible side and passes the user's actions on to the engine, a looper with its own
 * thread. The application creates the engine, which in turn creates the window; buttons and the
 * destination menu send their messages to the window, which forwards them or, during an
 * installation, turns them into a stop request. The engine's state decides what may be opened, run
 * or closed. The options box borrows the source menu field from the main view and must hand it
 * back before it closes.
 */
#include "InstallerWindow.h"

#include "TEngine.h"

#include <Alert.h>
#include <Bitmap.h>
#include <Button.h>
#include <CheckBox.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextView.h>
#include <YMessage.h>

#include <ground/FindDirectory.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const char* const kSignature = "application/x-vnd.Yeb-INST";

// What the status line and the controls are found by.
const char* const kStatusName = "TextView";
// TEngine::SetControls() finds this button by the literal "Button", so both must stay the same.
const char* const kButtonName = "Button";

// Starts a program that runs on its own.
void Launch(const std::string& path)
{
    // The loaded team waits until resume_thread() sets it going. Nobody waits for its end, unlike
    // TEngine::RunProgram(); a failed load is passed over silently.
    const char* argv[] = {path.c_str(), nullptr};
    thread_id team = load_image(1, argv, nullptr);
    if (team >= 0)
        resume_thread(team);
}

}   // namespace

// ---- the application

TIApp::TIApp() : YApplication(kSignature) {}

TIApp::~TIApp()
{
    // A looper is ended by Quit() under its lock, not by delete.
    if (fEngine != nullptr && fEngine->Lock())
        fEngine->Quit();
}

void TIApp::ReadyToRun()
{
    // Creating the window and scanning the disks happen in the engine's own thread, once it
    // handles the posted message; the application's thread doesn't wait for them here.
    fEngine = new TEngine();
    fEngine->Run();
    fEngine->PostMessage(kStartEngine);
}

bool TIApp::QuitRequested()
{
    if (fEngine == nullptr)
        return YApplication::QuitRequested();
    // Asks every 10 milliseconds until the start is over, so "Disagree" in the agreement takes
    // effect after the first scan. From then on only a ready engine lets the program quit.
    while (fEngine->State() == kStarting)
        snooze(10000);
    if (fEngine->State() == kReady)
        return YApplication::QuitRequested();
    (new YAlert("", "The installer is busy, please wait before quitting.", "OK"))->Go();
    return false;
}

// ---- the installer window

TIWindow::TIWindow(TEngine* engine)
    : YWindow(YRect(100, 100, 433, 255), "Installer", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE,
          Y_CURRENT_WORKSPACE),
      fEngine(engine)
{
    // Starts at 0, so whoever acquires it waits until the kInitializeAnswer message releases it.
    fBlock.semaphore = create_sem(0, "waitForInitialize");
    // Shift and Control besides Command.
    AddShortcut('T', Y_SHIFT_KEY | Y_CONTROL_KEY, new YMessage(kOpenTerminal));
    AddShortcut('D', Y_SHIFT_KEY | Y_CONTROL_KEY, new YMessage(kRunPartwright));
    // The window's bounds are 333 by 155, so the view reaches from -1 to 334 and from -1 to 156:
    // its outermost pixels lie outside the window.
    YRect frame = Bounds();
    frame.InsetBy(-1, -1);
    AddChild(new TIView(frame));
    Show();
}

TIWindow::~TIWindow()
{
    delete_sem(fBlock.semaphore);
}

void TIWindow::SetStatus(const char* text)
{
    // The engine calls this from its own thread, so the window must be locked before its views are
    // touched. Without the lock the text is dropped.
    if (!Lock())
        return;
    if (YTextView* status = dynamic_cast<YTextView*>(FindView(kStatusName)))
        status->SetText(text);
    Unlock();
}

void TIWindow::SetButtonLabel(const char* text)
{
    // Only the label changes. The button sends kMainButton whether it reads "Begin", "Stop" or
    // "Quit"; the engine's state and its quit mode decide what a click does.
    if (!Lock())
        return;
    if (YButton* button = dynamic_cast<YButton*>(FindView(kButtonName)))
        button->SetLabel(text);
    Unlock();
}

void TIWindow::MessageReceived(YMessage* message)
{
    if (message->what == kOpenTerminal) {
        std::string folder;
        if (fEngine->State() == kReady && find_directory(Y_SYSTEM_APPS_DIRECTORY, &folder) == Y_OK)
            Launch(folder + "/Terminal");
        return;
    }
    // Handled ahead of the state checks, so that the answer gets through while the engine is
    // formatting and waits. An answer without "result" counts as cancelled, and the flag is final
    // before the semaphore is released.
    if (message->what == kInitializeAnswer) {
        fBlock.cancelled = true;
        bool result;
        if (message->FindBool("result", &result) == Y_OK)
            fBlock.cancelled = !result;
        release_sem(fBlock.semaphore);
        return;
    }
    // The engine's thread is busy copying and wouldn't see a posted message until the end, so the
    // window changes the state itself. A message that gets here during an installation, '_MEX'
    // excepted, counts as a request to stop and isn't forwarded.
    if (fEngine->State() == kInstalling && message->what != '_MEX') {
        SetStatus("Stopping installation...");
        // Read again, as the installation may have ended while the status text was being set.
        if (fEngine->State() == kInstalling)
            fEngine->SetState(kStopRequested);
    } else {
        switch (message->what) {
            case kRunPartwright:
                // Only a ready engine runs it: one asked for meanwhile would
                // wait in the engine's queue and run once it is ready again.
                if (fEngine->State() == kReady)
                    fEngine->PostMessage(message->what);
                break;
            // Only the code is posted, without the message's fields; the engine reads the marked
            // menu items itself.
            case kStartEngine:
            case kRescan:
            case kSourceChosen:
            case kDestinationChosen:
            case kMainButton:
            case kOptionsButton:
                fEngine->PostMessage(message->what);
                break;
        }
    }
    YWindow::MessageReceived(message);
}

bool TIWindow::QuitRequested()
{
    // A ready engine lets the whole program quit along with the window. In kQuitting the window
    // just closes, as the engine is ending already. The other states refuse, and those without a
    // text of their own, such as kStarting, do so silently.
    const char* text = nullptr;
    switch (fEngine->State()) {
        case kReady:
            yeb_app->PostMessage(Y_QUIT_REQUESTED);
            return true;
        case kQuitting:
            return true;
        case kPartitioning:
            text = "Please close the Partwright window before closing the Installer window.";
            break;
        case kFormatting:
            text = "Please wait until the disk is formatted before closing the Installer window.";
            break;
        case kInstalling:
            text = "Please click the \"Stop\" button to stop the installation before closing the Installer window.";
            break;
        default:
            break;
    }
    if (text != nullptr)
        (new YAlert("", text, "OK"))->Go();
    return false;
}

// ---- the main view

TIView::TIView(YRect frame) : YBox(frame, "IView", Y_FOLLOW_ALL, Y_WILL_DRAW, Y_FANCY_BORDER) {}

TIView::~TIView()
{
    // The bitmap is no child view, so it isn't freed with the view tree.
    delete fPicture;
    // The source field is shown only in the options box, which gives it back.
    if (fSourceField != nullptr && fSourceField->Parent() == nullptr)
        delete fSourceField;
}

void TIView::AttachedToWindow()
{
    YBox::AttachedToWindow();
    SetHighColor(216, 216, 216);
    // Edges count in a YRect: 0 to 63 and 0 to 94 make 64 by 95 pixels, which at 3 bytes each need
    // the 18240 bytes below. SetBits() converts them to the bitmap's 32-bit format.
    fPicture = new YBitmap(YRect(0, 0, 63, 94), Y_RGB32);
    uint8 pixels[18240];
    MakeInstallerPicture(pixels);
    fPicture->SetBits(pixels, sizeof(pixels), 0, Y_RGB24);

    // The bounds here are 335 by 157. The status text takes 95 to 315 across, right of the
    // picture; downwards come the status at 20 to 65, the source line at 73 to 88, the destination
    // field at 93 to 113 and the buttons at 122 to 142.
    YRect bounds = Bounds();
    YRect status(bounds.right - 20 - 220, bounds.top + 20, bounds.right - 20, bounds.top + 20 + 45);
    YRect textRect(0, 0, status.Width(), status.Height());
    textRect.InsetBy(2, 2);
    fStatus = new YTextView(status, kStatusName, textRect, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    fStatus->MakeEditable(false);
    fStatus->MakeSelectable(false);
    fStatus->SetWordWrap(true);
    AddChild(new YScrollView("", fStatus, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, false, Y_FANCY_BORDER));

    // Both menus work in radio mode and show the marked item, so FindMarked() is the user's
    // choice. The field made here gets no parent until an options box takes it; meanwhile the
    // source line shows the choice.
    fSourceMenu = new YPopUpMenu("Volumes1", true, true);
    fSourceField = new YMenuField(status, "", "Install from:", fSourceMenu);
    // Far enough for its label in the plain font, which 60 cut off.
    fSourceField->SetDivider(std::max(60.0f, std::ceil(fSourceField->StringWidth("Install from:")) + 5));

    YRect line(status.left, status.bottom + 8, status.right, status.bottom + 8 + 15);
    fSourceLine = new YStringView(line, "source", "Install from: scanning...");
    AddChild(fSourceLine);

    // Tall enough for the menu's label in the menu font.
    YRect onto(line.left, line.bottom + 5, line.right, line.bottom + 5 + 20);
    fDestinationMenu = new YPopUpMenu("scanning...", true, true);
    fDestinationField = new YMenuField(onto, "destination", "Onto:", fDestinationMenu);
    fDestinationField->SetDivider(30);
    AddChild(fDestinationField);

    YRect begin(bounds.right - 15 - 80, bounds.bottom - 15 - 20, bounds.right - 15, bounds.bottom - 15);
    YButton* button = new YButton(begin, kButtonName, "Begin", new YMessage(kMainButton));
    AddChild(button);
    Window()->SetDefaultButton(button);
    YRect options(begin.left - 10 - 90, begin.top, begin.left - 10, begin.bottom);
    AddChild(new YButton(options, "options", "Options", new YMessage(kOptionsButton)));
}

void TIView::Draw(YRect updateRect)
{
    YBox::Draw(updateRect);
    // There is no picture before the view is attached.
    if (fPicture != nullptr)
        DrawBitmap(fPicture, YPoint(15, 15));
}

// ---- the options box

OptionView::OptionView(YRect frame, TEngine* engine, YMenuField* sourceField)
    : YBox(frame, "box", Y_FOLLOW_ALL, Y_WILL_DRAW, Y_PLAIN_BORDER), fEngine(engine), fSourceField(sourceField)
{
    SetViewColor(216, 216, 216);
    YRect bounds = Bounds();
    YRect row(bounds.left + 10, bounds.top + 10, bounds.right - 10, bounds.top + 10 + 15);
    fClean = new YCheckBox(row, "clean", "Clean Install", nullptr);
    fClean->SetValue(engine->CleanInstall() ? 1 : 0);
    AddChild(fClean);
    row.OffsetBy(0, 20);
    fOptional = new YCheckBox(row, "optional", "Install Optional Items", nullptr);
    fOptional->SetValue(engine->OptionalItems() ? 1 : 0);
    AddChild(fOptional);
    row.OffsetBy(0, 20);
    fSourceField->MoveTo(row.LeftTop());
    // Within the box, its arrow in sight (the main view's status width is
    // wider than the box).
    fSourceField->ResizeTo(row.Width(), fSourceField->Bounds().Height());
    AddChild(fSourceField);
    // Remembered for "Cancel": a pick in the source menu goes straight to the engine and takes
    // effect at once, so it has to be undone.
    fSavedSource = fSourceField->Menu()->IndexOf(fSourceField->Menu()->FindMarked());

    YRect ok(bounds.right - 15 - 80, bounds.bottom - 15 - 20, bounds.right - 15, bounds.bottom - 15);
    // The message codes are borrowed from the engine's. In this box kRescan means "OK" and
    // kSourceChosen means "Cancel", and neither is passed on to the engine.
    fOK = new YButton(ok, "ok", "OK", new YMessage(kRescan));
    AddChild(fOK);
    YRect cancel(ok.left - 10 - 80, ok.top, ok.left - 10, ok.bottom);
    fCancel = new YButton(cancel, "cancel", "Cancel", new YMessage(kSourceChosen));
    AddChild(fCancel);
    YRect setup(cancel.left, cancel.top - 35, cancel.right, cancel.bottom - 35);
    fPartwright = new YButton(setup, "partwright", "Setup partitions\xE2\x80\xA6", new YMessage(kRunPartwright));
    fPartwright->ResizeToPreferred();
    AddChild(fPartwright);
}

OptionView::~OptionView() = default;

void OptionView::AttachedToWindow()
{
    YBox::AttachedToWindow();
    Window()->SetDefaultButton(fOK);
    // Without these targets the messages would go to the box's plain YWindow, which handles none
    // of them.
    fOK->SetTarget(this);
    fCancel->SetTarget(this);
    fPartwright->SetTarget(this);
}

void OptionView::GiveBackSourceField()
{
    // Must come before the window closes: closing destroys the views still in it, and the main
    // view goes on using this field for the next options box.
    fSourceField->RemoveSelf();
    Window()->PostMessage(Y_QUIT_REQUESTED);
}

void OptionView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kRunPartwright:
            // Posted to the engine directly, so the engine checks for kReady itself. The box then
            // closes as with "OK" and keeps the settings.
            fEngine->PostMessage(kRunPartwright);
            [[fallthrough]];
        case kRescan:
            fEngine->SetCleanInstall(fClean->Value() != 0);
            fEngine->SetOptionalItems(fOptional->Value() != 0);
            GiveBackSourceField();
            break;
        case kSourceChosen:
        case Y_QUIT_REQUESTED: {
            YMenu* menu = fSourceField->Menu();
            // Nothing is restored when no item stands at the remembered place.
            if (YMenuItem* item = menu->ItemAt(fSavedSource)) {
                item->SetMarked(true);
                char line[255];
                snprintf(line, sizeof(line), "Install from: %s", item->Label());
                TIWindow* window = fEngine->Window();
                // The source line belongs to the installer window, while this code runs in the
                // options window's thread, hence the other window's lock.
                if (window->Lock()) {
                    if (YStringView* source = dynamic_cast<YStringView*>(window->FindView("source")))
                        source->SetText(line);
                    window->Unlock();
                }
            }
            GiveBackSourceField();
            break;
        }
        default:
            YBox::MessageReceived(message);
    }
}
