// keymap: prints the key map in force or a key map file in its text form,
// loads a text form as the map in force (writing Key_map in the user
// settings folder) and restores the system default map.

#include "KeyMapFile.h"

#include "YApplication.h"
#include "InterfaceDefs.h"
#include "Window.h"
#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace keymap;

namespace {

const char kSignature[] = "application/x-vnd.Yeb-cmd-KYMP";

char gSettingsDir[1024];
char gMapPath[1024];

bool read_file_for_tool(const char* path, key_map* map, KeyBlock* block)
{
    size_t lengthBytes = 0;
    switch (read_key_map_file(path, kToolBlockLimit, map, block, &lengthBytes)) {
        case ReadResult::kOk:
            return true;
        case ReadResult::kCannotOpen:
            perror(path);
            return false;
        case ReadResult::kShortLength:
            printf("read %d/%d bytes\n", int(lengthBytes), 4);
            break;
        case ReadResult::kShortRecord:
        case ReadResult::kBlockTooLarge:
        case ReadResult::kShortBlock:
        case ReadResult::kBadOffset:
            break;
    }
    fprintf(stderr, "file [%s] is corrupt\n", path);
    return false;
}

int dump(const char* file)
{
    std::string text;
    if (file != nullptr) {
        key_map map;
        KeyBlock block;
        if (!read_file_for_tool(file, &map, &block)) {
            fprintf(stderr, "problem reading file %s\n", file);
            return 1;
        }
        text = dump_key_map(map, block.data(), block.size());
    } else {
        key_map* map = nullptr;
        char* keys = nullptr;
        get_key_map(&map, &keys);
        if (map == nullptr || keys == nullptr) {
            fprintf(stderr, "can't get system default key map\n");
            free(map);
            free(keys);
            return 1;
        }
        // The display server keeps only maps whose strings lie in their block.
        text = dump_key_map(*map, keys, SIZE_MAX);
        free(map);
        free(keys);
    }
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// Writes Key_map whole (a new file renamed over it), so a failed write
// leaves the map file as it was and two loads at once leave one whole map.
int write_key_map_file(key_map map, const KeyBlock& block)
{
    mkdir(gSettingsDir, 0777);
    map.version = 3;
    if (save_file_whole(gMapPath, key_map_file_bytes(map, block), 0666) != Y_OK) {
        fprintf(stderr, "unable to write temp file\n");
        return 1;
    }
    return 0;
}

int load(const char* file, bool tell)
{
    FILE* in = stdin;
    if (file != nullptr) {
        in = fopen(file, "r");
        if (in == nullptr) {
            fprintf(stderr, "unable to open %s\n", file);
            return 1;
        }
    }
    key_map* inForce = nullptr;
    char* inForceKeys = nullptr;
    get_key_map(&inForce, &inForceKeys);
    if (inForce == nullptr || inForceKeys == nullptr) {
        fprintf(stderr, "can't get system default key map\n");
        free(inForce);
        free(inForceKeys);
        if (in != stdin)
            fclose(in);
        return 1;
    }
    key_map map;
    KeyBlock block;
    int bad = parse_key_map_text(in, *inForce, inForceKeys, SIZE_MAX, &map, &block, stderr);
    free(inForce);
    free(inForceKeys);
    if (in != stdin)
        fclose(in);
    if (bad != 0) {
        fprintf(stderr, "errors in file, not saved\n");
        return bad;
    }
    if (write_key_map_file(map, block) != 0)
        return 1;
    if (tell)
        _restore_key_map_();
    printf("Key map loaded.\n");
    return 0;
}

int restore_default()
{
    unlink(gMapPath);
    _restore_key_map_();
    printf("System default key map restored.\n");
    return 0;
}

void usage(const char* name)
{
    fprintf(stderr, "usage: %s -d  # dump key map to standard output\n", name);
    fprintf(stderr, "       %s -l  # load key map from standard input\n", name);
    fprintf(stderr, "       %s -r  # restore system default key map\n", name);
}

}   // namespace

int main(int argc, char** argv)
{
    const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "keymap";
    // The application and its window only give the tool its signature and
    // its link to the display server; neither is run.
    new YApplication(kSignature);
    new YWindow(YRect(0, 0, 0, 0), "", Y_TITLED_WINDOW, 0, 0);

    if (find_directory(Y_USER_SETTINGS_DIRECTORY, gSettingsDir, sizeof(gSettingsDir), true) != Y_OK) {
        fprintf(stderr, "No user settings dir!\n");
        return 5;
    }
    if (snprintf(gMapPath, sizeof(gMapPath), "%s/Key_map", gSettingsDir) >= int(sizeof(gMapPath))) {
        fprintf(stderr, "No user settings dir!\n");
        return 5;
    }

    int loads = 0;
    bool tell = true;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; i++) {
        if (strcmp(argv[i], "-d") == 0)
            return dump(i + 1 < argc ? argv[i + 1] : nullptr);
        if (strcmp(argv[i], "-r") == 0)
            return restore_default();
        if (strcmp(argv[i], "-l") == 0)
            loads++;
        else if (strcmp(argv[i], "-n") == 0)
            tell = false;
    }
    if (loads == 0) {
        usage(name);
        return 1;
    }
    return load(i < argc ? argv[i] : nullptr, tell);
}
