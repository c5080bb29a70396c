// pap-printer: a simulated AppleTalk printer on the simulated network. It
// registers NBP names (type "LaserWriter" by default), answers lookups,
// serves PAP on its listening socket and keeps each job's bytes in a file
// of the jobs folder. Its ATP side is its own (requests with retries and
// exactly-once responses kept until released), so it checks the library
// from outside.
//
//   pap-printer [--network DIR] [--node N] [--name NAME]... [--type TYPE]
//       [--quantum Q] [--busy N] [--silent-open] [--no-status] [--sts]
//       [--duplicate] [--drop-first] [--stall-after BYTES]
//       [--close-after BYTES] [--bad-close-reply] [--jobs DIR] [--log FILE]
//       [--pcap FILE]
//
// --busy answers the first N OpenConn with "busy"; --silent-open answers
// none; --no-status leaves SendStatus unanswered; --sts answers the
// client's SendData at the end of a job in two steps, asking for the rest
// with STS; --duplicate sends each completed SendData once more with the
// same transaction id; --drop-first passes over the first response packet
// of each job, so the request is sent again for it; --stall-after stops
// asking for data after that many bytes; --close-after closes the
// connection from the printer's side; --bad-close-reply answers CloseConn
// with another connection id. Events go to the log, one a line
// ("lookup", "open busy", "open ok", "job 1 bytes 1024 complete", ...).

#include "AppleTalkLink.h"

#include "ground/Kernel.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr uint8 kNamesSocket = 2;
constexpr uint8 kListenSocket = 130;
constexpr uint8 kConnectionSocket = 131;
constexpr uint8 kDdpNbp = 2;
constexpr uint8 kDdpAtp = 3;
constexpr uint8 kTReq = 0x40, kTResp = 0x80, kTRel = 0xC0, kXO = 0x20, kEOM = 0x10, kSTS = 0x08;
constexpr int64 kRetryMs = 2000;
constexpr int64 kReleaseMs = 30000;

struct Options {
    std::string network;
    int node = 0;
    std::vector<std::string> names;
    std::string type = "LaserWriter";
    int quantum = 8;
    int busy = 0;
    bool silentOpen = false;
    bool noStatus = false;
    bool sts = false;
    bool duplicate = false;
    bool dropFirst = false;
    bool badCloseReply = false;
    long long stallAfter = -1;
    long long closeAfter = -1;
    std::string jobs = ".";
    std::string log;
    std::string pcap;
};

Options gOptions;
atalk::Link gLink;
FILE* gLog = nullptr;
volatile sig_atomic_t gQuit = 0;

int64 now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void event(const char* format, ...) __attribute__((format(printf, 1, 2)));
void event(const char* format, ...)
{
    if (!gLog)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(gLog, format, args);
    va_end(args);
    fputc('\n', gLog);
    fflush(gLog);
}

struct Peer {
    uint8 node;
    uint8 socket;
    bool operator<(const Peer& o) const { return std::tie(node, socket) < std::tie(o.node, o.socket); }
};

// Responses kept for duplicates of an XO request, until released.
struct Kept {
    uint8 fromSocket;
    std::vector<std::vector<uint8>> packets;   // by sequence number; empty: not sent
    int64 made;
};
std::map<std::tuple<uint8, uint8, uint16>, Kept> gKept;

void send_packet(const Peer& to, uint8 fromSocket, const std::vector<uint8>& packet)
{
    gLink.Send(to.node, to.socket, fromSocket, packet.data(), packet.size());
}

std::vector<uint8> atp_packet(uint8 control, uint8 bitmapOrSeq, uint16 tid, const uint8 user[4], const uint8* data,
    size_t length)
{
    std::vector<uint8> p = {kDdpAtp, control, bitmapOrSeq, (uint8)(tid >> 8), (uint8)tid, user[0], user[1],
        user[2], user[3]};
    p.insert(p.end(), data, data + length);
    return p;
}

