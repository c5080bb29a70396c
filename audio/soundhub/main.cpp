// Soundhub: the audio server, which owns the sound card for every program.

#include "YAudioServer.h"
#include <ground/SystemRoot.h>

int main()
{
    // A server of its root: it ends when the root is removed.
    end_with_system_root();
    YAudioServer* server = new YAudioServer;
    server->Run();
    delete server;
    return 0;
}
