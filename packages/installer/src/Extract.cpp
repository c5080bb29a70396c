#include "installer/Extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "NodeInfo.h"
#include "installer/Alerts.h"
#include "installer/Archive.h"
#include "installer/Catalog.h"
#include "installer/Streams.h"
#include "FdFile.h"

namespace installer {

status_t SPackData::ExtractFile(YPositionIO* input, YFile* target)
{
    return ExtractFile(input, target, [target]() -> YNode* { return target; });
}

status_t SPackData::ExtractFile(YPositionIO* input, YPositionIO* target,
    const std::function<YNode*()>& nodeOf)
{
    AttrHeader header;
    status_t status = ReadAttrHeader(input, &header);
    if (status != Y_OK)
        return status;
    if (header.tag != 'FiDa' || header.type != kTypeGroup)
        return Y_ERROR;
    if (target->Seek(0, Y_SEEK_SET) < 0)
        return Y_ERROR;
    while (true) {
        if ((status = ReadAttrHeader(input, &header)) != Y_OK)
            return status;
        if (header.tag == 0)
            break;
        if (header.tag == 'FiMF' && header.type == kTypeData) {
            status = ReadDataBlock(target, input, 0, ProgressHook);
        } else if (header.tag == 'FYbA' && header.type == kTypeGroup) {
            // Attribute groups, each: name, type, then the value block.
            while (status == Y_OK) {
                AttrHeader group;
                if ((status = ReadAttrHeader(input, &group)) != Y_OK)
                    break;
                if (group.tag == 0)
                    break;
                if (group.tag != 'YbAI' || group.type != kTypeGroup) {
                    status = SkipAttrData(input, group);
                    continue;
                }
                char name[256] = "";
                int32 type = 0;
                while (status == Y_OK) {
                    AttrHeader field;
                    if ((status = ReadAttrHeader(input, &field)) != Y_OK)
                        break;
                    if (field.tag == 0)
                        break;
                    if (field.tag == 'YbAN' && field.type == kTypeString) {
                        status = ReadStringInto(input, name, sizeof(name));
                    } else if (field.tag == 'YbAT' && field.type == kTypeWords && field.count == 1) {
                        status = ReadInt32(input, &type);
                    } else if (field.tag == 'YbAD' && field.type == kTypeData) {
                        if (name[0] == '\0') {
                            status = SkipAttrData(input, field);
                            continue;
                        }
                        YNode* node = nodeOf();
                        if (node == nullptr)
                            return Y_ERROR;
                        // A fresh value, not one merged over an older one.
                        node->RemoveAttr(name);
                        SAttrIO attribute(node, name, (type_code)type);
                        status = ReadDataBlock(&attribute, input, 0, nullptr);
                    } else {
                        status = SkipAttrData(input, field);
                    }
                }
            }
        } else {
            status = SkipAttrData(input, header);
        }
        if (status != Y_OK)
            return status;
    }
    off_t end = target->Position();
    if (end < 0 || target->SetSize(end) != Y_OK)
        return Y_ERROR;
    return Y_OK;
}

namespace {

void ApplyTimes(YNode* node, const ArchiveItem& item)
{
    node->SetModificationTime(item.modificationTime);
    node->SetCreationTime(item.creationTime);
}

class Extractor {
public:
    explicit Extractor(PackageFile* package) : fPackage(package) {}

    status_t Run(const char* folder)
    {
        ArchiveWalker walker;
        status_t status = walker.SetPackage(fPackage);
        if (status != Y_OK)
            return status;
        if ((status = walker.Rewind()) != Y_OK)
            return status;
        ArchiveFolderItem* root = walker.ReadFolder();
        if (root == nullptr)
            return Y_ERROR;
        ArchiveItem rootCopy = *root;
        std::string path = folder;
        if (fCreateTop) {
            status = MakeFolder(path, rootCopy, &path);
            if (status != Y_OK)
                return status;
        }
        status = Walk(walker, path, 1);
        if (status == Y_OK && walker.Failed())
            status = Y_ERROR;
        if (status == Y_OK && fCreateTop) {
            YNode node(path.c_str());
            ApplyTimes(&node, rootCopy);
        }
        return status;
    }

