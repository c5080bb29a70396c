#pragma once
// One DHCP client per interface: a thread that obtains, renews, rebinds and
// releases the interface's lease over a UDP socket of the system, and
// reports every outcome as a message to its target (Leasewell's looper):
// 0x1000 released, 0x1001 acknowledged after DISCOVER or at reboot, 0x5001
// acknowledged while renewing or rebinding, 0x1002 lease lost at its end or
// refused by a NAK (the client then waits for Resume), 0x1003 bind refused
// (the thread ends), 0x5005 a text for the user ("message").
//
// The record (the interface's YMessage) carries "interface", "hwaddr" (6
// raw octets), "sktaddr" (the selector address to bind while there is no
// lease) and, to ask for an old address first, "lastipaddr".

#include <atomic>

#include "YMessage.h"
#include "YMessenger.h"

#include "ground/Kernel.h"

namespace dhcp {

class Client {
public:
    // `busy` is the daemon's semaphore held by every exchange (or -1).
    Client(const YMessage& record, const YMessenger& target, sem_id busy);
    ~Client();   // waits for the running cycle, then ends the thread

    status_t Start();
    void Renew();     // next cycle at once, failures reported
    // A client whose lease was lost (0x1002) waits for this before it
    // starts over with DISCOVER (failures not reported); otherwise nothing.
    void Resume();
    void Release();   // give the lease back
    void Replace(const YMessage& record);

    // Wait times of one exchange, in seconds (4, 8, 16), for tests.
    void SetExchangeWaits(int first, int second, int third);
    int32 State() const { return fState; }

private:
    static int32 ThreadEntry(void* data);
    void Run();
    bool Cycle();   // false when the thread must end
    // Sends and waits for our reply of type `answer` (or a NAK, after a
    // request), at most until `until` (real time in seconds; 0: no bound
    // beyond the waits); other replies, such as a second OFFER, are passed
    // over. A request to one server (`server`, its identifier; 0: any)
    // takes the answer of that server only: another's ACK or NAK on the
    // segment neither gives an address nor takes the lease away.
    status_t Exchange(const uint8* message, uint32 destination, uint8 answer, struct Reply* reply, int64 until = 0,
        uint32 server = 0);
    void Post(uint32 what, const YMessage* extra = nullptr);
    void PostText(const char* format);
    void AddLease(YMessage* report, const struct Reply& reply, int64 now);

    YMessage fRecord;
    YMessenger fTarget;
    sem_id fBusy;
    sem_id fLock;
    sem_id fWake;
    thread_id fThread = -1;
    int fSocket = -1;
    bool fReport = true;
    std::atomic<bool> fQuit {false};   // set first, so an exchange ends early
    bool fNoSocket = false;   // the last cycle could not make its socket
    bool fLost = false;       // the lease was lost: waiting for Resume
    uint32 fAddress = 0;
    uint32 fServer = 0;
    uint32 fRequested = 0;
    int32 fState = 1;
    int fWaits[3] = {4, 8, 16};

    // The thread's own.
    uint8 fHardware[16] = {};
    uint8 fHardwareLength = 6;
    uint32 fXid = 0;
    int64 fT1 = 0, fT2 = 0, fLeaseEnd = 0, fNextWake = 0;
    uint8 fLast[548] = {};
    uint8 fReply[548] = {};
};

}   // namespace dhcp
