#pragma once
// The inkjet driver's page setup. WPageFormat lets the user pick one of the
// printer model's page formats (or a page of their own size), portrait or
// landscape, the maximum or a centred printable area, the copies and their
// order; on OK it writes the paper, printable and printer rectangles into
// the job's settings. WUserpage asks for the size of the user-defined page
// within the model's limits and answers the page setup by message.
//
// A waiting page setup (the driver's config_page) blocks its caller in Go
// until it closes. One that does not wait (opened from the add-printer
// dialog) sends the accepted settings to its owner window as a
// kPageSetupDone message and never touches the owner's own message.

#include "DialogBase.h"
#include "PrinterModel.h"

#include "Invoker.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <string>

class YMessageFilter;
class YView;

namespace inkara {

// What a page setup that does not wait sends its owner when accepted: the
// new settings in the message field "settings".
inline constexpr uint32 kPageSetupDone = 'PFdn';

// The page setup's choices.
struct PageChoice {
    int32 copies = 1;
    int32 pageOrder = 0;     // bit 0 collated, bit 1 reverse order
    int32 orientation = 0;   // 0 portrait, 1 landscape
    int32 pageIndex = 0;     // 0 the user-defined page
    int32 centred = 0;       // 0 maximum printable area, 1 centred
};

// "NAME (WIDTH x HEIGHT UNIT²)", the paper in user units (unit: user units
// an inch).
std::string page_format_label(const PageFormatRecord& record, float unit, const char* unitName);
// Writes the choices and the page's paper, printable and printer
// rectangles into `settings`, each replacing a field of its name and type.
// `record` is the chosen page format.
void store_page_setup(YMessage* settings, const PageChoice& choice, PageFormatRecord record);
// The record as the 28 bytes the user page message carries, and back (the
// name is left to the receiver).
std::string page_format_bytes(const PageFormatRecord& record);
bool page_format_from_bytes(const void* data, ssize_t size, PageFormatRecord* record);

class WPageFormat : public XIEWindow {
public:
    // `settings` is read at once; `unit` gives "unit" and "unit_name". A
    // page setup that does not wait is modal to its application and
    // answers `owner`. Throws DriverError without a printer model.
    WPageFormat(YMessage* settings, YMessage* unit, bool waiting, YMessenger owner = YMessenger());
    ~WPageFormat() override;

    // Shows the window. Waiting: returns the new settings (the caller's)
    // or null when cancelled, and quits the window. Otherwise null at once.
    YMessage* Go();

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    void ReadCopies();
    void ShowPictures();
    void ShowAdvanced(int32 value);
    void OpenUserPage();
    void MarkPage(int32 index);
    void StoreResult();

    PageChoice fChoice;
    YMessage* fResult;          // what is being edited; 'CNCL' until accepted
    uint32 fGivenCode;
    YMessenger fOwner;
    YMessageFilter* fKeyFilter;
    sem_id fDone;
    int32 fAdvancedShown = 0;
    YView* fAdvanced = nullptr;   // kept while detached
    float fUnit = 2.54f;
    std::string fUnitName = "cm";
    bool fWaiting;
    PageFormatRecord fUserPage {};
    std::string fUserPageName;
};

class WUserpage : public XIEWindow, public YInvoker {
public:
    // `message` carries the floats "width" and "height" (the current user
    // page's paper in 1/360 inch); `factor` is 1/360 inch a user unit.
    WUserpage(YMessage* message, YMessenger target, float factor, const char* unitName);
    ~WUserpage() override;

    void MessageReceived(YMessage* message) override;
    // Sends a copy of the message (or of the invoker's) with "UserdefPage".
    status_t Invoke(YMessage* message = nullptr) override;

private:
    void Accept();

    PageFormatRecord fSmallest {};
    PageFormatRecord fLargest {};
    float fFactor;
    std::string fUnitName;
    PageFormatRecord fPage {};
    YMessageFilter* fKeyFilter;
};

// Whether a key typed into one of the dialogs' number fields goes through:
// digits, Tab, Enter, the editing and moving keys and the space, and the
// point when `point`; anything with the command key.
bool number_key_passes(YMessage* keyDown, bool point);

}   // namespace inkara
