/*
 * Shows the swap size as a slider and stores each change made with it in the kernel settings. The
 * window first gathers the memory and disk figures, then builds its controls from them and picks
 * one of four states: no room, no choice, a change still waiting, or plain. The slider and the
 * buttons post messages to the window, which updates the current size and then the Revert button
 * and the notice. Sizes are kept in bytes, while the slider counts in megabytes.
 */
#include "TVMWindow.h"

#include "KernelSettings.h"

#include "AppDefs.h"
#include "Button.h"
#include "ControlLook.h"
#include "Font.h"
#include "TextView.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "YApplication.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

using namespace swapwise;

namespace {
enum : uint32 { kRevert = 0x80, kDefaults = 0x81, kSliderChanged = 0x82 };
const char kRestartNotice[] = "Changes will take effect on restart";
}   // namespace

// ---- TVMView

TVMView::TVMView(YRect frame, uint32 physicalMemory, bool showNotice)
    : YBox(frame, "", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW, Y_FANCY_BORDER),
      fPhysicalMemory(physicalMemory),
      fShowNotice(showNotice)
{
    SetFont(yeb_plain_font);
}

void TVMView::SetShowNotice(bool show)
{
    // An unchanged state costs no redraw. SetNoticeText asks for none either, so a new text alone
    // appears only with the next drawing.
    if (show == fShowNotice)
        return;
    fShowNotice = show;
    Invalidate();
}

void TVMView::Draw(YRect update)
{
    YBox::Draw(update);
    // The memory arrives in bytes: 268435456 gives 262144 KB, above the limit, and is shown as 256
    // MB.
    uint32 k = fPhysicalMemory / 1024;
    bool megabytes = k > 8096;
    char text[64];
    snprintf(text, sizeof(text), "%s %d %cB", "Physical memory:", int(megabytes ? k / 1024 : k), megabytes ? 'M' : 'K');
    SetHighColor(0, 0, 0);
    DrawString(text, YPoint(12, 20));
    if (fShowNotice) {
        // 0 means not worked out yet; the position is then kept from the first notice drawn. A
        // text 100 wide gives (242 - 130) / 2 + 4 = 60.
        if (fNoticeX == 0)
            fNoticeX = std::trunc((242 - (StringWidth(fNoticeText.c_str()) + 30)) / 2 + 4);
        float x = fNoticeX;
        SetHighColor(255, 255, 0);
        FillTriangle(YPoint(x + 6, 84), YPoint(x + 1, 95), YPoint(x + 11, 95));
        SetHighColor(0, 0, 0);
        StrokeLine(YPoint(x + 5, 84), YPoint(x, 95));
        StrokeLine(YPoint(x, 95), YPoint(x + 11, 95));
        StrokeLine(YPoint(x + 11, 95), YPoint(x + 6, 84));
        StrokeLine(YPoint(x + 5, 88), YPoint(x + 5, 91));
        StrokeLine(YPoint(x + 6, 88), YPoint(x + 6, 91));
        StrokeLine(YPoint(x + 5, 93), YPoint(x + 6, 93));
        DrawString(fNoticeText.c_str(), YPoint(x + 20, 95));
    } else {
        // Paints over the strip where the notice stands, so a notice drawn earlier does not
        // linger.
        SetHighColor(216, 216, 216);
        FillRect(YRect(4, 84, 246, 96));
    }
    SetHighColor(160, 160, 160);
    StrokeLine(YPoint(4, 100), YPoint(246, 100));
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(4, 101), YPoint(246, 101));
}

// ---- TSlider

TSlider::TSlider(YRect frame, const char* name, const char* label, YMessage* message, int32 minimum, int32 maximum)
    : YSlider(frame, name, label, message, minimum, maximum, Y_TRIANGLE_THUMB, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE)
{
    fStatus[0] = '\0';
}

const char* TSlider::StatusText()
{
    // The longest int takes 11 characters, which makes 31 bytes with the words and the final zero,
    // so the text fits fStatus. The returned pointer is to that member, and the next call
    // overwrites it.
    snprintf(fStatus, sizeof(fStatus), "Swap file size: %i MB", int(Value()));
    return fStatus;
}

