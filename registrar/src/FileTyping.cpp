#include "FileTyping.h"

#include "MimeTable.h"
#include "Sniffer.h"

#include "AppFileInfo.h"
#include "File.h"
#include "MimeType.h"
#include "Node.h"
#include "Resources.h"
#include "StorageDefs.h"
#include "SymLink.h"
#include "Volume.h"
#include "YAutolock.h"
#include "YMessage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registrar {

namespace {

// Reads up to `size` bytes of a regular file; the count, or a status
// (Y_IS_A_DIRECTORY for a folder). The open never blocks (a FIFO or a device
// would hold the worker for every client), and only a regular file is read:
// anything else reads as empty and is typed by its name.
ssize_t read_head(const char* path, uint8* buffer, size_t size)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == EISDIR ? Y_IS_A_DIRECTORY : status_from_errno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return status_from_errno(error);
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return Y_IS_A_DIRECTORY;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    ssize_t total = 0;
    while ((size_t)total < size) {
        ssize_t got = read(fd, buffer + total, size - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int error = errno;
            close(fd);
            return error == EISDIR ? Y_IS_A_DIRECTORY : status_from_errno(error);
        }
        if (got == 0)
            break;
        total += got;
    }
    close(fd);
    return total;
}

bool needs_type(const char* type)
{
    return type[0] == '\0' || strcasecmp(type, Y_FILE_MIME_TYPE) == 0 || !YMimeType::IsValid(type);
}

// True when the file's attributes or resources name an application.
bool carries_signature(YAppFileInfo* info, const char* path)
{
    char signature[Y_MIME_TYPE_LENGTH];
    if (info->GetSignature(signature) == Y_OK)
        return true;
    YFile file(path, Y_READ_ONLY);
    YResources resources(&file);
    size_t size;
    return resources.InitCheck() == Y_OK
        && resources.LoadResource(Y_MIME_STRING_TYPE, Y_APP_SIGNATURE_ATTR, &size) != nullptr;
}

void install_type(const char* type, const TSniffer* rule, bool folder, bool link)
{
    YMimeType mime(type);
    if (mime.InitCheck() != Y_OK || mime.IsInstalled())
        return;
    if (mime.Install() != Y_OK)
        return;
    const char* description = rule != nullptr ? rule->Description()
        : folder ? "Yeb folder" : link ? "Symbolic Link" : nullptr;
    if (description != nullptr)
        mime.SetShortDescription(description);
}

}   // namespace

status_t guess_file_type(const char* path, std::string* type)
{
    if (path == nullptr)
        return Y_BAD_VALUE;
    uint8 head[kSniffBytes];
    struct stat st;
    if (lstat(path, &st) != 0)
        return status_from_errno(errno);
    std::string chosen;
    // A link is typed as a link, whatever it points to (or if it points
    // nowhere); a folder as a folder; other nodes by their name alone.
    if (S_ISLNK(st.st_mode)) {
        chosen = Y_SYMLINK_MIME_TYPE;
    } else if (S_ISDIR(st.st_mode)) {
        chosen = Y_DIRECTORY_MIME_TYPE;
    } else {
        ssize_t got = read_head(path, head, sizeof(head));
        if (got == Y_IS_A_DIRECTORY)
            chosen = Y_DIRECTORY_MIME_TYPE;
        else if (got < 0)
            return (status_t)got;
        else
            sniff(path, head, (size_t)got, mime_table(), &chosen);
    }
    YMimeType mime;
    if (mime.SetType(chosen.c_str()) != Y_OK || !mime.IsValid())
        return -1;
    *type = chosen;
    return Y_OK;
}

