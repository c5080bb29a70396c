/*
 * Fills three linked lists from the probe device and handles the buttons and keys that act on
 * them. Selecting a bus leads to ScanBus, which queries its devices, picks one and goes on to
 * ScanUnits for the logical units; selecting a device runs ScanUnits alone. fBus, fDevice and
 * fUnit hold the current choice, with -1 for none. The scans keep their findings in the entry
 * arrays, whose state field later decides what may be scanned or flashed: 1 marks a device that
 * answered, 2 the adapter itself. Scans, resets and flash steps run in the window's thread and
 * open the probe device anew each time.
 */
#include "TSCSIView.h"

#include "BusviewViews.h"

#include "Alert.h"
#include "AppFileInfo.h"
#include "Box.h"
#include "File.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YRoster.h"
#include "ground/Image.h"
#include "ground/Kernel.h"

#include <cstdio>
#include <cstring>

using namespace busview;

namespace {

const rgb_color kGrey = {224, 224, 224, 255};
const char* const kSignature = "application/x-vnd.Yeb-SCSI";

// The box over the whole view. The view lies wholly under it, so the
// window draws the box, not the view: the box's first drawing is the
// view's.
class MainBox : public YBox {
public:
    MainBox(YRect frame, bool* drawn)
        : YBox(frame, nullptr, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP, Y_FANCY_BORDER),
          fDrawn(drawn)
    {
    }
    void Draw(YRect updateRect) override
    {
        YBox::Draw(updateRect);
        *fDrawn = true;
    }

private:
    // Points at the view's fDrawn, which MessageReceived tests before it allows the first scan.
    bool* fDrawn;
};

// Tells whether a key is down right now, from a bitmap with eight keys to a byte, the lowest key
// in the highest bit. Key 0x3f is 63: byte 7, shift 7 - 7 = 0, so mask 1. Codes from 128 up lie
// outside the map and count as not held.
bool KeyHeld(uint32 rawKey)
{
    key_info info;
    if (get_key_info(&info) != Y_OK || rawKey >= 128)
        return false;
    return (info.key_states[rawKey / 8] & (1u << (7 - rawKey % 8))) != 0;
}

}   // namespace

TSCSIView::TSCSIView(YRect frame) : YView(frame, "SCSIView", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED)
{
    SetViewColor(kGrey);
    YRect boxFrame = Bounds().InsetByCopy(-1, -1);
    auto* box = new MainBox(boxFrame, &fDrawn);
    AddChild(box);
    // The box lies one pixel up and left of the view: children placed in
    // view coordinates move by one.
    auto inBox = [](YRect r) { return r.OffsetByCopy(1, 1); };
    fBuses = new TItem(inBox(YRect(5, 15, 565, 108)), "path", kBusList, this);
    fDevices = new TItem(inBox(YRect(5, 121, 281, 266)), "device", kDeviceList, this);
    fUnits = new TItem(inBox(YRect(289, 121, 565, 266)), "lun", kUnitList, this);
    box->AddChild(fBuses);
    box->AddChild(fDevices);
    box->AddChild(fUnits);
    fUpdate = new TButton(inBox(YRect(409, 278, 478, 297)), "update_button", "Update", kUpdateButton, this);
    fFlash = new TButton(inBox(YRect(329, 278, 398, 297)), "led_button", "Flash LED", kFlashLEDButton, this);
    fFlash->SetEnabled(false);
    fAbout = new TButton(inBox(YRect(489, 278, 558, 297)), "about_button", "About\xE2\x80\xA6", kAboutButton, this);
    box->AddChild(fUpdate);
    box->AddChild(fFlash);
    box->AddChild(fAbout);
    // fFocus starts at 0, the bus list, and this makes its box agree. SetFocusList could not do
    // it, as it returns early when the index is unchanged.
    fBuses->SetFocus(true);
}

TSCSIView::~TSCSIView() = default;

TItem* TSCSIView::ListBox(int32 index) const
{
    return index == kBusList ? fBuses : index == kDeviceList ? fDevices : fUnits;
}

