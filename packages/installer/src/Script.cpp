#include "installer/Script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "installer/Alerts.h"

namespace installer {

namespace {

const char* const kShell = "/bin/sh";

}   // namespace

status_t RunScript(const char* scriptPath, const char* folder, const ScriptOutput& output,
    int* waitStatus)
{
    *waitStatus = -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return Y_ERROR;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return Y_ERROR;
    }
    if (child == 0) {
        int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (input < 0 || dup2(input, 0) < 0 || dup2(fds[1], 1) < 0 || dup2(fds[1], 2) < 0
            || chdir(folder) != 0)
            _exit(127);
        execl(kShell, kShell, scriptPath, (char*)nullptr);
        // A script that could not be started has failed.
        _exit(127);
    }
    close(fds[1]);
    char buffer[1024];
    while (true) {
        ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (output)
            output(buffer, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return Y_ERROR;
    }
    *waitStatus = status;
    return Y_OK;
}

status_t InstallScript(PackageFile* package, const ArchiveScriptItem& item,
    const char* tempFolder, const char* destFolder, bool failuresCount, std::string* log)
{
    if (package->Sink() != nullptr)
        package->Sink()->FileName(item.name.c_str());
    // A name of its own, readable and runnable by the owner only.
    std::string path = std::string(tempFolder) + "/tmpscriptXXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0 || fchmod(fd, 0700) != 0) {
        if (fd >= 0) {
            close(fd);
            unlink(path.c_str());
        }
        return RunAlert("Error creating new file \"%s\".", item.name.c_str(), "Continue",
                   "Cancel") == 0 ? Y_OK : Y_CANCELED;
    }
    close(fd);
    bool run = true;
    status_t result = Y_OK;
    if ((package->Flags() & kSkipDataFlag) != 0) {
        if (package->Sink() != nullptr)
            package->Sink()->Progress(item.size);
        if (package->cancel) {
            unlink(path.c_str());
            return Y_CANCELED;
        }
    } else {
        YFile file(path.c_str(), Y_READ_WRITE);
        status_t status = file.InitCheck() == Y_OK
            ? package->ExtractFileData(&file, item.dataOffset) : file.InitCheck();
        if (status == Y_CANCELED) {
            unlink(path.c_str());
            return status;
        }
        if (status != Y_OK) {
            unlink(path.c_str());
            return RunAlert("Encountered an error when decompressing the file \"%s\".",
                       item.name.c_str(), "Continue", "Cancel") == 0 ? Y_OK : Y_CANCELED;
        }
        off_t size = 0;
        file.GetSize(&size);
        if (size != item.size) {
            RunAlert("Warning, input and output file sizes do not match. The file \"%s\" may "
                "be corrupt.", item.name.c_str(), "Continue");
            run = false;
        }
    }
    if (log != nullptr)
        *log += "Executing shell script " + item.name + "\n";
    if (run) {
        int waitStatus = 0;
        status_t status = RunScript(path.c_str(), destFolder,
            [log](const char* bytes, size_t length) {
                if (log != nullptr)
                    log->append(bytes, length);
            },
            &waitStatus);
        bool failed = status != Y_OK || waitStatus != 0;
        if (failed && failuresCount)
            result = Y_ERROR;
    }
    unlink(path.c_str());
    return result;
}

}   // namespace installer
