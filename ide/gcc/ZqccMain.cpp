// zqccx86: the IDE's compile tool around gcc and g++. Started by the IDE
// with "-tavik FROM,TO" it asks the IDE for its source (compiling the IDE's
// cached text when that differs from the file on disk), turns gcc's JSON
// diagnostics into message records with file, line and token, asks the IDE
// for every header gcc's dependency list names (so the IDE's dependencies
// are gcc's), writes browse data made from gcc's own output (-aux-info for
// C, the call graph file of -fcallgraph-info for C++) into the compile area, and sends the object's sizes. With --precompile the
// source is a header and the output gcc's precompiled header (NAME.gch).
// --check-syntax only checks the source; --preprocess hands gcc's
// preprocessed text to the IDE, --disassemble objdump's dump of the object
// (the IDE shows each in a window). Without -tavik it prints
// "FILE:LINE: error|warning: TEXT" lines, and the texts on standard output.
//
// zqccx86 [-tavik FROM,TO] --driver gcc|g++ --source PATH --object PATH
//         [--browse] [--precompile|--check-syntax|--preprocess|--disassemble]
//         -- GCC-OPTION...

#include "FlagWords.h"
#include "Json.h"
#include "ToolLink.h"

#include "ground/Kernel.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace gcctool;

namespace {

struct Options {
    std::string ports;
    std::string driver = "gcc";
    std::string source;
    std::string object;
    bool browse = false;
    bool precompile = false;   // the output is a precompiled header
    bool checkSyntax = false;  // gcc checks the source and writes nothing
    bool preprocess = false;   // gcc's preprocessed source is the output
    bool disassemble = false;  // the object's disassembly is the output
    std::vector<std::string> flags;
};

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto next = [&](std::string* value) {
            if (i + 1 >= argc)
                return false;
            *value = argv[++i];
            return true;
        };
        if (arg == "-tavik") {
            if (!next(&options->ports))
                return false;
        } else if (arg == "--driver") {
            if (!next(&options->driver) || (options->driver != "gcc" && options->driver != "g++"))
                return false;
        } else if (arg == "--source") {
            if (!next(&options->source))
                return false;
        } else if (arg == "--object") {
            if (!next(&options->object))
                return false;
        } else if (arg == "--browse") {
            options->browse = true;
        } else if (arg == "--precompile") {
            options->precompile = true;
        } else if (arg == "--check-syntax") {
            options->checkSyntax = true;
        } else if (arg == "--preprocess") {
            options->preprocess = true;
        } else if (arg == "--disassemble") {
            options->disassemble = true;
        } else if (arg == "--") {
            for (i++; i < argc; i++)
                options->flags.push_back(argv[i]);
        } else {
            return false;
        }
    }
    const int modes = int(options->precompile) + int(options->checkSyntax) + int(options->preprocess)
        + int(options->disassemble);
    return modes <= 1 && !options->source.empty() && !options->object.empty();
}

bool HasExtension(const std::string& path, const char* extension)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash)
        && path.compare(dot + 1, std::string::npos, extension) == 0;
}

// Disassemble: the object file the compile made, dumped by objdump (with
// its relocations, names demangled) and handed to the IDE as a text.
int Disassemble(ToolLink& link, const std::string& source, const std::string& object)
{
    struct stat st;
    if (::stat(object.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        link.SendMessage("Couldn't find the object file \u201c" + object + "\u201d; compile the file first.", false,
            source, 1);
        link.SendResults(-1, false, 0, 0);
        link.SendEnd(-1, false);
        return 1;
    }
    const std::string outFile = object + ".dump";
    const std::string errFile = object + ".dump.err";
    RemoveOnCancel({outFile, errFile});
    const int exitCode = RunChild({"objdump", "-d", "-r", "-C", object}, nullptr, outFile, errFile);
    bool hadError = exitCode != 0;
    const std::string errors = ReadWholeFile(errFile);
    size_t at = 0;
    while (at < errors.size()) {
        const size_t nl = errors.find('\n', at);
        const std::string line = errors.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty())
            link.SendMessage(line, false);
        at = nl == std::string::npos ? errors.size() : nl + 1;
    }
    if (exitCode < 0)
        link.SendMessage("Couldn't run objdump.", false);
    if (!hadError && !link.SendOutput(ReadWholeFile(outFile))) {
        link.SendMessage("Couldn't hand the disassembly to the IDE.", false);
        hadError = true;
    }
    ::unlink(outFile.c_str());
    ::unlink(errFile.c_str());
    const status_t status = hadError ? -1 : 0;
    link.SendResults(status, false, 0, 0);
    link.SendEnd(status, !hadError);
    return hadError ? 1 : 0;
}

