// The PAP client: looks the printer up, opens a connection, lets the
// printer pull the file with its SendData requests while one SendData of
// ours stays outstanding for the printer's output, and closes.

#include "Internal.h"

#include "talkara/PAP.h"

#include "ground/Kernel.h"
#include "sockit/socket.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

enum PapFunction : uint8 {
    kOpenConn = 1,
    kOpenConnReply = 2,
    kSendData = 3,
    kData = 4,
    kTickle = 5,
    kCloseConn = 6,
    kCloseConnReply = 7,
    kSendStatus = 8,
    kStatus = 9,
};

constexpr int kLookups = 10;
constexpr bigtime_t kLookupPause = 10000000;
constexpr int kOpenFailures = 11;
constexpr bigtime_t kBusyPause = 2000000;
constexpr int kSilentSeconds = 60;
constexpr int kSilences = 4;

void close_endpoints(ATPEndpoint* a, ATPEndpoint* b)
{
    if (a)
        ATPClose(a);
    if (b)
        ATPClose(b);
}

// Sends a request of four user bytes and optional data.
int send_request(ATPEndpoint* e, const AtAddress& to, const uint8* data, int32 length, int responses, uint8 flags,
    int32 retries, int32 interval)
{
    ATPRequestBlock block {&to, data, length, retries, interval, 0};
    return ATPSendRequest(e, &block, responses, flags);
}

// Whether the endpoint has something to read: a packet held from an
// earlier receive or one waiting on its channel, within `timeoutUs`.
bool readable(ATPEndpoint* e, int64 timeoutUs)
{
    if (ATPHoldsPackets(e))
        return true;
    int channel = ATPChannel(e);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(channel, &set);
    timeval timeout {(time_t)(timeoutUs / 1000000), (suseconds_t)(timeoutUs % 1000000)};
    return select(channel + 1, &set, nullptr, nullptr, &timeout) > 0;
}

class Job {
public:
    Job(PAPConnection* c, int fd, PAPProgress progress, void* cookie)
        : c(c), fFD(fd), fProgress(progress), fCookie(cookie)
    {
    }

    ATPEndpoint* fConnection = nullptr;

    int Transfer();

private:
    void NextSequence()
    {
        c->sequence++;
        if (c->sequence == 65535)
            c->sequence = 1;
    }

    int SendOwnData()
    {
        NextSequence();
        uint8 user[4] = {c->connectionID, kSendData, (uint8)(c->sequence >> 8), (uint8)c->sequence};
        return send_request(fConnection, c->connection, user, 4, kPAPMaxQuantum, kATPXO, -1, 15);
    }

    int ReadPiece();
    int TakeRequest(bool* done);
    int TakeResponse(bool* done);
    int AnswerData();
    int AskStatus();

    PAPConnection* c;
    int fFD;
    PAPProgress fProgress;
    void* fCookie;
    int fWaiting = 0;    // send buffers filled and not sent yet
    bool fEnded = false;
    bool fEndSent = false;
};

int Job::ReadPiece()
{
    int quantum = c->printerQuantum < kPAPMaxQuantum ? c->printerQuantum : kPAPMaxQuantum;
    if (quantum < 1)
        quantum = 1;
    static thread_local uint8 piece[kPAPMaxQuantum * kPAPPiece];
    ssize_t n;
    do
        n = read(fFD, piece, (size_t)quantum * kPAPPiece);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return -1;
    if (fProgress)
        fProgress(fCookie, c->printerQuantum);
    if (n == 0) {
        fEnded = true;
        return 0;
    }
    fWaiting = 0;
    for (ssize_t at = 0; at < n; at += kPAPPiece) {
        int32 size = (int32)(n - at < kPAPPiece ? n - at : kPAPPiece);
        memcpy(c->sendBuffers[fWaiting] + 4, piece + at, (size_t)size);
        c->sendSizes[fWaiting] = size;
        fWaiting++;
    }
    return 0;
}

