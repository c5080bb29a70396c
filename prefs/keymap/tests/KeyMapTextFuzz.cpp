// Fuzzes both readers of outside key map bytes: the file reader (with both
// block limits) and the text parser. A map that either accepts must dump
// and parse back to the same content when no dumped line is cut by the
// parser's line length.

#include "KeyMapCompare.h"
#include "KeyMapFile.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace keymap;

namespace {

bool lines_fit(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end - start > 510)
            return false;
        start = end + 1;
    }
    return true;
}

void check_round_trip(const key_map& map, const KeyBlock& block)
{
    std::string text = dump_key_map(map, block.data(), block.size());
    if (!lines_fit(text))
        return;
    FILE* in = fmemopen(text.data(), text.size(), "r");
    FILE* sink = fopen("/dev/null", "w");
    key_map parsed;
    KeyBlock parsedBlock;
    int bad = parse_key_map_text(in, map, block.data(), block.size(), &parsed, &parsedBlock, sink);
    fclose(in);
    fclose(sink);
    std::string before = key_map_content(map, block.data(), block.size());
    std::string after = key_map_content(parsed, parsedBlock.data(), parsedBlock.size());
    if (bad != 0 || before != after) {
        size_t at = 0;
        while (at < before.size() && at < after.size() && before[at] == after[at])
            at++;
        fprintf(stderr, "round trip differs (%d bad lines) at %zu: [%s] / [%s]\n", bad, at,
            before.substr(at > 40 ? at - 40 : 0, 80).c_str(), after.substr(at > 40 ? at - 40 : 0, 80).c_str());
        abort();
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/keymap-fuzz-" + std::to_string(getpid());
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(data, 1, size, file);
    fclose(file);
    // The file goes once the input is done: a fuzzer ends without exit handlers.
    struct RemoveFile {
        const std::string& name;
        ~RemoveFile() { unlink(name.c_str()); }
    } removeFile{path};
    for (size_t limit : {kToolBlockLimit, kEditorBlockLimit}) {
        key_map map;
        KeyBlock block;
        if (read_key_map_file(path.c_str(), limit, &map, &block) == ReadResult::kOk)
            check_round_trip(map, block);
    }

    key_map base;
    char* baseKeys = nullptr;
    int32 baseLength = 0;
    get_default_key_map(&base, &baseKeys, &baseLength);
    std::string text(reinterpret_cast<const char*>(data), size);
    FILE* in = fmemopen(text.data(), text.size(), "r");
    FILE* sink = fopen("/dev/null", "w");
    if (in != nullptr) {
        key_map map;
        KeyBlock block;
        parse_key_map_text(in, base, baseKeys, size_t(baseLength), &map, &block, sink);
        fclose(in);
        check_round_trip(map, block);
    }
    fclose(sink);
    free(baseKeys);
    return 0;
}
