#pragma once
// The storage kit's view of the system root: ground's mapping, plus the rule
// that a host path already inside the root is never mapped a second time
// (the root itself may lie below a mapped prefix such as /tmp).

#include <ground/SystemRoot.h>

#include <cstdlib>
#include <string>

namespace storage::root_mapping {

inline std::string root()
{
    const std::string& r = system_root();
    if (!r.empty())
        return r;
    // Before the kernel kit can make the root: where it would be.
    const char* env = getenv("VERDAN_ROOT");
    if (env != nullptr && env[0] == '/')
        return env;
    const char* home = getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/share/verdan";
}

inline bool inside_root(const std::string& path)
{
    std::string r = root();
    return path.compare(0, r.size(), r) == 0 && (path.size() == r.size() || path[r.size()] == '/');
}

inline std::string to_host(const std::string& systemPath)
{
    if (inside_root(systemPath))
        return systemPath;
    return map_system_path(systemPath);
}

inline std::string to_system(const std::string& hostPath)
{
    return unmap_system_path(hostPath);
}

} // namespace storage::root_mapping