void TSCSIView::AllAttached()
{
    YView::AllAttached();
    // With fBus at -1, the selection of row 0 counts as a change in MessageReceived and so starts
    // the first scan.
    fBus = fDevice = fUnit = -1;
    // The program's own file: as the roster knows it, else (no registrar
    // to ask) the running image's.
    YFile file;
    app_info info;
    if (YRoster().GetAppInfo(kSignature, &info) != Y_OK || file.SetTo(&info.ref, Y_READ_ONLY) != Y_OK) {
        image_info image;
        int32 cookie = 0;
        while (get_next_image_info(0, &cookie, &image) == Y_OK) {
            if (image.type == Y_APP_IMAGE) {
                file.SetTo(image.name, Y_READ_ONLY);
                break;
            }
        }
    }
    if (file.InitCheck() == Y_OK) {
        YAppFileInfo appInfo(&file);
        version_info version;
        // The length is bounded because the text may fill the whole array with no terminating
        // zero.
        if (appInfo.GetVersionInfo(&version, Y_SYSTEM_VERSION_KIND) == Y_OK)
            fVersion = std::string(version.short_info, strnlen(version.short_info, sizeof version.short_info));
    }
    int fd = OpenDevice();
    int32 last = -1;
    if (fd >= 0) {
        last = Control(fd, kGetLastBus);
        fPlatform = Control(fd, kGetPlatform);
        // The table holds 16 buses; those past it are not shown.
        for (int32 bus = 0; bus <= last && bus < 16; bus++) {
            ReadBus(fd, bus, &fBusEntries[bus]);
            fBuses->AddRow(&fBusEntries[bus]);
        }
        CloseDevice(fd);
    }
    fBuses->SetMessage(new YMessage(kBusSelected), this);
    fDevices->SetMessage(new YMessage(kDeviceSelected), this);
    fUnits->SetMessage(new YMessage(kUnitSelected), this);
    fUpdate->SetTarget(this);
    fFlash->SetTarget(this);
    fAbout->SetTarget(this);
    fDevices->SetRowCount(fBuses->CountRows() > 0 ? fBusEntries[0].targets : 0);
    if (fBuses->CountRows() > 0)
        fBuses->Select(0);
    MakeFocus(true);
}

void TSCSIView::Draw(YRect updateRect)
{
    YView::Draw(updateRect);
    fDrawn = true;
}

void TSCSIView::ScanBus(int32 bus)
{
    if (bus < 0 || bus >= 16)
        return;
    // The old choice is kept if it still answers; otherwise the first device that answers wins.
    // With 5 chosen before and answers from 3 and 5, fDevice goes to 3 and then to 5; if 5 is
    // silent it stays at 3. With no answer at all it falls back to the adapter's own id.
    const int32 previous = fDevice;
    fDevice = -1;
    int fd = OpenDevice();
    if (fd < 0)
        return;
    const BusEntry& entry = fBusEntries[bus];
    fDevices->SetRowCount(entry.targets);
    for (int32 id = 0; id < entry.targets; id++) {
        UnitEntry unit;
        // The adapter is not sent an inquiry. Its row is composed here, from the platform number
        // and the version text found in AllAttached.
        if (id == entry.initiator) {
            unit.state = 2;
            SetText(unit.type, "CPU");
            SetText(unit.vendor, "YEB INC.");
            switch (fPlatform) {
                case 0: SetText(unit.product, "OSTREL"); break;
                case 1: SetText(unit.product, "TESSERA"); break;
                case 2: SetText(unit.product, "AT CLONE"); break;
                default: SetText(unit.product, "UNKNOWN (" + std::to_string(fPlatform) + ")"); break;
            }
            SetText(unit.version, fVersion);
        } else if (Inquire(fd, bus, id, 0, &unit)) {
            if (fDevice < 0 || id == previous)
                fDevice = id;
        }
        fDevices->SetRow(id, &fDeviceEntries[id], unit);
    }
    CloseDevice(fd);
    if (fDevice < 0)
        fDevice = entry.initiator;
    fDevices->Select(fDevice);
    ScanUnits(bus, fDevice);
}