status_t set_file_type(const char* path, bool force)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return status_from_errno(errno);
    bool link = S_ISLNK(st.st_mode);
    bool folder = S_ISDIR(st.st_mode);
    // A running program cannot be opened for writing (ETXTBSY), but its
    // attributes live in the volume's store: it is typed all the same.
    if (!link && access(path, W_OK) != 0 && errno != ETXTBSY)
        return status_from_errno(errno);
    // The type of a link goes on the link itself, never on its target.
    YSymLink linkNode;
    YNode fileNode;
    YNode& node = link ? (YNode&)linkNode : fileNode;
    status_t opened = link ? linkNode.SetTo(path) : fileNode.SetTo(path);
    if (opened != Y_OK)
        return opened;
    char current[Y_MIME_TYPE_LENGTH] = "";
    ssize_t length = node.ReadAttr(Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, current, sizeof(current) - 1);
    current[length > 0 ? length : 0] = '\0';
    bool needsType = needs_type(current);

    uint8 head[kSniffBytes];
    ssize_t got = 0;
    if (!link && (needsType || force) && !folder) {
        got = read_head(path, head, sizeof(head));
        if (got == Y_IS_A_DIRECTORY) {
            folder = true;
            got = 0;
        } else if (got < 0) {
            return (status_t)got;
        }
    }

    std::string type;
    const TSniffer* rule = nullptr;
    if (needsType || force) {
        if (folder)
            type = Y_DIRECTORY_MIME_TYPE;
        else if (link)
            type = Y_SYMLINK_MIME_TYPE;
        else
            rule = sniff(path, head, (size_t)got, mime_table(), &type);
    } else if (folder) {
        type = Y_DIRECTORY_MIME_TYPE;
        rule = rule_of_type(type.c_str());
    } else if (link) {
        type = Y_SYMLINK_MIME_TYPE;
    } else {
        type = current;
        rule = rule_of_type(type.c_str());
    }
    if (rule != nullptr && type.empty())
        type = rule->Type();
    install_type(type.c_str(), rule, folder, link);

    if (strcasecmp(type.c_str(), Y_APP_MIME_TYPE) == 0 && !link && !folder) {
        // Read-only: the type and the rest go in attributes, which such a
        // descriptor writes where the file may be written. One open for
        // writing would make every start of the program fail (text file
        // busy) while it is typed.
        YFile file(path, Y_READ_ONLY);
        if (file.InitCheck() != Y_OK)
            return file.InitCheck();
        YAppFileInfo info(&file);
        if (info.InitCheck() != Y_OK)
            return info.InitCheck();
        if (needsType || force) {
            char reported[Y_MIME_TYPE_LENGTH];
            info.SetType(info.GetType(reported) == Y_OK && !needs_type(reported) ? reported : type.c_str());
            info.UpdateFromRsrc();
            // Execute permission only for files that name an application,
            // never for a bare executable format.
            if (needsType && (st.st_mode & 0111) == 0 && carries_signature(&info, path)) {
                mode_t mode = st.st_mode & 07777;
                if (mode & 0400)
                    mode |= 0100;
                if (mode & 0040)
                    mode |= 0010;
                if (mode & 0004)
                    mode |= 0001;
                chmod(path, mode);
            }
        }
        update_app_mime(&info, path, needsType || force);
        return Y_OK;
    }
    if (needsType)
        node.WriteAttr(Y_MIME_TYPE_ATTR, Y_MIME_STRING_TYPE, 0, type.c_str(), type.size() + 1);
    return Y_OK;
}

status_t update_app_mime(YAppFileInfo* info, const char* path, bool force)
{
    char signature[Y_MIME_TYPE_LENGTH];
    char type[Y_MIME_TYPE_LENGTH];
    if (info->GetType(type) == Y_OK && strcasecmp(type, Y_PEF_APP_MIME_TYPE) == 0) {
        set_file_type(path, true);
    }
    status_t status = info->UpdateMetaMime(path, force);
    if (status != Y_OK)
        return status;
    if (info->GetSignature(signature) != Y_OK)
        return status;
    YMessage types;
    bool haveTypes = info->GetSupportedTypes(&types) == Y_OK;
    if (MimeTable* table = mime_table()) {
        YAutolock lock(table);
        table->SetSupportedTypes(signature, haveTypes ? &types : nullptr, false);
    }
    return status;
}

status_t update_app_mime(const char* path, bool force)
{
    YFile file(path, Y_READ_ONLY);
    if (file.InitCheck() != Y_OK)
        return file.InitCheck();
    YAppFileInfo info(&file);
    if (info.InitCheck() != Y_OK)
        return info.InitCheck();
    return update_app_mime(&info, path, force);
}

}   // namespace registrar