std::string Absolute(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    return std::string(cwd) + "/" + path;
}

void MakeParents(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
}

// The starts of a text's lines, found in one walk, so that the offsets of
// many places cost no walk each.
class LineIndex {
public:
    explicit LineIndex(const std::string& text) : fText(text)
    {
        fStarts.push_back(0);
        for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', nl + 1))
            fStarts.push_back(nl + 1);
    }

    // Byte offset of a place (line and column from 1) and the word there;
    // 0 for a line past the last one.
    int32 OffsetOf(int32 line, int32 column, std::string* token) const
    {
        size_t at = 0;
        if (line > 1) {
            if (size_t(line - 1) < fStarts.size())
                at = fStarts[size_t(line - 1)];
            else if (fStarts.back() == fText.size())
                at = fText.size();   // the text ends with its last line's end
            else
                return 0;
        }
        const size_t offset = std::min(fText.size(), at + size_t(column > 0 ? column - 1 : 0));
        if (token != nullptr) {
            size_t end = offset;
            while (end < fText.size() && (isalnum(uint8(fText[end])) || fText[end] == '_'))
                end++;
            *token = fText.substr(offset, end - offset);
        }
        return int32(offset);
    }

private:
    const std::string& fText;
    std::vector<size_t> fStarts;
};

void SendDiagnostics(ToolLink& link, const std::string& errors, const std::string& source,
    const std::string& sourceText, bool* hadError)
{
    const size_t first = errors.find('[');
    std::vector<JsonValue> values = ParseJsonValues(first == std::string::npos ? std::string() : errors.substr(first));
    // Each file's text and lines, read once for all its messages.
    const LineIndex sourceLines(sourceText);
    std::map<std::string, std::pair<std::string, std::unique_ptr<LineIndex>>> others;
    // Lines gcc wrote around the JSON (a driver's fatal error) become plain
    // errors.
    std::string plain = first == std::string::npos ? errors : errors.substr(0, first);
    for (const std::string& line : {plain}) {
        size_t at = 0;
        while (at < line.size()) {
            const size_t nl = line.find('\n', at);
            const std::string text = line.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            if (!text.empty()) {
                link.SendMessage(text, false);
                *hadError = true;
            }
            if (nl == std::string::npos)
                break;
            at = nl + 1;
        }
    }
    for (const JsonValue& array : values) {
        for (const JsonValue& diagnostic : array.items) {
            const std::string kind = diagnostic.StringOf("kind");
            if (kind != "error" && kind != "warning" && kind != "fatal error")
                continue;
            const bool warning = kind == "warning";
            if (!warning)
                *hadError = true;
            std::string file;
            int32 line = 0, column = 0;
            if (const JsonValue* locations = diagnostic.Get("locations")) {
                if (!locations->items.empty()) {
                    if (const JsonValue* caret = locations->items[0].Get("caret")) {
                        file = caret->StringOf("file");
                        line = int32(caret->NumberOf("line"));
                        // gcc's "column" counts a tab as up to eight
                        // columns; the offset wants the byte's place.
                        column = int32(caret->NumberOf(caret->Get("byte-column") != nullptr ? "byte-column" : "column"));
                    }
                }
            }
            std::string token;
            int32 offset = 0;
            if (!file.empty()) {
                file = file == "<stdin>" ? source : Absolute(file);
                if (file == source)
                    offset = sourceLines.OffsetOf(line, column, &token);
                else {
                    auto found = others.find(file);
                    if (found == others.end()) {
                        found = others.emplace(file, std::make_pair(std::string(), nullptr)).first;
                        bool ok = false;
                        found->second.first = ReadWholeFile(file, &ok);
                        if (ok)
                            found->second.second = std::make_unique<LineIndex>(found->second.first);
                    }
                    if (found->second.second)
                        offset = found->second.second->OffsetOf(line, column, &token);
                }
            }
            link.SendMessage(diagnostic.StringOf("message"), warning, file, line, offset, token);
        }
    }
}

