/*
 * Carries a tool's conversation with the IDE over two kernel ports, and holds the helpers for
 * running a compiler and inspecting what it made. Requests go out through Write on one port and
 * Read picks the matching reply off the other; with no ports set, messages and output text fall
 * back to the standard streams. RunChild and the cancel handler share the child's process group
 * and a list of files, kept in static storage because a signal handler has no other way to reach
 * them. InstallCancelHandler must have run for a cancel to use either.
 */
#include "ToolLink.h"

#include "ground/Kernel.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace gcctool {

using namespace tool_protocol;

namespace {

// The limit counts per port call, not per request: a write and the read after it each get the full
// time, and Read starts it anew after every message it skips.
constexpr bigtime_t kIdeTimeout = 120LL * 1000 * 1000;
// Zero means no child is running. OnCancel tests for it because kill with a group of 0 would hit
// the tool's own group.
std::atomic<pid_t> sChildGroup{0};

// The files a cancel removes: fixed buffers, so the handler only reads.
constexpr int kMaxCancelFiles = 8;
char sCancelFiles[kMaxCancelFiles][PATH_MAX];
std::atomic<int> sCancelFileCount{0};

// Runs in signal context, so it keeps to atomic loads and calls that are allowed there: kill,
// unlink and _exit.
void OnCancel(int)
{
    const pid_t group = sChildGroup.load();
    // The negative number addresses the whole group, so processes the child started die with it
    // unless they moved to another group.
    if (group > 0)
        ::kill(-group, SIGKILL);
    for (int i = 0; i < sCancelFileCount.load(); i++)
        ::unlink(sCancelFiles[i]);
    // 130 is 128 + 2, the shell's number for SIGINT, used here for all three signals. _exit runs
    // no destructors and flushes no streams.
    _exit(130);
}

}  // namespace

// The ports are stored only after both numbers pass, so a failed call leaves the link as it was.
// "12,13" makes 12 the port written to and 13 the port read from.
bool ToolLink::SetTo(const char* ports)
{
    long from = -1, to = -1;
    if (std::sscanf(ports, "%ld,%ld", &from, &to) != 2 || from < 0 || to < 0)
        return false;
    fFromPort = port_id(from);
    fToPort = port_id(to);
    return true;
}

bool ToolLink::Write(int32 code, const void* data, size_t size)
{
    return write_port_etc(fFromPort, code, data, size, Y_RELATIVE_TIMEOUT, kIdeTimeout) == Y_OK;
}

// Drops messages with any other code until the expected one arrives. With a size of 4, an 8-byte
// message fills the 4 bytes and gives true, while a 2-byte one copies 2 and gives false, so after
// a failure the caller's data may be partly overwritten.
bool ToolLink::Read(int32 expected, void* data, size_t size)
{
    int32 code = 0;
    std::vector<uint8> buffer(size + 16);
    for (;;) {
        const ssize_t got = read_port_etc(fToPort, &code, buffer.data(), buffer.size(), Y_RELATIVE_TIMEOUT,
            kIdeTimeout);
        if (got < 0)
            return false;
        if (code == expected) {
            std::memcpy(data, buffer.data(), std::min<size_t>(size, size_t(got)));
            return size_t(got) >= size;
        }
    }
}

ToolReply ToolLink::RequestFile(const std::string& name, bool systemInclude)
{
    ToolReply reply{};
    reply.status = kFileNotFound;
    reply.cacheArea = -1;
    if (!Active() || name.size() >= 256)
        return reply;
    FileRequest request{};
    std::memcpy(request.name, name.c_str(), name.size());
    request.systemInclude = systemInclude ? 1 : 0;
    // A short reply may already have changed these fields, so both are set back to the not-found
    // answer.
    if (!Write(kFileRequest, &request, sizeof request) || !Read(kFileReply, &reply, sizeof reply)) {
        reply.status = kFileNotFound;
        reply.cacheArea = -1;
    }
    // The path comes from another process, so its terminator is forced here.
    reply.path[sizeof reply.path - 1] = '\0';
    return reply;
}

void ToolLink::SendMessage(const std::string& text, bool warning, const std::string& path, int32 line,
    int32 tokenOffset, const std::string& token)
{
    if (!Active()) {
        if (path.empty())
            std::fprintf(stderr, "%s: %s\n", warning ? "warning" : "error", text.c_str());
        else
            std::fprintf(stderr, "%s:%d: %s: %s\n", path.c_str(), int(line), warning ? "warning" : "error",
                text.c_str());
        return;
    }
    ErrorRec record;
    const size_t size = BuildErrorRec(&record, text.data(), text.size(), warning,
        path.empty() ? nullptr : path.c_str(), line);
    // A token is tied to a place in a file, so these fields are filled only with a path. A 40-byte
    // token gives tokenTextLength 31 and tokenLength 40.
    if (!path.empty()) {
        record.tokenOffset = tokenOffset;
        // The compared text holds 31 bytes; the selection is the whole name.
        const size_t length = std::min<size_t>(token.size(), 31);
        std::memcpy(record.tokenText, token.data(), length);
        record.tokenTextLength = int16(length);
        record.tokenLength = int16(std::min<size_t>(token.size(), INT16_MAX));
    }
    Write(kMessage, &record, size);
}

