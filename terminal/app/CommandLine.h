#pragma once
// The Terminal program's command line: options are read from the front
// while more than one argument remains; the first other argument and all
// after it are the shell command.

#include <string>
#include <vector>

namespace term {

struct CommandLine {
    bool meta = false;
    std::string title;                  // at most 99 characters
    std::vector<std::string> command;   // empty: the default shell
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

}   // namespace term
