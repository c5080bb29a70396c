#include "installer/Install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "AppFileInfo.h"
#include "Entry.h"
#include "File.h"
#include "FdFile.h"
#include "Mime.h"
#include "NodeInfo.h"
#include "YUTF8.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"
#include "installer/Alerts.h"
#include "installer/Patch.h"
#include "installer/Script.h"

namespace installer {

namespace {

std::atomic<int32> sPatchCounter{0};

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool Exists(const std::string& path, struct stat* st = nullptr)
{
    struct stat local;
    return lstat(path.c_str(), st != nullptr ? st : &local) == 0;
}

void Progress(PackageFile* package, int64 bytes)
{
    if (bytes > 0 && package->Sink() != nullptr)
        package->Sink()->Progress(bytes);
}

void Announce(PackageFile* package, const std::string& name, const char* mode = nullptr)
{
    if (package->Sink() != nullptr)
        package->Sink()->FileName(name.c_str(), mode);
}

// Names that would leave their folder are refused for the item alone.
status_t RefuseName(const ArchiveItem& item, InstallContext* context)
{
    return ItemFailed(context, "The item name \"%s\" leaves its folder; it was not installed.",
        item.name.c_str());
}

std::string SizeText(int64 size)
{
    return std::to_string((long long)size);
}

constexpr const char* kPartSuffix = ".installing";

// A file's data is written under a name of its own beside its target, and
// the file takes the item's name only once it is whole: an install that ends
// part way (killed, the machine stopped) leaves no half-written file under
// the item's name. The part is ".NAME.installing" (with a counter when that
// is taken), held locked while it is written; a part nobody holds is what an
// install that ended left, and a later install of the item removes it.
int CreatePart(const std::string& folder, const std::string& name, std::string* partPath)
{
    const size_t room = 255 - strlen(kPartSuffix) - 1 - 3;   // "." and a counter
    std::string base = "." + name.substr(0, utf8_cut_length(name.data(), name.size(), room));
    for (int counter = 0, tries = 0; counter < 1000 && tries < 2000; counter++, tries++) {
        std::string candidate = Join(folder, base
            + (counter == 0 ? std::string() : std::to_string(counter)) + kPartSuffix);
        int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
            0600);
        if (fd >= 0) {
            // Held, and still there: another install may have swept it away
            // before it was held. (Without locks no sweep removes anything.)
            struct stat held, now;
            if (flock(fd, LOCK_EX) != 0
                || (fstat(fd, &held) == 0 && lstat(candidate.c_str(), &now) == 0
                    && held.st_ino == now.st_ino)) {
                *partPath = candidate;
                return fd;
            }
            close(fd);
            counter--;
            continue;
        }
        if (errno != EEXIST)
            return -1;
        int old = open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat st;
        if (old >= 0 && fstat(old, &st) == 0 && S_ISREG(st.st_mode)
            && flock(old, LOCK_EX | LOCK_NB) == 0 && unlink(candidate.c_str()) == 0) {
            close(old);
            counter--;   // the name is free again
            continue;
        }
        if (old >= 0)
            close(old);
    }
    errno = EEXIST;
    return -1;
}

// Gives the whole part the item's name. A part that holds attributes is
// moved through the storage kit, so that queries find it under that name.
status_t PlacePart(const std::string& partPath, const std::string& path, bool hasNode)
{
    if (hasNode) {
        YEntry entry(partPath.c_str());
        status_t status = entry.InitCheck();
        if (status == Y_OK)
            status = entry.Rename(path.substr(path.rfind('/') + 1).c_str(), true);
        return status;
    }
    return rename(partPath.c_str(), path.c_str()) == 0 ? Y_OK : status_from_errno(errno);
}

}   // namespace

status_t AskContinue(const char* format, const char* name)
{
    return RunAlert(format, name, "Continue", "Cancel") == 1 ? Y_CANCELED : Y_OK;
}

status_t ItemFailed(InstallContext* context, const char* format, const char* name)
{
    if (context != nullptr)
        context->failedItems++;
    return AskContinue(format, name);
}

