/*
 * Runs the page setup and user page dialogs and turns the choices made there into the page fields
 * of the settings. WPageFormat edits a copy of the settings: its controls change fChoice, and
 * after an OK QuitRequested has store_page_setup write that choice into the copy. The result goes
 * back through Go, which waits on a semaphore, or in a kPageSetupDone message to the owner.
 * Picking format 0 opens WUserpage, which returns its page as bytes in a 'UDPF' message. Page
 * records count in 1/360 inch; the dialogs show the caller's unit.
 */
#include "PageSetup.h"

#include "Controls.h"
#include "Driver.h"
#include "Generator.h"
#include "JobDialog.h"
#include "Options.h"

#include "Beep.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "TextControl.h"
#include "TextView.h"
#include "YMessageFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>

namespace inkara {

namespace {

constexpr const char* kNoPrinter = "Spoolard:\nNo Printer Selected!";
// Type of the "UserdefPage" data: WUserpage::Invoke adds it and WPageFormat looks it up under the
// same code, so both must agree.
constexpr type_code kPageType = 'page';

// The archive name, once it is sure there is a printer model; a dialog
// without one is never built.
const char* needing_model(const char* archive)
{
    // Runs while the base class argument is evaluated, so the throw comes before any window exists
    // that would need closing.
    if (current_model() == nullptr)
        throw DriverError(kNoPrinter);
    return archive;
}

void set_rect(YMessage* message, const char* name, YRect value)
{
    if (message->HasData(name, Y_RECT_TYPE))
        message->ReplaceRect(name, value);
    else
        message->AddRect(name, value);
}

// The decimal number at the start of a text field, or 0.
uint32 leading_number(const char* text)
{
    while (*text == ' ')
        text++;
    // Parsing stops at the first character that is no digit: "12x" gives 12, and an empty field
    // gives 0, which ReadCopies turns into 1.
    return uint32(strtoul(text, nullptr, 10));
}

// Keys for the copies field only (it sits in a window of other controls).
class CopiesKeyFilter : public YMessageFilter {
public:
    // The callback is ReadCopies of the window that owns the filter, so the filter must not
    // outlive that window; ~WPageFormat removes and deletes it.
    explicit CopiesKeyFilter(YWindow* window, std::function<void()> readCopies)
        : YMessageFilter(Y_KEY_DOWN),
          fWindow(window),
          fReadCopies(std::move(readCopies))
    {
    }