void TSlider::SetValue(int32 value)
{
    // The base class goes first because StatusText reads Value(); the other way round the label
    // would show the previous size.
    YSlider::SetValue(value);
    // The status text stands where the label goes.
    SetLabel(StatusText());
}

void TSlider::KeyDown(const char* bytes, int32 numBytes)
{
    // The length check must come before bytes[0] is read.
    if (!IsEnabled() || IsHidden() || numBytes < 1)
        return;
    int32 step = 0;
    switch (bytes[0]) {
        case Y_LEFT_ARROW: step = -1; break;
        case Y_RIGHT_ARROW: step = 1; break;
        case Y_UP_ARROW: step = 16; break;
        case Y_DOWN_ARROW: step = -16; break;
        default:
            YSlider::KeyDown(bytes, numBytes);
            return;
    }
    SetValue(Value() + step);
    // SetValue alone changes only the display; Invoke sends the message that makes the window
    // store the size.
    Invoke();
}

// ---- TVMWindow

TVMWindow::TVMWindow(YRect frame, const char* title)
    : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    // Must come first: the view needs the physical memory, and the slider's limits come from the
    // sizes found here.
    GetMemoryFigures();
    fView = new TVMView(Bounds().InsetByCopy(-1, -1), fPhysicalMemory, false);
    fView->SetNoticeText(kRestartNotice);
    AddChild(fView);
    int32 minMB = int32(fMinimumSize / kMegabyte), maxMB = int32(fMaximumSize / kMegabyte);
    fSlider = new TSlider(YRect(10, 30, fView->Bounds().Width() - 10, 40), "slider", "", new YMessage(kSliderChanged),
        minMB, maxMB);
    char minLabel[32], maxLabel[32];
    snprintf(minLabel, sizeof(minLabel), "%i MB", int(minMB));
    snprintf(maxLabel, sizeof(maxLabel), "%i MB", int(maxMB));
    fSlider->SetLimitLabels(minLabel, maxLabel);
    // Sized with its limit labels, which then lie below the thumb.
    fSlider->ResizeToPreferred();
    rgb_color fill = {102, 102, 152, 255};
    fSlider->UseFillColor(true, &fill);
    fView->AddChild(fSlider);
    fRevertButton = new YButton(YRect(170, 107, 240, 131), "", "Revert", new YMessage(kRevert));
    fDefaultsButton = new YButton(YRect(90, 107, 160, 131), "", "Defaults", new YMessage(kDefaults));
    fView->AddChild(fDefaultsButton);
    fView->AddChild(fRevertButton);
    fRevertButton->SetEnabled(fInitialSize != fCurrentSize);

    // The room test matters only without a swap file, since with one fRoom is raised to at least
    // the minimum. The text asks for 16 MB more than the minimum because GetMemoryFigures holds
    // that much back: a minimum of 160 MB asks for 176 MB.
    if (fCurrentSize < fMinimumSize || fRoom < fMinimumSize) {
        fDefaultsButton->SetEnabled(false);
        fSlider->Hide();
        YRect rect(12, 30, 238, 86);
        auto* text = new YTextView(rect, "text", YRect(0, 2, 226, 56), Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
        char message[256];
        snprintf(message, sizeof(message),
            "The swap file could not be created.\nFor the system to create a minimum swap file size of %i MB you "
            "will need %i MB of free disk space.",
            int(minMB), int(minMB + 16));
        text->SetText(message);
        text->MakeEditable(false);
        text->MakeSelectable(false);
        text->SetAlignment(Y_ALIGN_CENTER);
        text->SetViewColor(200, 200, 200);
        fView->AddChild(text);
    } else if (fMinimumSize == fMaximumSize) {
        fView->SetNoticeText("Free disk space to increase VM size.");
        fView->SetShowNotice(true);
        fDefaultsButton->SetEnabled(false);
        // Sets the value it already has, because SetValue is what fills in the label.
        fSlider->SetValue(fSlider->Value());
    } else if (fCurrentSize != fSwapFileSize) {
        // The settings ask for another size than the swap file has, or there is no swap file yet,
        // so the notice shows from the start.
        fSlider->SetValue(int32(fCurrentSize / kMegabyte));
        fView->SetShowNotice(true);
    } else {
        fSlider->SetValue(int32(fCurrentSize / kMegabyte));
    }
    // Arrow keys then reach the slider without a click.
    fSlider->MakeFocus(true);
}

