// DNS through libresolv with a per-thread state filled by hand: nothing is
// read from resolv.conf.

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

void init(const std::string& domain, const uint32_t* servers, int count, const std::vector<std::string>& search)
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
}

bool query_address(const char* name, std::vector<uint32_t>* addresses, std::string* answerName, int* error)
{
    unsigned char answer[4096];
    int length = res_nsearch(&tState.res, name, ns_c_in, ns_t_a, answer, sizeof answer);
    if (length < 0) {
        *error = tState.res.res_h_errno ? tState.res.res_h_errno : HOST_NOT_FOUND;
        return false;
    }
    return parse(answer, length, ns_t_a, addresses, answerName, error);
}

bool query_pointer(const char* name, std::string* target, int* error)
{
    unsigned char answer[4096];
    int length = res_nquery(&tState.res, name, ns_c_in, ns_t_ptr, answer, sizeof answer);
    if (length < 0) {
        *error = tState.res.res_h_errno ? tState.res.res_h_errno : HOST_NOT_FOUND;
        return false;
    }
    std::vector<uint32_t> unused;
    return parse(answer, length, ns_t_ptr, &unused, target, error);
}

}   // namespace sockit_dns
