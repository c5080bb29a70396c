/*
 * Lists the MIDI ports other ALSA sequencer clients offer and opens one as a device handle.
 * Opening creates a sequencer client with one port, subscribes it to the target in the directions
 * asked for, and hands the client and its codecs to the handle. From then on reads turn incoming
 * events into MIDI bytes and writes turn bytes into events for the subscriber. The listing uses a
 * short-lived client of its own, and its result supplies the address and the access flags that
 * opening checks.
 */
#include "AlsaPorts.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const char kSequencerDevice[] = "/dev/snd/seq";
// Largest system exclusive message passed through in one piece.
const size_t kCodecBuffer = 1024 * 1024;

bool has_sequencer()
{
    return access(kSequencerDevice, F_OK) == 0;
}

// ALSA calls report failure as a negative errno; either sign is accepted, so -19 and 19 give the
// same status.
status_t status_from_alsa(int error)
{
    return status_from_errno(error < 0 ? -error : error);
}

// Owns the sequencer client and both codecs. A null codec marks a direction the handle was not
// opened for.
class AlsaHandle : public DeviceHandle {
public:
    AlsaHandle(int fd, snd_seq_t* sequencer, int ownPort, snd_midi_event_t* encoder, snd_midi_event_t* decoder)
        : DeviceHandle(fd), fSequencer(sequencer), fOwnPort(ownPort), fEncoder(encoder), fDecoder(decoder)
    {
    }

    ~AlsaHandle() override
    {
        if (fEncoder != nullptr)
            snd_midi_event_free(fEncoder);
        if (fDecoder != nullptr)
            snd_midi_event_free(fDecoder);
        snd_seq_close(fSequencer);
    }

    ssize_t Read(off_t, void* buffer, size_t size) override
    {
        if (fDecoder == nullptr)
            return Y_NOT_ALLOWED;
        // Events that yield no bytes are skipped here, so a read does not return 0 for them, which
        // a caller could take for end of data.
        while (fPendingAt >= fPending.size()) {
            fPending.clear();
            fPendingAt = 0;
            snd_seq_event_t* event = nullptr;
            int result = snd_seq_event_input(fSequencer, &event);
            // The client is non-blocking: EAGAIN means no event is waiting, ENOSPC that the input
            // queue overran and events were lost.
            if (result == -EAGAIN || result == -ENOSPC)
                return result == -EAGAIN ? ssize_t(Y_WOULD_BLOCK) : ssize_t(Y_IO_ERROR);
            if (result < 0)
                return status_from_alsa(result);
            if (event == nullptr)
                continue;
            // System exclusive data has any length and would not fit the 16 bytes below. It is
            // copied because the event's memory belongs to the sequencer and lasts only until
            // later input.
            if (event->type == SND_SEQ_EVENT_SYSEX) {
                const uint8* bytes = static_cast<const uint8*>(event->data.ext.ptr);
                fPending.assign(bytes, bytes + event->data.ext.len);
                continue;
            }
            unsigned char bytes[16];
            long count = snd_midi_event_decode(fDecoder, bytes, sizeof(bytes), event);
            // Events with no MIDI byte form, such as subscription notices, leave the buffer empty
            // and the loop goes on.
            if (count > 0)
                fPending.assign(bytes, bytes + count);
        }
        // One read never joins two events: a 3-byte note read with size 2 gives 2 bytes, then 1.
        size_t count = std::min(size, fPending.size() - fPendingAt);
        memcpy(buffer, fPending.data() + fPendingAt, count);
        fPendingAt += count;
        return ssize_t(count);
    }

    ssize_t Write(off_t, const void* buffer, size_t size) override
    {
        if (fEncoder == nullptr)
            return Y_NOT_ALLOWED;
        const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
        for (size_t i = 0; i < size; i++) {
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            // The encoder keeps partial messages, even between calls: of 90 3C 40 only the third
            // byte yields an event.
            if (snd_midi_event_encode_byte(fEncoder, bytes[i], &event) != 1)
                continue;
            snd_seq_ev_set_source(&event, fOwnPort);
            // Addressed to the port's subscribers, which is why opening must connect first; direct
            // delivery bypasses the queues.
            snd_seq_ev_set_subs(&event);
            snd_seq_ev_set_direct(&event);
            int result = snd_seq_event_output_direct(fSequencer, &event);
            if (result < 0)
                return i > 0 ? ssize_t(i) : status_from_alsa(result);
        }
        return ssize_t(size);
    }

private:
    snd_seq_t* fSequencer;
    int fOwnPort;
    snd_midi_event_t* fEncoder;
    snd_midi_event_t* fDecoder;
    // Bytes of the last event; those before fPendingAt have already been read.
    std::vector<uint8> fPending;
    size_t fPendingAt = 0;
};

}   // namespace

