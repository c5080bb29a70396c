#pragma once
// DNS queries built and read with the host's libresolv, kept apart from the
// system's own socket names (this header uses none of either). The queries
// travel by an exchange the caller gives: the system's sockets, so that they
// leave from the net server's network, as every other packet of the machine.

#include <cstdint>
#include <string>
#include <vector>

namespace sockit_dns {

// Sends a query to a name server (network byte order, port 53) and waits up
// to `seconds` for its answer: the answer's length, or -1 when none came.
using Exchange = int (*)(uint32_t server, const unsigned char* query, int length, unsigned char* answer,
    int capacity, int seconds);

// Sets the calling thread's resolver state: default domain, name servers
// (network byte order), the search list and the exchange.
void init(const std::string& domain, const uint32_t* servers, int count, const std::vector<std::string>& search,
    Exchange exchange);
// A records of the name (searched through the list): addresses in network
// order and the answer's name; false with a resolver error number.
bool query_address(const char* name, std::vector<uint32_t>* addresses, std::string* answerName, int* error);
// The PTR record's target of the name (asked as given).
bool query_pointer(const char* name, std::string* target, int* error);

}   // namespace sockit_dns
