/*
 * Connects MIDI messages with a device file below "/dev/midi". Open takes the write descriptor and
 * keeps the path, Start opens the same path again for reading, and Run then reads single bytes and
 * assembles them into messages that it sprays onward. In the other direction the output methods
 * encode a message as raw bytes and pass it to Write, which waits for the message's time first.
 * The path must be set by Open before Start, and Stop closes only the reading side, while Close
 * ends both. Separately, a device list is filled by a folder walk on first use, holding names that
 * Open accepts.
 */
#include <tonal/MidiPort.h>

#include "YList.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kMidiFolder[] = "/dev/midi";
// sizeof counts the terminating null, which stands in for the slash that follows: 9 characters
// plus 1 make 10.
const size_t kMidiPrefixLength = sizeof(kMidiFolder);   // "/dev/midi/"
// Folders below "/dev/midi" walked at most; deeper ones are not MIDI devices.
const int kMaxFolderDepth = 8;
const uint32 kSystemExclusiveStep = 512;

// Turns the microseconds of system_time into milliseconds. The 32-bit result wraps after about
// 49.7 days, so two times should be compared by their difference.
uint32 now_milliseconds()
{
    return uint32(system_time() / 1000);
}

}   // namespace

// Bounds the buffer that Run grows for one incoming system exclusive message: 1 MiB, or the port
// message limit where that is smaller.
const uint32 YMidiPort::kMaxSystemExclusive = std::min<uint32>(1024 * 1024, Y_MAX_PORT_MESSAGE_SIZE);

// Both descriptors start at -1, meaning not open. Without a name the status stays Y_NO_INIT until
// Open is called.
YMidiPort::YMidiPort(const char* name)
    : fWriteFD(-1), fReadFD(-1), fPath(nullptr), fInitStatus(Y_NO_INIT), fDevices(nullptr)
{
    if (name != nullptr)
        fInitStatus = Open(name);
}

// Close also stops the run thread through Stop. The list entries are strdup copies, so they are
// freed one by one before the list itself.
YMidiPort::~YMidiPort()
{
    EndInflow();
    Close();
    if (fDevices != nullptr) {
        for (int32 i = 0; i < fDevices->CountItems(); i++)
            free(fDevices->ItemAtFast(i));
        delete fDevices;
    }
}

// Reports the outcome of the latest Open; Close and Start do not change it.
status_t YMidiPort::InitCheck() const
{
    return fInitStatus;
}

// A name with a leading slash is used as it is, any other is taken below "/dev/midi": "usb/0"
// becomes "/dev/midi/usb/0". A port that has a path is closed first. When opening for writing
// fails the path is kept, so Start can still try the device for reading.
status_t YMidiPort::Open(const char* name)
{
    if (fPath != nullptr)
        Close();
    if (name == nullptr) {
        fInitStatus = Y_BAD_VALUE;
        return fInitStatus;
    }
    std::string path = name[0] == '/' ? std::string(name) : std::string(kMidiFolder) + "/" + name;
    fPath = strdup(path.c_str());
    if (fPath == nullptr) {
        fInitStatus = Y_NO_MEMORY;
        return fInitStatus;
    }
    int fd = sys_open(fPath, O_WRONLY);
    if (fd < 0) {
        // Only a negative errno is passed on as a status; otherwise Y_FILE_ERROR is returned, so a
        // failure is never reported as a positive number.
        fInitStatus = errno < 0 ? status_t(errno) : Y_FILE_ERROR;
        return fInitStatus;
    }
    fWriteFD = fd;
    fInitStatus = Y_OK;
    return fInitStatus;
}

// Stops the input before the path it was opened from is freed. Resetting the descriptor and the
// path lets Close run again, and makes a later Start answer Y_NO_INIT.
void YMidiPort::Close()
{
    Stop();
    if (fWriteFD >= 0) {
        sys_close(fWriteFD);
        fWriteFD = -1;
    }
    free(fPath);
    fPath = nullptr;
}

// A read descriptor that is already open is kept, so a second Start does not leak the first one.
status_t YMidiPort::Start()
{
    if (fPath == nullptr)
        return Y_NO_INIT;
    if (fReadFD < 0) {
        int fd = sys_open(fPath, O_RDONLY);
        if (fd < 0)
            return errno < 0 ? status_t(errno) : Y_FILE_ERROR;
        fReadFD = fd;
    }
    return YMidi::Start();
}