void TSCSIView::ScanUnits(int32 bus, int32 device)
{
    const int32 previous = fUnit;
    fUnit = -1;
    // A device that gave no answer has no units to ask for, so the list is emptied. The range test
    // must come first, as it guards the array index.
    if (device < 0 || device >= 32 || fDeviceEntries[device].state == 0) {
        fUnits->SetRowCount(0);
        return;
    }
    int fd = OpenDevice();
    if (fd < 0)
        return;
    for (int32 lun = 0; lun < 8; lun++) {
        UnitEntry unit;
        // The scan ends at the first unit that does not answer: with units 0, 1 and 3 present,
        // only 0 and 1 are listed. Rows are added one by one, so the list's length is the number
        // of units found; silence from unit 0 has to clear the rows of the device shown before.
        if (!Inquire(fd, bus, device, lun, &unit)) {
            if (lun == 0)
                fUnits->SetRowCount(0);
            break;
        }
        if (fUnit < 0 || lun == previous)
            fUnit = lun;
        fUnits->SetRowCount(lun + 1);
        fUnits->SetRow(lun, &fUnitEntries[lun], unit);
    }
    CloseDevice(fd);
    if (fUnit < 0)
        fUnit = 0;
    fUnits->Select(fUnit);
}

void TSCSIView::ResetBus()
{
    int fd = OpenDevice();
    if (fd < 0)
        return;
    // Callers check that a bus is selected, since -1 would turn into 255 here. The scan afterwards
    // shows what answers once the bus has been reset.
    uint8 bus = uint8(fBus);
    Control(fd, kResetBus, &bus, 1);
    CloseDevice(fd);
    ScanBus(fBus);
}

// Sends one inquiry and then moves the state on, so the first call addresses the selected device
// and each later call the address the previous one left. The reply is not looked at; the command
// is sent only for the activity it causes.
void TSCSIView::FlashLED(FlashState* state)
{
    if (fBus < 0 || fDevice < 0 || fDeviceEntries[fDevice].state == 0)
        return;
    int fd = OpenDevice();
    if (fd < 0)
        return;
    // The focused list, read on the first step only, sets the kind of walk: 1 from the bus list
    // goes round the devices, 2 from the device list goes round the units of one device, 3 from
    // the unit list stays on the selected unit.
    if (state->mode == 0) {
        state->target = fDevice;
        state->mode = fFocus + 1;
        state->lun = fFocus == kUnitList ? std::max<int32>(fUnit, 0) : 0;
    }
    InquiryRecord record {};
    record.bus = uint8(fBus);
    record.target = uint8(state->target);
    record.lun = uint8(state->lun);
    record.length = 5;
    Control(fd, kInquiry, &record, sizeof(record));
    CloseDevice(fd);
    const int32 targets = fBusEntries[fBus].targets;
    // State 1 leaves out the adapter and silent ids. With 16 targets and a single disk at 3, the
    // walk passes 4 to 15 and 0 to 2 and is back at 3 on the sixteenth step, so the loop bound is
    // just enough to return to the start.
    if (state->mode == 1) {
        // To the next device that answered, around the bus.
        for (int32 step = 0; step < targets; step++) {
            state->target = (state->target + 1) % targets;
            if (fDeviceEntries[state->target].state == 1)
                break;
        }
    } else if (state->mode == 2) {
        int32 rows = fUnits->CountRows();
        state->lun = rows > 0 ? (state->lun + 1) % rows : 0;
    }
}

void TSCSIView::SetFocusList(int32 index)
{
    if (index == fFocus)
        return;
    ListBox(fFocus)->SetFocus(false);
    fFocus = index;
    ListBox(fFocus)->SetFocus(true);
}

