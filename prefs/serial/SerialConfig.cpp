#include "SerialConfig.h"

#include "ground/FileCalls.h"
#include "ground/SystemRoot.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace serial {

namespace {

std::string format(const char* pattern, const char* a, const char* b = nullptr)
{
    char text[1024];
    snprintf(text, sizeof(text), pattern, a, b);
    return text;
}

}   // namespace

bool Device::SameDevice(const Device& other) const
{
    if (pnp != other.pnp || description != other.description)
        return false;
    return pnp ? (pnpID1 == other.pnpID1 && pnpID2 == other.pnpID2) : (port == other.port && irq == other.irq);
}

bool same_device_list(const DeviceList& a, const DeviceList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (!a[i].SameDevice(b[i]))
            return false;
    }
    return true;
}

void insert_device(DeviceList* list, Device device, int32 index)
{
    if (index < 0 || size_t(index) > list->size())
        list->push_back(std::move(device));
    else
        list->insert(list->begin() + index, std::move(device));
}

Device unlink_device(DeviceList* list, int32 index)
{
    Device device = std::move((*list)[size_t(index)]);
    list->erase(list->begin() + index);
    return device;
}

std::string serialconf_text(const DeviceList& list)
{
    std::string text;
    char line[4200];
    for (const Device& device : list) {
        if (device.pnp)
            snprintf(line, sizeof(line), "PNP:0x%X:0x%X:%s\n", unsigned(device.pnpID1), unsigned(device.pnpID2),
                device.description.c_str());
        else
            snprintf(line, sizeof(line), "JMP:0x%X:%u:%s\n", unsigned(device.port), unsigned(device.irq),
                device.description.c_str());
        text += line;
    }
    return text;
}

bool parse_serialconf(const std::string& text, DeviceList* list, const Reporter& reporter)
{
    int lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        // Lines of at most 4095 characters; a longer one goes on as the next.
        size_t end = text.find('\n', at);
        size_t length = (end == std::string::npos ? text.size() : end + 1) - at;
        if (length > 4095)
            length = 4095;
        std::string line = text.substr(at, length);
        at += length;
        lineNumber++;
        unsigned a = 0, b = 0;
        std::vector<char> description(line.size() + 1, '\0');
        Device device;
        if (sscanf(line.c_str(), "PNP:0x%x:0x%x:%[^\n]", &a, &b, description.data()) == 3) {
            device.pnp = true;
            device.pnpID1 = a;
            device.pnpID2 = b;
        } else if (sscanf(line.c_str(), "JMP:0x%x:%u:%[^\n]", &a, &b, description.data()) == 3) {
            device.port = int32(a);
            device.irq = int32(b);
        } else {
            char message[128];
            snprintf(message, sizeof(message), "Syntax error in %s, line %d.", kSerialconfPath, lineNumber);
            if (reporter.error)
                reporter.error(message);
            return false;
        }
        device.description = description.data();
        list->push_back(std::move(device));
    }
    return true;
}

bool read_serialconf(DeviceList* list, const Reporter& reporter)
{
    FILE* file = fopen(map_system_path(kSerialconfPath).c_str(), "r");
    if (file == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return parse_serialconf(text, list, reporter);
}

bool serconfig_table(const DeviceList& list, std::vector<PnpCard>* cards, const Reporter& reporter,
    std::string* table, int32* count)
{
    for (PnpCard& card : *cards)
        card.used = false;
    table->assign(200, '\0');
    int32 n = 0;
    auto put = [&](int32 index, uint16 port, uint16 irq) {
        (*table)[size_t(4 * index)] = char(port & 0xff);
        (*table)[size_t(4 * index + 1)] = char(port >> 8);
        (*table)[size_t(4 * index + 2)] = char(irq & 0xff);
        (*table)[size_t(4 * index + 3)] = char(irq >> 8);
    };
    for (const Device& device : list) {
        if (n == kMaxPorts) {
            if (reporter.error)
                reporter.error("Too many serial devices to configure.");
            return false;
        }
        if (!device.pnp) {
            put(n, uint16(device.port), uint16(device.irq));
        } else {
            PnpCard* found = nullptr;
            for (PnpCard& card : *cards) {
                if (!card.used && card.id1 == device.pnpID1 && card.id2 == device.pnpID2
                    && card.description == device.description) {
                    found = &card;
                    break;
                }
            }
            if (found != nullptr) {
                put(n, found->ioBase, found->irq);
                found->used = true;
            } else {
                if (reporter.warning)
                    reporter.warning(format("Could not find a PnP card (%s).", device.description.c_str()));
                put(n, kAbsentPort, 0);
            }
        }
        n++;
    }
    if (n == 0) {
        put(0, kAbsentPort, 0);
        n = 1;
    }
    *count = n;
    return true;
}

bool write_serconfig(const DeviceList& list, std::vector<PnpCard>* cards, const Reporter& reporter)
{
    std::string table;
    int32 count = 0;
    if (!serconfig_table(list, cards, reporter, &table, &count))
        return false;
    int fd = sys_open(kSerconfigPath, O_RDWR);
    if (fd < 0) {
        if (reporter.error)
            reporter.error(format("Cannot open %s (%s).", kSerconfigPath, strerror(errno)));
        return false;
    }
    ssize_t written = sys_write(fd, table.data(), table.size());
    sys_close(fd);
    if (written < 4 * count) {
        if (reporter.error)
            reporter.error("Too many serial devices to configure.");
        return false;
    }
    if (DIR* dev = sys_opendir("/dev"))
        sys_closedir(dev);
    return true;
}

bool write_serialconf(const DeviceList& list, DeviceList* snapshot, std::vector<PnpCard>* cards,
    const Reporter& reporter)
{
    // A temporary file renamed over the old one: a failed write keeps it.
    std::string path = map_system_path(kSerialconfPath);
    std::string temporary = path + ".tmp";
    std::string text = serialconf_text(list);
    FILE* file = fopen(temporary.c_str(), "w");
    bool written = file != nullptr && fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr)
        written = fclose(file) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        if (reporter.error)
            reporter.error(format("Cannot write %s (%s).", kSerialconfPath, strerror(error)));
        return false;
    }
    if (reboot_needed(list, *snapshot)) {
        if (reporter.warning)
            reporter.warning("Reboot machine before using serial devices.");
    } else if (write_serconfig(list, cards, reporter)) {
        if (reporter.warning)
            reporter.warning("PnP hardware is ready for use (no need to reboot).");
    }
    *snapshot = list;
    return true;
}

void use_default_configuration(DeviceList* list)
{
    list->clear();
    Device first;
    first.port = 0x3F8;
    first.irq = 4;
    first.description = "1st built-in";
    Device second;
    second.port = 0x2F8;
    second.irq = 3;
    second.description = "2nd built-in";
    list->push_back(first);
    list->push_back(second);
}

bool reboot_needed(const DeviceList& current, const DeviceList& snapshot)
{
    size_t i = 0;
    for (; i < current.size() && i < snapshot.size(); i++) {
        if (!current[i].SameDevice(snapshot[i]))
            return true;
    }
    if (i >= current.size())
        return true;
    for (; i < current.size(); i++) {
        if (!current[i].pnp)
            return true;
    }
    return false;
}

}   // namespace serial