// The prerequisites of a make-style dependency file, after the target.
std::vector<std::string> ReadDependencies(const std::string& path)
{
    bool ok = false;
    std::string text = ReadWholeFile(path, &ok);
    std::vector<std::string> names;
    if (!ok)
        return names;
    const size_t colon = text.find(": ");
    if (colon == std::string::npos)
        return names;
    std::string word;
    for (size_t i = colon + 2; i <= text.size(); i++) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            i++;
            continue;
        }
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == ' ') {
            word += ' ';
            i++;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\t') {
            if (!word.empty())
                names.push_back(word);
            word.clear();
            if (c == '\n')
                break;
            continue;
        }
        word += c;
    }
    return names;
}

void PutString(std::string* out, const std::string& text)
{
    const int16 length = int16(std::min<size_t>(text.size(), 255));
    out->append(reinterpret_cast<const char*>(&length), 2);
    if (length > 0) {
        out->append(text, 0, size_t(length));
        out->push_back('\0');
    }
}

template <typename T>
void Put(std::string* out, T value)
{
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// One record of browse data: a function's definition or declaration.
void PutBrowseRecord(std::string* data, const std::string& name, bool definition, bool isStatic, int32 offset)
{
    data->push_back(char(definition ? 0 : 1));
    Put<int16>(data, 0);
    Put<int16>(data, 1);   // names are compared
    Put<int32>(data, offset);
    Put<int32>(data, 0);
    Put<int32>(data, 0);
    PutString(data, name);
    PutString(data, std::string());
    Put<int32>(data, isStatic ? tool_protocol::kBrowseFileLocal : 0);
    if (definition)
        Put<int32>(data, 0);
}

// One function a line of gcc's output names, for a browse record; `key`
// tells repeats (only the first of a key is kept).
struct BrowseFunction {
    std::string name;
    bool definition = false;
    bool isStatic = false;
    int32 line = 0;
    std::string key;
};

// Browse data from a file gcc wrote: a record for every line `read` finds a
// function of the source in; nothing when the file cannot be read.
template <typename Read>
std::string BrowseDataFrom(const std::string& path, const std::string& sourceText, Read read)
{
    bool ok = false;
    const std::string text = ReadWholeFile(path, &ok);
    if (!ok)
        return std::string();
    std::string data;
    Put<uint32>(&data, tool_protocol::kBrowseMagic);
    Put<int32>(&data, tool_protocol::kBrowseVersion);
    data.append(tool_protocol::kBrowseHeaderSize - 8, '\0');
    std::set<std::string> seen;
    const LineIndex lines(sourceText);
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        BrowseFunction function;
        if (!read(line, &function) || !seen.insert(function.key).second)
            continue;
        PutBrowseRecord(&data, function.name, function.definition, function.isStatic,
            lines.OffsetOf(function.line, 1, nullptr));
    }
    data.push_back(char(tool_protocol::kBrowseEnd));
    return data;
}

// A place "FILE:LINE:REST" split at its last two colons; false when it has
// fewer (or nothing before them).
bool SplitPlace(const std::string& place, std::string* file, int32* line, std::string* rest)
{
    const size_t c2 = place.rfind(':');
    const size_t c1 = c2 == std::string::npos || c2 == 0 ? std::string::npos : place.rfind(':', c2 - 1);
    if (c1 == std::string::npos)
        return false;
    *file = place.substr(0, c1);
    *line = int32(std::atoi(place.c_str() + c1 + 1));
    *rest = place.substr(c2 + 1);
    return true;
}

