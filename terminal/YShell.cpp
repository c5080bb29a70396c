#include "YShell.h"

#include "ground/SystemRoot.h"

#include "PseudoTerminal.h"
#include "TermData.h"

#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace YShell {

namespace {

std::mutex gCommandLock;
std::vector<std::string> gCommand = {"/bin/sh", "-login"};   // guarded by gCommandLock

const int kReadSize = 1024;
const int kPairs = 176;

// The slave's settings before the shell starts (platform values).
pty_termios SlaveSettings()
{
    pty_termios settings;
    memset(&settings, 0, sizeof(settings));
    settings.c_iflag = PTY_ICRNL;
    settings.c_oflag = PTY_OPOST | PTY_ONLCR;
    settings.c_cflag = 0x4AE;   // 19200 baud, CS8, CREAD, HUPCL
    settings.c_lflag = 0x5B;    // ISIG, ICANON, ECHO, ECHOE, ECHONL
    settings.c_line = 0;
    settings.c_cc[PTY_VINTR] = 0x03;
    settings.c_cc[PTY_VQUIT] = 0x1C;
    settings.c_cc[PTY_VERASE] = 0x08;
    settings.c_cc[PTY_VKILL] = 0x15;
    settings.c_cc[PTY_VEOF] = 0x04;
    // Start ^Q, stop ^S, suspend ^Z.
    settings.c_cc[PTY_VSTART] = 0x11;
    settings.c_cc[PTY_VSTOP] = 0x13;
    settings.c_cc[PTY_VSUSP] = 0x1A;
    return settings;
}

YMessage* DataMessage(const void* bytes, size_t size)
{
    return make_term_data(bytes, size);
}

// One start at a time: the slave stands in for this team's descriptors 0 to
// 2 while the new team is loaded.
std::mutex gStartLock;

// Loads the command as a new team on the slave (still suspended): its main
// thread, or an error. The team inherits only descriptors 0 to 2; TERM and
// TTY go into its environment alone, not into ours.
thread_id LoadShell(int slave, std::vector<std::string> command, const std::string& tty)
{
    // The platform's /bin/sh is a Bourne-again shell that takes "-login";
    // the host's may not be, so the host's bash stands in for it.
    if (command[0] == "/bin/sh" && access("/bin/bash", X_OK) == 0)
        command[0] = "/bin/bash";
    std::vector<const char*> argv;
    for (const std::string& arg : command)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    // The shell lives in the system's home folder, not in the host user's:
    // a login shell reads its dotfiles from there and keeps its history
    // there. The root is named outright, since without VERDAN_ROOT the
    // system finds it from HOME, which no longer leads to it.
    std::string home;
    find_directory(Y_USER_DIRECTORY, &home, true);
    const char* hostHome = getenv("HOME");
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
        if (strncmp(*entry, "TERM=", 5) == 0 || strncmp(*entry, "TTY=", 4) == 0
            || strncmp(*entry, "TERMINFO=", 9) == 0)
            continue;
        if (!home.empty() && (strncmp(*entry, "HOME=", 5) == 0 || strncmp(*entry, "VERDAN_ROOT=", 12) == 0))
            continue;
        environment.push_back(*entry);
    }
    if (!home.empty()) {
        environment.push_back("HOME=" + home);
        environment.push_back("VERDAN_ROOT=" + system_root());
        // Host programs started from the shell still find the X display's key.
        if (getenv("XAUTHORITY") == nullptr && hostHome != nullptr && *hostHome != '\0') {
            std::string key = std::string(hostHome) + "/.Xauthority";
            if (access(key.c_str(), R_OK) == 0)
                environment.push_back("XAUTHORITY=" + key);
        }
    }
    environment.push_back("TERM=yebterm");
    // The compiled "yebterm" entry the system installs, so that curses
    // programs (vim, less, top) know the terminal type.
    environment.push_back("TERMINFO=" + map_system_path("/boot/verdan/etc/terminfo"));
    environment.push_back(tty);
    std::vector<const char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(entry.c_str());
    envp.push_back(nullptr);