// Called by the owner and also by Run after a failed read. The exchange hands the descriptor to
// just one caller, so it is not closed twice. The base class is stopped before the close because
// Run asks KeepRunning as soon as its read returns.
void YMidiPort::Stop()
{
    YMidi::Stop();
    int fd = fReadFD.exchange(-1);
    if (fd >= 0)
        sys_close(fd);   // ends a read that waits in the run thread
}

ssize_t YMidiPort::Read(void* buffer, uint32 size) const
{
    // Taken once, so the test and the read use the same number even if Stop swaps in -1 between
    // them.
    int fd = fReadFD;
    if (fd < 0)
        return Y_FILE_ERROR;
    ssize_t result = sys_read(fd, buffer, size);
    if (result < 0)
        return errno < 0 ? status_t(errno) : Y_FILE_ERROR;
    return result;
}

// Blocks the calling thread until the event's time, then writes. Returns the bytes written, 0 for
// a dropped event, or a negative status; the output methods below ignore that result.
ssize_t YMidiPort::Write(const void* data, uint32 size, uint32 time) const
{
    // An event still waiting for its time when the port goes is dropped,
    // as are those that had not reached it yet.
    if (!SnoozeUntil(time))
        return 0;
    if (fWriteFD < 0)
        return Y_FILE_ERROR;
    ssize_t result = sys_write(fWriteFD, data, size);
    if (result < 0)
        return errno < 0 ? status_t(errno) : Y_FILE_ERROR;
    return result;
}

// ---- output

void YMidiPort::NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time)
{
    // Channels count from 1 here but from 0 on the wire: channel 10 gives 0x80 + 10 - 1 = 0x89.
    // The channel must be 1 to 16, as 17 would already give 0x90, the status of a note on.
    uint8 bytes[3] = {uint8(0x80 + channel - 1), note, velocity};
    Write(bytes, 3, time);
}

void YMidiPort::NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time)
{
    uint8 bytes[3] = {uint8(0x90 + channel - 1), note, velocity};
    Write(bytes, 3, time);
}

void YMidiPort::KeyPressure(uint8 channel, uint8 note, uint8 pressure, uint32 time)
{
    uint8 bytes[3] = {uint8(0xA0 + channel - 1), note, pressure};
    Write(bytes, 3, time);
}

void YMidiPort::ControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time)
{
    uint8 bytes[3] = {uint8(0xB0 + channel - 1), controlNumber, controlValue};
    Write(bytes, 3, time);
}

void YMidiPort::ProgramChange(uint8 channel, uint8 programNumber, uint32 time)
{
    // Program change and channel pressure carry one data byte, so two bytes are sent; a third
    // would be read as the start of another message.
    uint8 bytes[2] = {uint8(0xC0 + channel - 1), programNumber};
    Write(bytes, 2, time);
}

void YMidiPort::ChannelPressure(uint8 channel, uint8 pressure, uint32 time)
{
    uint8 bytes[2] = {uint8(0xD0 + channel - 1), pressure};
    Write(bytes, 2, time);
}

void YMidiPort::PitchBend(uint8 channel, uint8 lsb, uint8 msb, uint32 time)
{
    // The low seven bits go first. The centre position is lsb 0, msb 64, since 64 * 128 + 0 =
    // 8192.
    uint8 bytes[3] = {uint8(0xE0 + channel - 1), lsb, msb};
    Write(bytes, 3, time);
}

// The caller passes the data without its frame; 0xF0 and 0xF7 are added here, so 3 bytes go out as
// 5. The upper limit keeps dataLength + 2 from wrapping in 32 bits. Everything goes in one Write,
// and the copy can be freed afterwards because Write returns only when it is done.
void YMidiPort::SystemExclusive(void* data, uint32 dataLength, uint32 time)
{
    if (data == nullptr || dataLength == 0 || dataLength > UINT32_MAX - 2)
        return;
    uint8* message = static_cast<uint8*>(malloc(size_t(dataLength) + 2));
    if (message == nullptr)
        return;
    message[0] = 0xF0;
    memcpy(message + 1, data, dataLength);
    message[dataLength + 1] = 0xF7;
    Write(message, dataLength + 2, time);
    free(message);
}

