// DNS with a per-thread state filled by hand (nothing is read from
// resolv.conf): libresolv builds the queries and reads the answers, and the
// caller's exchange carries them. libresolv's own sending went out by the
// host's sockets, from the namespace the program runs in and not the net
// server's: on a machine whose network lies in a namespace of its own, no
// name was found (and the queries went out on the host's network instead).

#include "HostDns.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstring>
#include <ctime>

namespace sockit_dns {

namespace {

struct State {
    struct __res_state res;
    char searchNames[3][256];
    Exchange exchange;
};
thread_local State tState;

bool parse(const unsigned char* answer, int length, int type, std::vector<uint32_t>* addresses,
    std::string* name, int* error)
{
    ns_msg message;
    if (ns_initparse(answer, length, &message) != 0) {
        *error = NO_RECOVERY;
        return false;
    }
    int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; i++) {
        ns_rr rr;
        if (ns_parserr(&message, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != type)
            continue;
        if (type == ns_t_a && ns_rr_rdlen(rr) == 4) {
            uint32_t a;
            memcpy(&a, ns_rr_rdata(rr), 4);
            addresses->push_back(a);
            if (name->empty())
                *name = ns_rr_name(rr);
        } else if (type == ns_t_ptr) {
            char target[NS_MAXDNAME];
            if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(rr), target,
                    sizeof target) >= 0) {
                *name = target;
                return true;
            }
        }
    }
    if (type == ns_t_a && !addresses->empty())
        return true;
    *error = NO_DATA;
    return false;
}

}   // namespace

void init(const std::string& domain, const uint32_t* servers, int count, const std::vector<std::string>& search,
    Exchange exchange)
{
    State& st = tState;
    memset(&st, 0, sizeof st);
    struct __res_state& s = st.res;
    s.retrans = RES_TIMEOUT;
    s.retry = 2;
    s.options = RES_INIT | RES_RECURSE | RES_DEFNAMES | RES_DNSRCH;
    s.ndots = 1;
    s.id = (unsigned short)(time(nullptr) ^ (uintptr_t)&st);
    s.nscount = count;
    for (int i = 0; i < count && i < MAXNS; i++) {
        s.nsaddr_list[i].sin_family = AF_INET;
        s.nsaddr_list[i].sin_port = htons(53);
        s.nsaddr_list[i].sin_addr.s_addr = servers[i];
    }
    snprintf(s.defdname, sizeof s.defdname, "%s", domain.c_str());
    size_t n = 0;
    for (; n < search.size() && n < 3; n++) {
        snprintf(st.searchNames[n], sizeof st.searchNames[n], "%s", search[n].c_str());
        s.dnsrch[n] = st.searchNames[n];
    }
    s.dnsrch[n] = nullptr;
    st.exchange = exchange;
}

namespace {

// One question to the servers, each tried in turn, the whole round twice
// (the second with longer waits), as libresolv's own sending does: the
// answer's length, or -1 with the error number.
int ask(const char* name, int type, unsigned char* answer, int capacity, int* error)
{
    State& st = tState;
    unsigned char query[NS_PACKETSZ];
    int length = res_nmkquery(&st.res, ns_o_query, name, ns_c_in, type, nullptr, 0, nullptr, query, sizeof query);
    if (length < 0 || !st.exchange) {
        *error = NO_RECOVERY;
        return -1;
    }
    int count = st.res.nscount < 1 ? 1 : (st.res.nscount > MAXNS ? MAXNS : st.res.nscount);
    int failure = TRY_AGAIN;   // nobody answered
    for (int round = 0; round < st.res.retry; round++) {
        for (int i = 0; i < count; i++) {
            int seconds = st.res.retrans << round;
            if (round > 0)
                seconds /= count;
            int n = st.exchange(st.res.nsaddr_list[i].sin_addr.s_addr, query, length, answer, capacity,
                seconds < 1 ? 1 : seconds);
            if (n < HFIXEDSZ)
                continue;
            const HEADER* header = reinterpret_cast<const HEADER*>(answer);
            switch (header->rcode) {
            case ns_r_noerror:
                if (ntohs(header->ancount) == 0) {
                    *error = NO_DATA;
                    return -1;
                }
                return n;
            case ns_r_nxdomain:
                *error = HOST_NOT_FOUND;
                return -1;
            case ns_r_servfail:
                failure = TRY_AGAIN;
                break;   // the next server may know
            default:
                failure = NO_RECOVERY;
                break;
            }
        }
    }
    *error = failure;
    return -1;
}

}   // namespace

bool query_address(const char* name, std::vector<uint32_t>* addresses, std::string* answerName, int* error)
{
    // The search of libresolv: a name with a dot is asked as it stands
    // first, then with each name of the search list; one without a dot is
    // asked as it stands last. A name ending in a dot is asked as it stands
    // only. Nobody answering ends the search.
    State& st = tState;
    unsigned char answer[4096];
    size_t length = strlen(name);
    int dots = 0;
    for (size_t i = 0; i < length; i++)
        dots += name[i] == '.';
    bool rooted = length > 0 && name[length - 1] == '.';
    int found = HOST_NOT_FOUND;
    auto attempt = [&](const std::string& candidate) {
        int e = 0;
        int n = ask(candidate.c_str(), ns_t_a, answer, sizeof answer, &e);
        if (n >= 0)
            return n;
        if (found == HOST_NOT_FOUND || e == TRY_AGAIN)
            found = e;   // a name without data, or no answer, says more than "not found"
        return -1;
    };
    int n = -1;
    bool asked = false;
    if (rooted || dots >= int(st.res.ndots)) {
        n = attempt(name);
        asked = true;
    }
    for (int i = 0; n < 0 && !rooted && found != TRY_AGAIN && i < 3 && st.res.dnsrch[i]; i++)
        n = attempt(std::string(name) + "." + st.res.dnsrch[i]);
    if (n < 0 && !asked && found != TRY_AGAIN)
        n = attempt(name);
    if (n < 0) {
        *error = found;
        return false;
    }
    return parse(answer, n, ns_t_a, addresses, answerName, error);
}

bool query_pointer(const char* name, std::string* target, int* error)
{
    unsigned char answer[4096];
    int length = ask(name, ns_t_ptr, answer, sizeof answer, error);
    if (length < 0)
        return false;
    std::vector<uint32_t> unused;
    return parse(answer, length, ns_t_ptr, &unused, target, error);
}

}   // namespace sockit_dns