    filter_result Filter(YMessage* message, YHandler** target) override
    {
        // Looked up anew for each key, because the field may leave the window with the advanced
        // panel; while it is gone all keys pass.
        auto* copies = dynamic_cast<YTextControl*>(fWindow->FindView("tc:copies"));
        // Keys come to the window, which hands them to its focus.
        YHandler* handler = *target == fWindow ? fWindow->CurrentFocus() : *target;
        if (copies == nullptr || handler == nullptr || handler != copies->TextView())
            return Y_DISPATCH_MESSAGE;
        const char* bytes = nullptr;
        // Tab and Enter end the entry, so the number is read, and put right if need be, before the
        // key itself is dispatched.
        if (message->FindString("bytes", &bytes) == Y_OK && bytes != nullptr && (bytes[0] == Y_TAB || bytes[0] == Y_ENTER))
            fReadCopies();
        return number_key_passes(message, false) ? Y_DISPATCH_MESSAGE : Y_SKIP_MESSAGE;
    }

private:
    YWindow* fWindow;
    std::function<void()> fReadCopies;
};

// Keys for every field of the user page window: sizes may have a point.
class SizeKeyFilter : public YMessageFilter {
public:
    SizeKeyFilter() : YMessageFilter(Y_KEY_DOWN) {}
    filter_result Filter(YMessage* message, YHandler**) override
    {
        return number_key_passes(message, true) ? Y_DISPATCH_MESSAGE : Y_SKIP_MESSAGE;
    }
};

YMenu* menu_of(YWindow* window, const char* name)
{
    auto* field = dynamic_cast<YMenuField*>(window->FindView(name));
    return field != nullptr ? field->Menu() : nullptr;
}

}   // namespace

// Decides whether a key may reach a number field. Command shortcuts and messages without
// characters pass, so a paste can still bring in other text; ReadCopies and WUserpage::Accept
// therefore check the value again.
bool number_key_passes(YMessage* keyDown, bool point)
{
    int32 modifiers = 0;
    keyDown->FindInt32("modifiers", &modifiers);
    const char* bytes = nullptr;
    if ((modifiers & Y_COMMAND_KEY) != 0 || keyDown->FindString("bytes", &bytes) != Y_OK || bytes == nullptr)
        return true;
    // Only the first byte counts. A character outside ASCII starts with a byte of 128 or more and
    // is refused, as is '-'; '.' passes only when `point` is set.
    const uint8 c = uint8(bytes[0]);
    // Tab, Enter, Home, End, Insert, Backspace, the page keys, the
    // function keys, Escape, the arrows, the space and Delete.
    static const uint8 kKeys[] = {1, 4, 5, 8, 9, 10, 11, 12, 16, 27, 28, 29, 30, 31, 32, 127};
    return (c >= '0' && c <= '9') || (point && c == '.') || std::find(std::begin(kKeys), std::end(kKeys), c) != std::end(kKeys);
}

// `unit` is the number of units in an inch. With 2.54 and "cm", a width of 2976 becomes 2976 / 360
// * 2.54, shown as " 21.0". The last two bytes of the format are a superscript two in UTF-8.
std::string page_format_label(const PageFormatRecord& record, float unit, const char* unitName)
{
    char label[256];
    snprintf(label, sizeof(label), "%s (%5.1f x %5.1f %s\xC2\xB2)", record.name != nullptr ? record.name : "",
        double(float(record.PaperWidth()) / 360.0f * unit), double(float(record.PaperHeight()) / 360.0f * unit),
        unitName);
    return label;
}

// Writes the choice and its three rectangles into the settings. The record is taken by value
// because centring and turning change it. The order matters: centre first, then store the
// printer's rectangle, then turn for the other two.
void store_page_setup(YMessage* settings, const PageChoice& choice, PageFormatRecord record)
{
    store_int32(settings, "copies", choice.copies);
    store_int32(settings, "idx_page", choice.pageIndex);
    store_int32(settings, "orientation", choice.orientation);
    store_int32(settings, "page_order", choice.pageOrder);
    store_int32(settings, "centered", choice.centred);
    if (choice.centred != 0) {
        // Even margins: the larger of each pair on both sides.
        if (record.top > record.bottom) {
            // The larger margin is kept and the printable height pays for it, so the paper height
            // stays the same: top 120, height 3000, bottom 40 become 120, 2920, 120. The min keeps
            // the unsigned height from wrapping below zero.
            record.height -= std::min(record.height, record.top - record.bottom);
            record.bottom = record.top;
        } else {
            record.height -= std::min(record.height, record.bottom - record.top);
            record.top = record.bottom;
        }
        if (record.left > record.right) {
            record.width -= std::min(record.width, record.left - record.right);
            record.right = record.left;
        } else {
            record.width -= std::min(record.width, record.right - record.left);
            record.left = record.right;
        }
    }
    // The printer's rectangle stays portrait: the page is turned when it
    // is rendered.
    set_rect(settings, "printer_rect", YRect(float(record.left), float(record.top), float(record.left + record.width),
        float(record.top + record.height)));
    // A quarter turn counterclockwise: the top margin becomes the left one, the right the top, the
    // bottom the right and the left the bottom. Margins left 10, top 20, right 30, bottom 40
    // become left 20, top 30, right 40, bottom 10.
    if (choice.orientation == 1) {
        PageFormatRecord turned = record;
        turned.left = record.top;
        turned.width = record.height;
        turned.right = record.bottom;
        turned.top = record.right;
        turned.height = record.width;
        turned.bottom = record.left;
        record = turned;
    }
    const float k = 0.2f;   // 1/360 inch to 1/72 inch
    // Both rectangles are in 1/72 inch and already turned, unlike "printer_rect" in 1/360 inch: a
    // paper width of 3600 is stored as 720.
    set_rect(settings, "paper_rect", YRect(0, 0, float(record.PaperWidth()) * k, float(record.PaperHeight()) * k));
    set_rect(settings, "printable_rect", YRect(float(record.left) * k, float(record.top) * k,
        float(record.left + record.width) * k, float(record.top + record.height) * k));
    store_float(settings, "page_settings_dpi", 72.0f);
    store_float(settings, "printer_settings_dpi", 360.0f);
}

// Flattens a page for a message. Each field is written low byte first whatever the machine's own
// order: a width of 3000 (0x0BB8) gives B8 0B 00 00 at bytes 8 to 11. page_format_from_bytes reads
// the same layout.
std::string page_format_bytes(const PageFormatRecord& record)
{
    // A zero where the name pointer stands, then the six fields.
    std::string bytes(kPageFormatBytes, '\0');
    const uint32 fields[] = {record.left, record.width, record.right, record.top, record.height, record.bottom};
    for (size_t i = 0; i < 6; i++)
        for (size_t b = 0; b < 4; b++)
            bytes[4 + i * 4 + b] = char((fields[i] >> (8 * b)) & 0xFF);
    return bytes;
}

// Refuses data of any other size and leaves the record untouched then. The name is not set on
// success either; the caller must point it at a string that lives long enough.
bool page_format_from_bytes(const void* data, ssize_t size, PageFormatRecord* record)
{
    if (data == nullptr || size != ssize_t(kPageFormatBytes))
        return false;
    const uint8* bytes = static_cast<const uint8*>(data);
    uint32 fields[6];
    for (size_t i = 0; i < 6; i++) {
        fields[i] = 0;
        for (size_t b = 0; b < 4; b++)
            fields[i] |= uint32(bytes[4 + i * 4 + b]) << (8 * b);
    }
    record->left = fields[0];
    record->width = fields[1];
    record->right = fields[2];
    record->top = fields[3];
    record->height = fields[4];
    record->bottom = fields[5];
    return true;
}

// ---- the page setup

WPageFormat::WPageFormat(YMessage* settings, YMessage* unit, bool waiting, YMessenger owner)
    : XIEWindow(needing_model("w:page_format")),
      fResult(new YMessage(*settings)),
      fGivenCode(settings->what),
      fOwner(owner),
      fDone(create_sem(0, "WPageFormat")),
      fWaiting(waiting)
{
    if (!waiting)
        SetFeel(Y_MODAL_APP_WINDOW_FEEL);
    // The result counts as cancelled until OK sets 'GOOD', so closing the window in any other way
    // discards the choice. The caller's own code waits in fGivenCode and is put back on
    // acceptance.
    fResult->what = 'CNCL';
    fKeyFilter = new CopiesKeyFilter(this, [this] { ReadCopies(); });
    AddCommonFilter(fKeyFilter);
    float factor;
    // A missing, zero or negative unit leaves fUnit as it was; OpenUserPage divides by it.
    if (unit != nullptr && unit->FindFloat("unit", &factor) == Y_OK && factor > 0)
        fUnit = factor;
    const char* name = nullptr;
    if (unit != nullptr && unit->FindString("unit_name", &name) == Y_OK && name != nullptr)
        fUnitName = name;

    MDefinePrinter* model = current_model();
    // The user page starts with the size of the model's default format, or of format 0 when the
    // default cannot be read.
    const int32 defaultIndex = model->DefaultPageFormat();
    if (model->PageFormat(&fUserPage, defaultIndex) != Y_OK)
        model->PageFormat(&fUserPage, 0);

    Lock();
    YMenu* sizes = menu_of(this, "mf:size");
    YMenu* logical = menu_of(this, "mf:logic_size");
    PageFormatRecord record;
    // The model does not say how many formats it has; the first index it refuses ends the list.
    for (int32 i = 0; model->PageFormat(&record, i) == Y_OK; i++) {
        if (i == 0) {
            // The user page stands for format 0, under its name.
            fUserPageName = record.name != nullptr ? record.name : "";
            record = fUserPage;
            record.name = fUserPageName.c_str();
        }
        const std::string label = page_format_label(record, fUnit, fUnitName.c_str());
        for (YMenu* menu : {sizes, logical}) {
            if (menu == nullptr)
                continue;
            auto* message = new YMessage('MNPF');
            message->AddInt32("index_page", i);
            menu->AddItem(new YMenuItem(label.c_str(), message));
            // The separator moves the later formats down by one: format 1 is item 2. MarkPage
            // counts on this.
            if (i == 0)
                menu->AddSeparatorItem();
        }
    }
    // The record only points into fUserPageName, so that string must not change while fUserPage is
    // in use.
    fUserPage.name = fUserPageName.c_str();
    Unlock();

    // The advanced options open and close with a disclosure triangle.
    Lock();
    auto* toggle = dynamic_cast<YControl*>(FindView("bc:advanced_options"));
    MSpinButton* spin = nullptr;
    if (toggle != nullptr) {
        // The new button takes over the old control's name, label, flags and a copy of its
        // message, so it is found and reports just as the old one did.
        spin = new MSpinButton(YRect(0, 0, 0, 0), toggle->Name(), toggle->Label(),
            toggle->Message() != nullptr ? new YMessage(*toggle->Message()) : nullptr, toggle->ResizingMode(),
            toggle->Flags());
    }
    Unlock();
    // When the exchange fails the button belongs to no window and is freed here; the plain control
    // stays in use.
    if (spin != nullptr && ReplaceView("bc:advanced_options", spin) != 0)
        delete spin;
    fChoice.copies = read_int32(fResult, "copies", 1);
    fChoice.pageIndex = read_int32(fResult, "idx_page", defaultIndex);
    fChoice.orientation = read_int32(fResult, "orientation", 0);
    fChoice.pageOrder = read_int32(fResult, "page_order", 0);
    fChoice.centred = read_int32(fResult, "centered", 0);
    // A user page is not kept from one page setup to the next; neither is
    // a format the model does not have.
    if (fChoice.pageIndex == 0 || model->PageFormat(&record, fChoice.pageIndex) != Y_OK)
        fChoice.pageIndex = defaultIndex;

    SetValue("rb:portrait", 1 - fChoice.orientation);
    SetValue("rb:landscape", fChoice.orientation);
    SetValue("rb:maximum", 1 - fChoice.centred);
    SetValue("rb:centered", fChoice.centred);
    ShowPictures();
    // The page order is a pair of bits: bit 0 is "cb:assembled", bit 1 is "cb:order". A value of 2
    // sets only the second box.
    SetValue("cb:assembled", fChoice.pageOrder & 1);
    SetValue("cb:order", (fChoice.pageOrder >> 1) & 1);
    // A negative count from the settings is shown as 0, and the ReadCopies below turns that into 1
    // in both the field and fChoice.
    SetNumber("tc:copies", uint32(std::max<int32>(fChoice.copies, 0)));
    MarkPage(fChoice.pageIndex);
    ReadCopies();

    // The advanced panel starts closed.
    Lock();
    // Once removed, the panel is no longer freed with the window's views; fAdvanced keeps it until
    // ShowAdvanced or QuitRequested adds it back, or the destructor deletes it.
    fAdvanced = FindView("v:advanced");
    if (fAdvanced != nullptr)
        fAdvanced->RemoveSelf();
    if (YView* root = FindView("root"))
        ResizeTo(Frame().Width(), root->Frame().Height());
    Unlock();
}

WPageFormat::~WPageFormat()
{
    if (RemoveCommonFilter(fKeyFilter))
        delete fKeyFilter;
    // Null already when Go has handed the result to its caller or a cancel has freed it.
    delete fResult;
    // Only a panel outside the window is deleted here; an attached one is freed with the window's
    // other views.
    if (fAdvanced != nullptr && fAdvanced->Parent() == nullptr && fAdvanced->Window() == nullptr)
        delete fAdvanced;
    delete_sem(fDone);
}

// Shows the dialog. Without waiting it returns null at once and the result comes later as
// kPageSetupDone. When waiting, it blocks until QuitRequested releases fDone, then returns the
// settings, which the caller must delete, or null after a cancel. The wait must not run in the
// window's own thread, which has to handle the closing.
YMessage* WPageFormat::Go()
{
    Show();
    if (!fWaiting)
        return nullptr;
    while (acquire_sem(fDone) == Y_INTERRUPTED) {
    }
    Lock();
    YMessage* result = fResult;
    // Taken out of the window before Quit, since the destructor would delete it; after Quit no
    // member may be touched.
    fResult = nullptr;
    Quit();
    return result;
}

void WPageFormat::MarkPage(int32 index)
{
    Lock();
    if (YMenu* sizes = menu_of(this, "mf:size")) {
        // Item 0 is the user page, then the separator.
        if (YMenuItem* item = sizes->ItemAt(index == 0 ? 0 : index + 1))
            item->SetMarked(true);
    }
    Unlock();
}

void WPageFormat::ReadCopies()
{
    Lock();
    // The field may be in the closed advanced panel.
    YView* view = FindView("tc:copies");
    if (view == nullptr && fAdvanced != nullptr && fAdvanced->Window() == nullptr)
        view = fAdvanced->FindView("tc:copies");
    if (auto* field = dynamic_cast<YTextControl*>(view)) {
        uint32 copies = leading_number(field->Text());
        // Zero, an empty field or a number too large for an int32 counts as one copy, and the
        // field is rewritten to show the number really used.
        if (copies < 1 || copies > uint32(INT32_MAX)) {
            copies = 1;
            field->SetText("1");
        }
        fChoice.copies = int32(copies);
    }
    Unlock();
}

void WPageFormat::ShowPictures()
{
    // The job dialog's pictures of the same choices.
    SetBitmap("v:icn_printer", WPrint::PagePicture(fChoice.orientation, fChoice.centred));
    SetBitmap("v:icn_copies", WPrint::OrderPicture(fChoice.pageOrder));
}

// Opens (1) or closes (0) the advanced panel with a small animation. A repeated value is ignored,
// so the panel is not added or removed twice.
void WPageFormat::ShowAdvanced(int32 value)
{
    if (value == fAdvancedShown || fAdvanced == nullptr)
        return;
    YView* root = FindView("root");
    const float rootHeight = root != nullptr ? root->Frame().Height() : Frame().Height();
    const float h = std::ceil(fAdvanced->Frame().Height());
    // The steps cover whole tens only: a panel 96 high moves 9 steps, 90 in all, and the closing
    // ResizeTo adds the missing 6.
    const int32 steps = int32(h) / 10;
    if (value == 0) {
        fAdvanced->RemoveSelf();
        for (int32 i = 0; i < steps; i++) {
            ResizeBy(0, -10);
            Flush();
        }
        ResizeTo(Frame().Width(), rootHeight);
    } else {
        AddChild(fAdvanced);
        for (int32 i = 0; i < steps; i++) {
            ResizeBy(0, 10);
            Flush();
        }
        ResizeTo(Frame().Width(), rootHeight + h);
        ShowPictures();
    }
    fAdvancedShown = value;
}

void WPageFormat::OpenUserPage()
{
    YMessage message('UDPF');
    message.AddFloat("width", float(fUserPage.PaperWidth()));
    message.AddFloat("height", float(fUserPage.PaperHeight()));
    // The factor is the number of 1/360 inch in one of the user's units, about 141.7 for
    // centimetres; the width and height in the message stay in 1/360 inch.
    auto* window = new WUserpage(&message, YMessenger(this), 360.0f / fUnit, fUnitName.c_str());
    AddChildWindow(window);
}

void WPageFormat::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'MNPF':
        // The index is already 0 while the user page window is open; if that is cancelled, the
        // choice stays on the user page with the size it had before.
        fChoice.pageIndex = read_int32(message, "index_page", fChoice.pageIndex);
        if (fChoice.pageIndex == 0)
            OpenUserPage();
        break;
    // WUserpage's answer. Data of the wrong type or size is dropped and the former user page
    // stays.
    case 'UDPF': {
        const void* data = nullptr;
        ssize_t size = 0;
        PageFormatRecord page;
        if (message->FindData("UserdefPage", kPageType, &data, &size) != Y_OK
            || !page_format_from_bytes(data, size, &page))
            break;
        fUserPage = page;
        // The name does not travel in the bytes, so it is set again from the string this window
        // owns.
        fUserPage.name = fUserPageName.c_str();
        if (YMenu* sizes = menu_of(this, "mf:size")) {
            if (YMenuItem* item = sizes->ItemAt(0)) {
                item->SetLabel(page_format_label(fUserPage, fUnit, fUnitName.c_str()).c_str());
                item->SetMarked(true);
            }
        }
        break;
    }
    case 187:
        ShowAdvanced(read_int32(message, "value", 0));
        break;
    case 106:
    case 108:
        fChoice.orientation = message->what == 106 ? 0 : 1;
        ShowPictures();
        break;
    case 102:
    case 104:
        fChoice.centred = message->what == 102 ? 0 : 1;
        ShowPictures();
        break;
    case 112:
        // The bit is flipped without asking the box for its state; that works because the
        // constructor sets both from the same value.
        fChoice.pageOrder ^= 1;
        ShowPictures();
        break;
    case 110:
        fChoice.pageOrder ^= 2;
        ShowPictures();
        break;
    case 96:
        // OK only marks the result; the choice is stored in QuitRequested, so every way of closing
        // takes the same path.
        if (fResult != nullptr)
            fResult->what = 'GOOD';
        PostMessage(Y_QUIT_REQUESTED);
        break;
    case 98:
        PostMessage(Y_QUIT_REQUESTED);
        break;
    case 153:
    case 155:
    case 161:
    case 164:
        break;
    default:
        XIEWindow::MessageReceived(message);
    }
}

