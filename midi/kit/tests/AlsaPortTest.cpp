// The ALSA sequencer ports as MIDI port devices, against a sequencer client
// of the test's own. Runs only where the host has a sequencer
// ("/dev/snd/seq"); elsewhere it is skipped.

#include <tonal/MidiPort.h>

#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace verdan_test;

namespace {

class Recorder : public YMidi {
public:
    ~Recorder() override { EndInflow(); }
    void NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32) override
    {
        last = channel * 1000000 + note * 1000 + velocity;
    }
    std::atomic<int> last{0};
};

TEST(AlsaPortTest, SequencerPortsReadAndWriteMidi)
{
    if (access("/dev/snd/seq", F_OK) != 0)
        GTEST_SKIP() << "the host has no ALSA sequencer (/dev/snd/seq)";
    snd_seq_t* peer = nullptr;
    ASSERT_EQ(snd_seq_open(&peer, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
    snd_seq_set_client_name(peer, "midi test peer");
    int port = snd_seq_create_simple_port(peer, "peer",
        SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    ASSERT_GE(port, 0);
    std::string name = "alsa/" + std::to_string(snd_seq_client_id(peer)) + "-" + std::to_string(port);
    request_device_republish();

    YMidiPort lister;
    bool listed = false;
    for (int32 i = 0; i < lister.CountDevices(); i++) {
        char found[256];
        listed = listed || (lister.GetDeviceName(i, found, sizeof(found)) == Y_OK && name == found);
    }
    EXPECT_TRUE(listed) << name;

    // Our bytes reach the peer as a sequencer event.
    YMidiPort midi(name.c_str());
    ASSERT_EQ(midi.InitCheck(), Y_OK);
    midi.NoteOn(3, 64, 99, 0);
    snd_seq_event_t* event = nullptr;
    ASSERT_GE(snd_seq_event_input(peer, &event), 0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(event->data.note.channel, 2);
    EXPECT_EQ(event->data.note.note, 64);
    EXPECT_EQ(event->data.note.velocity, 99);

    // The peer's events come in as MIDI bytes, parsed into events.
    Recorder recorder;
    midi.Connect(&recorder);
    ASSERT_EQ(midi.Start(), Y_OK);
    snd_seq_event_t out;
    snd_seq_ev_clear(&out);
    snd_seq_ev_set_source(&out, port);
    snd_seq_ev_set_subs(&out);
    snd_seq_ev_set_direct(&out);
    snd_seq_ev_set_noteon(&out, 5, 70, 33);
    EXPECT_TRUE(wait_until([&] {
        snd_seq_event_output_direct(peer, &out);
        return recorder.last == 6 * 1000000 + 70 * 1000 + 33;
    }, 30000000));
    midi.Close();
    snd_seq_close(peer);
}

}   // namespace
