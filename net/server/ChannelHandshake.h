#pragma once
// What the socket and AppleTalk servers share in taking a new channel: the
// pair of mailboxes opened from the client's cookie, and the loop that
// answers each team's handshake.

#include "ground/Kernel.h"
#include "sockit/SocketProtocol.h"
#include "sockit/Transacter.h"

namespace netserver {

// Makes this server's reply mailbox (named `name`) and opens the client's,
// whose semaphores must be `team`'s own. On success, the transacter over
// the two (its peer set to `team`) and the cookie to answer.
status_t open_channel_mailboxes(const char* name, team_id team, const fastipc_cookie& client,
    fastipc_cookie* reply, _Transacter** transacter);

// Answers the handshakes sent to this thread until receiving fails (its
// status is returned). `make(kind, team)` gives a new channel for a kind the
// server serves, or nullptr for another (refused, Y_EPROTONOSUPPORT); the
// team comes from the kernel, not from the record. A channel is opened
// before the answer goes and started after it.
template <typename Make>
int32 serve_handshakes(Make make)
{
    for (;;) {
        thread_id sender = -1;
        sockit::Handshake record {};
        int32 kind = receive_data(&sender, &record, sizeof record);
        if (kind == Y_INTERRUPTED)
            continue;
        if (kind < 0)
            return kind;
        thread_info info;
        if (get_thread_info(sender, &info) != Y_OK)
            continue;
        sockit::Handshake answer {};
        auto* channel = make(kind, info.team);
        if (channel == nullptr) {
            answer.status = Y_EPROTONOSUPPORT;
        } else {
            fastipc_cookie reply {-1, -1, -1};
            status_t r = channel->Open(fastipc_cookie {record.read_sem, record.write_sem, record.area}, &reply);
            if (r != Y_OK) {
                delete channel;
                channel = nullptr;
                answer.status = r;
            } else {
                answer.read_sem = reply.read_sem;
                answer.write_sem = reply.write_sem;
                answer.area = reply.area;
            }
        }
        answer.team = current_team();
        send_data(sender, kind, &answer, sizeof answer);
        if (channel)
            channel->Start();
    }
}

}   // namespace netserver
