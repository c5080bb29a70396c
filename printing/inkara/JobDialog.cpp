/*
 * Runs the print-job dialog as a blocking call. Go copies the settings, fills the controls, shows
 * the window and waits on a semaphore while the window handles its messages; QuitRequested settles
 * the outcome and releases it. The shared state is fResult, whose `what` is 'CNCL' until Print or
 * Preview makes it 'GOOD'. The window's handlers test it for null because it disappears on cancel
 * and once Go has taken it. Page numbers are kept from 0 and shown from 1.
 */
#include "JobDialog.h"

#include "Controls.h"
#include "Driver.h"
#include "Entries.h"
#include "Maintenance.h"
#include "Options.h"
#include "PrinterModel.h"

#include "Control.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessage.h"
#include "YMessageFilter.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace inkara {

namespace {

constexpr rgb_color kBarColor = {152, 152, 255, 255};
const char* const kNumberFields[] = {"tc:begin", "tc:end", "tc:copies"};

// The decimal number at the start of the text; 0 when there is none.
int64 leading_number(const char* text)
{
    int64 value = 0;
    for (const char* c = text; *c >= '0' && *c <= '9'; c++) {
        value = value * 10 + (*c - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is:
        // "99999999999" gives INT32_MAX.
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return value;
}

// Null both when no view has the name and when the view is of another type, so callers test one
// result for both.
YTextControl* text_control(YWindow* window, const char* name)
{
    return dynamic_cast<YTextControl*>(window->FindView(name));
}

// Printed as unsigned, so the value must not be negative.
void show_number(YTextControl* control, int64 value)
{
    char text[24];
    snprintf(text, sizeof(text), "%lu", (unsigned long)value);
    control->SetText(text);
}

}   // namespace

// The number fields take digits and editing keys ("tc:random" also '-'
// and ';'); Tab and Enter read the fields first.
class JobKeyFilter : public YMessageFilter {
public:
    explicit JobKeyFilter(WPrint* window) : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE, Y_KEY_DOWN), fWindow(window)
    {
    }

    // Decides per key press whether it reaches the view: keys for other views pass untouched, and
    // unwanted characters in the number fields are dropped.
    filter_result Filter(YMessage* message, YHandler** target) override
    {
        YHandler* handler = *target;
        // A key addressed to the window or to nobody is judged by the view that has the focus.
        if (handler == nullptr || handler == fWindow)
            handler = fWindow->CurrentFocus();
        bool random = false, ours = false;
        for (const char* name : {"tc:begin", "tc:end", "tc:copies", "tc:random"}) {
            YTextControl* control = text_control(fWindow, name);
            // The keys go to the text view inside the control, so that is what the handler is
            // compared with.
            if (control != nullptr && handler != nullptr && handler == control->TextView()) {
                ours = true;
                // Of the four names, only "tc:random" has an 'r' after the "tc:" prefix.
                random = name[3] == 'r';
            }
        }
        if (!ours)
            return Y_DISPATCH_MESSAGE;
        int32 modifiers = 0;
        message->FindInt32("modifiers", &modifiers);
        const char* bytes = nullptr;
        // Command-key shortcuts are not typed text and must not be filtered.
        if ((modifiers & Y_COMMAND_KEY) != 0 || message->FindString("bytes", &bytes) != Y_OK || bytes == nullptr)
            return Y_DISPATCH_MESSAGE;
        // Only the first byte is judged. As an unsigned value, the lead byte of a multi-byte
        // character is above 127 and falls to the default case, which drops it.
        const uint8 c = uint8(bytes[0]);
        switch (c) {
            case 9:
            case 10:
                // Read before the key is dispatched, so a corrected number already stands in the
                // field when the key takes effect.
                fWindow->ReadTextFields();
                return Y_DISPATCH_MESSAGE;
            case 1: case 4: case 5: case 8: case 11: case 12: case 16: case 127:
                return Y_DISPATCH_MESSAGE;
            case '-':
            case ';':
                return random ? Y_DISPATCH_MESSAGE : Y_SKIP_MESSAGE;
            default:
                // The range includes the space, where leading_number stops: "1 2" is read as 1.
                if ((c >= 27 && c <= 32) || (c >= '0' && c <= '9'))
                    return Y_DISPATCH_MESSAGE;
                return Y_SKIP_MESSAGE;
        }
    }

private:
    WPrint* fWindow;
};

// Only the lowest bit of each argument counts, which keeps the index in 0..3: orientation 1 and
// not centered is index 2, "bmp2067".
const char* WPrint::PagePicture(int32 orientation, int32 centered)
{
    static const char* const kPictures[] = {"bmp2065", "bmp2064", "bmp2067", "bmp2066"};
    return kPictures[(orientation & 1) * 2 + (centered & 1)];
}

// Bit 0 is the assembled box and bit 1 the order box; 2, order alone, gives "bmp2041".
const char* WPrint::OrderPicture(int32 pageOrder)
{
    static const char* const kPictures[] = {"bmp2040", "bmp2042", "bmp2041", "bmp2043"};
    return kPictures[pageOrder & 3];
}

// The semaphore starts at 0, so Go waits until QuitRequested releases it.
WPrint::WPrint()
    : XIEWindow("w:print"),
      fDone(create_sem(0, "WPrint")),
      fKeyFilter(new JobKeyFilter(this))
{
    if (Lock()) {
        AddCommonFilter(fKeyFilter);
        Unlock();
    }
}

WPrint::~WPrint()
{
    if (Lock()) {
        // The filter points back to this window and is still in the window's list, so it is taken
        // out before it is deleted.
        RemoveCommonFilter(fKeyFilter);
        Unlock();
    }
    delete fKeyFilter;
    for (YMessenger* messenger : {&fAboutMessenger, &fOptionsMessenger, &fUtilsMessenger}) {
        // LockTarget fails for a window that has already gone, so the stored window pointers are
        // not needed here; Quit is called with the lock held.
        if (messenger->LockTarget()) {
            YLooper* looper = nullptr;
            messenger->Target(&looper);
            if (looper != nullptr)
                looper->Quit();
        }
    }
    // Null when Go has handed the result on, so the caller's message is not deleted here.
    delete fResult;
    delete_sem(fDone);
}

// Brings the numbers into range and writes corrections back to the fields. Begin "5" with end "3"
// becomes 4 and 2, then 4 and 4, and the end field shows "5". Nothing changes unless all three
// controls exist. In range mode 2 the page range stays as it was.
void WPrint::ReadTextFields()
{
    if (!Lock())
        return;
    YTextControl* copies = text_control(this, "tc:copies");
    YTextControl* begin = text_control(this, "tc:begin");
    YTextControl* end = text_control(this, "tc:end");
    if (copies != nullptr && begin != nullptr && end != nullptr) {
        fCopies = int32(leading_number(copies->Text()));
        if (fCopies < 1) {
            fCopies = 1;
            copies->SetText("1");
        }
        if (fRangeMode == 1) {
            // An empty field reads as 0 and so becomes -1, which is raised to the first page
            // below.
            fBegin = int32(leading_number(begin->Text()) - 1);
            fEnd = int32(leading_number(end->Text()) - 1);
            if (fBegin < 0) {
                fBegin = 0;
                begin->SetText("1");
            }
            if (fEnd < fBegin) {
                fEnd = fBegin;
                show_number(end, int64(fBegin) + 1);
            }
        } else if (fRangeMode == 0) {
            fBegin = 0;
            fEnd = INT32_MAX;
        }
    }
    Unlock();
}

// Mode 0 is all pages, 1 the selected range and 2 the random pages. Mode 2 returns before the
// begin and end fields are touched, so they keep their enabled state.
void WPrint::SetRangeMode(int32 mode)
{
    fRangeMode = mode;
    if (mode == 2)
        return;
    if (!Lock())
        return;
    for (const char* name : {"tc:begin", "tc:end"})
        if (YTextControl* control = text_control(this, name))
            control->SetEnabled(mode == 1);
    Unlock();
}

void WPrint::ShowPageOrder()
{
    show_bitmap(this, "v:icn_copies", OrderPicture(fPageOrder));
}

// Brings an open window to the front; false tells the caller to create one. The pointer may be
// stale after the user closed the window, so it is used only once the messenger has locked its
// target.
bool WPrint::Activate(YMessenger& messenger, YWindow* window)
{
    if (window == nullptr || !messenger.LockTarget())
        return false;
    window->Activate();
    window->Unlock();
    return true;
}

// Returns a new message that the caller must delete, or null when the dialog was cancelled; the
// settings passed in are not changed. The window is quit before the return, so it must not be used
// afterwards. Since this call blocks until QuitRequested runs, it must not be made from the
// window's own thread.
YMessage* WPrint::Go(const char* title, const YMessage* settings)
{
    SetTitle(title);
    fResult = new YMessage(*settings);
    fGivenCode = fResult->what;
    // Any way of closing other than Print or Preview therefore counts as a cancel. The caller's
    // own code is kept in fGivenCode and put back on success.
    fResult->what = 'CNCL';
    fCopies = std::max(1, read_int32(fResult, "copies", 1));
    fBegin = read_int32(fResult, "begin", 0);
    fEnd = read_int32(fResult, "end", INT32_MAX);
    fPageOrder = read_int32(fResult, "page_order", 0);
    fPreview = read_int32(fResult, "preview", 0);
    float scale;
    fScale = fResult->FindFloat("scale", &scale) == Y_OK ? scale : 100;
    const int32 quality = read_int32(fResult, "quality", 1);
    // Defaults are written back so that the options dialog and the caller find these fields even
    // if the settings lacked them.
    store_int32(fResult, "quality", quality);
    for (const char* name : {"unidirectionnal", "paper_type", "microweave"})
        store_int32(fResult, name, read_int32(fResult, name, 1));
    store_int32(fResult, "color", read_int32(fResult, "color", 0));
    MDefinePrinter* model = current_model();
    ResolutionEntry* resolution = nullptr;
    if (model != nullptr && model->Resolution(&resolution, quality) == 0 && resolution != nullptr) {
        store_float(fResult, "printer_x_dpi", float(resolution->x));
        store_float(fResult, "printer_y_dpi", float(resolution->y));
    }

    show_bitmap(this, "v:icn_page",
        PagePicture(read_int32(fResult, "orientation", 0), read_int32(fResult, "centered", 0)));
    ShowPageOrder();
    SetValue("cb:assembled", (fPageOrder & 1) ? Y_CONTROL_ON : Y_CONTROL_OFF);
    SetValue("cb:order", (fPageOrder & 2) ? Y_CONTROL_ON : Y_CONTROL_OFF);
    SetNumber("tc:copies", uint32(fCopies));
    // Exactly 0 to INT32_MAX means all pages. Any other range is shown counted from 1: 2 to 4
    // appears as 3 and 5.
    const bool all = fBegin == 0 && fEnd == INT32_MAX;
    SetValue("rb:all_pages", all ? Y_CONTROL_ON : Y_CONTROL_OFF);
    SetValue("rb:select_page", all ? Y_CONTROL_OFF : Y_CONTROL_ON);
    SetValue("rb:random_page", Y_CONTROL_OFF);
    if (!all) {
        SetNumber("tc:begin", uint32(fBegin) + 1);
        // Converted to unsigned before the addition, as INT32_MAX + 1 would overflow a signed
        // number.
        SetNumber("tc:end", uint32(fEnd) + 1);
    }
    SetRangeMode(all ? 0 : 1);

    auto* slider = new SSlider(YRect(0, 0, 0, 0), nullptr, "Page scaling", new YMessage('.scl'), 10, 100);
    // On success the window has the slider; on failure it still belongs to this method, which
    // deletes it.
    if (ReplaceView("hslid:scale", slider) == 0) {
        if (Lock()) {
            slider->SetValue(int32(fScale));
            slider->SetBarColor(kBarColor);
            Unlock();
        }
    } else {
        delete slider;
    }
    // Comes after SetRangeMode, because the mode decides whether the range fields are read.
    ReadTextFields();
    int32 value = 0;
    ShowView("pt:utils", model != nullptr && model->HasMaintenance(0, &value) != 0);

    Show();
    // A signal can interrupt the wait without the dialog having ended, so only that case waits
    // again.
    while (acquire_sem(fDone) == Y_INTERRUPTED) {
    }
    YMessage* result = nullptr;
    if (Lock()) {
        // Moved to a local first: Quit ends the window, and the destructor deletes whatever
        // fResult still holds.
        result = fResult;
        fResult = nullptr;
        // The options dialog goes first: nothing of it may arrive for a
        // result that has been handed on.
        if (fOptionsMessenger.LockTarget())
            fOptions->Quit();
        Quit();
    }
    return result;
}

void WPrint::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case '.scl': {
            void* source = nullptr;
            // The cast relies on '.scl' being sent by a control, as the slider set up in Go does.
            if (message->FindPointer("source", &source) == Y_OK && source != nullptr)
                fScale = float(static_cast<YControl*>(source)->Value());
            break;
        }
        case kJobAbout:
            if (!Activate(fAboutMessenger, fAbout)) {
                fAbout = new WAbout(Title());
                fAboutMessenger = YMessenger(fAbout);
            }
            break;
        case kJobAllPages:
            SetRangeMode(0);
            break;
        case kJobSelectPages:
            SetRangeMode(1);
            break;
        case kJobRandomPages:
            SetRangeMode(2);
            break;
        case kJobAssembled:
            // Flips one bit per click, which matches the boxes only because Go set them from the
            // same bits.
            fPageOrder ^= 1;
            ShowPageOrder();
            break;
        case kJobOrder:
            fPageOrder ^= 2;
            ShowPageOrder();
            break;
        case kJobPrint:
        case kJobPreview:
            // Marked before the quit request is posted, because QuitRequested reads the mark.
            // After the dialog has ended, a late click changes nothing.
            if (fResult != nullptr && !fEnded)
                fResult->what = 'GOOD';
            fPreview = message->what == kJobPreview ? 1 : 0;
            PostMessage(Y_QUIT_REQUESTED);
            break;
        case kJobCancel:
            PostMessage(Y_QUIT_REQUESTED);
            break;
        case kJobOptions:
            if (!Activate(fOptionsMessenger, fOptions) && fResult != nullptr) {
                try {
                    auto* options = new WOptions;
                    fOptions = options;
                    // Stored before Setup runs, so a window whose Setup throws can still be found
                    // and quit.
                    fOptionsMessenger = YMessenger(options);
                    options->Setup("Options", fResult, YMessenger(this));
                } catch (...) {
                    // Reported here so that the exception does not leave the message handler.
                    report_exception(std::current_exception());
                }
            }
            break;
        case kOptionsClosed:
            // A late answer from the options dialog finds no result and is dropped.
            if (fResult != nullptr)
                apply_options(message, fResult);
            break;
        case kJobUtils:
            if (!Activate(fUtilsMessenger, fUtils)) {
                fUtils = new WUtils;
                fUtilsMessenger = YMessenger(fUtils);
            }
            break;
        default:
            XIEWindow::MessageReceived(message);
    }
}

// Settles the result and wakes Go. It returns false each time, because Go itself quits the window
// after taking the result.
bool WPrint::QuitRequested()
{
    // Ended once: a close after Print must not undo it.
    if (fEnded)
        return false;
    fEnded = true;
    if (fResult != nullptr) {
        if (fResult->what == 'GOOD') {
            // Picks up numbers typed just before Print, without Tab or Enter.
            ReadTextFields();
            store_int32(fResult, "copies", fCopies);
            store_int32(fResult, "begin", fBegin);
            store_int32(fResult, "end", fEnd);
            store_int32(fResult, "page_order", fPageOrder);
            store_int32(fResult, "preview", fPreview);
            store_float(fResult, "scale", fScale);
            fResult->what = fGivenCode;
        } else {
            // With fResult null, Go returns null, which is how the caller learns of the cancel.
            delete fResult;
            fResult = nullptr;
        }
    }
    // Released last, so fResult is final when Go wakes; fEnded ensures this happens once.
    release_sem(fDone);
    return false;
}

}   // namespace inkara
