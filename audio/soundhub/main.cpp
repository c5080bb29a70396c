// Soundhub: the audio server, which owns the sound card for every program.

#include "YAudioServer.h"

int main()
{
    YAudioServer* server = new YAudioServer;
    server->Run();
    delete server;
    return 0;
}
