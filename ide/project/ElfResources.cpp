/*
 * Replaces the resource section of a built ELF program by running objcopy as a child process.
 * WriteElfResources puts the block in one temporary file, has objcopy write the new program to a
 * second, copies attributes and mode onto that and renames it over the original. The rename comes
 * last, so an earlier failure only has temporary files to remove. The helpers report through
 * errno, a status or an exit code, which WriteElfResources turns into *error and a status_t.
 */
#include "ElfResources.h"

#include "Node.h"
#include "Resources.h"
#include "ground/Kernel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool WriteAll(int fd, const char* data, size_t size)
{
    // write may take fewer bytes than asked, so the loop moves on by what was taken: if 4096 of
    // 10000 bytes go out, 5904 remain. On false, errno holds the cause for the caller.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// objcopy from the host's command path: a build tool like gcc itself.
std::string FindObjcopy()
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Empty entries are skipped, so "/a::/b" tries /a and /b but not the current folder. After the
    // last entry end is the string's size, and start = end + 1 ends the loop.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/objcopy";
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Runs argv without a shell; its diagnostics come back in *output.
int RunTool(const std::vector<std::string>& argv, std::string* output)
{
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the tool; the copies that adddup2
    // makes as 1 and 2 stay open there.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // posix_spawn does no PATH search, so args[0] must already be a path. It returns the error
    // number instead of setting errno.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        *output = std::strerror(spawned);
        return -1;
    }
    char buffer[1024];
    ssize_t n;
    // End of file comes only when every write end is closed, hence the parent's close above.
    // Output past the limit is still read and dropped, so the tool can't block on a full pipe; the
    // text can reach 4095 + 1024 = 5119 bytes.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (output->size() < 4096)
            output->append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A tool ended by a signal gives -1, which no exit code (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A temporary file beside `path` (same folder, so the rename stays on one
// file system).
std::string MakeTemporary(const std::string& path, const char* tag, int* fd)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // For "/a/prog" and the tag "link" the template is "/a/.linkXXXXXX". mkostemp fills in the X's
    // in place, so name becomes the path of a file that now exists.
    std::string name = folder + "/." + tag + "XXXXXX";
    *fd = ::mkostemp(name.data(), O_CLOEXEC);
    return *fd < 0 ? std::string() : name;
}

// The program's attributes (its type, above all) go with it to the copy.
status_t CopyAttributes(const std::string& from, const std::string& to)
{
    YNode source(from.c_str());
    YNode target(to.c_str());
    if (source.InitCheck() != Y_OK)
        return source.InitCheck();
    if (target.InitCheck() != Y_OK)
        return target.InitCheck();
    char name[Y_ATTR_NAME_LENGTH];
    std::vector<char> data;
    while (source.GetNextAttrName(name) == Y_OK) {
        attr_info info;
        status_t status = source.GetAttrInfo(name, &info);
        if (status != Y_OK)
            return status;
        data.resize(size_t(info.size));
        const ssize_t read = source.ReadAttr(name, info.type, 0, data.data(), data.size());
        if (read < 0)
            return status_t(read);
        const ssize_t written = target.WriteAttr(name, info.type, 0, data.data(), size_t(read));
        if (written < 0)
            return status_t(written);
    }
    return Y_OK;
}

}  // namespace

bool IsElfFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char magic[SELFMAG];
    // A file shorter than SELFMAG bytes gives a short count, so it is not taken for ELF.
    const bool elf = ::pread(fd, magic, SELFMAG, 0) == SELFMAG && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
    ::close(fd);
    return elf;
}

status_t WriteElfResources(const std::string& path, const std::string& block, std::string* error)
{
    struct stat original;
    if (::stat(path.c_str(), &original) != 0) {
        *error = std::strerror(errno);
        return status_from_errno(errno);
    }
    const std::string objcopy = FindObjcopy();
    if (objcopy.empty()) {
        *error = "objcopy (binutils) is not installed";
        return Y_ENTRY_NOT_FOUND;
    }
    int blockFd;
    const std::string blockPath = MakeTemporary(path, "rsrc", &blockFd);
    if (blockPath.empty()) {
        *error = std::strerror(errno);
        return status_from_errno(errno);
    }
    const bool written = WriteAll(blockFd, block.data(), block.size());
    // Saved before close and unlink, which may change errno.
    const int writeError = errno;
    ::close(blockFd);
    if (!written) {
        ::unlink(blockPath.c_str());
        *error = std::strerror(writeError);
        return status_from_errno(writeError);
    }
    int outFd;
    const std::string outPath = MakeTemporary(path, "link", &outFd);
    if (outPath.empty()) {
        const int saved = errno;
        ::unlink(blockPath.c_str());
        *error = std::strerror(saved);
        return status_from_errno(saved);
    }
    ::close(outFd);
    const std::string section = Y_RESOURCE_SECTION;
    std::string output;
    // The old section is removed so that the new one doesn't join it. The flags leave out alloc,
    // so the section takes space in the file but isn't loaded with the program.
    const int exitCode = RunTool({objcopy, "--remove-section=" + section, "--add-section",
        section + "=" + blockPath, "--set-section-flags", section + "=contents,readonly", path, outPath},
        &output);
    ::unlink(blockPath.c_str());
    if (exitCode != 0) {
        ::unlink(outPath.c_str());
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        *error = output.empty() ? "objcopy failed" : output;
        return Y_ERROR;
    }
    // The new program keeps the old one's permissions and attributes before
    // it takes its place.
    const status_t copied = CopyAttributes(path, outPath);
    if (copied != Y_OK) {
        ::unlink(outPath.c_str());
        *error = status_string(copied);
        return copied;
    }
    // The mask drops the file type bits: 0100755 becomes 0755. The rename runs only if chmod
    // worked.
    if (::chmod(outPath.c_str(), original.st_mode & 07777) != 0 || ::rename(outPath.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(outPath.c_str());
        *error = std::strerror(saved);
        return status_from_errno(saved);
    }
    return Y_OK;
}
