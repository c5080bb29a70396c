// The MIDI port devices under "/dev/midi".
//
// "/dev/midi/loopback/a" and "/dev/midi/loopback/b" are the two ends of a
// cable: bytes written to one are read from the other, in any team of the
// system. Each direction is a FIFO in the root's hardware state folder
// (.hw/midi/a.in carries what "a" reads). One team at a time reads an end
// (its claim is a lock on .hw/midi/a.reader); like a real cable, bytes sent
// while nobody reads the far end are lost, and a reader hears only what is
// sent after it opened. Every descriptor holds its FIFO open for reading and
// writing, so no end ever sees an end of file or a broken pipe.
//
// When the host has an ALSA sequencer ("/dev/snd/seq"), each of its MIDI
// ports shows as "/dev/midi/alsa/CLIENT-PORT" (see AlsaPorts.cpp).
//
// Fault of any port node, set with hwctl (hwctl set NODE open_fail on):
// "open_fail" on makes every open of that node fail with an I/O error, for
// reading and for writing, until it is cleared; the other ports still open.

#include "AlsaPorts.h"

#include "ground/DeviceDriver.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kMidiFolder[] = "/dev/midi";
const char kLoopbackFolder[] = "/dev/midi/loopback";
// How often a writer waiting on a full cable looks whether the far end
// still listens (and whether its own descriptor is being closed).
const int kWriterCheckMs = 100;

std::string state_folder()
{
    std::string folder = hardware_state_folder() + "/midi";
    mkdir(folder.c_str(), 0700);
    return folder;
}

std::string fifo_of(char end)
{
    return state_folder() + "/" + end + ".in";
}

std::string claim_of(char end)
{
    return state_folder() + "/" + end + ".reader";
}

// Opens (making it when missing) the FIFO into `end`, for reading and
// writing and without blocking.
int open_fifo(char end)
{
    std::string path = fifo_of(end);
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST)
        return -1;
    return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

class LoopbackHandle : public DeviceHandle {
public:
    // readFD: the FIFO into this end (or -1); writeFD: the FIFO into the far
    // end (or -1); claim: the reader's lock; farClaim: the far end's lock
    // file, opened to look whether anybody reads there.
    LoopbackHandle(int readFD, int writeFD, int claim, int farClaim)
        : DeviceHandle(readFD >= 0 ? readFD : writeFD),
          fReadFD(readFD),
          fWriteFD(writeFD),
          fClaim(claim),
          fFarClaim(farClaim)
    {
    }

    ~LoopbackHandle() override
    {
        // The base closes FD(); the rest is ours.
        if (fReadFD >= 0 && fWriteFD >= 0)
            close(fWriteFD);
        if (fClaim >= 0)
            close(fClaim);
        if (fFarClaim >= 0)
            close(fFarClaim);
    }

    ssize_t Read(off_t, void* buffer, size_t size) override
    {
        if (fReadFD < 0)
            return Y_NOT_ALLOWED;
        ssize_t result = read(fReadFD, buffer, size);
        if (result < 0)
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? Y_WOULD_BLOCK : status_from_errno(errno);
        return result;
    }

    ssize_t Write(off_t, const void* buffer, size_t size) override
    {
        if (fWriteFD < 0)
            return Y_NOT_ALLOWED;
        const char* bytes = static_cast<const char*>(buffer);
        size_t done = 0;
        while (done < size) {
            if (!FarEndListens())
                return ssize_t(size);   // nobody on the line: the bytes are lost
            ssize_t result = write(fWriteFD, bytes + done, size - done);
            if (result > 0) {
                done += size_t(result);
                continue;
            }
            if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return done > 0 ? ssize_t(done) : status_from_errno(errno);
            // The cable is full: wait for the reader to take bytes.
            if (fClosing)
                return done > 0 ? ssize_t(done) : ssize_t(Y_FILE_ERROR);
            struct pollfd ready = {fWriteFD, POLLOUT, 0};
            poll(&ready, 1, kWriterCheckMs);
        }
        return ssize_t(done);
    }

    // Writes wait on their own (they must notice a far end that goes away).
    bool WaitsInPoll() const override { return true; }
    void Closing() override { fClosing = true; }

private:
    bool FarEndListens() const
    {
        if (fFarClaim < 0)
            return false;
        if (flock(fFarClaim, LOCK_SH | LOCK_NB) == 0) {
            flock(fFarClaim, LOCK_UN);
            return false;
        }
        return errno == EWOULDBLOCK;
    }

