#pragma once
// YSerialPort: one serial port of the machine ("/dev/ports/<name>").

#include "ground/Status.h"
#include "ground/Types.h"

#include <atomic>
#include <string>
#include <vector>

enum data_rate {
    Y_0_BPS = 0, Y_50_BPS, Y_75_BPS, Y_110_BPS, Y_134_BPS, Y_150_BPS, Y_200_BPS, Y_300_BPS,
    Y_600_BPS, Y_1200_BPS, Y_1800_BPS, Y_2400_BPS, Y_4800_BPS, Y_9600_BPS, Y_19200_BPS,
    Y_38400_BPS, Y_57600_BPS, Y_115200_BPS, Y_230400_BPS, Y_31250_BPS,
};
enum data_bits { Y_DATA_BITS_7 = 0, Y_DATA_BITS_8 = 1 };
enum stop_bits { Y_STOP_BITS_1 = 0, Y_STOP_BITS_2 = 1 };
enum parity_mode { Y_NO_PARITY = 0, Y_ODD_PARITY = 1, Y_EVEN_PARITY = 2 };
enum {
    Y_NOFLOW_CONTROL = 0,
    Y_SOFTWARE_CONTROL = 1,
    Y_HARDWARE_CONTROL = 2,
};

class YSerialPort {
public:
    YSerialPort();
    virtual ~YSerialPort();
    YSerialPort(const YSerialPort&) = delete;
    YSerialPort& operator=(const YSerialPort&) = delete;

    // Opens the port by its name ("serial1"; a full "/dev/ports/..." path is
    // taken as well) and applies the settings made so far. Returns a
    // descriptor (0 or more) or an error (Y_ENTRY_NOT_FOUND, Y_BUSY).
    status_t Open(const char* portName);
    void Close();

    // Blocking reads (the default) wait for at least one byte, at most the
    // time-out, and give 0 when it runs out; non-blocking reads give what is
    // there. Negative results are errors.
    ssize_t Read(void* buffer, size_t size);
    ssize_t Write(const void* buffer, size_t size);
    void SetBlocking(bool blocking);
    // Y_INFINITE_TIMEOUT (the default) waits without limit.
    status_t SetTimeout(bigtime_t microseconds);
    bigtime_t Timeout() const { return fTimeout; }

    status_t SetDataRate(data_rate rate);
    data_rate DataRate() const { return fRate; }
    void SetDataBits(data_bits bits);
    data_bits DataBits() const { return fDataBits; }
    void SetStopBits(stop_bits bits);
    stop_bits StopBits() const { return fStopBits; }
    void SetParityMode(parity_mode mode);
    parity_mode ParityMode() const { return fParity; }
    void SetFlowControl(uint32 method);
    uint32 FlowControl() const { return fFlow; }
    void ClearInput();
    void ClearOutput();

    status_t SetDTR(bool asserted);
    status_t SetRTS(bool asserted);
    // Bytes waiting, without waiting.
    status_t NumCharsAvailable(int32* count);
    // Waits (as a blocking read would) until input is there; the number of
    // bytes waiting, 0 after the time-out, or an error.
    ssize_t WaitForInput();
    bool IsCTS();
    bool IsDSR();
    bool IsRI();
    bool IsDCD();

    // The ports of the machine, listed once per object.
    int32 CountDevices();
    status_t GetDeviceName(int32 index, char* name, size_t bufferSize = Y_OS_NAME_LENGTH);

private:
    status_t ApplySettings();
    uint32 Lines();
    void ScanDevices();

    std::atomic<int> fFD{-1};   // Close may come from another thread
    bool fBlocking = true;
    bigtime_t fTimeout;
    data_rate fRate = Y_9600_BPS;
    data_bits fDataBits = Y_DATA_BITS_8;
    stop_bits fStopBits = Y_STOP_BITS_1;
    parity_mode fParity = Y_NO_PARITY;
    uint32 fFlow = Y_HARDWARE_CONTROL;
    bool fScanned = false;
    std::vector<std::string> fDevices;
};