void YMidiPort::SystemCommon(uint8 statusByte, uint8 data1, uint8 data2, uint32 time)
{
    uint8 bytes[3] = {statusByte, data1, data2};
    // The status decides how many of the three bytes belong to the message; a status not in the
    // list sends nothing.
    uint32 count = 0;
    switch (statusByte) {
    case 0xF1:
    case 0xF3: count = 2; break;
    case 0xF2: count = 3; break;
    case 0xF5: count = data1 == 0x7E ? 3 : 2; break;
    case 0xF6: count = 1; break;
    default: return;
    }
    Write(bytes, count, time);
}

void YMidiPort::SystemRealTime(uint8 statusByte, uint32 time)
{
    Write(&statusByte, 1, time);
}

// ---- input parser

void YMidiPort::Run()
{
    // Parser state that outlives one byte. lastStatus is the latest status byte below 0xF8, kind
    // its upper half, and channel its lower half plus 1. pending means that the first of two data
    // bytes waits in kept. exclusive, capacity and count describe the growing system exclusive
    // buffer, which this loop owns.
    uint8 lastStatus = 0;
    uint8 kind = 0;
    uint8 channel = 1;
    bool pending = false;
    uint8 kept = 0;
    uint8* exclusive = nullptr;
    uint32 capacity = 0;
    uint32 count = 0;
    bool overflowed = false;   // the message passed the cap: dropped

    for (;;) {
        uint8 byte;
        ssize_t result = Read(&byte, 1);
        // Asked before the result is looked at, so a read that ended because of Stop is not
        // handled as a device error.
        if (!KeepRunning())
            break;
        if (result == 0)
            continue;
        if (result < 0) {
            Stop();
            break;
        }
        uint32 time = now_milliseconds();

        // Real time bytes may arrive in the middle of another message, so they are passed on
        // without touching pending or the exclusive buffer. 0xFE is swallowed.
        if (byte >= 0xF8) {
            if (byte != 0xFE)
                SpraySystemRealTime(byte, time);
            if (byte == 0xFF) {
                // After a reset no status is in force: kind 0 matches no message, so data bytes
                // are discarded until a new status arrives.
                lastStatus = 0;
                kind = 0;
            }
            continue;
        }
        if (byte >= 0x80) {
            // A new status byte abandons a message that still lacks its second data byte.
            pending = false;
            // Whichever status byte comes next ends a system exclusive message, not 0xF7 alone.
            // The buffer state is then cleared for the next message.
            if (lastStatus == 0xF0) {
                if (!overflowed)
                    SpraySystemExclusive(exclusive, count, time);
                free(exclusive);
                exclusive = nullptr;
                capacity = 0;
                count = 0;
                overflowed = false;
            }
            // This message has no data bytes, so it is complete with its status.
            if (byte == 0xF6)
                SpraySystemCommon(0xF6, 0, 0, time);
            lastStatus = byte;
            // For 0x93 this gives kind 0x90 and channel 4. Both stay in force after a message is
            // complete, which gives running status: 90 3C 40 3E 40 sprays two note ons, for notes
            // 60 and 62.
            kind = byte & 0xF0;
            channel = (byte & 0x0F) + 1;
            continue;
        }
        if (pending) {
            pending = false;
            switch (kind) {
            case 0x80: SprayNoteOff(channel, kept, byte, time); break;
            case 0x90: SprayNoteOn(channel, kept, byte, time); break;
            case 0xA0: SprayKeyPressure(channel, kept, byte, time); break;
            case 0xB0: SprayControlChange(channel, kept, byte, time); break;
            case 0xE0: SprayPitchBend(channel, kept, byte, time); break;
            case 0xF0:
                if (lastStatus == 0xF2 || lastStatus == 0xF5)
                    SpraySystemCommon(lastStatus, kept, byte, time);
                break;
            default: break;
            }
            continue;
        }
        kept = byte;
        switch (kind) {
        case 0xC0: SprayProgramChange(channel, byte, time); break;
        case 0xD0: SprayChannelPressure(channel, byte, time); break;
        case 0xF0:
            switch (lastStatus) {
            case 0xF0:
                if (overflowed)
                    break;
                // Grows by 512 bytes, or by what is left below the cap. At the cap the step is 0,
                // so grown stays null and the message is marked as overflowed. A failed realloc
                // leaves the old block valid, and it is freed at the next status byte or after the
                // loop.
                if (count == capacity) {
                    uint8* grown = nullptr;
                    uint32 step = std::min(kSystemExclusiveStep, kMaxSystemExclusive - capacity);
                    if (step > 0)
                        grown = static_cast<uint8*>(realloc(exclusive, capacity + step));
                    if (grown == nullptr) {
                        // Too long (or no memory): the rest of the message goes.
                        overflowed = true;
                        break;
                    }
                    exclusive = grown;
                    capacity += step;
                }
                exclusive[count++] = byte;
                break;
            case 0xF1:
            case 0xF3: SpraySystemCommon(lastStatus, byte, 0, time); break;
            case 0xF2: pending = true; break;
            case 0xF5:
                // The first data byte decides the length here: 0x7E waits for one more byte,
                // anything else completes the message. SystemCommon sends by the same rule.
                if (byte == 0x7E)
                    pending = true;
                else
                    SpraySystemCommon(0xF5, byte, 0, time);
                break;
            default: break;
            }
            break;
        default:
            // Kinds 0x80, 0x90, 0xA0, 0xB0 and 0xE0 need two data bytes, so this one waits in
            // kept.
            pending = true;
            break;
        }
    }
    // Releases a message that was cut off when the loop ended.
    free(exclusive);
}