void TVMWindow::GetMemoryFigures()
{
    system_info info;
    get_system_info(&info);
    // Capped because the view takes 32 bits: 8 GB would wrap to 0, but is shown as 4095 MB. The
    // minimum below is worked out from the full 64-bit figure.
    fPhysicalMemory = uint32(std::min<int64>(int64(info.max_pages) * 4096, UINT32_MAX));
    YVolume boot;
    int64 free = 0;
    // 16 MB of the disk is held back. Without a boot volume free stays 0, and on a nearly full
    // disk it goes negative.
    if (YVolumeRoster().GetBootVolume(&boot) == Y_OK)
        free = boot.FreeBytes() - 16777216;
    fMinimumSize = minimum_swap_size(int64(info.max_pages) * 4096);
    bool hasSwap = get_swap_file_size(&fSwapFileSize);
    if (hasSwap) {
        // The present file's own space counts as available: a 200 MB file with 300 MB in free
        // allows 500 MB.
        fMaximumSize = std::max(fSwapFileSize + free, fMinimumSize);
        fRoom = fMaximumSize;
    } else {
        fMaximumSize = std::max(free, fMinimumSize);
        // Kept without raising it to the minimum, so the constructor can tell that the disk is too
        // full.
        fRoom = free;
    }
    int64 size = hasSwap ? fSwapFileSize : fMinimumSize;
    int64 requested = read_swap_size();
    // A stored size counts only within the limits. The 0 that read_swap_size gives for a missing
    // line falls below the minimum, which is at least 16 MB.
    if (requested >= fMinimumSize && requested <= fMaximumSize)
        size = requested;
    fInitialSize = fCurrentSize = size;
}

void TVMWindow::UpdateControls()
{
    bool changed = fInitialSize != fCurrentSize;
    fRevertButton->SetEnabled(changed);
    fView->SetShowNotice(changed);
    // Puts the restart text back where the constructor had set the one about freeing disk space.
    fView->SetNoticeText(kRestartNotice);
}

void TVMWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kRevert:
            if (fInitialSize != fCurrentSize) {
                fCurrentSize = fInitialSize;
                fSlider->SetValue(int32(fCurrentSize / kMegabyte));
            }
            break;
        case kDefaults:
            fCurrentSize = fMinimumSize;
            fSlider->SetValue(int32(fCurrentSize / kMegabyte));
            // Only the swap line goes: the other settings in the file stay.
            remove_swap_size();
            break;
        case kSliderChanged: {
            int32 value = 0;
            if (message->FindInt32("yeb:value", &value) != Y_OK)
                message->FindInt32("be:value", &value);
            // Widened before multiplying, as 2048 MB already overflows 32 bits.
            fCurrentSize = int64(value) * kMegabyte;
            write_swap_size(fCurrentSize);
            break;
        }
        default:
            YWindow::MessageReceived(message);
            // Returns past UpdateControls, so messages the window does not handle itself leave the
            // controls alone.
            return;
    }
    UpdateControls();
}

// Opened by TVMApp's constructor, written when the window closes and closed by TVMApp's
// destructor.
int gSettingsFile = -1;

bool TVMWindow::QuitRequested()
{
    if (gSettingsFile >= 0) {
        // Two raw floats, left then top, at offset 0, just as TVMApp reads them back. A failed
        // write loses only the window's place.
        float corner[2] = {Frame().left, Frame().top};
        ssize_t written = pwrite(gSettingsFile, corner, sizeof(corner), 0);
        (void)written;
    }
    // Closing the window ends the whole program.
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}
