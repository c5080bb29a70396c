/*
 * Splits the arguments into leading options and the shell command, so "-meta -t Work ls -l" gives
 * meta, the title "Work" and the command "ls", "-l".
 */
#include "CommandLine.h"

#include "YUTF8.h"

#include <cstring>

namespace term {

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    int i = 1;
    while (argc - i >= 1) {
        const char* argument = argv[i];
        if (strcmp(argument, "-meta") == 0) {
            line.meta = true;
            i++;
            continue;
        }
        // Only the first two characters count, so "-title" matches too; without a following
        // argument it starts the command.
        if (strncmp(argument, "-t", 2) == 0 && argc - i >= 2) {
            // At most 99 bytes, cut between characters.
            line.title = argv[i + 1];
            line.title.resize(utf8_cut_length(line.title.data(), line.title.size(), 99));
            i += 2;
            continue;
        }
        break;
    }
    for (; i < argc; i++)
        line.command.push_back(argv[i]);
    return line;
}

}   // namespace term