// A request of the printer on the connection endpoint.
int Job::TakeRequest(bool* done)
{
    AtAddress from = c->connection;
    from.socket = 0;
    ATPRequestInBlock in {&from, c->request, sizeof c->request, 0};
    if (ATPGetRequest(fConnection, &in) != 0 || in.size < 4)
        return -1;
    if (c->request[0] != c->connectionID)
        return -1;
    switch (c->request[1]) {
    case kSendData:
        c->dataRequested = 1;
        c->requesterSocket = from.socket;
        return 0;
    case kTickle:
        return 0;
    case kCloseConn: {
        uint8 reply[4] = {c->connectionID, kCloseConnReply, 0, 0};
        ATPBufferEntry entry {reply, 4};
        AtAddress to = from;
        ATPResponseBlock block {&to, &entry, 1};
        ATPSendResponse(fConnection, &block);
        *done = true;
        return -1;
    }
    default:
        return -1;
    }
}

// The printer's answer to our SendData: its output, which is not kept.
int Job::TakeResponse(bool* done)
{
    ATPBufferEntry entries[kPAPMaxQuantum];
    for (int i = 0; i < kPAPMaxQuantum; i++)
        entries[i] = {c->receiveBuffers[i], 4 + kPAPPiece};
    AtAddress from = c->connection;
    from.socket = 0;
    ATPResponseBlock block {&from, entries, kPAPMaxQuantum};
    if (ATPGetResponse(fConnection, &block) != 0 || block.count < 1 || entries[0].size < 4)
        return -1;
    const uint8* first = c->receiveBuffers[0];
    if (first[0] != c->connectionID || first[1] != kData)
        return -1;
    if (first[2] != 0) {
        *done = true;
        return 0;
    }
    return SendOwnData();
}

int Job::AnswerData()
{
    ATPBufferEntry entries[kPAPMaxQuantum];
    int count = fWaiting > 0 ? fWaiting : 1;
    uint8 end = fEnded ? 1 : 0;
    for (int i = 0; i < count; i++) {
        uint8* b = c->sendBuffers[i];
        b[0] = c->connectionID;
        b[1] = kData;
        b[2] = end;
        b[3] = 0;
        entries[i] = {b, 4 + (fWaiting > 0 ? c->sendSizes[i] : 0)};
    }
    AtAddress to = c->connection;
    to.socket = c->requesterSocket;
    ATPResponseBlock block {&to, entries, count};
    if (ATPSendResponse(fConnection, &block) != 0)
        return -1;
    fWaiting = 0;
    c->dataRequested = 0;
    if (fEnded)
        fEndSent = true;
    return 0;
}

int Job::AskStatus()
{
    uint8 user[4] = {0, kSendStatus, 0, 0};
    AtAddress listening = c->printer.address;
    if (send_request(c->status, listening, user, 4, 1, 0, 5, 2) != 0)
        return 0;
    uint8 reply[4 + kPAPPiece];
    ATPBufferEntry entry {reply, sizeof reply};
    AtAddress from = listening;
    from.socket = 0;
    ATPResponseBlock block {&from, &entry, 1};
    if (ATPGetResponse(c->status, &block) != 0)
        return 0;   // a failed wait is passed over
    if (block.count != 1 || entry.size < 2 || reply[0] != 0 || reply[1] != kStatus)
        return -1;
    return 0;
}

int Job::Transfer()
{
    if (SendOwnData() != 0)
        return -1;
    int silences = 0;
    for (;;) {
        if (c->abort.load() != 0)
            return -1;
        bool ready;
        if (!fEnded && fWaiting == 0) {
            if (ReadPiece() != 0)
                return -1;
            ready = readable(fConnection, 0);
        } else {
            int waits = 0;
            for (ready = false; !ready && waits < kSilentSeconds; waits++) {
                if (c->abort.load() != 0)
                    return -1;
                ready = readable(fConnection, 1000000);
            }
            if (!ready) {
                if (++silences >= kSilences)
                    return -1;
                uint8 tickle[4] = {c->connectionID, kTickle, 0, 0};
                send_request(c->status, c->connection, tickle, 4, 0, 0, 1, 0);
                continue;
            }
            silences = 0;
        }
        if (ready) {
            AtAddress filter = c->connection;
            filter.socket = 0;
            int r = ATPWait(fConnection, &filter, kATPTReq | kATPTResp);
            bool done = false;
            if (r == kATPTReq) {
                if (TakeRequest(&done) != 0)
                    return -1;
            } else if (r == kATPTResp) {
                if (TakeResponse(&done) != 0)
                    return -1;
                if (done)
                    return 0;
            } else if (r < 0 && errno != Y_INTERRUPTED) {
                return -1;
            }
        }
        if (c->dataRequested && (fWaiting > 0 || fEnded) && !fEndSent) {
            if (AnswerData() != 0)
                return -1;
        } else if (AskStatus() != 0) {
            return -1;
        }
    }
}

}   // namespace

