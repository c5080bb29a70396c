#include "PackageWriter.h"
#include "PatchEncoder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "AppFileInfo.h"
#include "File.h"
#include "Node.h"
#include "NodeInfo.h"
#include "StorageDefs.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"
#include "installer/Catalog.h"
#include "installer/Codec.h"
#include "installer/PackageFile.h"

namespace pkgmaker {

namespace {

using installer::kTypeData;
using installer::kTypeEnd;
using installer::kTypeGroup;
using installer::kTypeString;
using installer::kTypeWords;

// What the file a package is written into, beside its name, begins with.
constexpr std::string_view kPartPrefix = ".pkgmaker-";

std::string ReadWholeFile(const std::string& path, bool* ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = bool(in);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Buffered output to the package file with patching of written fields.
class Output : public YDataIO {
public:
    explicit Output(int fd) : fFd(fd) {}
    ~Output() override { Flush(); }

    ssize_t Write(const void* data, size_t size) override
    {
        if (fFailed)
            return Y_ERROR;
        const char* bytes = (const char*)data;
        if (fBuffer.size() + size > kBufferLimit && !Flush())
            return Y_ERROR;
        if (size >= kBufferLimit) {
            if (!WriteAll(bytes, size))
                return Y_ERROR;
        } else {
            fBuffer.append(bytes, size);
        }
        fPosition += size;
        return (ssize_t)size;
    }

    bool Flush()
    {
        if (!fBuffer.empty() && !WriteAll(fBuffer.data(), fBuffer.size()))
            return false;
        fBuffer.clear();
        return !fFailed;
    }

    void Patch(int64 position, const void* data, size_t size)
    {
        if (!Flush())
            return;
        if (pwrite(fFd, data, size, position) != (ssize_t)size)
            fFailed = true;
    }

    int64 Position() const { return fPosition; }
    bool Failed() const { return fFailed; }

    void Byte(uint8 b) { Write(&b, 1); }
    void Be16(uint16 v) { uint8 b[2] = {(uint8)(v >> 8), (uint8)v}; Write(b, 2); }
    void Be32(uint32 v)
    {
        uint8 b[4] = {(uint8)(v >> 24), (uint8)(v >> 16), (uint8)(v >> 8), (uint8)v};
        Write(b, 4);
    }
    void Be64(uint64 v) { Be32((uint32)(v >> 32)); Be32((uint32)v); }

    void Head(uint32 tag, uint16 count, uint8 type) { Be32(tag); Be16(count); Byte(type); }
    void Int32(uint32 tag, int32 v) { Head(tag, 1, kTypeWords); Be32((uint32)v); }
    // Answers the position of the value, for patching.
    int64 Int64(uint32 tag, int64 v)
    {
        Head(tag, 2, kTypeWords);
        int64 at = fPosition;
        Be64((uint64)v);
        return at;
    }
    void String(uint32 tag, const std::string& s)
    {
        Head(tag, 0, kTypeString);
        Be32((uint32)s.size());
        Write(s.data(), s.size());
    }
    void Begin(uint32 tag) { Head(tag, 0, kTypeGroup); }
    void End() { Head(0, 0, kTypeEnd); }

private:
    bool WriteAll(const char* data, size_t size)
    {
        while (size > 0) {
            ssize_t n = ::write(fFd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fFailed = true;
                return false;
            }
            data += n;
            size -= (size_t)n;
        }
        return true;
    }

    static constexpr size_t kBufferLimit = 1 << 20;
    int fFd;
    std::string fBuffer;
    int64 fPosition = 0;
    bool fFailed = false;
};

void PatchBe64(Output& out, int64 at, int64 value)
{
    uint8 b[8];
    for (int i = 0; i < 8; i++)
        b[i] = (uint8)((uint64)value >> (56 - 8 * i));
    out.Patch(at, b, 8);
}

// Reads chunks of some source for the coder.
class Source {
public:
    virtual ~Source() = default;
    virtual ssize_t Read(void* buffer, size_t size) = 0;
};

class FdSource : public Source {
public:
    explicit FdSource(int fd) : fFd(fd) {}
    ssize_t Read(void* buffer, size_t size) override
    {
        while (true) {
            ssize_t n = ::read(fFd, buffer, size);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
private:
    int fFd;
};

class MemorySource : public Source {
public:
    explicit MemorySource(const std::string& data) : fData(data) {}
    ssize_t Read(void* buffer, size_t size) override
    {
        size_t n = std::min(size, fData.size() - fAt);
        memcpy(buffer, fData.data() + fAt, n);
        fAt += n;
        return (ssize_t)n;
    }
private:
    const std::string& fData;
    size_t fAt = 0;
};

class Writer {
public:
    Writer(const PackageSpec& packageSpec, Output& out) : fSpec(packageSpec), fOut(out)
    {
        fCodec.SetErrorReporter(Report);
    }

    std::string fError;
    // The package file being written: never packed into itself when it is
    // made inside the tree.
    dev_t fOutDevice = 0;
    ino_t fOutNode = 0;
    dev_t fOldDevice = 0;
    ino_t fOldNode = 0;

    // A coded data block record with the source's bytes through zlib.
    bool DataBlock(uint32 tag, Source& source)
    {
        fOut.Head(tag, 0, kTypeData);
        int64 storedAt = fOut.Position();
        fOut.Be64(0);
        fOut.Be64(0);
        fOut.Be32(installer::kZlibCodec);
        int64 start = fOut.Position();
        if (fCodec.BeginCompress() != Y_OK) {
            fError = "cannot start the compressor";
            return false;
        }
        int64 decoded = 0;
        bool last = false;
        // One chunk read ahead, so the final one is flagged as the last.
        ssize_t n = source.Read(fChunk, sizeof(fChunk));
        while (!last) {
            if (n < 0) {
                fError = strerror(errno);
                return false;
            }
            ssize_t next = 0;
            if (n > 0)
                next = source.Read(fNext, sizeof(fNext));
            last = n == 0 || next == 0;
            size_t length = (size_t)n;
            if (fCodec.Compress(&fOut, &length, fChunk, &last) < 0 || length != (size_t)n) {
                fError = "compression failed";
                return false;
            }
            decoded += n;
            memcpy(fChunk, fNext, next > 0 ? (size_t)next : 0);
            n = next;
        }
        fCodec.EndCompress();
        PatchBe64(fOut, storedAt, fOut.Position() - start);
        PatchBe64(fOut, storedAt + 8, decoded);
        return !fOut.Failed();
    }

    bool TextBlock(uint32 tag, const std::string& text)
    {
        MemorySource source(text);
        return DataBlock(tag, source);
    }

    struct PendingFile {
        std::string path;
        int64 offsetAt;      // where the item's 'OffT' value stands
        bool patch = false;  // contents: the patch from patchOld to path
        std::string patchOld;
    };

    void Catalog()
    {
        const PackageSpec& s = fSpec;
        fOut.Begin('PkgA');
        fOut.Begin(installer::kCatGroups);
        std::vector<GroupSpec> groups = s.groups;
        if (groups.empty())
            groups.push_back({s.name.empty() ? "Default" : s.name, s.description, ""});
        for (const GroupSpec& g : groups) {
            fOut.Begin('IGrp');
            fOut.String('GrpN', g.name);
            fOut.String('GrpD', g.description);
            fOut.String('GrHt', g.help);
            fOut.End();
        }
        fOut.End();
        fOut.Begin(installer::kCatRows);
        for (size_t i = 0; i < groups.size(); i++)
            fOut.Int32('GrId', (int32)i);
        fOut.End();
        fOut.Begin(installer::kCatFolderDests);
        for (const DestSpec& d : s.folderDestinations) {
            fOut.Begin('DPat');
            fOut.String('PaNa', d.path);
            fOut.Int32('FDst', d.code);
            fOut.End();
        }
        fOut.End();
        fOut.Begin(installer::kCatDests);
        for (const DestSpec& d : s.destinations) {
            if (d.find) {
                fOut.Begin('DQue');
                fOut.Int64('DQSz', d.size);
                fOut.String('DQTi', d.path);
                fOut.String('DQMi', d.signature);
                fOut.End();
            } else {
                fOut.Begin('DPat');
                fOut.String('PaNa', d.path);
                fOut.End();
            }
        }
        fOut.End();
        if (!s.installMessage.empty())
            fOut.String(installer::kCatInstallMessage, s.installMessage);
        fOut.Int32(installer::kCatTopFolder, s.createTopFolder ? 1 : 0);
        if (!s.licence.empty())
            TextBlock(installer::kCatLicence, s.licence);
        if (!s.iconFile.empty())
            TextBlock(installer::kCatIcon, s.iconFile);
        if (!s.help.empty())
            TextBlock(installer::kCatHelp, s.help);
        fOut.Int32(installer::kCatChooseFolder, s.chooseFolder ? 1 : 0);
        fOut.String(installer::kCatName, s.name);
        fOut.String(installer::kCatVersion, s.version);
        fOut.String(installer::kCatDeveloper, s.developer);
        fOut.Int32(installer::kCatReleaseDate, s.releaseDate);
        fOut.String(installer::kCatDescription, s.description);
        fOut.Int32(installer::kCatFlags, s.flags);
        if (s.hasSoftType)
            fOut.Int32(installer::kCatSoftType, s.softType);
        if (!s.pid.empty())
            fOut.String(installer::kCatPid, s.pid);
        if (!s.vid.empty())
            fOut.String(installer::kCatVid, s.vid);
        fOut.End();
    }

    // The fields of an item that the manifest changes, or the defaults.
    ItemSpec Placement(const std::string& relative, int32 destination, int32 replace) const
    {
        ItemSpec item;
        for (const ItemSpec& i : fSpec.items) {
            if (i.path == relative)
                item = i;
        }
        if (item.destination == -3)
            item.destination = destination;
        if (item.replace < 0)
            item.replace = replace;
        return item;
    }

    void Placed(const ItemSpec& item, bool replace)
    {
        fOut.Int32('Grps', item.groups);
        fOut.Int32('Dest', item.destination);
        fOut.Int32('Cust', item.secondList);
        fOut.Int32('Plat', item.platform);
        if (replace)
            fOut.Int32('Repl', item.replace);
    }

    std::string Relative(const std::string& path) const
    {
        if (path.size() <= fTop.size())
            return ".";
        return path.substr(fTop.size() + 1);
    }

    void CommonFields(const std::string& path, const std::string& name, int32 destination,
        int32 replace, const struct stat& st, time_t created)
    {
        fOut.String('Name', name);
        Placed(Placement(Relative(path), destination, replace), true);
        fOut.Int32('CTim', (int32)created);
        fOut.Int32('MTim', (int32)st.st_mtime);
    }

    bool Folder(const std::string& path, const std::string& name, bool root)
    {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            fError = path + ": " + strerror(errno);
            return false;
        }
        YNode node(path.c_str());
        time_t created = st.st_mtime;
        node.GetCreationTime(&created);
        fOut.Begin('FldI');
        fOut.Begin('FDat');
        if (root)
            fTop = path;
        CommonFields(path, name, root ? -1 : -2, fSpec.folderReplace, st, created);
        fOut.End();
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) {
            fError = path + ": " + strerror(errno);
            return false;
        }
        std::vector<std::string> names;
        while (dirent* e = readdir(dir)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& child : names) {
            std::string childPath = path + "/" + child;
            struct stat cs;
            if (lstat(childPath.c_str(), &cs) != 0) {
                fError = childPath + ": " + strerror(errno);
                return false;
            }
            if ((cs.st_dev == fOutDevice && cs.st_ino == fOutNode)
                || (fOldNode != 0 && cs.st_dev == fOldDevice && cs.st_ino == fOldNode)) {
                fprintf(stderr, "pkgmaker: %s: the package being made, left out\n",
                    childPath.c_str());
                continue;
            }
            if (child.size() > 255) {
                fError = childPath + ": name longer than 255 bytes";
                return false;
            }
            if (S_ISDIR(cs.st_mode)) {
                if (!Folder(childPath, child, false))
                    return false;
            } else if (S_ISREG(cs.st_mode)) {
                if (!File(childPath, child, cs))
                    return false;
            } else {
                fprintf(stderr, "pkgmaker: %s: not a file or folder, left out\n",
                    childPath.c_str());
            }
        }
        if (root) {
            for (const PatchSpec& patch : fSpec.patches) {
                if (!Patch(patch))
                    return false;
            }
            for (const ScriptSpec& script : fSpec.scripts) {
                if (!Script(script))
                    return false;
            }
        }
        fOut.End();
        return true;
    }

    bool Script(const ScriptSpec& script)
    {
        struct stat st;
        if (stat(script.file.c_str(), &st) != 0) {
            fError = "script " + script.file + ": " + strerror(errno);
            return false;
        }
        fOut.Begin('ScrI');
        fOut.String('Name', script.name);
        Placed(Placement(script.name, -2, 0), false);
        fOut.Int64('OrgS', st.st_size);
        int64 offsetAt = fOut.Int64('OffT', 0);
        fOut.End();
        fPending.push_back({script.file, offsetAt, false, ""});
        return true;
    }

    bool Patch(const PatchSpec& patch)
    {
        struct stat oldStat, newStat;
        if (stat(patch.oldFile.c_str(), &oldStat) != 0 || stat(patch.newFile.c_str(), &newStat) != 0) {
            fError = "patch " + patch.name + ": " + strerror(errno);
            return false;
        }
        if (patch.name.empty() || patch.name.find('/') != std::string::npos
            || patch.name.size() > 255) {
            fError = "patch " + patch.name + ": not a file name";
            return false;
        }
        fOut.Begin('PtcI');
        fOut.String('Name', patch.name);
        Placed(Placement(patch.name, -2, 0), false);
        fOut.Int32('CTim', (int32)newStat.st_mtime);
        fOut.Int32('MTim', (int32)newStat.st_mtime);
        fOut.Int64('OrgS', newStat.st_size);
        int64 offsetAt = fOut.Int64('OffT', 0);
        fOut.Int32('Mode', (int32)(newStat.st_mode & 07777));
        fOut.Int64('OldS', oldStat.st_size);
        fOut.End();
        fPending.push_back({patch.newFile, offsetAt, true, patch.oldFile});
        return true;
    }

    bool File(const std::string& path, const std::string& name, const struct stat& st)
    {
        YFile file(path.c_str(), Y_READ_ONLY);
        time_t created = st.st_mtime;
        char mime[Y_MIME_TYPE_LENGTH] = "";
        uint8 version[20] = {};
        if (file.InitCheck() == Y_OK) {
            file.GetCreationTime(&created);
            YNodeInfo info(&file);
            if (info.GetType(mime) != Y_OK)
                mime[0] = '\0';
            YAppFileInfo appInfo(&file);
            version_info v;
            if (appInfo.GetVersionInfo(&v, Y_APP_VERSION_KIND) == Y_OK) {
                uint32 words[5] = {v.major, v.middle, v.minor, v.variety, v.internal};
                for (int i = 0; i < 5; i++)
                    for (int j = 0; j < 4; j++)
                        version[i * 4 + j] = (uint8)(words[i] >> (24 - 8 * j));
            }
        }
        fOut.Begin('FilI');
        CommonFields(path, name, -2, fSpec.replace, st, created);
        fOut.Int64('OrgS', st.st_size);
        int64 offsetAt = fOut.Int64('OffT', 0);
        fOut.Int32('Mode', (int32)(st.st_mode & 07777));
        fOut.String('Mime', mime);
        fOut.Head('VrsI', 0, kTypeString);
        fOut.Be32(sizeof(version));
        fOut.Write(version, sizeof(version));
        fOut.End();
        fPending.push_back({path, offsetAt, false, ""});
        return true;
    }

    bool FileData(const PendingFile& pending, int64 dataOffset)
    {
        PatchBe64(fOut, pending.offsetAt, fOut.Position() - dataOffset);
        if (pending.patch) {
            bool ok1, ok2;
            std::string oldData = ReadWholeFile(pending.patchOld, &ok1);
            std::string newData = ReadWholeFile(pending.path, &ok2);
            if (!ok1 || !ok2) {
                fError = "patch " + pending.path + ": cannot read the files";
                return false;
            }
            fOut.Begin('FiDa');
            if (!TextBlock('FiMF', MakePatch(oldData, newData)))
                return false;
            fOut.End();
            return true;
        }
        int fd = open(pending.path.c_str(), O_RDONLY);
        if (fd < 0) {
            fError = pending.path + ": " + strerror(errno);
            return false;
        }
        fOut.Begin('FiDa');
        FdSource source(fd);
        bool ok = DataBlock('FiMF', source);
        close(fd);
        if (!ok) {
            fError = pending.path + ": " + fError;
            return false;
        }
        YNode node(pending.path.c_str());
        if (node.InitCheck() == Y_OK) {
            std::vector<std::string> names;
            char attrName[Y_ATTR_NAME_LENGTH];
            while (node.GetNextAttrName(attrName) == Y_OK)
                names.push_back(attrName);
            if (!names.empty()) {
                fOut.Begin('FYbA');
                for (const std::string& attr : names) {
                    attr_info info;
                    if (node.GetAttrInfo(attr.c_str(), &info) != Y_OK)
                        continue;
                    std::string value((size_t)info.size, '\0');
                    ssize_t n = node.ReadAttr(attr.c_str(), info.type, 0, value.data(), value.size());
                    if (n < 0)
                        continue;
                    value.resize((size_t)n);
                    fOut.Begin('YbAI');
                    fOut.String('YbAN', attr);
                    fOut.Int32('YbAT', (int32)info.type);
                    if (!TextBlock('YbAD', value))
                        return false;
                    fOut.End();
                }
                fOut.End();
            }
        }
        fOut.End();
        return true;
    }

    std::vector<PendingFile> fPending;

private:
    static void Report(const char* message) { fprintf(stderr, "pkgmaker: %s\n", message); }

    const PackageSpec& fSpec;
    std::string fTop;
    Output& fOut;
    installer::ZlCodec fCodec;
    unsigned char fChunk[16384];
    unsigned char fNext[16384];
};

}   // namespace

std::string WritePackage(const PackageSpec& packageSpec, const std::string& folder,
    const std::string& out)
{
    // The folder is taken where the system means its links to lead: one on
    // a volume leading out of the root is not found, and nothing of the
    // host's is packed.
    struct stat st;
    std::string walked;
    if (resolve_in_root(folder, LeafLink::Followed, &walked) != Y_OK || stat(walked.c_str(), &st) != 0
        || !S_ISDIR(st.st_mode))
        return folder + ": not a folder";
    // The package is written beside its name and takes it only when whole:
    // a packing that fails or is stopped leaves an earlier package of that
    // name as it was. A link in its place is written through, to where the
    // system means it (never out of the root from a volume).
    std::string target;
    if (resolve_in_root(out, LeafLink::Followed, &target) != Y_OK)
        return out + ": " + strerror(ENOENT);
    // No link is left on the resolved path (the host's realpath would also
    // take it out of the view through which a program outside the machine
    // reaches a mounted volume).
    struct stat old;
    bool replacing = stat(target.c_str(), &old) == 0;
    // The part is named by this process (".pkgmaker-PID-N"), so that what a
    // packing killed part way left beside the name goes with the next one.
    size_t slash = target.rfind('/');
    const std::string partFolder = slash == std::string::npos ? std::string(".")
        : target.substr(0, slash == 0 ? 1 : slash);
    remove_stale_temporaries(partFolder, kPartPrefix);
    std::string part;
    int fd = -1;
    for (int number = 0; fd < 0 && number < 100; number++) {
        part = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1))
            + std::string(kPartPrefix) + std::to_string(getpid()) + "-" + std::to_string(number);
        fd = open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return out + ": " + strerror(errno);
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, replacing ? (old.st_mode & 07777) : (0644 & ~mask));
    std::string error;
    {
        Output output(fd);
        Writer writer(packageSpec, output);
        struct stat outStat;
        if (fstat(fd, &outStat) == 0) {
            writer.fOutDevice = outStat.st_dev;
            writer.fOutNode = outStat.st_ino;
        }
        if (replacing) {
            // The package it replaces is not packed into it either.
            writer.fOldDevice = old.st_dev;
            writer.fOldNode = old.st_ino;
        }
        output.Write(installer::kPackageSignature, 8);
        output.Begin('PhIn');
        output.Int32('FVer', 1);
        output.Int64('AFla', 0);
        int64 sizeAt = output.Int64('FSiz', 0);
        int64 archiveAt = output.Int64('COff', 0);
        int64 catalogAt = output.Int64('AOff', 0);
        output.End();

        PatchBe64(output, catalogAt, output.Position());
        writer.Catalog();
        PatchBe64(output, archiveAt, output.Position());
        // The folder keeps the name it was given, whatever its links lead to.
        std::string given = folder;
        while (given.size() > 1 && given.back() == '/')
            given.pop_back();
        std::string name = given.substr(given.rfind('/') + 1);
        bool ok = writer.fError.empty() && writer.Folder(walked, name, true);
        for (size_t i = 0; ok && i < writer.fPending.size(); i++)
            ok = writer.FileData(writer.fPending[i], 0);
        if (ok && !packageSpec.trailer.empty()) {
            std::string text;
            for (const std::string& line : packageSpec.trailer)
                text += line + "\n";
            text += "\n";
            output.Write(text.data(), text.size());
            output.Be32((uint32)(text.size() + 8));
            output.Be32('DIn_');
        }
        if (ok)
            PatchBe64(output, sizeAt, output.Position());
        output.Flush();
        if (!ok)
            error = writer.fError.empty() ? "write failed" : writer.fError;
        else if (output.Failed())
            error = out + ": write failed";
    }
    if (close(fd) != 0 && error.empty())
        error = out + ": " + strerror(errno);
    if (error.empty() && rename(part.c_str(), target.c_str()) != 0)
        error = out + ": " + strerror(errno);
    if (!error.empty())
        unlink(part.c_str());
    return error;
}