// Answers a request with responses (user bytes and data each), kept when
// the request is XO. `eomLast`: the last carries EOM.
void respond(const Peer& to, uint8 fromSocket, uint16 tid, bool xo, const std::vector<std::vector<uint8>>& parts,
    uint8 extraControl = 0, bool eomLast = true)
{
    Kept kept {fromSocket, {}, now_ms()};
    for (size_t i = 0; i < parts.size(); i++) {
        bool last = i + 1 == parts.size();
        uint8 control = (uint8)(kTResp | (last && eomLast ? kEOM : 0) | extraControl);
        std::vector<uint8> p = atp_packet(control, (uint8)i, tid, parts[i].data(), parts[i].data() + 4,
            parts[i].size() - 4);
        send_packet(to, fromSocket, p);
        kept.packets.push_back(p);
    }
    if (xo)
        gKept[{to.node, to.socket, tid}] = kept;
}

// ---- names

bool same_name(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return toupper(x) == toupper(y); });
}

bool read_string(const uint8*& p, const uint8* end, std::string* out)
{
    if (p >= end || (size_t)(end - p) < (size_t)*p + 1 || *p > 32)
        return false;
    out->assign((const char*)p + 1, *p);
    p += *p + 1;
    return true;
}

void serve_lookup(const atalk::Datagram& d)
{
    const uint8* p = d.packet;
    const uint8* end = d.packet + d.length;
    if (d.length < 8 || (p[1] >> 4) != 2)
        return;
    uint8 id = p[2];
    uint8 tupleNode = p[5], tupleSocket = p[6];
    p += 8;
    std::string object, type, zone;
    if (!read_string(p, end, &object) || !read_string(p, end, &type) || !read_string(p, end, &zone))
        return;
    event("lookup %s:%s@%s", object.c_str(), type.c_str(), zone.c_str());
    if (!(type == "=" || same_name(type, gOptions.type)) || !(zone.empty() || zone == "*"))
        return;
    std::vector<uint8> reply = {kDdpNbp, 0x30, id};
    int tuples = 0;
    for (size_t i = 0; i < gOptions.names.size() && tuples < 15; i++) {
        const std::string& name = gOptions.names[i];
        if (object != "=" && !same_name(object, name))
            continue;
        reply.insert(reply.end(), {0, 0, gLink.Node(), kListenSocket, (uint8)i});
        for (const std::string* s : {&name, (const std::string*)&gOptions.type}) {
            reply.push_back((uint8)s->size());
            reply.insert(reply.end(), s->begin(), s->end());
        }
        reply.push_back(1);
        reply.push_back('*');
        tuples++;
    }
    if (tuples == 0)
        return;
    reply[1] = (uint8)(0x30 | tuples);
    Peer to {tupleNode ? tupleNode : d.sourceNode, tupleSocket ? tupleSocket : d.sourceSocket};
    send_packet(to, kNamesSocket, reply);
}

// ---- the PAP session

struct Session {
    bool open = false;
    uint8 id = 0;
    Peer client {};
    int jobNumber = 0;
    std::vector<uint8> bytes;
    bool ended = false;        // the client's end of file arrived
    bool stalled = false;
    bool closedByUs = false;
    bool dropped = false;      // --drop-first done for this job
    // Our SendData.
    bool asking = false;
    uint16 tid = 0;
    uint16 sequence = 0;
    uint8 wanted = 0;
    uint8 bitmap = 0;
    int64 sent = 0;
    std::vector<uint8> request;
    std::vector<std::vector<uint8>> responses;
    // The client's SendData, held until the job's end.
    bool clientAsks = false;
    Peer clientFrom {};
    uint16 clientTid = 0;
    bool stsPending = false;
};

Session gSession;
uint16 gNextTid = 1;
int gJobs = 0;

void finish_job(const char* how)
{
    Session& s = gSession;
    if (s.jobNumber == 0)
        return;
    std::string path = gOptions.jobs + "/job-" + std::to_string(s.jobNumber);
    if (FILE* f = fopen(path.c_str(), "wb")) {
        if (!s.bytes.empty())
            fwrite(s.bytes.data(), 1, s.bytes.size(), f);
        fclose(f);
    }
    event("job %d bytes %zu %s", s.jobNumber, s.bytes.size(), how);
    s.jobNumber = 0;
}