// Browse data from gcc's -aux-info lines of the source itself:
// "/* FILE:LINE:NF */ static int name (int a); /* ... */".
std::string BrowseData(const std::string& auxPath, const std::string& source, const std::string& sourceText)
{
    return BrowseDataFrom(auxPath, sourceText, [&](const std::string& line, BrowseFunction* function) {
        if (line.compare(0, 3, "/* ") != 0)
            return false;
        const size_t close = line.find(" */ ");
        if (close == std::string::npos)
            return false;
        std::string file, kind;
        int32 lineNumber = 0;
        if (!SplitPlace(line.substr(3, close - 3), &file, &lineNumber, &kind))
            return false;
        if (Absolute(file) != source && file != source)
            return false;
        const std::string declaration = line.substr(close + 4);
        const size_t paren = declaration.find(" (");
        if (paren == std::string::npos)
            return false;
        size_t nameStart = declaration.find_last_of(" *", paren - 1);
        nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
        const std::string name = declaration.substr(nameStart, paren - nameStart);
        if (name.empty())
            return false;
        const bool definition = kind.find('F') != std::string::npos;
        *function = {name, definition, declaration.compare(0, 7, "static ") == 0, lineNumber,
            name + (definition ? "#F" : "#C")};
        return true;
    });
}

// The unqualified name of a function in gcc's own spelling of it:
// "int ns::Widget::method(int)" gives "method", "T twice(T) [with T = int]"
// gives "twice", "bool A::operator()(int) const" gives "operator()".
std::string FunctionName(const std::string& signature)
{
    size_t paren = std::string::npos;
    int depth = 0;
    for (size_t i = 0; i < signature.size(); i++) {
        const char c = signature[i];
        if (c == '<')
            depth++;
        else if (c == '>' && depth > 0)
            depth--;
        else if (c == '(' && depth == 0) {
            // "operator()" names itself with the first pair.
            if (i >= 8 && signature.compare(i - 8, 8, "operator") == 0 && signature.compare(i, 2, "()") == 0) {
                i++;
                continue;
            }
            paren = i;
            break;
        }
    }
    if (paren == std::string::npos)
        return std::string();
    std::string qualified = signature.substr(0, paren);
    // Template arguments of the function itself: "f<int>".
    if (!qualified.empty() && qualified.back() == '>' && qualified.find("operator") == std::string::npos) {
        int angle = 0;
        for (size_t i = qualified.size(); i-- > 0;) {
            if (qualified[i] == '>')
                angle++;
            else if (qualified[i] == '<' && --angle == 0) {
                qualified.resize(i);
                break;
            }
        }
    }
    const size_t op = qualified.rfind("operator");
    if (op != std::string::npos && (op == 0 || qualified[op - 1] == ' ' || qualified[op - 1] == ':'))
        return qualified.substr(op);
    depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < qualified.size(); i++) {
        const char c = qualified[i];
        if (c == '<')
            depth++;
        else if (c == '>' && depth > 0)
            depth--;
        else if (depth == 0 && (c == ' ' || c == '*' || c == '&'))
            start = i + 1;
        else if (depth == 0 && c == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':')
            start = i + 2;
    }
    return qualified.substr(start);
}

// Whether a mangled name is one of internal linkage: a static function
// ("_ZL6helperi", "_ZN2nsL6helperEi") or one in an unnamed namespace.
bool HasInternalLinkage(const std::string& mangled)
{
    if (mangled.compare(0, 2, "_Z") != 0)
        return false;
    size_t at = 2;
    if (at < mangled.size() && mangled[at] == 'L')
        return true;
    if (at >= mangled.size() || mangled[at] != 'N')
        return false;
    at++;
    while (at < mangled.size() && (mangled[at] == 'r' || mangled[at] == 'V' || mangled[at] == 'K'))
        at++;
    while (at < mangled.size()) {
        if (mangled[at] == 'L' && at + 1 < mangled.size() && isdigit(uint8(mangled[at + 1])))
            return true;
        if (!isdigit(uint8(mangled[at])))
            return false;
        size_t length = 0;
        while (at < mangled.size() && isdigit(uint8(mangled[at])))
            length = length * 10 + size_t(mangled[at++] - '0');
        if (mangled.compare(at, 10, "_GLOBAL__N") == 0)
            return true;
        at += length;
    }
    return false;
}

