/*
 * Runs the printer's upkeep (nozzle check, head cleaning, head alignment) from a chain of small
 * windows. A handler gathers the user's choice, if there is one, in a bit mask and hands
 * run_maintenance a lambda that sends the operations over a new stream. Nozzle check and cleaning
 * lead to each other by sending a code back to WUtils, which keeps track of the tool windows.
 * Alignment goes from a printed sheet to the chosen rows, then row by row through WSetPattern,
 * which saves with the last one.
 */
#include "Maintenance.h"

#include "Driver.h"
#include "Generator.h"

#include "Control.h"
#include "TextControl.h"
#include "YMessage.h"

#include <cstdlib>
#include <cstring>

namespace inkara {

void run_maintenance(const std::function<void(MPrinter&)>& work)
{
    Driver* driver = Driver::Current();
    if (driver == nullptr)
        return;
    // The generator owns the stream; the operations' results are not shown.
    MPrinter printer(driver->Model(), driver->OpenOutput());
    // A std::exception from an operation ends the rest of the work, and the window goes on as it
    // does after a success.
    try {
        work(printer);
    } catch (const std::exception&) {
    }
}

namespace {

// Whether the control that sent the message is on.
bool source_on(YMessage* message)
{
    void* pointer = nullptr;
    if (message->FindPointer("source", &pointer) != Y_OK)
        return false;
    auto* control = dynamic_cast<YControl*>(static_cast<YHandler*>(pointer));
    return control != nullptr && control->Value() == 1;
}

void close(YWindow* window)
{
    // Posted, not quit at once: the handler that called runs on to its end on a live window.
    window->PostMessage(Y_QUIT_REQUESTED);
}

}   // namespace

// ---- the maintenance window

WUtils::WUtils() : XIEWindow("w:utils", Y_MODAL_APP_WINDOW_FEEL)
{
    const YRect button(0, 0, 49, 49);
    MakePictureButton("bt:status", "bmp2025", "bmp2027", button);
    MakePictureButton("bt:nozzle", "bmp2034", "bmp2036", button);
    MakePictureButton("bt:cleaning", "bmp2028", "bmp2030", button);
    MakePictureButton("bt:alignment", "bmp2031", "bmp2033", button);
    Show();
}

bool WUtils::Activate(Tool& tool)
{
    // The pointer outlives the window it names, so the messenger must first show that the window
    // still exists; LockTarget also keeps it there until Unlock.
    if (tool.window == nullptr || !tool.messenger.LockTarget())
        return false;
    tool.window->Activate();
    tool.window->Unlock();
    return true;
}

void WUtils::Opened(Tool& tool, YWindow* window)
{
    tool.window = window;
    tool.messenger = YMessenger(window);
    // Closing this window quits the tools still open.
    AddChildWindow(window);
}

void WUtils::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kUtilsStatus:
            break;
        case kUtilsNozzleCheck:
            if (!Activate(fNozzleCheck))
                Opened(fNozzleCheck, new WNozzleCheck(YMessenger(this)));
            break;
        case kUtilsCleaning:
            if (!Activate(fNozzleClean))
                Opened(fNozzleClean, new WNozzleClean(YMessenger(this)));
            break;
        case kUtilsAlignment:
            if (!Activate(fAlignment))
                Opened(fAlignment, new WSetAlignment);
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

// ---- nozzle check

WNozzleCheck::WNozzleCheck(YMessenger utils) : XIEWindow("w:nozzle_check", Y_MODAL_APP_WINDOW_FEEL), fUtils(utils)
{
    Show();
}

void WNozzleCheck::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kActionPrint:
            run_maintenance([](MPrinter& printer) { printer.PrintNozzleCheck(); });
            break;
        case kCheckToCleaning:
            // Sent by way of WUtils, which brings forward a cleaning window already open instead
            // of making a second.
            fUtils.SendMessage(kUtilsCleaning);
            close(this);
            break;
        case kActionClose:
            close(this);
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

// ---- head cleaning

WNozzleClean::WNozzleClean(YMessenger utils) : XIEWindow("w:nozzle_clean", Y_MODAL_APP_WINDOW_FEEL), fUtils(utils)
{
    Show();
}

void WNozzleClean::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kCleanHead1:
            // Clear the bit, then set it from the box: with both heads on (3), switching head 1
            // off gives 3 & ~1 = 2.
            fHeads = (fHeads & ~1) | (source_on(message) ? 1 : 0);
            break;
        case kCleanHead2:
            fHeads = (fHeads & ~2) | (source_on(message) ? 2 : 0);
            break;
        case kActionPrint: {
            int32 selection = fHeads & 3;
            if (selection == 0) {
                close(this);
                break;
            }
            // The selector counts differently from the mask: 1 and 2 name one head, and both
            // together (3) become 0.
            uint8 selector = selection == 3 ? 0 : uint8(selection);
            run_maintenance([selector](MPrinter& printer) { printer.CleanHeads(selector); });
            break;
        }
        case kCheckToCheck:
            fUtils.SendMessage(kUtilsNozzleCheck);
            close(this);
            break;
        case kActionClose:
            close(this);
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

// ---- head alignment

WSetAlignment::WSetAlignment() : XIEWindow("w:set_alignment", Y_MODAL_APP_WINDOW_FEEL)
{
    run_maintenance([](MPrinter& printer) { printer.PrintAlignmentSheet(); });
    Show();
}

void WSetAlignment::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case 10:
        case 18:
        case 23:
        case 27: {
            // The four boxes become bits for rows 0 to 3: code 23 gives 4, which is row 2 and
            // later shows as "Pattern #3".
            int32 bit = message->what == 10 ? 1 : message->what == 18 ? 2 : message->what == 23 ? 4 : 8;
            fRows = (fRows & ~bit) | (source_on(message) ? bit : 0);
            break;
        }
        case kAlignmentNext: {
            int32 rows = fRows & 15;
            if (rows == 0) {
                close(this);
                break;
            }
            run_maintenance([rows](MPrinter& printer) { printer.PrintAlignmentRows(rows); });
            if (fPattern != nullptr && fPatternMessenger.LockTarget()) {
                fPattern->Activate();
                fPattern->Unlock();
            } else {
                fPattern = new WSetPattern(rows);
                fPatternMessenger = YMessenger(fPattern);
            }
            break;
        }
        case kAlignmentClose:
            close(this);
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

WSetPattern::WSetPattern(int32 rows) : XIEWindow("w:set_pattern", Y_MODAL_APP_WINDOW_FEEL), fPending(rows & 15)
{
    // Looked up before NextRow, which writes the starting value into this field.
    if (Lock()) {
        fValue = dynamic_cast<YTextControl*>(FindView("tc:value"));
        Unlock();
    }
    NextRow();
    Show();
}

// Moves to the lowest row still pending. Rows 10 (binary 1010) give row 1, then row 3, then 4,
// which means that no row is left.
void WSetPattern::NextRow()
{
    if (fPending == 0) {
        fRow = 4;
        return;
    }
    int32 row = 0;
    while (!(fPending & (1 << row)))
        row++;
    // Taken out as soon as it is shown, so fPending is 0 while the last row is on screen; the send
    // branch tells the last row by that.
    fPending &= ~(1 << row);
    fRow = row;
    char text[32];
    snprintf(text, sizeof(text), "Pattern #%d", int(row + 1));
    SetText("sv:pattern", text);
    if (fValue != nullptr && Lock()) {
        fValue->SetText("4");
        Unlock();
    }
}

void WSetPattern::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kPatternSend: {
            // After the last row fRow is 4, so another send that arrives before the window closes
            // does nothing.
            if (fRow >= 0 && fRow <= 3) {
                // A missing field, or text that does not start with a number, counts as 0.
                int32 value = fValue != nullptr ? int32(strtol(fValue->Text(), nullptr, 10)) : 0;
                const uint8 row = uint8(fRow);
                const bool last = fPending == 0;
                // Each row goes out in a stream of its own; the save and the new sheet come with
                // the last, so closing early sends no save.
                run_maintenance([row, value, last](MPrinter& printer) {
                    printer.SetAlignment(row, uint8(value));
                    if (last) {
                        printer.SaveAlignment();
                        printer.PrintAlignmentSheet();
                    }
                });
                if (last)
                    close(this);
            }
            NextRow();
            break;
        }
        case kPatternClose:
            close(this);
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

}   // namespace inkara
