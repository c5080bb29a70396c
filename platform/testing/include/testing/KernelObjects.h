#pragma once
// For tests that repeat an action many times and check that a team keeps no
// more kernel objects than it did after the first rounds: the ports,
// semaphores, areas and threads the kernel lists for the team. Header only,
// like Screenshots.h.

#include <ground/Kernel.h>

#include <ostream>

namespace verdan_test {

struct TeamObjects {
    int32 ports = 0;
    int32 sems = 0;
    int32 areas = 0;
    int32 threads = 0;

    bool operator==(const TeamObjects&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TeamObjects& objects)
{
    return out << "ports " << objects.ports << ", semaphores " << objects.sems << ", areas " << objects.areas
               << ", threads " << objects.threads;
}

// What the kernel's tables hold for the team now.
inline TeamObjects team_objects(team_id team)
{
    TeamObjects objects;
    int32 cookie = 0;
    port_info port;
    while (get_next_port_info(team, &cookie, &port) == Y_OK)
        objects.ports++;
    cookie = 0;
    sem_info sem;
    while (get_next_sem_info(team, &cookie, &sem) == Y_OK)
        objects.sems++;
    ssize_t areaCookie = 0;
    area_info area;
    while (get_next_area_info(team, &areaCookie, &area) == Y_OK)
        objects.areas++;
    cookie = 0;
    thread_info thread;
    while (get_next_thread_info(team, &cookie, &thread) == Y_OK)
        objects.threads++;
    return objects;
}

}   // namespace verdan_test