// ---- devices

int32 YMidiPort::CountDevices()
{
    if (fDevices == nullptr)
        ScanDevices();
    return fDevices->CountItems();
}

status_t YMidiPort::GetDeviceName(int32 n, char* name, uint32 bufSize)
{
    if (fDevices == nullptr)
        ScanDevices();
    if (n < 0 || n >= fDevices->CountItems())
        return Y_BAD_INDEX;
    const char* device = static_cast<const char*>(fDevices->ItemAtFast(n));
    size_t length = strlen(device);
    // The buffer must also hold the terminating null: a name of 5 characters needs bufSize 6. A
    // null buffer gets the same answer, and nothing is written in either case.
    if (name == nullptr || length >= bufSize)
        return Y_NAME_TOO_LONG;
    memcpy(name, device, length + 1);
    return Y_OK;
}

// Builds the list anew. Old names are freed before MakeEmpty drops the pointers to them.
void YMidiPort::ScanDevices()
{
    if (fDevices != nullptr) {
        for (int32 i = 0; i < fDevices->CountItems(); i++)
            free(fDevices->ItemAtFast(i));
        fDevices->MakeEmpty();
    } else {
        fDevices = new YList(20);
    }
    ScanFolder(kMidiFolder, 0);
}

// Walks depth first and adds what it finds to fDevices, which must exist by then. A folder that
// cannot be opened is passed over, so without "/dev/midi" the list is simply empty.
void YMidiPort::ScanFolder(const char* path, int depth)
{
    DIR* folder = sys_opendir(path);
    if (folder == nullptr)
        return;
    while (struct dirent* entry = sys_readdir(folder)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        std::string child = std::string(path) + "/" + entry->d_name;
        if (child.size() >= 1024)
            continue;
        // Links are not followed into folders, so a loop of links cannot
        // make the walk endless.
        struct stat info;
        if (sys_lstat(child.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // "/dev/midi" itself has depth 0, so the deepest folder entered has depth 7.
            if (depth + 1 < kMaxFolderDepth)
                ScanFolder(child.c_str(), depth + 1);
            continue;
        }
        // A link is listed only when it names a device, never a folder.
        if (S_ISLNK(info.st_mode)
            && (sys_stat(child.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)))
            continue;
        // Stored without the prefix: "/dev/midi/usb/0" is listed as "usb/0", and Open puts the
        // prefix back. The list owns the copy.
        char* name = strdup(child.c_str() + kMidiPrefixLength);
        if (name != nullptr)
            fDevices->AddItem(name);
    }
    sys_closedir(folder);
}

void YMidiPort::_ReservedMidiPort1() {}
void YMidiPort::_ReservedMidiPort2() {}
void YMidiPort::_ReservedMidiPort3() {}