void WPageFormat::StoreResult()
{
    ReadCopies();
    // Format 0 is the user page. It also steps in when the model is gone or no longer knows the
    // chosen format.
    PageFormatRecord record = fUserPage;
    if (fChoice.pageIndex != 0) {
        MDefinePrinter* model = current_model();
        if (model == nullptr || model->PageFormat(&record, fChoice.pageIndex) != Y_OK)
            record = fUserPage;
    }
    store_page_setup(fResult, fChoice, record);
}

bool WPageFormat::QuitRequested()
{
    // The panel goes with the window.
    if (fAdvanced != nullptr && fAdvanced->Window() == nullptr)
        AddChild(fAdvanced);
    IEWindow::QuitRequested();
    const bool accepted = fResult != nullptr && fResult->what == 'GOOD';
    // Go still needs the window and its result, so the answer is false here and Go closes the
    // window itself. A cancel leaves fResult null, which Go passes on.
    if (fWaiting) {
        if (accepted) {
            StoreResult();
            fResult->what = fGivenCode;
        } else {
            delete fResult;
            fResult = nullptr;
        }
        release_sem(fDone);
        return false;
    }
    // A cancel sends the owner nothing.
    if (accepted && fOwner.IsValid()) {
        StoreResult();
        fResult->what = fGivenCode;
        YMessage done(kPageSetupDone);
        done.AddMessage("settings", fResult);
        fOwner.SendMessage(&done);
    }
    return true;
}

