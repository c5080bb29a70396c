/*
 * Shows and switches the running state of one processor through a picture button that can also
 * live as a replicant. Both constructors end in InitObject, which reads the starting state from
 * the kernel. A press sends the push message to the button itself, and MessageReceived hands it to
 * Switch, which changes the kernel's state or puts up an alert. Pulse then brings the shown value
 * back in line with the kernel, so a refused press is corrected at a later pulse.
 */
#include "CPUButton.h"

#include "Alert.h"
#include "Screen.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <algorithm>

namespace {

// Falls back to 1 when the kernel gives no information, so processor 0 still counts as present.
int32 ProcessorCount()
{
    system_info info;
    if (get_system_info(&info) != Y_OK)
        return 1;
    return info.cpu_count;
}

}   // namespace

CPUButton::CPUButton(YRect frame, const char* name, const char*, int32 cpu, YPicture* off, YPicture* on)
    : YPictureButton(frame, name, off, on, new YMessage(kCPUButtonPush), Y_TWO_STATE_BUTTON,
        Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_PULSE_NEEDED)
{
    InitObject(cpu);
}

CPUButton::CPUButton(YMessage* archive) : YPictureButton(archive)
{
    int32 cpu = 0;
    archive->FindInt32("cpu", &cpu);
    // Set whatever the archive held, since a revived button without pulses would not follow the
    // kernel.
    SetFlags(Flags() | Y_PULSE_NEEDED);
    InitObject(cpu);
}

CPUButton::~CPUButton() = default;

YArchivable* CPUButton::Instantiate(YMessage* archive)
{
    if (!validate_instantiation(archive, "CPUButton"))
        return nullptr;
    // A button for a processor the machine does not have would switch
    // nothing and show a state that is not there.
    int32 cpu;
    // FindInt32 is tested first, so cpu is not read when the field is absent. With two processors,
    // 0 and 1 pass and 2 gives no button.
    if (archive->FindInt32("cpu", &cpu) != Y_OK || cpu < 0 || cpu >= ProcessorCount())
        return nullptr;
    return new CPUButton(archive);
}

status_t CPUButton::Archive(YMessage* into, bool deep) const
{
    YPictureButton::Archive(into, deep);
    into->AddString("add_on", kRavevSignature);
    into->AddInt32("cpu", fCpu);
    return Y_OK;
}

void CPUButton::InitObject(int32 cpu)
{
    fCpu = cpu;
    fEnabled = _kget_cpu_state_(cpu);
    SetValue(fEnabled ? 1 : 0);
}

void CPUButton::AttachedToWindow()
{
    YPictureButton::AttachedToWindow();
    // The button is its own target, so a press reaches its MessageReceived in any window, not just
    // Ravev's.
    SetTarget(this);
}

void CPUButton::Pulse()
{
    bool running = _kget_cpu_state_(fCpu);
    fEnabled = running;
    if ((Value() != 0) != running)
        SetValue(running ? 1 : 0);
}

void CPUButton::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case Y_ABOUT_REQUESTED: {
            auto* alert = new YAlert("About Ravev",
                "Ravev (Replicant)\n\nShows how busy each processor is and switches processors on and off.", "OK");
            alert->Go(nullptr);
            break;
        }
        case kCPUButtonPush:
            Switch();
            break;
        default:
            YPictureButton::MessageReceived(message);
    }
}

void CPUButton::Switch()
{
    int32 count = ProcessorCount();
    bool otherRunning = false;
    // With two processors and 1 switched off, button 0 skips itself, finds 1 off and refuses.
    for (int32 i = 0; i < count && !otherRunning; i++)
        otherRunning = i != fCpu && _kget_cpu_state_(i);
    if (!otherRunning) {
        Refuse(count == 1 ? "Sorry, you can't disable the only cpu!" : "Sorry, you can't disable the last active cpu!");
        return;
    }
    // Another button (the window's or a shelf's) may have switched the
    // other processors off meanwhile: the kernel keeps the last one on and
    // the button follows what it says.
    bool wanted = !fEnabled;
    if (_kset_cpu_state_(fCpu, wanted) == Y_OK)
        fEnabled = wanted;
    else
        fEnabled = _kget_cpu_state_(fCpu);
}

void CPUButton::Refuse(const char* text)
{
    auto* alert = new YAlert("", text, "OK");
    YPoint corner = ConvertToScreen(Bounds().LeftTop());
    YRect frame = alert->Frame();
    float width = frame.Width();
    float height = frame.Height();
    YRect screen = YScreen(Window()).Frame();
    float left = corner.x - width / 2;
    float top = corner.y - height / 2;
    // Keeps the alert 5 inside the screen: a corner at x 100 and a width of 300 give -50, which
    // becomes 5 on a screen starting at 0. The outer max lets the left and top edges win when the
    // alert does not fit.
    left = std::max(screen.left + 5, std::min(left, screen.right - 5 - width));
    top = std::max(screen.top + 5, std::min(top, screen.bottom - 5 - height));
    alert->MoveTo(left, top);
    alert->Go(nullptr);
}