std::vector<AlsaPort> alsa_midi_ports()
{
    std::vector<AlsaPort> ports;
    if (!has_sequencer())
        return ports;
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return ports;
    int self = snd_seq_client_id(sequencer);
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // -1 starts the query before the first client; the port query below is restarted likewise for
    // each client.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(sequencer, client) >= 0) {
        int id = snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self)
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(sequencer, port) >= 0) {
            unsigned int caps = snd_seq_port_info_get_capability(port);
            unsigned int type = snd_seq_port_info_get_type(port);
            if ((caps & SND_SEQ_PORT_CAP_NO_EXPORT) || !(type & SND_SEQ_PORT_TYPE_MIDI_GENERIC))
                continue;
            AlsaPort found;
            found.client = id;
            found.port = snd_seq_port_info_get_port(port);
            // Client 20, port 0 becomes "alsa/20-0".
            found.node = "alsa/" + std::to_string(found.client) + "-" + std::to_string(found.port);
            found.name = std::string(snd_seq_client_info_get_name(client)) + ": " + snd_seq_port_info_get_name(port);
            // Both bits are required, since opening reaches the port through a subscription.
            found.readable = (caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ))
                == (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
            found.writable = (caps & (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE))
                == (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
            if (found.readable || found.writable)
                ports.push_back(found);
        }
    }
    snd_seq_close(sequencer);
    return ports;
}

status_t open_alsa_port(const AlsaPort& target, int openMode, std::unique_ptr<DeviceHandle>* handle)
{
    int access = openMode & O_ACCMODE;
    // O_RDONLY is 0 on Linux, so the modes are compared as values, not tested as bits.
    bool reading = access == O_RDONLY || access == O_RDWR;
    bool writing = access == O_WRONLY || access == O_RDWR;
    if ((reading && !target.readable) || (writing && !target.writable))
        return Y_NOT_ALLOWED;

    snd_seq_t* sequencer = nullptr;
    int result = snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (result < 0)
        return status_from_alsa(result);
    snd_seq_set_client_name(sequencer, "Verdan MIDI");
    unsigned int caps = 0;
    // Capabilities are seen from the other side: to read, our port must let the target write to
    // it.
    if (reading)
        caps |= SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    if (writing)
        caps |= SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    int own = snd_seq_create_simple_port(sequencer, "midi port", caps,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_midi_event_t* encoder = nullptr;
    snd_midi_event_t* decoder = nullptr;
    // Frees whatever exists so far; closing the client also removes its port and subscriptions.
    auto fail = [&](int error) {
        if (encoder != nullptr)
            snd_midi_event_free(encoder);
        if (decoder != nullptr)
            snd_midi_event_free(decoder);
        snd_seq_close(sequencer);
        return status_from_alsa(error);
    };
    if (own < 0)
        return fail(own);
    if (reading && (result = snd_seq_connect_from(sequencer, own, target.client, target.port)) < 0)
        return fail(result);
    if (writing && (result = snd_seq_connect_to(sequencer, own, target.client, target.port)) < 0)
        return fail(result);
    if (writing && (result = snd_midi_event_new(kCodecBuffer, &encoder)) < 0)
        return fail(result);
    if (reading) {
        // 16 bytes are enough because Read copies system exclusive data without the decoder.
        if ((result = snd_midi_event_new(16, &decoder)) < 0)
            return fail(result);
        // Turns running status off, so each decoded message starts with its status byte.
        snd_midi_event_no_status(decoder, 1);
    }
    struct pollfd descriptor;
    if (snd_seq_poll_descriptors(sequencer, &descriptor, 1, reading ? POLLIN : POLLOUT) != 1)
        return fail(-EIO);
    // The router owns the descriptor it hands out; the sequencer keeps its own.
    int fd = fcntl(descriptor.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return fail(-errno);
    // The handle now owns the client and codecs, so fail must not be called after this.
    handle->reset(new AlsaHandle(fd, sequencer, own, encoder, decoder));
    return Y_OK;
}