    bool fCreateTop = true;

private:
    status_t MakeFolder(const std::string& parent, const ArchiveItem& item, std::string* made)
    {
        if (!item.HasSafeName()) {
            ShowFormattedAlert("The item name \"%s\" leaves its folder; it was not installed.",
                item.name.c_str());
            return Y_BAD_VALUE;
        }
        std::string path = parent + "/" + item.name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                if (unlink(path.c_str()) != 0)
                    return Y_ERROR;
            }
        }
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return Y_ERROR;
        *made = path;
        return Y_OK;
    }

    status_t Walk(ArchiveWalker& walker, const std::string& folder, int depth)
    {
        if (depth > PackData::kMaxDepth)
            return Y_ERROR;
        while (true) {
            int32 kind = walker.NextItemKind();
            if (kind == kItemEnd)
                return walker.Failed() ? Y_ERROR : Y_OK;
            if (kind == kItemFolder) {
                ArchiveFolderItem* item = walker.ReadFolder();
                if (item == nullptr)
                    return Y_ERROR;
                ArchiveItem copy = *item;
                std::string path;
                status_t status = MakeFolder(folder, copy, &path);
                if (status != Y_OK)
                    return status;
                if ((status = Walk(walker, path, depth + 1)) != Y_OK)
                    return status;
                YNode node(path.c_str());
                ApplyTimes(&node, copy);
            } else if (kind == kItemFile) {
                ArchiveFileItem* item = walker.ReadFile();
                if (item == nullptr)
                    return Y_ERROR;
                status_t status = InstallFile(folder, *item);
                if (status != Y_OK)
                    return status;
            } else {
                // Patches and scripts are the install engine's; step over them.
                if ((kind == kItemPatch ? (void*)walker.ReadPatch() : (void*)walker.ReadScript())
                    == nullptr)
                    return Y_ERROR;
            }
        }
    }

    status_t InstallFile(const std::string& folder, const ArchiveFileItem& item)
    {
        if (!item.HasSafeName()) {
            ShowFormattedAlert("The item name \"%s\" leaves its folder; it was not installed.",
                item.name.c_str());
            return Y_BAD_VALUE;
        }
        if (fPackage->Sink() != nullptr)
            fPackage->Sink()->FileName(item.name.c_str());
        std::string path = folder + "/" + item.name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            ShowFormattedAlert("Error creating new file \"%s\".", item.name.c_str());
            return Y_ERROR;
        }
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            ShowFormattedAlert("Error creating new file \"%s\".", item.name.c_str());
            return Y_ERROR;
        }
        FdFile data(fd);
        std::unique_ptr<YNode> node;
        auto nodeOf = [&]() -> YNode* {
            if (!node) {
                node = std::make_unique<YNode>(path.c_str());
                if (node->InitCheck() != Y_OK)
                    node.reset();
            }
            return node.get();
        };
        status_t status = Y_OK;
        if ((fPackage->Flags() & kSkipDataFlag) == 0)
            status = fPackage->ExtractFileData(&data, nodeOf, item.dataOffset);
        // A damaged record decodes another item's data, or none.
        struct stat written;
        if (status == Y_OK && (fPackage->Flags() & kSkipDataFlag) == 0
            && (fstat(fd, &written) != 0 || written.st_size != item.size))
            status = Y_ERROR;
        if (status == Y_CANCELED) {
            node.reset();
            close(fd);
            unlink(path.c_str());
            return status;
        }
        if (status != Y_OK) {
            close(fd);
            ShowFormattedAlert("Encountered an error when decompressing the file \"%s\".",
                item.name.c_str());
            return status;
        }
        fchmod(fd, (mode_t)(item.mode & kInstallModeMask));
        if (!item.mime.empty() && nodeOf() != nullptr) {
            YNodeInfo info;
            if (info.SetTo(node.get()) == Y_OK)
                info.SetType(item.mime.c_str());
        }
        // The modification time last: nothing written after it changes it.
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = item.modificationTime;
        times[1].tv_nsec = 0;
        futimens(fd, times);
        if (node)
            node->SetCreationTime(item.creationTime);
        close(fd);
        return Y_OK;
    }

    PackageFile* fPackage;
};

}   // namespace

status_t ExtractArchive(PackageFile* package, const char* folder)
{
    if (!package->IsValid())
        return Y_NO_INIT;
    PackageCatalog catalog;
    status_t status = package->ReadCatalog(&catalog);
    if (status != Y_OK) {
        package->Close();
        return status;
    }
    Extractor extractor(package);
    extractor.fCreateTop = catalog.createTopFolder;
    status = extractor.Run(folder);
    package->Close();
    return status;
}

}   // namespace installer
