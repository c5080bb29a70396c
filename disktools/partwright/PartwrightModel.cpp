/*
 * Turns partition records into display text and makes the folders and device nodes that mounting
 * needs. The functions keep no changing state of their own: the growing summary, the folder
 * counter and the result strings all belong to the caller. MakeMountFolder works on system paths
 * and goes through MachinePath for each one it touches on the host, while AddVirtualDevice takes
 * its node name from VirtualDevicePath. Failures come back as status codes, with a readable text
 * beside them in the case of AddVirtualDevice.
 */
#include "PartwrightModel.h"

#include <FsInfo.h>
#include <ground/FileCalls.h>
#include <ground/SystemRoot.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace partwright {

std::string SizeText(uint64 blocks, uint32 blockSize)
{
    // Works in kilobytes from the start, dividing the block size first so that 512-byte blocks
    // count as 0.5. For example, 2880 blocks of 512 give 1440 K, which passes 1024 and prints as
    // "1.4 MB"; 2048 such blocks are exactly 1024 K and stay "1024.0 KB".
    float value = float(blocks) * (float(blockSize) / 1024.0f);
    char unit = 'K';
    if (value > 1024) {
        value /= 1024;
        unit = 'M';
        if (value > 1024) {
            value /= 1024;
            unit = 'G';
        }
    }
    char text[64];
    snprintf(text, sizeof(text), "%.1f %cB", double(value), unit);
    return text;
}

void AppendSummary(std::string* summary, const char* name)
{
    static const std::string kCut = ", ...";
    // The cut mark at the end of the text is the only record that the summary is closed, so
    // callers must not append anything after it themselves.
    if (summary->size() >= kCut.size() && summary->compare(summary->size() - kCut.size(), kCut.size(), kCut) == 0)
        return;   // already cut: it stays within its 256 bytes
    size_t length = strlen(name);
    // The 5 is the length of the cut mark. A first name that is too long also ends here, leaving
    // ", ..." alone.
    if (summary->size() + length + 5 > 256) {
        *summary += kCut;
        return;
    }
    if (!summary->empty())
        *summary += ", ";
    *summary += name;
}

std::string PartitionLabel(const PartitionRecord& record)
{
    const char* type = record.type_label[0] != '\0' ? record.type_label : record.fs_name;
    std::string label = type;
    if (record.volume_name[0] != '\0')
        label += std::string(" (") + record.volume_name + ")";
    return label;
}

std::string MountBaseName(const char* volumeName)
{
    if (volumeName == nullptr || volumeName[0] == '\0')
        return "/disk";
    std::string name = std::string("/") + volumeName;
    // Starts at 1 to keep the leading slash; a volume called "a/b" becomes "/a:b", one folder
    // instead of two levels.
    for (size_t i = 1; i < name.size(); i++)
        if (name[i] == '/')
            name[i] = ':';
    return name;
}

std::string MachinePath(const std::string& path)
{
    if (is_system_path(path))
        return map_system_path(path);
    return system_root() + normalize_path(path);
}

namespace {

// A folder that can't be opened counts as not empty, so MakeMountFolder passes over it.
bool IsEmptyFolder(const std::string& hostPath)
{
    DIR* dir = opendir(hostPath.c_str());
    if (dir == nullptr)
        return false;
    bool empty = true;
    while (struct dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    closedir(dir);
    return empty;
}

// A folder that is a volume's root already, or one of the machine's own.
bool IsMountPointOrOwn(const std::string& systemPath, const std::string& hostPath)
{
    if (is_system_path(systemPath))
        return true;
    struct stat self, parent;
    // When either stat fails the answer is true, the cautious one: the folder is then not reused.
    if (stat(hostPath.c_str(), &self) != 0 || stat((hostPath + "/..").c_str(), &parent) != 0)
        return true;
    // A mounted volume's root has another device number than the folder above it.
    return self.st_dev != parent.st_dev;
}

}   // namespace

// With base "/disk", *counter at 1 and both "/disk" and "/disk1" taken, the third try makes
// "/disk2" and leaves *counter at 3. The counter is the caller's, so numbering goes on from there
// in the next call.
status_t MakeMountFolder(const std::string& base, int32* counter, std::string* folder)
{
    std::string name = base;
    // Bounded: every try either makes a folder or finds the name taken.
    for (int tries = 0; tries < 10000; tries++) {
        std::string host = MachinePath(name);
        if (mkdir(host.c_str(), 0777) == 0) {
            *folder = name;
            return Y_OK;
        }
        // Only a taken name is worth another try; other errors, such as a missing permission,
        // would meet the next name too.
        if (errno != EEXIST)
            return status_from_errno(errno);
        if (IsEmptyFolder(host) && !IsMountPointOrOwn(name, host)) {
            *folder = name;
            return Y_OK;
        }
        name = base + std::to_string((*counter)++);
    }
    return Y_FILE_EXISTS;
}

std::string VirtualDevicePath(const char* rawPath, int32 session, int32 partition)
{
    std::string folder = rawPath;
    // Drops the last four characters without looking at them, so rawPath has to end in "/raw":
    // "/dev/disk/ide/0/raw" with session 0 and partition 1 gives "/dev/disk/ide/0/0_1".
    folder.resize(folder.size() >= 4 ? folder.size() - 4 : 0);
    char path[512];
    snprintf(path, sizeof(path), "%s/%d_%d", folder.c_str(), session, partition);
    return path;
}

status_t AddVirtualDevice(const char* rawPath, uint32 deviceBlockSize, int64 sessionOffset, int32 session,
    int32 partitionIndex, const PartitionRecord& partition, std::string* path, std::string* failure)
{
    char text[600];
    *path = VirtualDevicePath(rawPath, session, partitionIndex);
    // Clears away a node left under the same name; the result is ignored because there is often
    // none.
    sys_unlink(path->c_str());
    int node = sys_open(path->c_str(), O_RDWR | O_CREAT, 0666);
    if (node < 0) {
        snprintf(text, sizeof(text), "Error trying to add virtual device: %s.", path->c_str());
        *failure = text;
        return node;
    }
    struct stat info;
    if (sys_stat(rawPath, &info) != 0) {
        status_t error = status_from_errno(errno);
        snprintf(text, sizeof(text), "Error trying to stat %s (%s [0x%.8x]).", rawPath, status_string(error),
            uint32(error));
        *failure = text;
        sys_close(node);
        return error;
    }
    virtual_device_info record {};
    // The two terms count in different units: the session offset in device blocks, the partition
    // start in the partition's own blocks. Session offset 100 with 2048-byte blocks and first
    // block 16 with 512-byte blocks give 204800 + 8192 = 212992 bytes.
    record.offset = uint64(sessionOffset) * deviceBlockSize + partition.first_block * partition.block_size;
    record.size = partition.block_count * partition.block_size;
    record.block_size = partition.block_size;
    record.session = session;
    record.partition = partitionIndex;
    snprintf(record.raw_device, sizeof(record.raw_device), "%s", rawPath);
    status_t status = sys_ioctl(node, DISK_SET_PARTITION, &record, sizeof(record));
    // Closed before the status is tested, so success and failure both release the descriptor.
    sys_close(node);
    if (status != Y_OK) {
        snprintf(text, sizeof(text), "Error trying to configure virtual device (%s [0x%.8x]).",
            status_string(status), uint32(status));
        *failure = text;
        return status;
    }
    failure->clear();
    return Y_OK;
}

}   // namespace partwright