namespace {

bool ParseInt(const std::string& text, int32* value)
{
    char* end = nullptr;
    errno = 0;
    long v = strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = (int32)v;
    return true;
}

}   // namespace

std::string ReadManifest(const std::string& path, PackageSpec* packageSpec, std::string* folder)
{
    std::ifstream in(path);
    if (!in)
        return path + ": " + strerror(errno);
    std::string base = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    auto relative = [&](const std::string& p) { return p.empty() || p[0] == '/' ? p : base + p; };
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        if (line.empty() || line[0] == '#')
            continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            return path + ":" + std::to_string(number) + ": expected \"key: value\"";
        std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
        bool ok = true;
        int32 n = 0;
        if (key == "name") packageSpec->name = value;
        else if (key == "version") packageSpec->version = value;
        else if (key == "developer") packageSpec->developer = value;
        else if (key == "description") packageSpec->description = value;
        else if (key == "message") packageSpec->installMessage = value;
        else if (key == "folder") *folder = relative(value);
        else if (key == "licence") packageSpec->licence = ReadWholeFile(relative(value), &ok);
        else if (key == "help") packageSpec->help = ReadWholeFile(relative(value), &ok);
        else if (key == "icon") packageSpec->iconFile = ReadWholeFile(relative(value), &ok);
        else if (key == "replace") { ok = ParseInt(value, &n); packageSpec->replace = n; }
        else if (key == "folder-replace") { ok = ParseInt(value, &n); packageSpec->folderReplace = n; }
        else if (key == "release-date") { ok = ParseInt(value, &n); packageSpec->releaseDate = n; }
        else if (key == "top-folder") { ok = ParseInt(value, &n); packageSpec->createTopFolder = n != 0; }
        else if (key == "choose-folder") { ok = ParseInt(value, &n); packageSpec->chooseFolder = n != 0; }
        else if (key == "flags") { ok = ParseInt(value, &n); packageSpec->flags = n; }
        else if (key == "softtype") { ok = ParseInt(value, &n); packageSpec->softType = n; packageSpec->hasSoftType = true; }
        else if (key == "pid") packageSpec->pid = value;
        else if (key == "vid") packageSpec->vid = value;
        else if (key == "trailer") packageSpec->trailer.push_back(value);
        else if (key == "script") {
            size_t bar = value.find('|');
            if (bar == std::string::npos)
                return path + ":" + std::to_string(number) + ": script takes NAME|FILE";
            packageSpec->scripts.push_back({value.substr(0, bar), relative(value.substr(bar + 1))});
        }
        else if (key == "patch") {
            // NAME OLD NEW, separated by '|'.
            PatchSpec p;
            size_t bar = value.find('|'), bar2 = value.find('|', bar == std::string::npos ? bar : bar + 1);
            if (bar == std::string::npos || bar2 == std::string::npos)
                return path + ":" + std::to_string(number) + ": patch takes NAME|OLD|NEW";
            p.name = value.substr(0, bar);
            p.oldFile = relative(value.substr(bar + 1, bar2 - bar - 1));
            p.newFile = relative(value.substr(bar2 + 1));
            packageSpec->patches.push_back(p);
        }
        else if (key == "folder-dest" || key == "dest") {
            // PATH, with |CODE for the first list.
            DestSpec d;
            size_t bar = value.find('|');
            d.path = value.substr(0, bar);
            if (key == "folder-dest") {
                if (bar == std::string::npos || !ParseInt(value.substr(bar + 1), &n))
                    return path + ":" + std::to_string(number) + ": folder-dest takes PATH|CODE";
                d.code = n;
                packageSpec->folderDestinations.push_back(d);
            } else {
                if (bar != std::string::npos)
                    return path + ":" + std::to_string(number) + ": dest takes PATH";
                packageSpec->destinations.push_back(d);
            }
        }
        else if (key == "find") {
            // NAME|SIZE|SIGNATURE
            DestSpec d;
            d.find = true;
            size_t bar = value.find('|'), bar2 = value.find('|', bar == std::string::npos ? bar : bar + 1);
            if (bar == std::string::npos || bar2 == std::string::npos)
                return path + ":" + std::to_string(number) + ": find takes NAME|SIZE|SIGNATURE";
            d.path = value.substr(0, bar);
            char* end;
            std::string size = value.substr(bar + 1, bar2 - bar - 1);
            d.size = strtoll(size.c_str(), &end, 10);
            if (size.empty() || *end != '\0')
                return path + ":" + std::to_string(number) + ": bad size for \"find\"";
            d.signature = value.substr(bar2 + 1);
            packageSpec->destinations.push_back(d);
        }
        else if (key == "item") {
            // PATH key=value ...: groups, dest, second, platform, replace.
            ItemSpec item;
            std::istringstream words(value);
            words >> item.path;
            std::string word;
            while (ok && words >> word) {
                size_t eq = word.find('=');
                std::string field = word.substr(0, eq);
                ok = eq != std::string::npos && ParseInt(word.substr(eq + 1), &n);
                if (!ok)
                    break;
                if (field == "groups") item.groups = n;
                else if (field == "dest") item.destination = n;
                else if (field == "second") item.secondList = n;
                else if (field == "platform") item.platform = n;
                else if (field == "replace") item.replace = n;
                else ok = false;
            }
            if (item.path.empty())
                ok = false;
            packageSpec->items.push_back(item);
        }
        else if (key == "group") {
            GroupSpec g;
            size_t bar = value.find('|');
            g.name = value.substr(0, bar);
            if (bar != std::string::npos) {
                std::string rest = value.substr(bar + 1);
                size_t bar2 = rest.find('|');
                g.description = rest.substr(0, bar2);
                if (bar2 != std::string::npos)
                    g.help = rest.substr(bar2 + 1);
            }
            packageSpec->groups.push_back(g);
        } else {
            return path + ":" + std::to_string(number) + ": unknown key \"" + key + "\"";
        }
        if (!ok)
            return path + ":" + std::to_string(number) + ": bad value for \"" + key + "\"";
    }
    if (folder->empty())
        return path + ": no \"folder\" given";
    return "";
}

}   // namespace pkgmaker