void ask_for_data()
{
    Session& s = gSession;
    int quantum = std::min(gOptions.quantum, 8);
    s.sequence = (uint16)(s.sequence == 65534 ? 1 : s.sequence + 1);
    s.tid = gNextTid++;
    s.bitmap = s.wanted = (uint8)((1u << quantum) - 1);
    uint8 user[4] = {s.id, 3, (uint8)(s.sequence >> 8), (uint8)s.sequence};
    s.request = atp_packet(kTReq | kXO, s.wanted, s.tid, user, nullptr, 0);
    s.responses.assign(8, {});
    s.asking = true;
    s.sent = now_ms();
    send_packet(s.client, kConnectionSocket, s.request);
}

void answer_client_end()
{
    Session& s = gSession;
    if (!s.clientAsks || !s.ended)
        return;
    uint8 user[4] = {s.id, 4, 1, 0};
    std::vector<uint8> part(user, user + 4);
    if (gOptions.sts) {
        // Only the first packet, with STS: the client asks again at once
        // for the rest.
        respond(s.clientFrom, kConnectionSocket, s.clientTid, true, {part}, kSTS, false);
        s.stsPending = true;
    } else {
        respond(s.clientFrom, kConnectionSocket, s.clientTid, true, {part});
    }
    s.clientAsks = false;
}

void data_complete()
{
    Session& s = gSession;
    bool end = false;
    for (const auto& r : s.responses) {
        if (r.size() < 9)
            continue;
        s.bytes.insert(s.bytes.end(), r.begin() + 9, r.end());
        if (r[7] != 0)
            end = true;
    }
    s.asking = false;
    if (gOptions.duplicate) {
        // The same request once more: the client must answer it from what
        // it kept, not with new data.
        send_packet(s.client, kConnectionSocket, s.request);
        event("duplicate tid %u", s.tid);
    }
    std::vector<uint8> release = s.request;
    release.resize(9);
    release[1] = kTRel;
    send_packet(s.client, kConnectionSocket, release);
    if (end) {
        s.ended = true;
        finish_job("complete");
        answer_client_end();
        return;
    }
    long long received = (long long)s.bytes.size();
    if (gOptions.closeAfter >= 0 && received >= gOptions.closeAfter) {
        uint8 user[4] = {s.id, 6, 0, 0};
        send_packet(s.client, kConnectionSocket, atp_packet(kTReq | kXO, 1, gNextTid++, user, nullptr, 0));
        s.closedByUs = true;
        event("close sent");
        return;
    }
    if (gOptions.stallAfter >= 0 && received >= gOptions.stallAfter) {
        s.stalled = true;
        event("stalled at %lld", received);
        return;
    }
    ask_for_data();
}

void serve_response(const atalk::Datagram& d)
{
    Session& s = gSession;
    if (s.closedByUs && d.length >= 9 && d.packet[6] == 7 && d.packet[5] == s.id)
        event("close reply");
    if (!s.open || !s.asking || d.length < 9)
        return;
    uint16 tid = (uint16)(d.packet[3] << 8 | d.packet[4]);
    uint8 seq = d.packet[2];
    if (tid != s.tid || seq > 7 || !(s.wanted & (1 << seq)))
        return;
    if (gOptions.dropFirst && !s.dropped) {
        s.dropped = true;
        event("dropped seq %u", seq);
        return;
    }
    s.responses[seq].assign(d.packet, d.packet + d.length);
    s.wanted &= (uint8)~(1 << seq);
    if (d.packet[1] & kEOM)
        s.wanted &= (uint8)((1u << (seq + 1)) - 1);
    if (s.wanted == 0)
        data_complete();
}

