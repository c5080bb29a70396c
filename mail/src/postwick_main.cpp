// Postwick, the mail daemon.

#include "MailServer.h"

#include "ground/Kernel.h"

int main()
{
    set_thread_priority(find_thread(nullptr), 10);
    YMServer* server = new YMServer;
    // Holds the main thread; the server is deleted only after it returns.
    server->Run();
    delete server;
    return 0;
}
