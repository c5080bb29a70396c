#pragma once
// DNS queries through the host's libresolv, kept apart from the system's own
// socket names (this header uses none of either).

#include <cstdint>
#include <string>
#include <vector>

namespace sockit_dns {

// Sets the calling thread's resolver state: default domain, name servers
// (network byte order) and the search list.
void init(const std::string& domain, const uint32_t* servers, int count, const std::vector<std::string>& search);
// A records of the name (searched through the list): addresses in network
// order and the answer's name; false with a resolver error number.
bool query_address(const char* name, std::vector<uint32_t>* addresses, std::string* answerName, int* error);
// The PTR record's target of the name (asked as given).
bool query_pointer(const char* name, std::string* target, int* error);

}   // namespace sockit_dns
