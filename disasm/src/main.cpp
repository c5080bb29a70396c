// zqdisx86: disassembles one i386 COFF object file.
#include "DisassemblerShell.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A closed output pipe is reported as a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    zqdis::DisassemblerShell shell;
    return shell.Run(argc, argv);
}
