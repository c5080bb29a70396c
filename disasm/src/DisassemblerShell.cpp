#include "DisassemblerShell.h"

#include "CoffDump.h"
#include "IdeLink.h"
#include "OutputBlock.h"

#include "ground/Status.h"
#include "ground/SystemRoot.h"

#include "YUTF8.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zqdis {

namespace {

constexpr status_t kNotADirectory = -2147459067;   // a one-component path that is no volume
constexpr long kMaxComponent = 63;
constexpr long kMaxPath = 255;

const char kUsageHeader[] =
    "\nzqdis           # Quenwick disassembler for Verdan on x86\n"
    "zqdis [options...] objectFile [> dump] [> &progressfile]\n";

std::string OptionsText()
{
    const std::string rule(76, '=');
    return rule + "\n"
        "             *** Disassembler Options ***\n"
        "All options are uncased.\n"
        + rule + "\n"
        "\n"
        "    -help                   # display help file\n"
        "    -p                      # progress information\n"
        "    -version                # display tool's version information\n";
}

// Open buffered file streams by slot number (slot 0 is never used). The
// table starts with 10 entries and grows by 10 when all are in use.
class StreamTable {
public:
    ~StreamTable()
    {
        for (FILE* f : fStreams)
            if (f)
                std::fclose(f);
    }

    // mode 1 read, 2 write, 3 read and write.
    status_t Open(const std::string& path, int mode, int& slot)
    {
        const char* how = mode == 1 ? "rb" : mode == 2 ? "wb" : mode == 3 ? "r+b" : nullptr;
        if (!how)
            return Y_PERMISSION_DENIED;
        if (fStreams.empty())
            fStreams.resize(10, nullptr);
        size_t free = 1;
        while (free < fStreams.size() && fStreams[free])
            free++;
        if (free == fStreams.size()) {
            try {
                fStreams.resize(fStreams.size() + 10, nullptr);
            } catch (const std::bad_alloc&) {
                return Y_NO_MORE_FDS;
            }
        }
        // The path's links lead where the system means them, never out of
        // the root from a volume.
        std::string host;
        if (map_path_in_root(path, LeafLink::Followed, &host) != Y_OK)
            return Y_ENTRY_NOT_FOUND;
        FILE* f = std::fopen(host.c_str(), how);
        if (!f)
            return Y_ENTRY_NOT_FOUND;
        fStreams[free] = f;
        slot = int(free);
        return Y_OK;
    }

    FILE* Stream(int slot) const { return fStreams[size_t(slot)]; }

    status_t Close(int slot)
    {
        FILE* f = fStreams[size_t(slot)];
        fStreams[size_t(slot)] = nullptr;
        return std::fclose(f) == 0 ? Y_OK : Y_IO_ERROR;
    }

    // Reads up to size bytes; fewer at the end of the file.
    status_t Read(int slot, void* buffer, size_t size, size_t& got)
    {
        FILE* f = Stream(slot);
        got = std::fread(buffer, 1, size, f);
        return std::ferror(f) ? Y_IO_ERROR : Y_OK;
    }

    status_t Size(int slot, size_t& size)
    {
        FILE* f = Stream(slot);
        const long here = std::ftell(f);
        if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
            return Y_IO_ERROR;
        const long end = std::ftell(f);
        if (end < 0 || std::fseek(f, here, SEEK_SET) != 0)
            return Y_IO_ERROR;
        size = size_t(end);
        return Y_OK;
    }

private:
    std::vector<FILE*> fStreams;
};

// "%d,%d" as sscanf reads it, but a number out of the int32 range fails
// instead of being undefined.
bool ParsePorts(const char* text, int& first, int& second)
{
    auto number = [](const char*& p, int& value) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
            return false;
        value = int(v);
        p = end;
        return true;
    };
    const char* p = text;
    if (!number(p, first) || *p != ',')
        return false;
    p++;
    return number(p, second);
}

std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

}  // namespace

