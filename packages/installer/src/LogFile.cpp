#include "installer/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "YUTF8.h"
#include "ground/SystemRoot.h"
#include "installer/Alerts.h"

namespace installer {

namespace {

struct Kind {
    const char* text;
    int32 bit;
};

const Kind kKinds[] = {
    {"The Pellam Transceiver was launched.", 2},
    {"The Pellam Transceiver exited.", 2},
    {"The Pellam Transceiver began searching for updates.", 4},
    {"The Pellam Transceiver finished searching for updates.", 4},
    {"Pellam was launched", 1},
    {"Pellam exited.", 1},
    {"Installed package %s.", 8},
    {"Uninstalled package %s.", 16},
    {"Registered package %s.", 32},
    {"Finished downloading %s.", 64},
    {"Resumed downloading %s.", 64},
    {"Pellam found an update for %s.", 128},
    {"A message from the Pellam Transceiver:", 2},
    {"Searched for an update for %s", 128},
};

const char* const kLeaf = "Pellam_log";

}   // namespace

LogFile::LogFile()
{
    SetDirectory(map_system_path("/boot/home/config/settings/Glenvar"));
}

void LogFile::SetDirectory(const std::string& folder)
{
    fPath = folder + "/" + kLeaf;
}

int32 LogFile::AddEntry(YMessage* entry)
{
    char stamp[64];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof(stamp), "%a %b %d %I:%M:%S %p", &local);
    entry->RemoveName("timestamp");
    entry->AddString("timestamp", stamp);
    ssize_t size = entry->FlattenedSize();
    if (size < 0 || size > INT32_MAX - 4)
        return -1;
    std::string record(4 + (size_t)size, '\0');
    int32 length = (int32)size;
    memcpy(record.data(), &length, 4);
    if (entry->Flatten(record.data() + 4, size) != Y_OK)
        return -1;
    int fd = open(fPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // One write: appends from other processes land before or after it.
    ssize_t written = write(fd, record.data(), record.size());
    bool ok = written == (ssize_t)record.size();
    if (close(fd) != 0)
        ok = false;
    return ok ? 0 : -1;
}

std::unique_ptr<YMessage> LogFile::NextEntry()
{
    int fd = open(fPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<YMessage> result;
    struct stat st;
    int32 length = 0;
    if (fstat(fd, &st) == 0 && pread(fd, &length, 4, fReadOffset) == 4 && length > 0
        && (int64)length <= (int64)st.st_size - fReadOffset - 4) {
        std::string data((size_t)length, '\0');
        if (pread(fd, data.data(), data.size(), fReadOffset + 4) == (ssize_t)length) {
            auto message = std::make_unique<YMessage>();
            if (message->Unflatten(data.data(), length) == Y_OK) {
                result = std::move(message);
                fReadOffset += 4 + length;
            }
        }
    }
    close(fd);
    return result;
}

std::string LogFile::EntryText(int32 kind, const char* packageName)
{
    if (kind < 0 || kind >= (int32)(sizeof(kKinds) / sizeof(kKinds[0])))
        return "";
    std::string text = FormatAlertText(kKinds[kind].text, packageName);
    text.resize(utf8_cut_length(text.data(), text.size(), 511));
    return text;
}

int32 LogFile::KindBit(int32 kind)
{
    if (kind < 0 || kind >= (int32)(sizeof(kKinds) / sizeof(kKinds[0])))
        return 0;
    return kKinds[kind].bit;
}

}   // namespace installer