void ToolLink::SendResults(status_t status, bool browseInArea, int32 code, int32 data)
{
    if (!Active())
        return;
    const ToolResults results{status, browseInArea ? 0 : -1, code, data};
    Write(kResults, &results, sizeof results);
}

void ToolLink::SendEnd(status_t status, bool ok)
{
    if (!Active())
        return;
    EndRecord end{};
    end.status = status;
    end.ok = ok ? 1 : 0;
    Write(kEnd, &end, sizeof end);
}

// The request carries nothing but a placeholder zero. The result of a failed read is discarded,
// since area may be partly written by then.
area_id ToolLink::CompileArea()
{
    if (!Active())
        return -1;
    const int32 zero = 0;
    int32 area = -1;
    if (!Write(kCompileAreaRequest, &zero, sizeof zero) || !Read(kCompileAreaReply, &area, sizeof area))
        return -1;
    return area;
}

bool ToolLink::SendOutput(const std::string& text)
{
    // The flush is part of the result, so a write error held back by buffering still gives false.
    if (!Active())
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    // The terminator counts in the size, and the area is rounded up to whole pages: with 4096-byte
    // pages, a text of 4096 bytes needs 4097 and gets 8192.
    const size_t size = text.size() + 1;
    const size_t page = size_t(Y_PAGE_SIZE);
    void* address = nullptr;
    const area_id area = create_area(kToolOutputAreaName, &address, Y_ANY_ADDRESS, (size + page - 1) / page * page,
        Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    if (area < 0)
        return false;
    std::memcpy(address, text.data(), text.size());
    static_cast<char*>(address)[text.size()] = '\0';
    const OutputAreaRecord record{area, int32(std::min<size_t>(size, INT32_MAX))};
    int32 taken = 0;
    // Waiting for the answer keeps the area alive while the IDE copies from it. Its value is not
    // looked at, and the area is deleted whether or not the exchange worked.
    const bool ok = Write(kOutputArea, &record, sizeof record) && Read(kOutputTaken, &taken, sizeof taken);
    delete_area(area);
    return ok;
}

namespace {

// A 64-bit ELF file's bytes and section headers; false when it is not one
// or its section table lies outside the file.
bool ReadElfSections(const std::string& path, std::string* bytes, Elf64_Ehdr* header,
    std::vector<Elf64_Shdr>* sections)
{
    bool ok = false;
    *bytes = ReadWholeFile(path, &ok);
    // The size test comes first, so the magic and class bytes are known to be there when they are
    // read.
    if (!ok || bytes->size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes->data(), ELFMAG, SELFMAG) != 0
        || (*bytes)[EI_CLASS] != ELFCLASS64)
        return false;
    std::memcpy(header, bytes->data(), sizeof *header);
    // The offset is checked before it is subtracted, so the difference cannot wrap. In a 1000-byte
    // file with e_shoff 900, two 64-byte headers need 128 bytes where 100 remain, and the file is
    // refused.
    if (header->e_shentsize != sizeof(Elf64_Shdr) || header->e_shoff > bytes->size()
        || uint64(header->e_shnum) * sizeof(Elf64_Shdr) > bytes->size() - header->e_shoff)
        return false;
    sections->resize(header->e_shnum);
    for (uint16 i = 0; i < header->e_shnum; i++)
        std::memcpy(&(*sections)[i], bytes->data() + header->e_shoff + i * sizeof(Elf64_Shdr), sizeof(Elf64_Shdr));
    return true;
}

}  // namespace

// Sums sh_size over the sections loaded into memory, so .bss counts as data though it takes no
// file space, and debugging sections count as neither. Each sum is capped at INT32_MAX; on false
// the outputs are untouched.
bool ElfSizes(const std::string& path, int32* code, int32* data)
{
    std::string bytes;
    Elf64_Ehdr header;
    std::vector<Elf64_Shdr> sections;
    if (!ReadElfSections(path, &bytes, &header, &sections))
        return false;
    int64 text = 0, other = 0;
    for (const Elf64_Shdr& section : sections) {
        if ((section.sh_flags & SHF_ALLOC) == 0)
            continue;
        if ((section.sh_flags & SHF_EXECINSTR) != 0)
            text += int64(section.sh_size);
        else
            other += int64(section.sh_size);
    }
    *code = int32(std::min<int64>(text, INT32_MAX));
    *data = int32(std::min<int64>(other, INT32_MAX));
    return true;
}