std::string OSErrorText(status_t status)
{
    const char* format;
    switch (status) {
    case -2147483647: format = "Input or output error (OS error %ld)"; break;
    case -2147459068: format = "Some component of filename is too long (OS error %ld)"; break;
    case -2147459062: format = "Too many files open (OS error %ld)"; break;
    case -2147459069: format = "File or directory not found (OS error %ld)"; break;
    case -2147483643: format = "Error in user parameter list (OS error %ld)"; break;
    case -2147483646: format = "Permissions error (on file open) (OS error %ld)"; break;
    case -2147483647 - 1: format = "No available memory (OS error %ld)"; break;
    default: format = "Unknown error (OS error %ld)"; break;
    }
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, long(status));
    return buffer;
}

std::string ShortenForMessage(const std::string& text)
{
    if (text.size() < 256)
        return text;
    // Both cuts fall between characters, so a name of letters keeps no half of one.
    const size_t head = utf8_cut_length(text.data(), text.size(), 125);
    size_t tail = text.size() - 125;
    while (tail < text.size() && (uint8(text[tail]) & 0xc0) == 0x80)
        tail++;
    return text.substr(0, head) + " ... " + text.substr(tail);
}

std::string NormalizePath(const std::string& path, bool& climbed)
{
    climbed = false;
    std::vector<std::string> kept;
    for (const std::string& part : Components(path)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
            if (kept.empty())
                climbed = true;
            continue;
        }
        kept.push_back(part);
    }
    if (kept.empty())
        return "/";
    std::string result;
    for (const std::string& part : kept)
        result += "/" + part;
    return result;
}

DisassemblerShell::DisassemblerShell() = default;
DisassemblerShell::~DisassemblerShell() = default;

ResolvedPath DisassemblerShell::ResolveObjectPath(const std::string& objectPath) const
{
    ResolvedPath r;
    bool longPart = objectPath.size() >= 256;
    for (const std::string& part : Components(objectPath))
        if (part.size() > size_t(kMaxComponent))
            longPart = true;
    if (longPart) {
        r.tooLong = true;
        r.status = Y_NAME_TOO_LONG;
        return r;
    }
    std::string path = objectPath;
    if (path.empty() || path[0] != '/')
        path = fCurrentDirectory + "/" + path;
    bool climbed = false;
    path = NormalizePath(path, climbed);
    const std::vector<std::string> parts = Components(path);
    // The probes look where the system's own paths ("/boot/home/a.o") live,
    // inside the system root, as opening the file does.
    if (climbed && !parts.empty()) {
        // A path that climbs to the root names a volume; one that names none
        // is taken inside the boot volume.
        if (chdir(map_system_path("/" + parts[0]).c_str()) != 0)
            path = "/boot" + path;
        if (chdir(fCurrentDirectory.c_str()) != 0) {
            // The saved directory has gone; nothing further depends on it.
        }
    }
    r.path = path;
    if (path.size() > size_t(kMaxPath)) {
        r.tooLong = true;
        r.status = Y_NAME_TOO_LONG;
        return r;
    }
    if (Components(path).size() <= 1) {
        const bool entered = chdir(map_system_path(path).c_str()) == 0;
        if (entered && chdir(fCurrentDirectory.c_str()) != 0) {
            // as above
        }
        if (entered)
            r.directory = true;
        else
            r.status = kNotADirectory;
        return r;
    }
    struct stat st;
    if (stat(map_system_path(path).c_str(), &st) != 0) {
        r.status = Y_ENTRY_NOT_FOUND;
        return r;
    }
    if (S_ISDIR(st.st_mode))
        r.directory = true;
    return r;
}

void DisassemblerShell::Report(FILE* stream, bool warning, const char* format, va_list args)
{
    if (!fIde) {
        std::vfprintf(stream, format, args);
        return;
    }
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    fIde->SendMessage(text, warning);
}

void DisassemblerShell::ReportError(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(stream, false, format, args);
    va_end(args);
}

void DisassemblerShell::ReportWarning(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(stream, true, format, args);
    va_end(args);
}

void DisassemblerShell::PrintBanner()
{
    if (fIde || !fProgress || fBannerPrinted)
        return;
    fBannerPrinted = true;
    std::fputs("zqdisx86: Quenwick disassembler for Verdan on x86\n", stderr);
    std::fflush(stdout);
    std::fputs("Version 1.0, i386 COFF objects\n", stderr);
    std::fflush(stdout);
    std::fprintf(stderr, "Runtime built: %s %s\n", __DATE__, __TIME__);
    std::fflush(stdout);
}

