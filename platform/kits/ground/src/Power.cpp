// _kshutdown_ for the simulated machine: the request is kept in the system
// root for the launcher, and the teams of the root end.

#include "ground/Power.h"

#include "Shared.h"

#include "ground/Kernel.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string kernel_file(const char* name)
{
    const std::string& root = system_root();
    if (root.empty())
        return std::string();
    return root + "/.kernel/" + name;
}

std::string request_path()
{
    return kernel_file("power");
}

std::string leaf_of(const char* args)
{
    std::string first(args);
    size_t blank = first.find(' ');
    if (blank != std::string::npos)
        first.resize(blank);
    size_t slash = first.rfind('/');
    return slash == std::string::npos ? first : first.substr(slash + 1);
}

}   // namespace

status_t _kshutdown_(bool reboot)
{
    std::string path = request_path();
    if (path.empty())
        return Y_NO_INIT;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return status_from_errno(errno);
    const char* what = reboot ? "restart\n" : "off\n";
    ssize_t written = write(fd, what, strlen(what));
    close(fd);
    if (written != (ssize_t)strlen(what))
        return Y_IO_ERROR;
    team_id booter = boot_team();
    int32 cookie = 0;
    team_info info;
    while (get_next_team_info(&cookie, &info) == Y_OK) {
        std::string leaf = leaf_of(info.args);
        if (info.team == current_team() || info.team == Y_SYSTEM_TEAM || info.team == booter
            || leaf == "kernel_team" || leaf == "Paneward")
            continue;
        kill_team(info.team);
    }
    return Y_OK;
}

std::string power_request()
{
    std::string path = request_path();
    char buffer[32] = "";
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ssize_t got = read(fd, buffer, sizeof(buffer) - 1);
    close(fd);
    std::string text(buffer, got > 0 ? (size_t)got : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

void clear_power_request()
{
    std::string path = request_path();
    if (!path.empty())
        unlink(path.c_str());
}

// The record names the team and the kernel it is a team of (by the
// kernel's boot time): a fresh kernel numbers its teams from the start
// again, so the number alone may name an unrelated team of a later kernel.
void set_boot_team(team_id team)
{
    std::string path = kernel_file("boot_team");
    if (path.empty())
        return;
    const long long kernelBoot = (long long)ground::kernel().header()->bootTime;
    save_file_whole(path, std::to_string(team) + " " + std::to_string(kernelBoot) + "\n", 0666);
}

team_id boot_team()
{
    std::string path = kernel_file("boot_team");
    FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "r");
    if (file == nullptr)
        return -1;
    int team = -1;
    long long kernelBoot = 0;
    const int fields = fscanf(file, "%d %lld", &team, &kernelBoot);
    fclose(file);
    if (fields < 1 || team < 0)
        return -1;
    team_info info;
    if (get_team_info(team, &info) != Y_OK)
        return -1;
    // A record of an earlier kernel names no team of this one (a record
    // without the kernel's mark, of an earlier build, is taken as it says).
    if (fields == 2 && kernelBoot != (long long)ground::kernel().header()->bootTime)
        return -1;
    return team;
}

bool claim_boot_team()
{
    const team_id self = current_team();
    std::string path = kernel_file("boot_team.lock");
    int lock = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock >= 0)
        flock(lock, LOCK_EX);
    const team_id current = boot_team();
    const bool claimed = current < 0 || current == self;
    if (claimed)
        set_boot_team(self);
    if (lock >= 0)
        close(lock);
    return claimed;
}