    std::lock_guard<std::mutex> locked(gStartLock);
    fflush(stdout);
    fflush(stderr);
    int saved[3];
    for (int fd = 0; fd < 3; fd++)
        saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    thread_id team = Y_ERROR;
    bool swapped = true;
    for (int fd = 0; fd < 3; fd++)
        swapped = swapped && dup2(slave, fd) == fd;
    if (swapped)
        team = load_image(int32(command.size()), argv.data(), envp.data());
    for (int fd = 0; fd < 3; fd++) {
        if (saved[fd] >= 0) {
            dup2(saved[fd], fd);
            close(saved[fd]);
        } else {
            close(fd);
        }
    }
    return team;
}

}   // namespace

void SetCommand(int32 argc, const char* const* argv)
{
    std::lock_guard<std::mutex> locked(gCommandLock);
    if (argc < 1 || argv == nullptr)
        return;
    gCommand.assign(argv, argv + argc);
}

// ---- shared state

V::V()
    : fMasterFD(-1),
      fShellThread(-1)
{
}

V::~V() = default;

// ---- data

Data::Data(const RNode& node)
    : fNode(node)
{
}

void Data::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        // The view side is gone: hang up the line.
        if (fMasterFD >= 0) {
            pty_termios zero;
            memset(&zero, 0, sizeof(zero));
            pty_ioctl(fMasterFD, PTY_SET_ATTRIBUTES, &zero);
        }
        return;
    }
    PassToWriter(new YMessage(*message));
}

void Data::PostDataOut(YMessage* message)
{
    fNode.PostMessage(message);
}

// ---- requests

Req::Req(const RNode& node)
    : fNode(node)
{
}

void Req::MessageReceived(YMessage* message)
{
    if (message->what == 0)
        PassToReader(new YMessage(uint32(0)));
}

void Req::PostRequestOut(YMessage* message)
{
    fNode.PostMessage(message);
}

// ---- control

Ctl::Ctl(const RNode& node)
    : fNode(node)
{
}

void Ctl::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'sigW':
        fNode.PostMessage('Gr&c');
        break;
    case 'Gr&c': {
        std::string data;
        if (find_term_data(message, &data) && data.size() >= sizeof(pty_winsize)
            && fMasterFD >= 0) {
            pty_winsize record;
            memcpy(&record, data.data(), sizeof(record));
            pty_ioctl(fMasterFD, PTY_SET_WINDOW_SIZE, &record);
        }
        break;
    }
    default:
        break;
    }
}

// ---- reader side

TR::TR() = default;

void TR::MessageReceived(YMessage* message)
{
    PostDataOut(new YMessage(*message));
}

void TR::PassToReader(YMessage* message)
{
    fNode.PostMessage(message);
}

void TR::Start()
{
    RNode reader;
    fNode.Bind(this, "YShell::TR");
    fNode.Connect(reader);
    reader.Connect(fNode);
    ttyReader* looper = new ttyReader(reader, fMasterFD, fMasterHold);
    looper->Run();
    looper->fNode.Bind(nullptr, looper, "YShell::ttyReader");
    // The first read request.
    fNode.PostMessage(uint32(0));
}

TW::TW() = default;

void TW::MessageReceived(YMessage* message)
{
    // The writer's acknowledgement becomes a request for more input; the
    // writer's end needs no answer.
    if (message->what != RNODE_END_OF_INPUT)
        PostRequestOut(new YMessage(uint32(0)));
}

void TW::PassToWriter(YMessage* message)
{
    fNode.PostMessage(message);
}

void TW::Start()
{
    RNode writer;
    fNode.Bind(this, "YShell::TW");
    fNode.Connect(writer);
    writer.Connect(fNode);
    ttyWriter* looper = new ttyWriter(writer, fMasterFD, fMasterHold);
    looper->Run();
    looper->fNode.Bind(nullptr, looper, "YShell::ttyWriter");
}

ttyReader::ttyReader(const RNode& node, int32 masterFD, std::shared_ptr<void> hold)
    : YLooper(nullptr, Y_NORMAL_PRIORITY, 100),
      fNode(node),
      fMasterFD(masterFD),
      fMasterHold(std::move(hold))
{
}