void serve_request(const atalk::Datagram& d)
{
    if (d.length < 9)
        return;
    Peer from {d.sourceNode, d.sourceSocket};
    uint8 control = d.packet[1];
    uint8 bitmap = d.packet[2];
    uint16 tid = (uint16)(d.packet[3] << 8 | d.packet[4]);
    const uint8* user = d.packet + 5;
    bool xo = control & kXO;
    Session& s = gSession;

    auto kept = gKept.find({from.node, from.socket, tid});
    if (kept != gKept.end()) {
        if (s.stsPending && user[1] == 3) {
            event("sts-retransmit bitmap %02x", bitmap);
            uint8 rest[4] = {s.id, 4, 1, 0};
            std::vector<uint8> p = atp_packet(kTResp | kEOM, 1, tid, rest, nullptr, 0);
            send_packet(from, d.destinationSocket, p);
            kept->second.packets.push_back(p);
            s.stsPending = false;
            return;
        }
        event("duplicate request tid %u bitmap %02x", tid, bitmap);
        for (size_t i = 0; i < kept->second.packets.size(); i++)
            if (bitmap & (1 << i))
                send_packet(from, kept->second.fromSocket, kept->second.packets[i]);
        kept->second.made = now_ms();
        return;
    }

    switch (user[1]) {
    case 1: {   // OpenConn
        if (d.destinationSocket != kListenSocket || d.length < 9 + 4)
            return;
        if (gOptions.silentOpen) {
            event("open ignored");
            return;
        }
        const uint8* data = d.packet + 9;
        bool busy = gOptions.busy > 0 || s.open;
        uint8 reply[8] = {user[0], 2, 0, 0, kConnectionSocket, (uint8)gOptions.quantum, 0, 0};
        if (busy) {
            reply[6] = reply[7] = 0xFF;
            if (gOptions.busy > 0)
                gOptions.busy--;
            event("open busy");
        }
        std::vector<uint8> part(reply, reply + 8);
        const char* status = busy ? "busy" : "idle";
        part.push_back((uint8)strlen(status));
        part.insert(part.end(), status, status + strlen(status));
        respond(from, d.destinationSocket, tid, xo, {part});
        if (busy)
            return;
        s = Session {};
        s.open = true;
        s.id = user[0];
        s.client = Peer {from.node, data[0]};
        s.jobNumber = ++gJobs;
        event("open ok id %u quantum %d client quantum %u", s.id, gOptions.quantum, data[1]);
        ask_for_data();
        return;
    }
    case 3:   // the client's SendData: answered at the job's end
        if (!s.open || user[0] != s.id)
            return;
        s.clientAsks = true;
        s.clientFrom = from;
        s.clientTid = tid;
        answer_client_end();
        return;
    case 5:
        event("tickle");
        return;
    case 6: {   // CloseConn
        if (!s.open || user[0] != s.id)
            return;
        uint8 reply[4] = {(uint8)(gOptions.badCloseReply ? s.id + 1 : s.id), 7, 0, 0};
        respond(from, d.destinationSocket, tid, xo, {std::vector<uint8>(reply, reply + 4)});
        if (s.jobNumber)
            finish_job("partial");
        event("close");
        s.open = false;
        return;
    }
    case 8: {   // SendStatus
        event("status");
        if (gOptions.noStatus)
            return;
        const char* text = s.open ? "status: busy; source: AppleTalk" : "status: idle";
        uint8 head[8] = {0, 9, 0, 0, 0, 0, 0, 0};
        std::vector<uint8> part(head, head + 8);
        part.push_back((uint8)strlen(text));
        part.insert(part.end(), text, text + strlen(text));
        respond(from, d.destinationSocket, tid, xo, {part});
        return;
    }
    default:
        event("unknown function %u", user[1]);
    }
}

void serve(const atalk::Datagram& d)
{
    if (d.destinationSocket == kNamesSocket && d.length > 0 && d.packet[0] == kDdpNbp)
        return serve_lookup(d);
    if ((d.destinationSocket != kListenSocket && d.destinationSocket != kConnectionSocket) || d.length < 5
        || d.packet[0] != kDdpAtp)
        return;
    switch (d.packet[1] & 0xC0) {
    case kTReq: return serve_request(d);
    case kTResp: return serve_response(d);
    case kTRel: {
        uint16 tid = (uint16)(d.packet[3] << 8 | d.packet[4]);
        gKept.erase({d.sourceNode, d.sourceSocket, tid});
        return;
    }
    }
}

