#pragma once
// MPrinterIO: the byte stream to the inkjet printer (a parallel port, a
// serial port or a file). Write keeps going until every byte is out, asking
// the user to retry when the printer takes only part of it. MWatchDog: a
// thread that ends the process when it is not re-armed within its period,
// so that a hung drawing cannot hold the print server for ever.

#include "YDataIO.h"

#include <ground/Types.h>

#include <condition_variable>
#include <mutex>
#include <thread>

class YSerialPort;

namespace inkara {

enum printer_output : uint32 {
    kOutputParallel = 0,   // "/dev/parallel/" + name
    kOutputSerial = 1,     // the serial port of that name
    kOutputFile = 2,       // a file chosen in the "Print in a file" panel
};

class MPrinterIO : public YDataIO {
public:
    // `name` is a 256-byte buffer of the caller's. For the file output the
    // "Print in a file" panel proposes it and the chosen path replaces it.
    MPrinterIO(uint32 type, char* name);
    ~MPrinterIO() override;

    ssize_t Read(void* buffer, size_t size) override;
    // size when every byte went out, -1 when the job is to be abandoned.
    ssize_t Write(const void* buffer, size_t size) override;
    // 0 when usable; otherwise the abandon alert is shown and -1 returned.
    int32 InitCheck();
    const char* Path() const { return fPath; }

    // The alerts' answers: tests and tools may replace them (the default
    // shows the alerts and waits for the user).
    static int32 (*sAskRetry)();   // 1 Retry, 0 Cancel
    static void (*sTellAbandon)();

private:
    int fFD = -1;
    YSerialPort* fSerial = nullptr;
    int32 fKind = 0;
    int32 fSerialOpen = -1;
    char fPath[256] = {};
};

class MWatchDog {
public:
    // Starts armed; `onFire` replaces ending the process (for tests).
    explicit MWatchDog(bigtime_t period, void (*onFire)() = nullptr);
    virtual ~MWatchDog();
    MWatchDog(const MWatchDog&) = delete;
    MWatchDog& operator=(const MWatchDog&) = delete;

    void Rearm();
    void Suspend();
    void Resume();

private:
    void Watch();

    bigtime_t fPeriod;
    void (*fOnFire)();
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fArmed = true;
    bool fSuspended = false;
    bool fQuit = false;
    std::thread fThread;
};

}   // namespace inkara