int32 CompareVersions(const int32 a[5], const int32 b[5])
{
    for (int i = 0; i < 5; i++) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

status_t RenameAside(const std::string& folder, const std::string& name, const char* suffix,
    std::string* newName)
{
    std::string from = Join(folder, name);
    if (!Exists(from))
        return Y_OK;
    // Names shortened to fit stay whole characters.
    std::string base = name;
    base.resize(utf8_cut_length(base.data(), base.size(), 255 - strlen(suffix)));
    std::string candidate = base + suffix;
    for (int64 counter = 1; Exists(Join(folder, candidate)); counter++) {
        if (counter >= INT32_MAX) {
            ShowAlert("Could not create a unique file name!");
            return Y_ERROR;
        }
        std::string tail = std::string(suffix) + std::to_string(counter);
        std::string stem = base + suffix;
        stem.resize(utf8_cut_length(stem.data(), stem.size(), 255 - tail.size()));
        candidate = stem + tail;
    }
    if (rename_no_replace(from, Join(folder, candidate)) != 0)
        return status_from_errno(errno);
    if (newName != nullptr)
        *newName = candidate;
    return Y_OK;
}

bool ResolveConflict(const ArchiveItem& item, const std::string& folder, bool* skip,
    InstallContext* context, status_t* status)
{
    *skip = false;
    std::string path = Join(folder, item.name);
    struct stat st;
    if (!Exists(path, &st))
        return true;
    int32 option = item.replace;
    if (item.IsFolder() && option == 6 && S_ISDIR(st.st_mode))
        return false;   // merged into the existing folder

    enum { kSkip, kRename, kReplace } action = kReplace;
    switch (option) {
        case 0:
        case 6: {
            int32 answer = context->replaceAnswer;
            if (!context->sameAnswerForAll) {
                std::string message = "An item with the name \"" + item.name
                    + "\" already exists in\n\"" + context->WritePath(folder) + "\"";
                answer = context->replaceHandler
                    ? context->replaceHandler(message, context->replaceAnswer,
                        &context->sameAnswerForAll)
                    : context->replaceAnswer;
                if (answer == Y_CANCELED) {
                    *skip = true;
                    *status = Y_CANCELED;
                    return false;
                }
                context->replaceAnswer = (int16)answer;
            }
            action = answer == kReplaceKeep ? kSkip : answer == kReplaceRename ? kRename : kReplace;
            break;
        }
        case 1:
            action = kSkip;
            break;
        case 2:
            action = kRename;
            break;
        case 3: {
            action = kReplace;
            if (S_ISREG(st.st_mode)) {
                YFile file(path.c_str(), Y_READ_ONLY);
                YAppFileInfo info(&file);
                version_info v;
                if (file.InitCheck() == Y_OK
                    && info.GetVersionInfo(&v, Y_APP_VERSION_KIND) == Y_OK) {
                    int32 existing[5] = {(int32)v.major, (int32)v.middle, (int32)v.minor,
                        (int32)v.variety, (int32)v.internal};
                    if (CompareVersions(existing, item.version) > 0)
                        action = kSkip;
                }
            }
            break;
        }
        case 4: {
            YEntry entry(path.c_str());
            time_t created = st.st_mtime;
            entry.GetCreationTime(&created);
            action = (time_t)item.creationTime > created ? kReplace : kSkip;
            break;
        }
        case 5:
            action = (time_t)item.modificationTime > st.st_mtime ? kReplace : kSkip;
            break;
        case 7:
            action = kReplace;
            break;
        default:
            ShowAlert("Unrecognized replacement option encountered.");
            context->failedItems++;
            action = kSkip;
            break;
    }

    if (action == kSkip) {
        *skip = true;
        return false;
    }
    if (action == kRename) {
        std::string taken;
        status_t renamed = RenameAside(folder, item.name, ".old", &taken);
        if (renamed != Y_OK) {
            // The existing entry stays; the new one cannot take its name.
            *skip = true;
            status_t answer = ItemFailed(context,
                "Error moving item \"%s\" to temporary directory.", item.name.c_str());
            if (answer == Y_CANCELED)
                *status = Y_CANCELED;
            return false;
        }
        context->NoteRenamed(folder, item.name, taken);
        return true;
    }
    if (!context->BackupItem(folder, item.name)) {
        // Never overwrite what could not be kept for a rollback: ask.
        *skip = true;
        if (ItemFailed(context, "Error moving item \"%s\" to temporary directory.",
                item.name.c_str()) == Y_CANCELED)
            *status = Y_CANCELED;
        return false;
    }
    return true;
}

void ApplyFileInfo(const std::string& path, const ArchiveFileItem& item, bool executable)
{
    chmod(path.c_str(), (mode_t)(item.mode & kInstallModeMask));
    if (executable)
        update_mime_info(path.c_str(), false, true, false);
    if (!item.mime.empty()) {
        YNode node(path.c_str());
        YNodeInfo info(&node);
        info.SetType(item.mime.c_str());
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = item.modificationTime;
    times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

status_t InstallFolderItem(const ArchiveFolderItem& item, PackageFile* package,
    const std::string& parent, InstallContext* context, uint32 groups, bool skip,
    std::string* output)
{
    output->clear();
    if (!MeetsGroups(item.groups, groups) || !IsItemEnabled(item.platform))
        return Y_OK;
    if (item.topLevel && !context->createTopFolder) {
        // Without a top folder of its own the package fills the install
        // folder itself.
        *output = context->GetDestination(item.destination, parent, item.secondList, true);
        if (context->stop)
            return Y_CANCELED;
        if (output->empty())
            return ItemFailed(context, "Destination directory for \"%s\" could not be found.",
                item.name.c_str());
        return Y_OK;
    }
    status_t status = Y_OK;
    bool create = false;
    std::string folder;
    if (!skip) {
        if (!item.HasSafeName()) {
            status = RefuseName(item, context);
            skip = true;
        } else {
            folder = context->GetDestination(item.destination, parent, item.secondList, true);
            if (context->stop)
                return Y_CANCELED;
            if (folder.empty())
                return ItemFailed(context, "Destination directory for \"%s\" could not be found.",
                    item.name.c_str());
            std::string path = Join(folder, item.name);
            struct stat st;
            if (Exists(path, &st)) {
                create = ResolveConflict(item, folder, &skip, context, &status);
                if (!skip && !create) {
                    if (S_ISDIR(st.st_mode))
                        *output = path;
                    else
                        skip = true;
                }
            } else if (item.replace == 7) {
                skip = true;
            } else {
                create = true;
            }
        }
    }
    if (skip) {
        if (status != Y_CANCELED)
            Progress(package, item.size);
        output->clear();
        return status;
    }
    if (create) {
        std::string path = Join(folder, item.name);
        if (mkdir(path.c_str(), 0755) != 0)
            return status_from_errno(errno);
        context->NoteCreated(path);
        *output = path;
        if (context->logging)
            context->Log(context->WritePath(folder) + item.name + "/\n\tType: Folder\n");
    }
    if (item.topLevel)
        context->SetInstallFolder(*output);
    return Y_OK;
}

status_t InstallFileItem(const ArchiveFileItem& item, PackageFile* package,
    const std::string& parent, InstallContext* context, uint32 groups, bool skip)
{
    if (!MeetsGroups(item.groups, groups) || !IsItemEnabled(item.platform))
        return Y_OK;
    status_t status = Y_OK;
    std::string folder;
    if (!skip) {
        Announce(package, item.name);
        if (!item.HasSafeName()) {
            status = RefuseName(item, context);
            skip = true;
        } else {
            folder = context->GetDestination(item.destination, parent, item.secondList, true);
            if (context->stop)
                return Y_CANCELED;
            if (folder.empty())
                return ItemFailed(context, "Destination directory for \"%s\" could not be found.",
                    item.name.c_str());
            if (Exists(Join(folder, item.name)))
                ResolveConflict(item, folder, &skip, context, &status);
            else if (item.replace == 7)
                skip = true;
        }
    }
    if (skip) {
        if (status == Y_CANCELED)
            return status;
        Progress(package, context->RoundUp(item.size));
        return status;
    }

    std::string path = Join(folder, item.name);
    std::string partPath;
    int fd = CreatePart(folder, item.name, &partPath);
    if (fd < 0) {
        context->PutBack(folder, item.name);
        return ItemFailed(context, "Error creating new file \"%s\".", item.name.c_str());
    }
    bool hasNode = false;
    if ((package->Flags() & kSkipDataFlag) != 0) {
        Progress(package, item.size);
        if (package->cancel) {
            close(fd);
            unlink(partPath.c_str());
            return Y_CANCELED;
        }
    } else {
        FdFile data(fd);
        std::unique_ptr<YNode> node;
        auto nodeOf = [&]() -> YNode* {
            if (!node) {
                node = std::make_unique<YNode>(partPath.c_str());
                if (node->InitCheck() != Y_OK)
                    node.reset();
            }
            return node.get();
        };
        status = package->ExtractFileData(&data, nodeOf, item.dataOffset);
        hasNode = node != nullptr;
        node.reset();
        // The bytes written must be the item's recorded size: a damaged
        // record decodes another item's data, or none.
        struct stat written;
        if (status == Y_OK && (fstat(fd, &written) != 0 || written.st_size != item.size))
            status = Y_ERROR;
        if (status == Y_CANCELED) {
            close(fd);
            unlink(partPath.c_str());
            return status;
        }
        if (status != Y_OK) {
            // A file that could not be decoded is not left half written; what
            // it was to replace comes back.
            close(fd);
            unlink(partPath.c_str());
            context->PutBack(folder, item.name);
            return ItemFailed(context, "Encountered an error when decompressing the file \"%s\".",
                item.name.c_str());
        }
    }
    bool executable = (item.mode & 0111) != 0;
    bool quick = !executable && item.mime.empty();
    if (quick) {
        // The quick path for plain files: everything through the descriptor.
        fchmod(fd, (mode_t)(item.mode & kInstallModeMask));
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = item.modificationTime;
        times[1].tv_nsec = 0;
        futimens(fd, times);
    }
    // Placed while still held, so no other install takes it for a leftover.
    status_t placed = PlacePart(partPath, path, hasNode);
    close(fd);
    if (placed != Y_OK) {
        unlink(partPath.c_str());
        context->PutBack(folder, item.name);
        return ItemFailed(context, "Error creating new file \"%s\".", item.name.c_str());
    }
    context->NoteCreated(path);
    Progress(package, context->BlockShortfall(item.size));
    if (context->logging) {
        context->Log(context->WritePath(folder) + item.name + "\n\tSize: " + SizeText(item.size)
            + " bytes\t\tType: " + (item.mime.empty() ? "N/A" : item.mime) + "\n");
    }
    if (!quick)
        ApplyFileInfo(path, item, executable);
    return Y_OK;
}

status_t InstallPatchItem(ArchivePatchItem& item, PackageFile* package,
    const std::string& parent, InstallContext* context, uint32 groups, bool skip)
{
    (void)parent;
    if (!MeetsGroups(item.groups, groups))
        return Y_OK;
    if (skip) {
        Progress(package, context->RoundUp(item.size));
        return Y_OK;
    }
    int32 number = sPatchCounter.fetch_add(1);
    if (context->tempFolder.empty()) {
        ShowAlert("Could not create temporary patch file.");
        return Y_ERROR;
    }
    std::string patchPath = Join(context->tempFolder, "tmpatch_0" + std::to_string(number));
    int pfd = open(patchPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (pfd < 0) {
        ShowAlert("Could not create temporary patch file.");
        return Y_ERROR;
    }
    Announce(package, item.name, "Patching: ");
    FdFile patchData(pfd);
    status_t status = package->ExtractFileData(&patchData, [] { return (YNode*)nullptr; },
        item.dataOffset);
    close(pfd);
    if (status != Y_OK) {
        if (status != Y_CANCELED)
            ShowFormattedAlert("Encountered error when decompressing patch for \"%s\".",
                item.name.c_str());
        unlink(patchPath.c_str());
        return status;
    }
    Progress(package, context->BlockShortfall(item.size));
    struct stat pst;
    int64 patchSize = stat(patchPath.c_str(), &pst) == 0 ? pst.st_size : 0;
    int64 total = item.size - patchSize;
    if (total < 0)
        total = 0;

    status_t result = Y_OK;
    std::string target = item.target;
    std::string folder = target.substr(0, target.rfind('/'));
    std::string newPath = Join(folder, "patchedfile_0" + std::to_string(sPatchCounter.load()));
    int nfd = open(newPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (target.empty() || !item.HasSafeName() || nfd < 0) {
        ShowAlert("Could not create temporary patch file.");
        result = nfd < 0 ? status_from_errno(errno) : Y_ERROR;
        if (nfd >= 0) {
            close(nfd);
            unlink(newPath.c_str());
        }
        unlink(patchPath.c_str());
        return result;
    }
    close(nfd);
    int64 reported = 0;
    status = ApplyPatch(target.c_str(), newPath.c_str(), patchPath.c_str(), total,
        [&](int64 progress) {
            if (progress < reported)
                reported = 0;
            Progress(package, progress - reported);
            reported = progress;
        });
    // The patched file is the item's recorded size, or the patch was damaged.
    struct stat patched;
    if (status == Y_OK && (stat(newPath.c_str(), &patched) != 0 || patched.st_size != item.size)) {
        ShowFormattedAlert("Encountered error when decompressing patch for \"%s\".",
            item.name.c_str());
        status = Y_ERROR;
    }
    if (status != Y_OK) {
        unlink(newPath.c_str());
        unlink(patchPath.c_str());
        return Y_ERROR;
    }

    // The new file takes the item's name; an entry of that name goes aside
    // as ".old" first, and comes back when the new file cannot take it.
    std::string finalPath = Join(folder, item.name);
    std::string asideName;
    bool wentAside = false;
    status_t renamed = Y_OK;
    if (Exists(finalPath)) {
        renamed = RenameAside(folder, item.name, ".old", &asideName);
        if (renamed == Y_OK) {
            wentAside = true;
            if (target == finalPath)
                target = Join(folder, asideName);
        }
    }
    if (renamed == Y_OK && rename_no_replace(newPath, finalPath) != 0)
        renamed = status_from_errno(errno);
    if (renamed != Y_OK) {
        ShowAlert("Error renaming newly patched file.");
        unlink(newPath.c_str());
        if (wentAside) {
            std::string aside = Join(folder, asideName);
            rename_no_replace(aside, finalPath);
        }
        unlink(patchPath.c_str());
        return Y_ERROR;
    }
    if (wentAside)
        context->NoteRenamed(folder, item.name, asideName);
    context->NoteCreated(finalPath);
    if (context->deletePatchedOriginals)
        unlink(target.c_str());
    ApplyFileInfo(finalPath, item, (item.mode & 0111) != 0);
    if (context->logging) {
        context->Log(context->WritePath(folder) + item.name + "\n\tSize: " + SizeText(item.size)
            + " bytes" + (item.mime.empty() ? std::string("\n") : "\t\tType: " + item.mime + "\n")
            + "\tPatched from original: " + unmap_system_path(target) + "\n");
    }
    unlink(patchPath.c_str());
    return result;
}

status_t InstallScriptItem(const ArchiveScriptItem& item, PackageFile* package,
    const std::string& parent, InstallContext* context, uint32 groups, bool skip)
{
    if (!MeetsGroups(item.groups, groups))
        return Y_OK;
    if (skip) {
        Progress(package, context->RoundUp(item.size));
        return Y_OK;
    }
    std::string folder = context->GetDestination(item.destination, parent, item.secondList, true);
    if (context->stop)
        return Y_CANCELED;
    if (folder.empty()) {
        Announce(package, item.name);
        return ItemFailed(context, "Destination directory for \"%s\" could not be found.",
            item.name.c_str());
    }
    std::string log;
    status_t status = InstallScript(package, item, context->tempFolder.c_str(), folder.c_str(),
        context->catalog->scriptFailure, context->logging ? &log : nullptr);
    if (status != Y_CANCELED)
        Progress(package, context->BlockShortfall(item.size));
    if (context->logging && !log.empty())
        context->Log(log);
    return status;
}

}   // namespace installer