void PAPCancel(PAPConnection* c)
{
    if (c)
        c->abort.fetch_add(1);
}

int PAPPrint(PAPConnection* c, int fd, const char* printerName, PAPProgress progress, void* cookie)
{
    if (!c || !printerName)
        return -1;
    c->abort.store(0);
    const char* object = nullptr;
    const char* type = "LaserWriter";
    const char* zone = "*";
    if (NBPParseName(printerName, &object, &type, &zone) != 0 || !object)
        return -1;
    // The parsed names live in a buffer the next parse overwrites.
    char objectName[100], typeName[100], zoneName[100];
    snprintf(objectName, sizeof objectName, "%s", object);
    snprintf(typeName, sizeof typeName, "%s", type);
    snprintf(zoneName, sizeof zoneName, "%s", zone);
    int found = 0;
    for (int i = 0; i < kLookups && found == 0; i++) {
        if (i > 0)
            snooze(kLookupPause);
        found = NBPLookup(objectName, typeName, zoneName, &c->printer, 1);
        if (found < 0)
            return errno ? errno : -1;
    }
    if (found == 0)
        return -1;

    Job job(c, fd, progress, cookie);
    job.fConnection = ATPOpen(0);
    c->status = job.fConnection ? ATPOpen(0) : nullptr;
    if (!job.fConnection || !c->status) {
        close_endpoints(job.fConnection, c->status);
        c->status = nullptr;
        return -1;
    }
    ATPEndpoint* connection = job.fConnection;
    auto finish = [&](int result) {
        close_endpoints(connection, c->status);
        c->status = nullptr;
        return result;
    };
    c->connectionID = (uint8)getpid();
    c->dataRequested = 0;

    // Opening: OpenConn until the printer takes the connection.
    const AtAddress& listening = c->printer.address;
    bigtime_t start = system_time();
    int failures = 0;
    for (;;) {
        if (c->abort.load() != 0)
            return finish(-1);
        uint32 waited = (uint32)((system_time() - start) / 1000000);
        uint8 open[8] = {c->connectionID, kOpenConn, 0, 0, ATPLocalAddress(connection)->socket, c->ownQuantum,
            (uint8)(waited >> 8), (uint8)waited};
        if (send_request(connection, listening, open, 8, 1, kATPXO, 5, 2) != 0)
            return finish(-1);
        uint8 reply[kATPMaxData];
        ATPBufferEntry entry {reply, sizeof reply};
        AtAddress from = listening;
        from.socket = 0;
        ATPResponseBlock block {&from, &entry, 1};
        if (ATPGetResponse(connection, &block) != 0) {
            if (++failures >= kOpenFailures)
                return finish(-1);
            continue;
        }
        if (entry.size < 8 || reply[0] != c->connectionID || reply[1] != kOpenConnReply)
            continue;
        if ((reply[6] << 8 | reply[7]) != 0) {
            snooze(kBusyPause);   // busy: asked again, not counted
            continue;
        }
        c->connection = listening;
        c->connection.socket = reply[4];
        c->printerQuantum = reply[5];
        break;
    }

    int transferred = job.Transfer();

    // Closing.
    uint8 close[4] = {c->connectionID, kCloseConn, 0, 0};
    if (send_request(connection, c->connection, close, 4, 1, kATPXO, 5, 2) != 0)
        return finish(-1);
    uint8 reply[kATPMaxData];
    ATPBufferEntry entry {reply, sizeof reply};
    AtAddress from = c->connection;
    from.socket = 0;
    ATPResponseBlock block {&from, &entry, 1};
    if (ATPGetResponse(connection, &block) != 0)
        return finish(-1);
    bool closed = block.count == 1 && entry.size == 4 && reply[0] == c->connectionID && reply[1] == kCloseConnReply;
    // A failed or cancelled transfer is a failed job, though the connection
    // closed cleanly.
    return finish(closed && transferred == 0 ? 0 : -1);
}