// ---- the user page

WUserpage::WUserpage(YMessage* message, YMessenger target, float factor, const char* unitName)
    : XIEWindow(needing_model("w:userpage")),
      YInvoker(new YMessage(*message), target),
      fFactor(factor > 0 ? factor : 360.0f / 2.54f),
      fUnitName(unitName != nullptr ? unitName : "")
{
    // These limits serve twice: for the two labels below and for the check in Accept, which also
    // takes the page's margins from the smallest page.
    current_model()->UserPageLimits(&fSmallest, &fLargest);
    SetText("sv:unit_w", fUnitName.c_str());
    SetText("sv:unit_h", fUnitName.c_str());
    char text[128];
    snprintf(text, sizeof(text), "min: %5.1f x %5.1f %s\xC2\xB2", double(float(fSmallest.PaperWidth()) / fFactor),
        double(float(fSmallest.PaperHeight()) / fFactor), fUnitName.c_str());
    SetText("sv:min_size", text);
    snprintf(text, sizeof(text), "max: %5.1f x %5.1f %s\xC2\xB2", double(float(fLargest.PaperWidth()) / fFactor),
        double(float(fLargest.PaperHeight()) / fFactor), fUnitName.c_str());
    SetText("sv:max_size", text);
    float width = 0, height = 0;
    Message()->FindFloat("width", &width);
    Message()->FindFloat("height", &height);
    // This message is the template for the answer, so the sizes that only fill the fields are
    // taken out.
    Message()->RemoveName("width");
    Message()->RemoveName("height");
    Lock();
    for (auto [name, value] : {std::pair {"tc:width", width}, std::pair {"tc:height", height}}) {
        if (auto* field = dynamic_cast<YTextControl*>(FindView(name))) {
            // Shown to one decimal, so accepting unchanged fields can shift the size slightly:
            // 2980 in centimetres reads 21.0, which comes back as about 2976.
            snprintf(text, sizeof(text), "%5.1f", double(value / fFactor));
            field->SetText(text);
        }
    }
    fKeyFilter = new SizeKeyFilter;
    AddCommonFilter(fKeyFilter);
    if (auto* field = dynamic_cast<YTextControl*>(FindView("tc:width")))
        field->MakeFocus(true);
    Unlock();
    Show();
}