void ttyReader::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        Quit();
        return;
    }
    char buffer[kReadSize];
    ssize_t got = pty_read(fMasterFD, buffer, sizeof(buffer));
    if (got <= 0) {
        Quit();
        return;
    }
    fNode.PostMessage(DataMessage(buffer, size_t(got)));
}

ttyWriter::ttyWriter(const RNode& node, int32 masterFD, std::shared_ptr<void> hold)
    : YLooper(nullptr, Y_NORMAL_PRIORITY, 100),
      fNode(node),
      fMasterFD(masterFD),
      fMasterHold(std::move(hold))
{
}

void ttyWriter::MessageReceived(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        Quit();
        return;
    }
    bool failed = false;
    std::string data;
    if (find_term_data(message, &data) && !data.empty())
        failed = pty_write(fMasterFD, data.data(), data.size()) <= 0;
    fNode.PostMessage(uint32(0));
    if (failed)
        Quit();
}

// ---- the whole object

Obj::Obj(const RNode& data, const RNode& request, const RNode& control)
    : Data(data),
      Req(request),
      Ctl(control)
{
    int master = -1;
    int slave = -1;
    char slavePath[32];
    for (int i = 0; i < kPairs; i++) {
        char masterPath[32];
        snprintf(masterPath, sizeof(masterPath), "/dev/pt/%c%x", 'p' + i / 16, i % 16);
        snprintf(slavePath, sizeof(slavePath), "/dev/tt/%c%x", 'p' + i / 16, i % 16);
        master = pty_open(masterPath, O_RDWR);
        if (master >= 0) {
            slave = pty_open(slavePath, O_RDWR);
            if (slave >= 0)
                break;
            pty_close(master);
            master = -1;
        }
        if (errno == ENOENT)
            break;
    }
    if (master < 0) {
        Report("can't open a pty");
        return;
    }
    fMasterFD = master;
    fMasterHold = std::shared_ptr<void>(nullptr, [master](void*) { pty_close(master); });

    std::string tty = std::string("TTY=") + slavePath;
    pty_termios settings = SlaveSettings();
    pty_ioctl(slave, PTY_SET_ATTRIBUTES, &settings);

    std::vector<std::string> command;
    {
        std::lock_guard<std::mutex> locked(gCommandLock);
        command = gCommand;
    }
    thread_id shell = command.empty() ? thread_id(Y_BAD_VALUE) : LoadShell(slave, command, tty);
    pty_close(slave);
    if (shell < 0) {
        // The pair stays open with the object.
        Report("can't find the shell");
        return;
    }
    // The new team leads a session of its own, so it already leads its own
    // process group (the host refuses setpgid to a session leader).
    resume_thread(shell);
    fShellThread = shell;
    // The slave is the session's terminal once the team has taken it; its
    // group is then the foreground one.
    pid_t session = -1;
    for (int tries = 0; tries < 200 && (session = pty_session(master)) < 0; tries++)
        snooze(5000);
    if (session > 0) {
        int32 group = session;
        pty_ioctl(master, PTY_SET_PROCESS_GROUP, &group);
    }

    Data::fNode.Bind(static_cast<Data*>(this), "YShell::Data");
    Req::fNode.Bind(static_cast<Req*>(this), "YShell::Req");
    Ctl::fNode.Bind(static_cast<Ctl*>(this), "YShell::Ctl");
    TR::Start();
    TW::Start();
}

Obj::~Obj()
{
    if (fMasterFD >= 0)
        pty_hangup(fMasterFD);
    fMasterHold.reset();
    // The handlers live in the shared looper; take them out before they go.
    YLooper* shared = RNodeManager::Looper();
    if (shared->Lock()) {
        YHandler* parts[] = {static_cast<Data*>(this), static_cast<Req*>(this),
            static_cast<Ctl*>(this), static_cast<TR*>(this), static_cast<TW*>(this)};
        for (YHandler* part : parts) {
            if (part->Looper() == shared)
                shared->RemoveHandler(part);
        }
        shared->Unlock();
    }
}

void Obj::Report(const char* text)
{
    char line[128];
    int length = snprintf(line, sizeof(line), "YShell: %s\n", text);
    PostDataOut(DataMessage(line, size_t(length)));
}

}   // namespace YShell