// The quoted value after `key` in a line of gcc's call graph file.
bool QuotedValue(const std::string& line, const char* key, std::string* value)
{
    size_t at = line.find(key);
    if (at == std::string::npos)
        return false;
    at += std::strlen(key);
    value->clear();
    for (; at < line.size(); at++) {
        if (line[at] == '\\' && at + 1 < line.size()) {
            value->push_back(line[at]);
            value->push_back(line[++at]);
        } else if (line[at] == '"') {
            return true;
        } else {
            value->push_back(line[at]);
        }
    }
    return false;
}

// Browse data for C++ from gcc's call graph of the translation unit
// (-fcallgraph-info): every function gcc emitted is a node labelled with its
// signature and place ("SIGNATURE\nFILE:LINE:COLUMN"); functions it only
// calls are ellipses and left out (a declaration here would hide the
// definition in the file that has it); internal linkage is read from the
// mangled name. Functions gcc does not emit (an inline or template function
// nothing uses) have no node.
std::string CallGraphBrowseData(const std::string& graphPath, const std::string& source,
    const std::string& sourceText)
{
    return BrowseDataFrom(graphPath, sourceText, [&](const std::string& line, BrowseFunction* function) {
        if (line.compare(0, 7, "node: {") != 0)
            return false;
        std::string title, label;
        if (!QuotedValue(line, "title: \"", &title) || !QuotedValue(line, "label: \"", &label))
            return false;
        const size_t split = label.rfind("\\n");
        if (split == std::string::npos)
            return false;
        const std::string signature = label.substr(0, split);
        std::string file, column;
        int32 lineNumber = 0;
        if (!SplitPlace(label.substr(split + 2), &file, &lineNumber, &column))
            return false;
        if (Absolute(file) != source && file != source)
            return false;
        const std::string name = FunctionName(signature);
        if (name.empty() || lineNumber <= 0)
            return false;
        if (line.find("shape : ellipse") != std::string::npos)
            return false;
        // Titles of symbols not exported get the file's name in front; that
        // includes inline functions, so the mangled name decides.
        const size_t colon = title.rfind(':');
        const bool isStatic = HasInternalLinkage(colon == std::string::npos ? title : title.substr(colon + 1));
        *function = {name, true, isStatic, lineNumber, name + "#F" + std::to_string(lineNumber)};
        return true;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    InstallCancelHandler();
    Options options;
    ToolLink link;
    if (!ParseOptions(argc, argv, &options) || (!options.ports.empty() && !link.SetTo(options.ports.c_str()))) {
        std::fprintf(stderr, "usage: zqccx86 [-tavik FROM,TO] --driver gcc|g++ --source PATH --object PATH"
                             " [--browse] [--precompile|--check-syntax|--preprocess|--disassemble] -- GCC-OPTION...\n");
        if (link.Active()) {
            link.SendMessage("zqccx86: bad arguments", false);
            link.SendEnd(-1, false);
        }
        return 2;
    }
    const std::string source = Absolute(options.source);
    const std::string object = Absolute(options.object);
    MakeParents(object);
    if (options.disassemble)
        return Disassemble(link, source, object);
    if (options.precompile && !HasExtension(source, "pch") && !HasExtension(source, "pch++")) {
        const std::string name = source.substr(source.find_last_of('/') + 1);
        link.SendMessage("\u201c" + name + "\u201d is no precompiled header's source: only NAME.pch and NAME.pch++ files"
            " are precompiled.", false);
        link.SendResults(-1, false, 0, 0);
        link.SendEnd(-1, false);
        return 1;
    }
    // Checking and preprocessing write no object: the object's name only
    // names the tool's own files.
    const bool makesObject = !options.checkSyntax && !options.preprocess;

    // The source as the IDE serves it.
    bool diskOk = false;
    const std::string disk = ReadWholeFile(source, &diskOk);
    std::string text = disk;
    bool fromCache = false;
    if (link.Active()) {
        const tool_protocol::ToolReply reply = link.RequestFile(source, false);
        if (reply.status == 0 && reply.cacheArea >= 0) {
            void* address = nullptr;
            const area_id clone = clone_area("source", &address, Y_ANY_ADDRESS, Y_READ_AREA, reply.cacheArea);
            area_info info;
            if (clone >= 0 && get_area_info(clone, &info) == Y_OK && reply.cacheOffset >= 0
                && size_t(reply.cacheOffset) + sizeof(tool_protocol::CachedFileHeader) <= info.size) {
                const uint8* block = static_cast<const uint8*>(address) + reply.cacheOffset;
                tool_protocol::CachedFileHeader header;
                std::memcpy(&header, block, sizeof header);
                const size_t room = info.size - size_t(reply.cacheOffset) - sizeof header;
                if (header.capacity > 0 && size_t(header.capacity) <= room) {
                    const char* cached = reinterpret_cast<const char*>(block + sizeof header);
                    text.assign(cached, strnlen(cached, size_t(header.capacity)));
                    fromCache = text != disk;
                }
            }
            if (clone >= 0)
                delete_area(clone);
        }
    }
    if (!diskOk && !fromCache) {
        link.SendMessage("Couldn't read the source file.", false, source, 1);
        link.SendResults(-1, false, 0, 0);
        link.SendEnd(-1, false);
        return 1;
    }

    std::string stem = object;
    if (stem.size() > 2 && stem.compare(stem.size() - 2, 2, ".o") == 0)
        stem.resize(stem.size() - 2);
    else if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".gch") == 0)
        stem.resize(stem.size() - 4);
    // A check or preprocess of a source beside its compile keeps away from
    // the compile's files.
    if (options.checkSyntax)
        stem += ".check";
    else if (options.preprocess)
        stem += ".preprocess";
    const std::string depFile = stem + ".d";
    const std::string auxFile = stem + ".aux";
    const std::string outFile = stem + ".out";
    const std::string errFile = stem + ".err";
    const bool c = options.driver == "gcc";
    std::vector<std::string> gcc = {options.driver};
    gcc.insert(gcc.end(), options.flags.begin(), options.flags.end());
    gcc.push_back("-fdiagnostics-format=json");
    if (makesObject)
        gcc.insert(gcc.end(), {"-MMD", "-MF", depFile, "-MT", object});
    // A precompiled header gcc cannot use is a warning, not silence.
    if (!options.precompile)
        gcc.push_back("-Winvalid-pch");
    // With debug info gcc's preprocessed text would name the folder the IDE
    // runs in; the text is the source's alone.
    if (options.preprocess)
        gcc.push_back("-fno-working-directory");
    // With debug info gcc records its switches in the object: -aux-info then
    // runs in a pass of its own, so the object is the one gcc alone makes.
    const bool debugInfo = DebugInfoSwitch(options.flags) == 1;
    // C++ browse data: gcc's call graph file, made by the compile itself or,
    // with debug info, by a pass of its own as for C.
    const bool browse = options.browse && !options.precompile && makesObject;
    const bool browsePass = browse && debugInfo;
    const std::string graphFile = stem + (browsePass ? ".browse.ci" : ".ci");
    const std::string passObject = stem + ".browse.o";
    if (browse && !debugInfo) {
        if (c)
            gcc.insert(gcc.end(), {"-aux-info", auxFile});
        else
            gcc.push_back("-fcallgraph-info");
    }
    const char* language = options.precompile ? (c ? "c-header" : "c++-header") : (c ? "c" : "c++");
    std::string input;
    // What gcc does: check only, preprocess to its standard output, or
    // compile (a precompiled header makes no -c).
    const char* action = options.checkSyntax ? "-fsyntax-only" : (options.preprocess ? "-E" : "-c");
    if (fromCache) {
        // The edited text, under the file's own name and folder.
        std::string folder = source.substr(0, source.find_last_of('/'));
        gcc.insert(gcc.end(), {"-iquote", folder, "-x", language});
        if (!options.precompile)
            gcc.push_back(action);
        gcc.push_back("-");
        if (makesObject)
            gcc.insert(gcc.end(), {"-o", object});
        input = "#line 1 \"" + source + "\"\n" + text;
    } else if (!makesObject) {
        gcc.insert(gcc.end(), {action, source});
    } else if (options.precompile) {
        gcc.insert(gcc.end(), {"-x", language, source, "-o", object});
    } else {
        gcc.insert(gcc.end(), {"-c", source, "-o", object});
    }
    // A cancel leaves none of the tool's own files behind.
    RemoveOnCancel({outFile, errFile, auxFile, graphFile, passObject, outFile + ".2", depFile});
    const int exitCode = RunChild(gcc, fromCache ? &input : nullptr, outFile, errFile);
    if (exitCode == 0 && browsePass) {
        std::vector<std::string> pass = {options.driver};
        pass.insert(pass.end(), options.flags.begin(), options.flags.end());
        if (c)
            pass.insert(pass.end(), {"-w", "-fsyntax-only", "-aux-info", auxFile});
        else
            pass.insert(pass.end(), {"-w", "-g0", "-fcallgraph-info", "-o", passObject});
        if (fromCache)
            pass.insert(pass.end(), {"-iquote", source.substr(0, source.find_last_of('/')), "-x", language});
        if (!c)
            pass.push_back("-c");
        pass.push_back(fromCache ? "-" : source);
        RunChild(pass, fromCache ? &input : nullptr, outFile, outFile + ".2");
        ::unlink((outFile + ".2").c_str());
        ::unlink(passObject.c_str());
    }
    bool hadError = exitCode != 0;
    const std::string errors = ReadWholeFile(errFile);
    SendDiagnostics(link, errors, source, text, &hadError);
    if (exitCode < 0)
        link.SendMessage("Couldn't run " + options.driver + ".", false);

    // The preprocessed text goes to a window of the IDE.
    if (exitCode == 0 && options.preprocess && !link.SendOutput(ReadWholeFile(outFile))) {
        link.SendMessage("Couldn't hand the preprocessed text to the IDE.", false);
        hadError = true;
    }

    // gcc's dependencies, asked as included files.
    if (exitCode == 0 && makesObject) {
        for (const std::string& name : ReadDependencies(depFile)) {
            const std::string path = Absolute(name);
            if (path != source)
                link.RequestFile(path, false);
        }
    }
    bool browseInArea = false;
    if (exitCode == 0 && browse && link.Active()) {
        const std::string data = c ? BrowseData(auxFile, source, text) : CallGraphBrowseData(graphFile, source, text);
        const area_id area = data.empty() ? -1 : link.CompileArea();
        if (area >= 0 && data.size() + 4 <= tool_protocol::kCompileAreaSize) {
            void* address = nullptr;
            const area_id clone = clone_area("browse", &address, Y_ANY_ADDRESS, Y_READ_AREA | Y_WRITE_AREA, area);
            if (clone >= 0) {
                const int32 length = int32(data.size());
                std::memcpy(address, &length, 4);
                std::memcpy(static_cast<uint8*>(address) + 4, data.data(), data.size());
                delete_area(clone);
                browseInArea = true;
            }
        }
    }
    ::unlink(auxFile.c_str());
    ::unlink(graphFile.c_str());
    ::unlink(outFile.c_str());
    ::unlink(errFile.c_str());
    int32 code = 0, data = 0;
    if (exitCode == 0 && makesObject && !options.precompile)
        ElfSizes(object, &code, &data);
    const status_t status = hadError ? -1 : 0;
    link.SendResults(status, browseInArea, code, data);
    link.SendEnd(status, !hadError);
    return hadError ? 1 : 0;
}