void TSCSIView::ShowAbout()
{
    std::string text = "Busview\n\nThe SCSI buses of this machine, the devices on them and their logical units, "
                       "as the SCSI probe driver reports them.";
    if (!fVersion.empty())
        text += "\n\nVersion " + fVersion;
    (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go(nullptr);
}

void TSCSIView::UpdateFlashButton()
{
    // Flashing needs a selected unit on a device other than the adapter.
    bool enabled = fUnit >= 0 && fDevice >= 0 && fDevice < 32 && fDeviceEntries[fDevice].state != 2;
    if (fFlash->IsEnabled() != enabled)
        fFlash->SetEnabled(enabled);
}

void TSCSIView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kBusSelected:
            if (!fDrawn)
                Window()->UpdateIfNeeded();
            if (!fDrawn) {
                // The first scan waits for the window's first drawing.
                snooze(10000);
                // Putting the message back in the queue, instead of waiting here, lets the window
                // handle its drawing in between. The return leaves fBus untouched, so the repeated
                // message still counts as a change.
                Window()->PostMessage(message, this);
                return;
            } else {
                int32 row = fBuses->SelectedRow();
                // Selecting the current bus again does not rescan it; the Update button does that.
                if (row >= 0 && row != fBus) {
                    fBus = row;
                    ScanBus(fBus);
                }
            }
            break;
        case kDeviceSelected: {
            int32 row = fDevices->SelectedRow();
            if (row >= 0) {
                fDevice = row;
                ScanUnits(fBus, fDevice);
            }
            break;
        }
        case kUnitSelected:
            fUnit = fUnits->SelectedRow();
            break;
        case kUpdateButton:
            if (fBus >= 0) {
                if (fResetMode)
                    ResetBus();
                else
                    ScanBus(fBus);
            }
            break;
        case kFlashLEDButton:
            break;
        case kAboutButton:
            ShowAbout();
            break;
        default:
            YView::MessageReceived(message);
            break;
    }
    UpdateFlashButton();
}

void TSCSIView::KeyDown(const char* bytes, int32 numBytes)
{
    int32 rawKey = -1;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("key", &rawKey);
    const char c = numBytes == 1 ? bytes[0] : '\0';
    if (c == Y_TAB) {
        bool back = (modifiers() & Y_SHIFT_KEY) != 0;
        // Adding 2 modulo 3 is one step back without a negative remainder: from 0 to 2, from 2 to
        // 1.
        SetFocusList((fFocus + (back ? 2 : 1)) % 3);
    } else if (c == Y_UP_ARROW || c == Y_DOWN_ARROW) {
        ListBox(fFocus)->KeyDown(bytes, numBytes);
    } else if ((c == 'F' || c == 'f') && !fResetMode && fFlash->IsEnabled()) {
        fFlash->ShowPressed(true);
        FlashState state;
        // Flashes at least once, then every quarter of a second while the key is down. The window
        // handles no other message meanwhile, so the release is found by asking for the key state.
        // Without a raw key code there is a single flash.
        do {
            FlashLED(&state);
            snooze(250000);
        } while (rawKey >= 0 && KeyHeld(uint32(rawKey)));
        // Option can change the character a key types, so the raw key code is accepted as well.
        fFlash->ShowPressed(false);
    } else if (fResetMode && (c == 'b' || rawKey == 0x50)) {
        if (fBus >= 0) {
            fUpdate->ShowPressed(true);
            ResetBus();
            fUpdate->ShowPressed(false);
        }
    } else if (c == 'A' || c == 'a') {
        fAbout->ShowPressed(true);
        snooze(100000);
        fAbout->ShowPressed(false);
        ShowAbout();
    } else if (c == Y_ENTER || c == 'U' || c == 'u') {
        if (fBus >= 0) {
            fUpdate->ShowPressed(true);
            ScanBus(fBus);
            fUpdate->ShowPressed(false);
        }
    }
    UpdateFlashButton();
}

void TSCSIView::Pulse()
{
    // Polled at the window's pulse rate of a tenth of a second. fResetMode remembers the last
    // state, so the label is set only when Option goes down or up.
    bool option = (modifiers() & Y_OPTION_KEY) != 0;
    if (option && !fResetMode) {
        fResetMode = true;
        fUpdate->SetLabel("Bus Reset");
    } else if (!option && fResetMode) {
        fResetMode = false;
        fUpdate->SetLabel("Update");
    }
}
