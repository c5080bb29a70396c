/*
 * Carries a job's bytes to a parallel port, a serial port or a file, and watches over a task that
 * may hang. The constructor of MPrinterIO opens the output without reporting failure, so InitCheck
 * has to be asked before Read or Write. Trouble is put to the user through two replaceable
 * functions, whose answer decides whether Write goes on. MWatchDog runs a thread of its own that
 * fires when a whole period passes without Rearm, unless it is suspended; its flags are shared
 * under fLock.
 */
#include "PrinterIO.h"

#include "DialogBase.h"

#include "Alert.h"
#include "InterfaceDefs.h"

#include <hw/SerialPort.h>

#include <ground/FileCalls.h>
#include <ground/Kernel.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace inkara {

namespace {

int32 ask_retry()
{
    YAlert* alert = new YAlert("IoError",
        "Spoolard:\nYour printer does not respond. Please check the connections and try again.", "Cancel", "Retry",
        nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT);
    // Retry is button 1; every other result counts as Cancel.
    return alert->Go() == 1 ? 1 : 0;
}

void tell_abandon()
{
    YAlert* alert = new YAlert("IoError", "Spoolard:\nYour printer does not respond.\nThe print job will be canceled.",
        "Cancel", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT);
    alert->Go();
}

}   // namespace

// Shared by all MPrinterIO objects: replacing one of these changes how each of them deals with a
// failure.
int32 (*MPrinterIO::sAskRetry)() = ask_retry;
void (*MPrinterIO::sTellAbandon)() = tell_abandon;

// For file output `name` is also a result: the chosen path is written back, so a non-null `name`
// needs room for 256 bytes.
MPrinterIO::MPrinterIO(uint32 type, char* name)
{
    switch (type) {
    case kOutputParallel:
        // The name is a port of the parallel folder, nothing else.
        if (name != nullptr && strchr(name, '/') == nullptr && name[0] != '\0' && strcmp(name, ".") != 0
            && strcmp(name, "..") != 0) {
            snprintf(fPath, sizeof(fPath), "/dev/parallel/%s", name);
            fFD = sys_open(fPath, O_RDWR);
        }
        break;
    case kOutputSerial:
        // From here on InitCheck goes by the serial port's state instead of the file descriptor.
        fKind = 1;
        if (name != nullptr) {
            strncpy(fPath, name, sizeof(fPath) - 1);
            fSerial = new YSerialPort;
            fSerial->SetFlowControl(2);
            fSerialOpen = fSerial->Open(name);
            // Open reports success with a positive value, and the line settings are made only
            // then.
            if (fSerialOpen > 0) {
                fSerial->SetDataBits(Y_DATA_BITS_8);
                fSerial->SetStopBits(Y_STOP_BITS_1);
                fSerial->SetParityMode(Y_NO_PARITY);
                fSerial->SetDataRate(Y_57600_BPS);
            }
        }
        break;
    case kOutputFile: {
        // The file the user chooses in the "Print in a file" panel; a
        // cancelled panel, or a path too long for the name, opens nothing.
        MFilePanel panel(name);
        const char* chosen = panel.Go();
        if (chosen[0] != '\0' && strlen(chosen) < sizeof(fPath)) {
            snprintf(fPath, sizeof(fPath), "%s", chosen);
            if (name != nullptr)
                snprintf(name, 256, "%s", chosen);
            // An existing file loses its old content.
            fFD = sys_open(fPath, O_RDWR | O_CREAT | O_TRUNC, 0644);
        }
        break;
    }
    default:
        break;   // an unknown type: nothing opens
    }
}

MPrinterIO::~MPrinterIO()
{
    if (fFD >= 0)
        sys_close(fFD);
    if (fSerial != nullptr) {
        fSerial->Close();
        delete fSerial;
    }
}

