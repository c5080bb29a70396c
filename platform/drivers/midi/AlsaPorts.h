#pragma once
// The host's ALSA sequencer ports as MIDI port devices.
//
// Where the host has "/dev/snd/seq", every sequencer port that takes or
// gives MIDI events to other clients (other than the system's own and ours)
// is a node "alsa/CLIENT-PORT" below "/dev/midi". Writes to a node are MIDI
// bytes, encoded to sequencer events sent straight to the port; reads give
// the bytes of the events the port sends to a port of ours subscribed to it.

#include "ground/DeviceDriver.h"

#include <memory>
#include <string>
#include <vector>

struct AlsaPort {
    std::string node;   // "alsa/128-0", relative to "/dev/midi"
    std::string name;   // the client's and port's names
    int client = 0;
    int port = 0;
    bool readable = false;   // gives events (we may read from it)
    bool writable = false;   // takes events (we may write to it)
};

// The ports now; none when the host has no sequencer.
std::vector<AlsaPort> alsa_midi_ports();

status_t open_alsa_port(const AlsaPort& port, int openMode, std::unique_ptr<DeviceHandle>* handle);