bool DisassemblerShell::PrintHelp()
{
    std::printf("%s", kUsageHeader);
    const std::string options = OptionsText();
    if (std::fwrite(options.data(), 1, options.size(), stdout) != options.size()) {
        ReportError(stderr, "### %s OS Error:\n# Write error on stdout\n", fToolName.c_str());
        return false;
    }
    std::fflush(stdout);
    return true;
}

bool DisassemblerShell::WriteOutputToStdout(const char* data, size_t size)
{
    for (size_t at = 0; at < size; at += 4096) {
        const size_t piece = size - at < 4096 ? size - at : 4096;
        if (std::fwrite(data + at, 1, piece, stdout) != piece)
            return false;
        if (std::fflush(stdout) != 0)
            return false;
    }
    return true;
}

int DisassemblerShell::ExitTool(int status)
{
    fOutput.reset();
    if (fIde) {
        if (status != 0)
            fIde->SendStatus(-1, false);
        else
            fIde->SendStatus(0, true);
    } else if (status > 0) {
        std::fputs("# errors caused tool to abort\n", stderr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status != 0 ? 1 : 0;
}

int DisassemblerShell::DisassembleFile(const std::string& objectPath)
{
    const char* tool = fToolName.c_str();
    const std::string shown = ShortenForMessage(objectPath);
    const ResolvedPath resolved = ResolveObjectPath(objectPath);
    if (resolved.directory) {
        ReportError(stderr, "### %s Usage Error:\n# directory found instead of file;\n# %s'%s%s%s' not accepted\n",
            tool, "", "", "", shown.c_str());
        return 1;
    }
    if (resolved.tooLong) {
        ReportError(stderr,
            "### %s Usage Error:\n# some component of pathname is too long;\n"
            "# files/directories <= %ld and full pathname <= %ld;\n# %s'%s%s%s' not accepted\n",
            tool, kMaxComponent, kMaxPath, "", "", "", shown.c_str());
        return 1;
    }
    auto cannotResolve = [&](status_t status) {
        ReportError(stderr, "### %s OS Error:\n# can't resolve file path for %s'%s%s%s'\n# %s\n", tool, "", "", "",
            shown.c_str(), OSErrorText(status).c_str());
        return 1;
    };
    if (resolved.status != 0)
        return cannotResolve(resolved.status);

    // Identify: the i386 machine number in the first two bytes.
    StreamTable files;
    int slot = 0;
    status_t status = files.Open(resolved.path, 1, slot);
    if (status != Y_OK)
        return cannotResolve(status);
    uint8 head[8] = {};
    size_t got = 0;
    status = files.Read(slot, head, sizeof head, got);
    const status_t closed = files.Close(slot);
    if (status == Y_OK)
        status = closed;
    if (status != Y_OK)
        return cannotResolve(status);
    if (head[0] != 0x4C || head[1] != 0x01) {
        ReportError(stderr, "### %s Disassembler Error:\n# Unknown file type\n", tool);
        return 1;
    }
    if (fProgress)
        std::fprintf(stderr, "Reading '%s'\n", objectPath.c_str());

    // Read the whole file.
    std::vector<uint8> file;
    {
        if (files.Open(resolved.path, 1, slot) != Y_OK)
            return 1;
        size_t size = 0;
        bool ok = files.Size(slot, size) == Y_OK;
        if (ok) {
            try {
                file.resize(size > 0 ? size : 1);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        if (ok) {
            ok = files.Read(slot, file.data(), size, got) == Y_OK && got == size;
            file.resize(size);
        }
        if (files.Close(slot) != Y_OK || !ok)
            return 1;
    }

    fOutput = std::make_unique<OutputBlock>();
    if (!fOutput->Create()) {
        ReportError(stderr, "### %s OS Error:\n# Out of memory\n", tool);
        return 3;
    }
    // Standard output takes the dump as it is made (in the same 4096-byte
    // writes as the whole of it would be); the IDE takes it in one piece.
    // Nothing is appended before the object has been read whole, so a
    // damaged object still writes nothing.
    if (!fIde) {
        fOutput->StreamTo(
            [](void* shell, const char* data, size_t size) {
                return static_cast<DisassemblerShell*>(shell)->WriteOutputToStdout(data, size);
            },
            this);
    }
    std::string problem;
    if (!DumpObject(file.data(), file.size(), *fOutput, problem)) {
        ReportError(stderr, "### %s Disassembler Error:\n# Unknown file type\n# %s\n", tool, problem.c_str());
        return 1;
    }
    fOutput->StreamTo(nullptr, nullptr);
    fOutput->Append('\0');
    file.clear();
    file.shrink_to_fit();

    int result = 0;
    if (fIde) {
        result = fIde->SendOutput(fOutput->Data(), fOutput->Size());
    } else if (fOutput->StreamFailed() || !WriteOutputToStdout(fOutput->Data(), fOutput->Size() - 1)) {
        ReportError(stderr, "### %s OS Error:\n# Write error on stdout\n", tool);
        result = 3;
    }
    fOutput.reset();
    return result;
}

int DisassemblerShell::ParseCommandLine(int argc, char** argv)
{
    static char errBuffer[4096];
    static char outBuffer[4096];
    std::setvbuf(stderr, errBuffer, _IOLBF, sizeof errBuffer);
    std::setvbuf(stdout, outBuffer, _IONBF, sizeof outBuffer);

    fToolName = argc > 0 && argv[0] ? argv[0] : "zqdisx86";
    char directory[256];
    if (!getcwd(directory, sizeof directory)) {
        ReportError(stderr, "### %s OS Error:\n# current working directory is too large\n", fToolName.c_str());
        return ExitTool(1);
    }
    fCurrentDirectory = directory;
    const char* tool = fToolName.c_str();

    if (argc <= 1)
        return ExitTool(PrintHelp() ? 0 : 3);
    const char* objectFile = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] == '\0')
            continue;
        if (arg[0] != '-') {
            if (objectFile) {
                ReportError(stderr, "### %s Usage Error:\n# only one object file allowed ('%s' unexpected)\n", tool, arg);
                return ExitTool(1);
            }
            objectFile = arg;
            continue;
        }
        if (strcasecmp(arg, "-help") == 0) {
            if (!PrintHelp())
                return ExitTool(3);
            if (argc == 2)
                return ExitTool(0);
        } else if (strcasecmp(arg, "-p") == 0) {
            fProgress = true;
            PrintBanner();
        } else if (strcasecmp(arg, "-version") == 0) {
            fProgress = true;
            PrintBanner();
            fProgress = false;
            if (argc == 2)
                return ExitTool(0);
        } else if (strcasecmp(arg, "-tavik") == 0) {
            if (i + 1 >= argc) {
                ReportError(stderr, "### %s Usage Error:\n# option '%s' requires an additional parameter\n", tool, arg);
                return ExitTool(1);
            }
            const char* parameter = argv[++i];
            int idePort = 0, replyPort = 0;
            if (!ParsePorts(parameter, idePort, replyPort) || idePort < 1 || replyPort < 1) {
                ReportError(stderr, "### %s Usage Error:\n# unexpected parameter: %s expected %s\n# but found '%s%s'%s\n",
                    tool, arg, "'port1, port2'", "", ShortenForMessage(parameter).c_str(), "");
                return ExitTool(1);
            }
            fIde = std::make_unique<IdeLink>(idePort, replyPort);
        } else {
            ReportError(stderr, "### %s Usage Error:\n# unexpected parameter: %s\n", tool,
                ShortenForMessage(arg).c_str());
            return ExitTool(1);
        }
    }
    if (!objectFile) {
        ReportError(stderr, "### %s Usage Error:\n# an object file is required\n", tool);
        return ExitTool(1);
    }
    return ExitTool(DisassembleFile(objectFile));
}

int DisassemblerShell::Run(int argc, char** argv)
{
    return ParseCommandLine(argc, argv);
}

}  // namespace zqdis