// Also tells the user about a failure, so with the default function it waits until the alert is
// answered.
int32 MPrinterIO::InitCheck()
{
    bool usable = fKind == 1 ? fSerialOpen > 0 : fFD >= 0;
    if (usable)
        return 0;
    sTellAbandon();
    return -1;
}

ssize_t MPrinterIO::Read(void* buffer, size_t size)
{
    if (fKind == 1 && fSerial != nullptr)
        return fSerial->Read(buffer, size);
    if (fFD >= 0)
        return sys_read(fFD, buffer, size);
    return -1;
}

// Returns the full size or -1, never a partial count; after -1 part of the data may already be
// out.
ssize_t MPrinterIO::Write(const void* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        size_t remaining = size - done;
        ssize_t n = -1;
        if (fKind == 1 && fSerial != nullptr)
            n = fSerial->Write(static_cast<const char*>(buffer) + done, remaining);
        else if (fFD >= 0)
            n = sys_write(fFD, static_cast<const char*>(buffer) + done, remaining);
        if (n < 0) {
            sTellAbandon();
            return -1;
        }
        // Any short write asks the user. If 60 of 100 bytes went out, Retry goes on with the other
        // 40 and Cancel ends with -1.
        if (size_t(n) < remaining && sAskRetry() != 1)
            return -1;
        done += size_t(n);
    }
    return ssize_t(size);
}

// ---- the watchdog

MWatchDog::MWatchDog(bigtime_t period, void (*onFire)())
    : fPeriod(period),
      fOnFire(onFire)
{
    // Started in the body, when all members exist, because Watch uses them at once.
    fThread = std::thread([this] { Watch(); });
    pthread_setname_np(fThread.native_handle(), "WatchDog thread");
}

MWatchDog::~MWatchDog()
{
    {
        std::lock_guard<std::mutex> locked(fLock);
        // Set under the lock, so Watch cannot miss it between its check and its sleep. The join
        // below means the watchdog must not be destroyed from within fOnFire.
        fQuit = true;
    }
    fChanged.notify_all();
    fThread.join();
}

// Only leaves a mark that Watch reads at the end of the running period; it does not restart that
// period.
void MWatchDog::Rearm()
{
    std::lock_guard<std::mutex> locked(fLock);
    fArmed = true;
}

void MWatchDog::Suspend()
{
    std::lock_guard<std::mutex> locked(fLock);
    fSuspended = true;
}

void MWatchDog::Resume()
{
    {
        std::lock_guard<std::mutex> locked(fLock);
        // Keeps the watchdog from firing when Suspend and Resume both fall within one period.
        fArmed = true;
        fSuspended = false;
    }
    fChanged.notify_all();
}

void MWatchDog::Watch()
{
    std::unique_lock<std::mutex> locked(fLock);
    for (;;) {
        // A suspended watchdog waits until it is resumed or ended.
        fChanged.wait(locked, [this] { return fQuit || !fSuspended; });
        if (fQuit)
            return;
        if (!fArmed)
            break;
        // Cleared at the start of each period, so it must be set anew during it. With a period of
        // 10 seconds and the last Rearm at second 1, the check at 10 passes and the one at 20
        // fires: one to two periods after the last Rearm.
        fArmed = false;
        // The lock is free during the wait. Only fQuit ends it early, so a Resume does not shorten
        // a period.
        fChanged.wait_for(locked, std::chrono::microseconds(fPeriod), [this] { return fQuit; });
        if (fQuit)
            return;
        if (fSuspended)
            fArmed = true;   // time spent suspended does not count
    }
    // Released first, so fOnFire may call methods that take the lock.
    locked.unlock();
    // A whole period passed without a re-arm: the drawing hangs.
    if (fOnFire != nullptr) {
        // The thread ends after firing, and a later Rearm has no effect.
        fOnFire();
        return;
    }
    // Without a function to call the whole process ends at once, with no cleanup, as SIGKILL
    // cannot be caught.
    kill(getpid(), SIGKILL);
}

}   // namespace inkara
