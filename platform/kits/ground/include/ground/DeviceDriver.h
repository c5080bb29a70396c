#pragma once
// The interface between device routing (ground/FileCalls.h) and the
// simulated device drivers of platform/drivers.
//
// A driver is a loadable module exporting
//     extern "C" DeviceDriver* verdan_device_driver();
// found in the drivers folder (VERDAN_DRIVERS, a list of folders separated
// by ':', or "../drivers" beside libground). Every module there is loaded
// by the first device call of a team; a program may also register a driver
// of its own with register_device_driver.
//
// A driver names the system paths it serves ("/dev/ports", "/pnp/config_mgr"):
// a path and everything below it. The longest match wins. The driver keeps
// its nodes as real entries of the root's dev folder (publish_device_node),
// so folder walks see them; Publish is called before the first open of a
// team and whenever a "/dev" folder is opened after a republish request.
//
// State that several teams share (inserted media, injected faults, port
// tables) lives in files of the system root, so a tool such as hwctl in
// another team changes what every open descriptor sees.

#include "ground/Status.h"
#include "ground/Types.h"

#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

// One open descriptor of a device. The handle owns the Linux descriptor it
// was made with; the router closes it through the destructor.
class DeviceHandle {
public:
    explicit DeviceHandle(int fd) : fFD(fd) {}
    virtual ~DeviceHandle();
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    // The descriptor the caller gets. For a stream device the router polls
    // it (for reading or writing) before a call that would block.
    int FD() const { return fFD; }

    // A stream (pty, FIFO) has no positions; a block device (an image) is
    // read and written at the router's position for the descriptor.
    virtual bool IsStream() const { return true; }
    // Size in bytes for lseek(SEEK_END) and stat; 0 for streams.
    virtual off_t Size() const { return 0; }
    // Whether the router makes the descriptor non-blocking and waits in
    // poll (where a close can wake it). A descriptor that other programs
    // inherit (a terminal's slave) stays blocking.
    virtual bool WaitsInPoll() const { return IsStream(); }
    // A descriptor that becomes readable when waiting calls should end and
    // try again (a hang-up), or -1.
    virtual int WakeFD() const { return -1; }

    // Each returns the bytes moved or a negative status. A stream returns
    // Y_WOULD_BLOCK when nothing is ready; the router then waits, unless the
    // descriptor is non-blocking. The default moves bytes on FD().
    virtual ssize_t Read(off_t position, void* buffer, size_t size);
    virtual ssize_t Write(off_t position, const void* buffer, size_t size);
    // Device control; the default refuses every code with Y_BAD_VALUE.
    virtual status_t Control(uint32 op, void* buffer, size_t size);
    // Called once by sys_close (before the last call inside has left), so a
    // handle can wake waits of its own.
    virtual void Closing() {}

    // The router's: the caller closed the number with libc's close, so the
    // destructor must not close it again (it may be another file's now).
    void ForgetDescriptor() { fFD = -1; }

protected:
    int fFD;
};

class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;
    virtual const char* Name() const = 0;
    // The system paths served ("/dev/ports", "/dev/serconfig").
    virtual std::vector<std::string> Paths() const = 0;
    // Makes the driver's nodes entries of the root's dev folder and removes
    // those that went away.
    virtual void Publish() = 0;
    // Opens a node (a normalised system path). openMode is libc's.
    virtual status_t Open(const std::string& path, int openMode, std::unique_ptr<DeviceHandle>* handle) = 0;
    // stat of a node; the default reports the entry as a character device.
    virtual status_t Stat(const std::string& path, struct stat* info);
    // Removing a node (sys_unlink); the default refuses with Y_NOT_ALLOWED.
    virtual status_t Unlink(const std::string& path);
    // The node's records as key=value lines for hwctl info; the default
    // gives none.
    virtual std::vector<std::pair<std::string, std::string>> Describe(const std::string& path);
    // Why a device of the kind (a machine description's kind word, such as
    // "disk") with the medium (a host path, or empty) cannot be at the
    // system path; empty when it can. The default accepts everything.
    virtual std::string CheckDevice(const std::string& path, const std::string& kind,
        const std::string& medium);
};

#define VERDAN_DRIVER_ENTRY "verdan_device_driver"
typedef DeviceDriver* (*device_driver_entry)();

// Loads the driver modules of the drivers folders (once a team).
void load_device_drivers();

// The driver serving a system path (loading the modules first), or null.
DeviceDriver* device_driver_for(const std::string& systemPath);

// Adds a driver of this team (kept for the team's life); its paths take
// precedence over a module's with the same path.
void register_device_driver(DeviceDriver* driver);

// ---- helpers for drivers

// Creates the node as an empty entry (and its folders) in the root's dev
// folder; Y_OK when it exists.
status_t publish_device_node(const std::string& systemPath);
// Removes a node entry, and folders left empty up to (not including) "/dev".
void unpublish_device_node(const std::string& systemPath);
// The node entries below a folder, as system paths (recursively).
std::vector<std::string> published_device_nodes(const std::string& systemFolder);
// Asks every team to let its drivers publish again at the next opening of a
// "/dev" folder (a counter in the root, so other teams see it).
void request_device_republish();

// The folder of the simulated hardware's shared state in the root
// ("<root>/.hw"), created when missing.
std::string hardware_state_folder();

// Run-time settings of one device node (media, injected faults, line
// signals), shared by every team: key=value lines in the state folder,
// written by hwctl and the drivers and read at each use.
std::string device_setting(const std::string& node, const std::string& key, const std::string& otherwise = "");
status_t set_device_setting(const std::string& node, const std::string& key, const std::string& value);
// An empty value removes the key.
std::vector<std::pair<std::string, std::string>> device_settings(const std::string& node);

// When a node's settings file last changed: set_device_setting renames a
// new file into place at every change, so its inode tells a change even
// within one clock tick. All zero (size -1) while there is no file.
struct DeviceSettingsStamp {
    ino_t inode = 0;
    long nanoseconds = 0;
    time_t seconds = 0;
    off_t size = -1;
    bool operator==(const DeviceSettingsStamp&) const = default;
};
DeviceSettingsStamp device_settings_stamp(const std::string& node);

// A driver's view of its node's settings, made by `parse` from the
// key=value pairs and made again only when their file has changed (one stat
// a call otherwise). Safe to use from several threads.
template <typename Settings>
class DeviceSettingsCache {
public:
    using Parser = Settings (*)(const std::vector<std::pair<std::string, std::string>>&);
    DeviceSettingsCache(std::string node, Parser parse)
        : fNode(std::move(node)), fParse(parse)
    {
    }

    Settings Current()
    {
        std::lock_guard<std::mutex> locked(fLock);
        // Taken before the file is read, so a change meanwhile is seen next time.
        DeviceSettingsStamp now = device_settings_stamp(fNode);
        if (fLoaded && now == fStamp)
            return fSettings;
        fSettings = fParse(device_settings(fNode));
        fStamp = now;
        fLoaded = true;
        return fSettings;
    }

private:
    const std::string fNode;
    const Parser fParse;
    std::mutex fLock;
    Settings fSettings {};
    DeviceSettingsStamp fStamp;
    bool fLoaded = false;
};