    int fReadFD;
    int fWriteFD;
    int fClaim;
    int fFarClaim;
    std::atomic<bool> fClosing{false};
};

status_t open_loopback(char end, int openMode, std::unique_ptr<DeviceHandle>* handle)
{
    char far = end == 'a' ? 'b' : 'a';
    int access = openMode & O_ACCMODE;
    bool reading = access == O_RDONLY || access == O_RDWR;
    bool writing = access == O_WRONLY || access == O_RDWR;

    int claim = -1;
    int readFD = -1;
    int writeFD = -1;
    int farClaim = -1;
    auto fail = [&](status_t status) {
        for (int fd : {claim, readFD, writeFD, farClaim}) {
            if (fd >= 0)
                close(fd);
        }
        return status;
    };
    if (reading) {
        claim = open(claim_of(end).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (claim < 0)
            return fail(status_from_errno(errno));
        if (flock(claim, LOCK_EX | LOCK_NB) != 0)
            return fail(Y_BUSY);
        readFD = open_fifo(end);
        if (readFD < 0)
            return fail(status_from_errno(errno));
        // What was sent before this reader came is not heard.
        char stale[4096];
        while (read(readFD, stale, sizeof(stale)) > 0) {
        }
    }
    if (writing) {
        farClaim = open(claim_of(far).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (farClaim < 0)
            return fail(status_from_errno(errno));
        writeFD = open_fifo(far);
        if (writeFD < 0)
            return fail(status_from_errno(errno));
    }
    handle->reset(new LoopbackHandle(readFD, writeFD, claim, farClaim));
    return Y_OK;
}

class MidiDriver : public DeviceDriver {
public:
    const char* Name() const override { return "midi"; }
    std::vector<std::string> Paths() const override { return {kMidiFolder}; }

    void Publish() override
    {
        std::vector<std::string> wanted = {std::string(kLoopbackFolder) + "/a", std::string(kLoopbackFolder) + "/b"};
        for (const AlsaPort& port : alsa_midi_ports())
            wanted.push_back(std::string(kMidiFolder) + "/" + port.node);
        for (const std::string& node : wanted)
            publish_device_node(node);
        for (const std::string& node : published_device_nodes(kMidiFolder)) {
            if (std::find(wanted.begin(), wanted.end(), node) == wanted.end())
                unpublish_device_node(node);
        }
    }

    status_t Open(const std::string& path, int openMode, std::unique_ptr<DeviceHandle>* handle) override
    {
        const std::string openFail = device_setting(path, "open_fail");
        if (openFail == "on" || openFail == "1")
            return Y_IO_ERROR;
        std::string loopback = std::string(kLoopbackFolder) + "/";
        if (path == loopback + "a" || path == loopback + "b")
            return open_loopback(path.back(), openMode, handle);
        std::string prefix = std::string(kMidiFolder) + "/";
        if (path.compare(0, prefix.size(), prefix) == 0) {
            std::string node = path.substr(prefix.size());
            for (const AlsaPort& port : alsa_midi_ports()) {
                if (port.node == node)
                    return open_alsa_port(port, openMode, handle);
            }
        }
        return Y_ENTRY_NOT_FOUND;
    }

    std::vector<std::pair<std::string, std::string>> Describe(const std::string& path) override
    {
        std::vector<std::pair<std::string, std::string>> records;
        std::string loopback = std::string(kLoopbackFolder) + "/";
        if (path == loopback + "a" || path == loopback + "b") {
            char end = path.back();
            records.emplace_back("far_end", std::string(kLoopbackFolder) + "/" + (end == 'a' ? "b" : "a"));
            int claim = open(claim_of(end).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            bool listening = claim >= 0 && flock(claim, LOCK_SH | LOCK_NB) != 0;
            if (claim >= 0)
                close(claim);
            records.emplace_back("reading", listening ? "1" : "0");
            return records;
        }
        for (const AlsaPort& port : alsa_midi_ports()) {
            if (std::string(kMidiFolder) + "/" + port.node == path) {
                records.emplace_back("alsa_client", std::to_string(port.client));
                records.emplace_back("alsa_port", std::to_string(port.port));
                records.emplace_back("name", port.name);
            }
        }
        return records;
    }
};

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    static MidiDriver driver;
    return &driver;
}
