#pragma once
// Whether the net server runs in the host's network namespace, where it
// never brings up an interface of the simulated machine.

#include <string>
#include <vector>

namespace netserver {

struct NamespacePaths {
    std::string mine = "/proc/self/ns/net";
    std::string init = "/proc/1/ns/net";   // the host's namespace is init's
    // Where "ip netns add" names its namespaces.
    std::vector<std::string> named = {"/run/netns", "/var/run/netns"};
};

// The host's namespace is init's. Where init's cannot be seen (another
// user's process, as under some "ip netns exec" sessions), a namespace
// named by "ip netns add" is not the host's, and neither is one the server
// entered itself (`entered`, from --netns); else it is taken for the host's.
bool in_host_namespace(bool entered, const NamespacePaths& paths = {});

}   // namespace netserver