void tick()
{
    int64 t = now_ms();
    Session& s = gSession;
    if (s.open && s.asking && t - s.sent >= kRetryMs) {
        s.request[2] = s.wanted;
        s.sent = t;
        send_packet(s.client, kConnectionSocket, s.request);
        event("retransmit tid %u bitmap %02x", s.tid, s.wanted);
    }
    for (auto it = gKept.begin(); it != gKept.end();)
        it = t - it->second.made > kReleaseMs ? gKept.erase(it) : std::next(it);
}

bool parse(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--silent-open") gOptions.silentOpen = true;
        else if (a == "--no-status") gOptions.noStatus = true;
        else if (a == "--sts") gOptions.sts = true;
        else if (a == "--duplicate") gOptions.duplicate = true;
        else if (a == "--drop-first") gOptions.dropFirst = true;
        else if (a == "--bad-close-reply") gOptions.badCloseReply = true;
        else if (!value(&v)) return false;
        else if (a == "--network") gOptions.network = v;
        else if (a == "--node") gOptions.node = atoi(v.c_str());
        else if (a == "--name") gOptions.names.push_back(v);
        else if (a == "--type") gOptions.type = v;
        else if (a == "--quantum") gOptions.quantum = atoi(v.c_str());
        else if (a == "--busy") gOptions.busy = atoi(v.c_str());
        else if (a == "--stall-after") gOptions.stallAfter = atoll(v.c_str());
        else if (a == "--close-after") gOptions.closeAfter = atoll(v.c_str());
        else if (a == "--jobs") gOptions.jobs = v;
        else if (a == "--log") gOptions.log = v;
        else if (a == "--pcap") gOptions.pcap = v;
        else return false;
    }
    for (const std::string& n : gOptions.names)
        if (n.empty() || n.size() > 32)
            return false;
    return gOptions.quantum >= 1 && gOptions.quantum <= 255 && gOptions.type.size() <= 32 && !gOptions.type.empty();
}

}   // namespace

int main(int argc, char** argv)
{
    // The usage on standard output when asked for, else on standard error.
    const bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
    if (help || !parse(argc, argv)) {
        fprintf(help ? stdout : stderr, "usage: pap-printer [--network DIR] [--node N] [--name NAME]... [--type TYPE] [--quantum Q]\n"
                        "    [--busy N] [--silent-open] [--no-status] [--sts] [--duplicate] [--drop-first]\n"
                        "    [--stall-after BYTES] [--close-after BYTES] [--bad-close-reply] [--jobs DIR] [--log FILE]\n"
                        "    [--pcap FILE]\n");
        return help ? 0 : 2;
    }
    if (gOptions.names.empty())
        gOptions.names.push_back("Test Printer");
    if (!gOptions.log.empty() && !(gLog = fopen(gOptions.log.c_str(), "a"))) {
        perror(gOptions.log.c_str());
        return 1;
    }
    signal(SIGTERM, [](int) { gQuit = 1; });
    signal(SIGINT, [](int) { gQuit = 1; });
    std::string network = gOptions.network.empty() ? atalk::default_network_folder() : gOptions.network;
    status_t r = gLink.Join(network, gOptions.node);
    if (r != Y_OK) {
        fprintf(stderr, "pap-printer: cannot join the network in %s: %s\n", network.c_str(), status_string(r));
        return 1;
    }
    if (!gOptions.pcap.empty() && gLink.Capture(gOptions.pcap) != Y_OK) {
        perror(gOptions.pcap.c_str());
        return 1;
    }
    event("ready node %u", gLink.Node());
    while (!gQuit) {
        atalk::Datagram d;
        int32 n = gLink.Receive(&d, 100);
        if (n < 0 && n != Y_INTERRUPTED)
            break;
        if (n > 0)
            serve(d);
        tick();
    }
    if (gSession.jobNumber)
        finish_job("partial");
    return 0;
}
