#include "BusviewProbe.h"

#include "ground/FileCalls.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>

namespace busview {

namespace {

const char* const kTypeNames[] = {"DISK", "TAPE", "PRINT", "CPU", "WORM", "ROM", "SCAN", "OPTIC", "JUKE", "LAN"};

}   // namespace

void SetText(char* field, size_t size, const std::string& text)
{
    size_t n = std::min(size - 1, text.size());
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string CleanField(const uint8* field, size_t size)
{
    std::string text;
    for (size_t i = 0; i < size; i++) {
        uint8 c = field[i];
        if (c < 0x20 || (c == 0x20 && text.empty()))
            continue;
        text += char(c);
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string DeviceTypeName(int type)
{
    if (type >= 0 && type <= 9)
        return kTypeNames[type];
    return std::to_string(type);
}

int OpenDevice()
{
    int fd = sys_open(kDevice, O_RDONLY);
    return fd >= 0 ? fd : -1;
}

void CloseDevice(int fd)
{
    if (fd >= 0)
        sys_close(fd);
}

status_t Control(int fd, uint32 op, void* data, size_t size)
{
    return sys_ioctl(fd, op, data, size);
}

bool Inquire(int fd, int32 bus, int32 target, int32 lun, UnitEntry* entry)
{
    *entry = UnitEntry();
    InquiryRecord record {};
    record.bus = uint8(bus);
    record.target = uint8(target);
    record.lun = uint8(lun);
    record.length = 5;
    if (Control(fd, kInquiry, &record, sizeof(record)) != Y_OK || (record.data[0] & 0xE0) == 0x60)
        return false;
    entry->state = 1;
    SetText(entry->type, DeviceTypeName(record.data[0] & 0x1F));
    const int additional = record.data[4];
    if (additional >= 31 && (record.data[3] & 0x0F) < 3) {
        record = InquiryRecord {};
        record.bus = uint8(bus);
        record.target = uint8(target);
        record.lun = uint8(lun);
        record.length = uint8(std::min(additional + 5, 255));
        Control(fd, kInquiry, &record, sizeof(record));
        SetText(entry->vendor, CleanField(record.data + 8, 8));
        SetText(entry->product, CleanField(record.data + 16, 16));
        SetText(entry->version, CleanField(record.data + 32, 4));
    } else {
        SetText(entry->vendor, "\xE2\x80\xA2");   // a bullet: present, nothing more known
    }
    return true;
}

bool ReadBus(int fd, int32 bus, BusEntry* entry)
{
    uint8 info[136] = {};
    info[0] = uint8(bus);
    Control(fd, kGetBusInfo, info, sizeof(info));
    *entry = BusEntry();
    entry->initiator = info[49];
    entry->targets = (info[21] & 0x40) ? 32 : (info[21] & 0x20) ? 16 : 8;
    auto text = [&](size_t offset, size_t size) {
        return std::string(reinterpret_cast<const char*>(info + offset), strnlen(reinterpret_cast<const char*>(info + offset), size));
    };
    SetText(entry->simVendor, text(52, 16));
    SetText(entry->simVersion, text(88, 8));
    SetText(entry->hbaVendor, text(68, 16));
    SetText(entry->hbaVersion, text(96, 8));
    SetText(entry->family, text(104, 16));
    SetText(entry->type, text(120, 16));
    return true;
}

}   // namespace busview