bool ElfHasSection(const std::string& path, const char* name)
{
    std::string bytes;
    Elf64_Ehdr header;
    std::vector<Elf64_Shdr> sections;
    // The index test also refuses a file with no sections, where 0 >= 0 holds.
    if (!ReadElfSections(path, &bytes, &header, &sections) || header.e_shstrndx >= header.e_shnum)
        return false;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_offset > bytes.size() || names.sh_size > bytes.size() - names.sh_offset)
        return false;
    // The copy ends in a terminator of its own, so strcmp stops even if the last name in the table
    // has none.
    const std::string table = bytes.substr(names.sh_offset, names.sh_size);
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_name < table.size() && std::strcmp(table.c_str() + section.sh_name, name) == 0)
            return true;
    }
    return false;
}

void RemoveOnCancel(const std::vector<std::string>& paths)
{
    // The count drops to zero before the buffers change and rises only when they are complete, so
    // a cancel in between sees an empty list, not a half-copied path. Paths too long for a buffer
    // are skipped.
    sCancelFileCount.store(0);
    int count = 0;
    for (const std::string& path : paths) {
        if (count == kMaxCancelFiles || path.size() >= PATH_MAX)
            continue;
        std::memcpy(sCancelFiles[count], path.c_str(), path.size() + 1);
        count++;
    }
    sCancelFileCount.store(count);
}

void InstallCancelHandler()
{
    struct sigaction action {};
    action.sa_handler = OnCancel;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// Forks, waits to learn whether exec worked, feeds the input, then blocks until the child ends.
// argv must hold at least the program name; without input the child reads /dev/null.
int RunChild(const std::vector<std::string>& argv, const std::string* input, const std::string& out,
    const std::string& err)
{
    int in[2] = {-1, -1};
    if (input != nullptr && ::pipe(in) != 0)
        return -1;
    // The child writes here only when it cannot become the program (a
    // compiler that is not installed); a successful exec closes it.
    int started[2] = {-1, -1};
    if (::pipe2(started, O_CLOEXEC) != 0) {
        if (input != nullptr) {
            ::close(in[0]);
            ::close(in[1]);
        }
        return -1;
    }
    // Signals are held while the child is made, so a cancel never misses it.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    const pid_t child = ::fork();
    if (child == 0) {
        // A signal mask survives exec, so without this the program would start with its signals
        // blocked.
        sigprocmask(SIG_SETMASK, &old, nullptr);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(started[0]);
        // Both pipe ends are closed after the dup2; a child still holding the write end would
        // never see the end of its input.
        if (input != nullptr) {
            ::dup2(in[0], 0);
            ::close(in[0]);
            ::close(in[1]);
        } else {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
        }
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // An output file that cannot be opened ends the same way as a failed exec: a report
        // through the pipe, then exit.
        if (o >= 0 && e >= 0) {
            ::dup2(o, 1);
            ::dup2(e, 2);
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
        }
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(started[1], &error, sizeof error);
        _exit(127);
    }
    // Parent and child both call setpgid, so the group exists whichever runs first. It is stored
    // while signals are still held, so a cancel delivered at the unblocking finds it.
    if (child > 0) {
        ::setpgid(child, child);
        sChildGroup.store(child);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    ::close(started[1]);
    if (child < 0) {
        ::close(started[0]);
        if (input != nullptr) {
            ::close(in[0]);
            ::close(in[1]);
        }
        return -1;
    }
    // Whether the program runs is known before its input is written: a
    // child that could not run it reads none.
    int error = 0;
    ssize_t told = 0;
    // Read gives 0 once every write end is closed, which is why the parent closed its own copy
    // first. Any bytes mean the child reported a failure.
    while ((told = ::read(started[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    const bool running = told == 0;
    if (input != nullptr) {
        ::close(in[0]);
        // A write may take only part of the input, so the loop resumes at written. The child's
        // output goes to files, so it cannot stall on a full output pipe meanwhile.
        size_t written = 0;
        while (running && written < input->size()) {
            const ssize_t n = ::write(in[1], input->data() + written, input->size() - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
        ::close(in[1]);
    }
    int status = 0;
    // A child that failed to start is waited for too, or it would remain a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Once the child is reaped its number may be reused, and a later cancel must not kill a
    // stranger's group.
    sChildGroup.store(0);
    if (!running)
        return -1;
    // Death by a signal is reported as in a shell: SIGSEGV, 11, gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// An empty file and one that cannot be opened both give an empty string; only ok tells them apart.
std::string ReadWholeFile(const std::string& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    if (ok != nullptr)
        *ok = bool(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace gcctool
