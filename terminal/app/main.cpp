// Terminal: one terminal window running a shell on a pseudo-terminal.

#include "CommandLine.h"
#include "TermApp.h"
#include "YShell.h"

#include <vector>

int main(int argc, char** argv)
{
    term::CommandLine line = term::ParseCommandLine(argc, argv);
    if (!line.command.empty()) {
        std::vector<const char*> command;
        // The array only borrows the characters of the strings in line.command; they stay valid
        // because that vector is neither changed nor destroyed before main returns.
        for (const std::string& argument : line.command)
            command.push_back(argument.c_str());
        YShell::SetCommand(int32(command.size()), command.data());
    }
    A* app = new A(line.meta, line.title);
    app->Run();
    delete app;
    return 0;
}
