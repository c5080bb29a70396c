/*
 * Pairs a new mailbox of this server with the client's, closing whatever is open when a later step
 * fails; the out parameters are written only on success.
 */
#include "ChannelHandshake.h"

namespace netserver {

status_t open_channel_mailboxes(const char* name, team_id team, const fastipc_cookie& client,
    fastipc_cookie* reply, _Transacter** transacter)
{
    _FastIPC mine, theirs;
    status_t r = mine.Create(name);
    if (r != Y_OK)
        return r;
    r = theirs.Open(client);
    if (r != Y_OK) {
        mine.Close();
        return r;
    }
    sem_info info;
    // Each semaphore is checked, as one cookie could name semaphores of two teams.
    if (get_sem_info(client.read_sem, &info) != Y_OK || info.team != team
        || get_sem_info(client.write_sem, &info) != Y_OK || info.team != team) {
        theirs.Close();
        mine.Close();
        return Y_BAD_VALUE;
    }
    mine.GetCookie(reply);
    *transacter = new _Transacter(theirs, mine);
    (*transacter)->SetPeerTeam(team);
    return Y_OK;
}

}   // namespace netserver
