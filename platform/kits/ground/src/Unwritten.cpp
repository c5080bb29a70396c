// Calls whose implementation is still being written answer Y_ERROR, so that
// programs link against the whole kit from the start.
#include "ground/FindDirectory.h"
#include "ground/Image.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <cstdio>
#include <cstdlib>
#include <time.h>

// Defines the kernel, image and directory calls with bodies that mostly do no work: a call that
// returns a status, an id or a byte count gives Y_ERROR and leaves its output arguments untouched,
// so a caller must test the result before reading them. The clocks system_time and real_time_clock
// do real work, and exit_thread and debugger end the process. No call records anything for a later
// one, so the order of calls does not matter.
thread_id spawn_thread(thread_func, const char*, int32, void*) { return Y_ERROR; }
status_t resume_thread(thread_id) { return Y_ERROR; }
status_t suspend_thread(thread_id) { return Y_ERROR; }
status_t kill_thread(thread_id) { return Y_ERROR; }
status_t wait_for_thread(thread_id, status_t*) { return Y_ERROR; }
// With no result through which to report an error, the call ends the whole process, not just the
// calling thread, and the status is dropped.
void exit_thread(status_t) { abort(); }
status_t rename_thread(thread_id, const char*) { return Y_ERROR; }
status_t set_thread_priority(thread_id, int32) { return Y_ERROR; }
thread_id find_thread(const char*) { return Y_ERROR; }
status_t send_data(thread_id, int32, const void*, size_t) { return Y_ERROR; }
int32 receive_data(thread_id*, void*, size_t) { return Y_ERROR; }
bool has_data(thread_id) { return false; }
status_t _get_thread_info(thread_id, thread_info*, size_t) { return Y_ERROR; }
status_t _get_next_thread_info(team_id, int32*, thread_info*, size_t) { return Y_ERROR; }
sem_id create_sem(int32, const char*) { return Y_ERROR; }
status_t delete_sem(sem_id) { return Y_ERROR; }
status_t acquire_sem(sem_id) { return Y_ERROR; }
status_t acquire_sem_etc(sem_id, int32, uint32, bigtime_t) { return Y_ERROR; }
status_t release_sem(sem_id) { return Y_ERROR; }
status_t release_sem_etc(sem_id, int32, uint32) { return Y_ERROR; }
status_t get_sem_count(sem_id, int32*) { return Y_ERROR; }
status_t set_sem_owner(sem_id, team_id) { return Y_ERROR; }
status_t _get_sem_info(sem_id, sem_info*, size_t) { return Y_ERROR; }
status_t _get_next_sem_info(team_id, int32*, sem_info*, size_t) { return Y_ERROR; }
port_id create_port(int32, const char*) { return Y_ERROR; }
port_id find_port(const char*) { return Y_ERROR; }
status_t write_port(port_id, int32, const void*, size_t) { return Y_ERROR; }
status_t write_port_etc(port_id, int32, const void*, size_t, uint32, bigtime_t) { return Y_ERROR; }
ssize_t read_port(port_id, int32*, void*, size_t) { return Y_ERROR; }
ssize_t read_port_etc(port_id, int32*, void*, size_t, uint32, bigtime_t) { return Y_ERROR; }
ssize_t port_buffer_size(port_id) { return Y_ERROR; }
ssize_t port_buffer_size_etc(port_id, uint32, bigtime_t) { return Y_ERROR; }
ssize_t port_count(port_id) { return Y_ERROR; }
status_t close_port(port_id) { return Y_ERROR; }
status_t delete_port(port_id) { return Y_ERROR; }
status_t set_port_owner(port_id, team_id) { return Y_ERROR; }
status_t _get_port_info(port_id, port_info*, size_t) { return Y_ERROR; }
status_t _get_next_port_info(team_id, int32*, port_info*, size_t) { return Y_ERROR; }
area_id create_area(const char*, void**, uint32, size_t, uint32, uint32) { return Y_ERROR; }
area_id clone_area(const char*, void**, uint32, uint32, area_id) { return Y_ERROR; }
area_id find_area(const char*) { return Y_ERROR; }
area_id area_for(void*) { return Y_ERROR; }
status_t delete_area(area_id) { return Y_ERROR; }
status_t resize_area(area_id, size_t) { return Y_ERROR; }
status_t set_area_protection(area_id, uint32) { return Y_ERROR; }
status_t _get_area_info(area_id, area_info*, size_t) { return Y_ERROR; }
status_t _get_next_area_info(team_id, ssize_t*, area_info*, size_t) { return Y_ERROR; }
thread_id load_image(int32, const char**, const char**) { return Y_ERROR; }
status_t kill_team(team_id) { return Y_ERROR; }
status_t _get_team_info(team_id, team_info*, size_t) { return Y_ERROR; }
status_t _get_next_team_info(int32*, team_info*, size_t) { return Y_ERROR; }
team_id current_team() { return Y_ERROR; }
int signal_to_linux(int32) { return 0; }
int32 signal_from_linux(int) { return 0; }
status_t send_signal(thread_id, uint32) { return Y_ERROR; }
// Microseconds on the monotonic clock, which setting the wall clock does not move: good for
// intervals, not for dates. The cast comes before the multiplication so that the product is
// computed in bigtime_t. For example, 12 s and 345678901 ns give 12000000 + 345678 = 12345678;
// what is left below a microsecond is cut off.
bigtime_t system_time()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (bigtime_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}
// Returns at once without sleeping, so a loop that polls with it between tries runs through them
// at full speed.
status_t snooze(bigtime_t) { return Y_ERROR; }
status_t snooze_etc(bigtime_t, int, uint32) { return Y_ERROR; }
status_t snooze_until(bigtime_t, int) { return Y_ERROR; }
// Whole seconds since 1970, narrowed to 32 unsigned bits, which wrap in 2106.
uint32 real_time_clock() { return (uint32)time(nullptr); }
bigtime_t real_time_clock_usecs() { return 0; }
void set_real_time_clock(uint32) {}
status_t _get_system_info(system_info*, size_t) { return Y_ERROR; }
bool _kget_cpu_state_(int32) { return true; }
status_t _kset_cpu_state_(int32, bool) { return Y_ERROR; }
void debugger(const char* message)
{
    // A null message is printed as empty text, since passing null to %s is undefined. By default
    // stderr is unbuffered, so the text is out before abort ends the process.
    fprintf(stderr, "debugger() called: %s\n", message ? message : "");
    abort();
}
image_id load_add_on(const char*) { return Y_ERROR; }
status_t unload_add_on(image_id) { return Y_ERROR; }
status_t get_image_symbol(image_id, const char*, int32, void**) { return Y_ERROR; }
status_t get_nth_image_symbol(image_id, int32, char*, int32*, int32*, void**) { return Y_ERROR; }
status_t _get_image_info(image_id, image_info*, size_t) { return Y_ERROR; }
status_t _get_next_image_info(team_id, int32*, image_info*, size_t) { return Y_ERROR; }
status_t find_directory(directory_which, char*, int32, bool) { return Y_ERROR; }
status_t find_directory(directory_which, std::string*, bool) { return Y_ERROR; }
std::string find_directory_system_path(directory_which) { return {}; }
// The string is a function-local static, built on the first call, so the returned reference stays
// valid between calls.
const std::string& system_root() { static std::string s; return s; }
// This and unmap_system_path return the path unchanged, so mapping and unmapping cancel out; the
// overload that takes a char buffer fails instead and writes nothing.
std::string map_system_path(const std::string& p) { return p; }
bool is_system_path(const std::string&) { return false; }
std::string unmap_system_path(const std::string& p) { return p; }
status_t map_system_path(const char*, char*, size_t) { return Y_ERROR; }