WUserpage::~WUserpage()
{
    if (RemoveCommonFilter(fKeyFilter))
        delete fKeyFilter;
}

status_t WUserpage::Invoke(YMessage* message)
{
    // The page is added to a copy, so the invoker's own message does not gather a further
    // "UserdefPage" with each call. fPage must have been filled by Accept.
    YMessage copy(message != nullptr ? *message : (Message() != nullptr ? *Message() : YMessage('UDPF')));
    const std::string bytes = page_format_bytes(fPage);
    copy.AddData("UserdefPage", kPageType, bytes.data(), ssize_t(bytes.size()));
    return YInvoker::Invoke(&copy);
}

void WUserpage::Accept()
{
    auto number = [this](const char* name) {
        auto* field = dynamic_cast<YTextControl*>(FindView(name));
        return field != nullptr ? strtof(field->Text(), nullptr) : 0.0f;
    };
    // The fields hold the paper size, the limits the printable one, so the margins come off first:
    // 21.0 cm is about 2976, and margins of 60 on each side leave 2856.
    const float w = number("tc:width") * fFactor - float(fSmallest.left + fSmallest.right);
    const float h = number("tc:height") * fFactor - float(fSmallest.top + fSmallest.bottom);
    // Written as a negated range so that a value that is not a number fails too. Out of range
    // beeps and leaves the window open for another try.
    if (!(w >= float(fSmallest.width) && w <= float(fLargest.width) && h >= float(fSmallest.height)
            && h <= float(fLargest.height))) {
        beep();
        return;
    }
    fPage = fSmallest;
    fPage.name = "User Defined page format";
    // The check above has bounded both values, so the conversion cannot go negative; it drops the
    // fraction, 2856.4 becoming 2856.
    fPage.width = uint32(w);
    fPage.height = uint32(h);
    Invoke();
    PostMessage(Y_QUIT_REQUESTED);
}

void WUserpage::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 77:
        Accept();
        break;
    case 79:
        PostMessage(Y_QUIT_REQUESTED);
        break;
    default:
        XIEWindow::MessageReceived(message);
    }
}

}   // namespace inkara
