#pragma once
// What Busview knows of the SCSI probe device "/dev/busview": the records
// of its requests, the rows the window shows, and the decoding of INQUIRY
// data. Every call opens the device, asks and closes it again.

#include <ground/Types.h>

#include <string>

namespace busview {

inline constexpr const char* kDevice = "/dev/busview";

enum : uint32 {
    kInquiry = 10000,
    kResetBus = 10001,
    kGetVersion = 10002,
    kGetLastBus = 10003,
    kGetPlatform = 10005,
    kGetBusInfo = 10006,
};

// What answered at one target ID or logical unit.
struct UnitEntry {
    int32 state = 0;   // 0 nothing there, 1 a device, 2 the host adapter itself
    char type[16] = "";
    char vendor[32] = "";
    char product[32] = "";
    char version[32] = "";
};
static_assert(sizeof(UnitEntry) == 116);

struct BusEntry {
    char simVendor[32] = "";
    char simVersion[32] = "";
    char hbaVendor[32] = "";
    char hbaVersion[32] = "";
    char family[32] = "";
    char type[32] = "";
    uint8 initiator = 7;
    uint8 targets = 8;   // 8, 16 or 32
};
static_assert(sizeof(BusEntry) == 194);

struct InquiryRecord {
    uint8 bus;
    uint8 target;
    uint8 lun;
    uint8 length;
    uint8 data[256];
};
static_assert(sizeof(InquiryRecord) == 260);

// An INQUIRY text field cleaned for showing: control bytes and leading
// spaces dropped, trailing spaces cut.
std::string CleanField(const uint8* field, size_t size);
// "DISK" ... "LAN" for types 0 to 9, else the number.
std::string DeviceTypeName(int type);
// Asks one unit through the open device and fills `entry`; true when a
// device answered.
bool Inquire(int fd, int32 bus, int32 target, int32 lun, UnitEntry* entry);
// The bus record of the driver's bus info for `bus`; false when the driver
// did not answer.
bool ReadBus(int fd, int32 bus, BusEntry* entry);

// Opens the device; -1 when it cannot be opened.
int OpenDevice();
void CloseDevice(int fd);
status_t Control(int fd, uint32 op, void* data = nullptr, size_t size = 0);

// Copies `text` into a NUL-terminated field of `size` bytes, cut to fit.
void SetText(char* field, size_t size, const std::string& text);
template <size_t N>
void SetText(char (&field)[N], const std::string& text)
{
    SetText(field, N, text);
}

}   // namespace busview
