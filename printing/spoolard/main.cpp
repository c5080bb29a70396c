// Spoolard: the print server, a background application without windows of
// its own.

#include "Server.h"

#include <ground/Kernel.h>

int main()
{
    set_thread_priority(find_thread(nullptr), 10);
    YServer* server = new YServer;
    if (server->InitCheck() == Y_OK)
        server->Run();
    status_t status = server->InitCheck();
    delete server;
    return status == Y_OK ? 0 : 1;
}
