// Spoolard: the print server, a background application without windows of
// its own.

#include "Server.h"

#include <ground/Kernel.h>
#include <ground/SystemRoot.h>

int main()
{
    // A server of its root: it ends when the root is removed.
    end_with_system_root();
    set_thread_priority(find_thread(nullptr), 10);
    YServer* server = new YServer;
    if (server->InitCheck() == Y_OK)
        server->Run();
    status_t status = server->InitCheck();
    delete server;
    return status == Y_OK ? 0 : 1;
}
