// synthrender IN.mid OUT.wav: plays a MIDI file with YMidiSynthFile through
// libstream and the audio server, into the sound card's WAV sink on its fast
// clock, so the file is rendered as fast as it goes. Runs under the launcher
// (verdan synthrender IN.mid OUT.wav), which starts the audio server.
//
// The file is checked first: one that is not a standard MIDI file the
// engine plays, or whose events run past their track, is refused with the
// reason. The card records into a file beside OUT and gets its settings
// back at the end; OUT then holds the song from its first frame (what the
// stream played before the song is cut off), and a failed render leaves
// no OUT.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../engine/EngineInternal.h"
#include "Entry.h"
#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/SaveFile.h"
#include "ground/Status.h"
#include "ground/SystemRoot.h"
#include "tonal/MidiSynthFile.h"
#include "tonal/Synth.h"

namespace {

const char* kCard = "/dev/old/sound";
const char* const kCardKeys[] = {"sink", "wav_file", "clock"};

// The longest song a WAV file holds: 4 GiB of 44.1 kHz 16-bit stereo.
constexpr double kMaxSeconds = 4294967295.0 / (44100 * 4);

std::atomic<bool> gEnded{false};
// The output frame the song ended at: the hook runs inside the engine's
// slice, so this is the same frame on every render of one file.
std::atomic<int64> gEndFrame{-1};

void Ended(long)
{
    gEndFrame = eng::gEngine != nullptr ? eng::gEngine->outputFrames.load() : -1;
    gEnded = true;
}

uint32 BigEndian(const uint8* b, int bytes)
{
    uint32 value = 0;
    for (int i = 0; i < bytes; i++)
        value = value << 8 | b[i];
    return value;
}

// What the engine would refuse or play wrongly in a standard MIDI file, or
// "". A track cut short by the end of the file is played up to its end:
// `warning` says so. `seconds` gets the song's length.
std::string CheckMidi(const std::vector<uint8>& d, std::string* warning, double* seconds)
{
    const size_t size = d.size();
    if (size == 0)
        return "the file is empty";
    // The engine finds the header within the first 3000 bytes.
    size_t h = 0;
    while (h < 3000 && h + 4 <= size && memcmp(&d[h], "MThd", 4) != 0)
        h++;
    if (h + 4 > size || memcmp(&d[h], "MThd", 4) != 0)
        return "not a standard MIDI file (no \"MThd\" header)";
    if (h + 14 > size)
        return "the MIDI header is cut short";
    const uint32 headerLength = BigEndian(&d[h + 4], 4);
    const uint32 format = BigEndian(&d[h + 8], 2);
    const uint32 trackCount = BigEndian(&d[h + 10], 2);
    const int16 division = int16(BigEndian(&d[h + 12], 2));
    if (headerLength < 6)
        return "the MIDI header is " + std::to_string(headerLength) + " bytes long, less than 6";
    if (format > 1)
        return "format " + std::to_string(format) + " (independent songs) is not played";
    if (division == 0)
        return "the division is 0 (no time base)";
    if (division < 0 && (-int8(uint8(uint16(division) >> 8)) == 0 || (division & 0xFF) == 0))
        return "the SMPTE division has no frames or ticks";
    if (trackCount == 0)
        return "the file has no tracks";
    if (trackCount > uint32(eng::kMaxTracks))
        return "the file has " + std::to_string(trackCount) + " tracks, more than "
            + std::to_string(eng::kMaxTracks);

    struct Tempo {
        uint64 tick;
        uint32 microseconds;
    };
    std::vector<Tempo> tempos;
    uint64 lastTick = 0;
    size_t p = h + 8 + headerLength;
    if (p > size)
        return "the MIDI header is cut short";
    // Chunks of other kinds before the first track are stepped over.
    while (p + 8 <= size && memcmp(&d[p], "MTrk", 4) != 0) {
        const uint32 length = BigEndian(&d[p + 4], 4);
        if (length > size - p - 8)
            return "a \"" + std::string((const char*)&d[p], 4) + "\" chunk runs past the end of the file";
        p += 8 + length;
    }
    for (uint32 t = 0; t < trackCount; t++) {
        const std::string track = "track " + std::to_string(t + 1);
        if (p + 8 > size)
            return "the header names " + std::to_string(trackCount) + " tracks, the file holds "
                + std::to_string(t);
        if (memcmp(&d[p], "MTrk", 4) != 0)
            return track + ": a \"" + std::string((const char*)&d[p], 4)
                + "\" chunk where its \"MTrk\" chunk should be";
        const uint32 claimed = BigEndian(&d[p + 4], 4);
        size_t at = p + 8;
        size_t end = at + claimed;
        bool cut = false;
        if (claimed > size - at) {
            end = size;
            cut = true;
        }
        uint64 tick = 0;
        uint8 running = 0;
        bool ended = false;
        auto number = [&](uint32* value) {
            uint32 v = 0;
            for (int i = 0; i < 4; i++) {
                if (at >= end)
                    return -1;
                const uint8 b = d[at++];
                v = v << 7 | (b & 0x7F);
                if (!(b & 0x80)) {
                    *value = v;
                    return 0;
                }
            }
            return 1;
        };
        auto pastEnd = [&](const std::string& what) {
            if (cut)
                return std::string();
            return track + ": " + what + " runs past the end of its chunk (" + std::to_string(claimed)
                + " bytes)";
        };
        while (at < end && !ended) {
            uint32 delta = 0;
            int read = number(&delta);
            if (read > 0)
                return track + ": a time longer than four bytes at byte " + std::to_string(at - 4);
            if (read < 0) {
                std::string problem = pastEnd("a time");
                if (!problem.empty())
                    return problem;
                break;
            }
            tick += delta;
            if (at >= end) {
                std::string problem = pastEnd("an event");
                if (!problem.empty())
                    return problem;
                break;
            }
            uint8 status = d[at];
            if (status & 0x80) {
                at++;
                if (status < 0xF0)
                    running = status;
            } else if (running == 0) {
                return track + ": a data byte without a status at byte " + std::to_string(at)
                    + " (running status with nothing to run on)";
            } else {
                status = running;
            }
            if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                uint8 type = 0;
                if (status == 0xFF) {
                    if (at >= end) {
                        std::string problem = pastEnd("a meta event");
                        if (!problem.empty())
                            return problem;
                        break;
                    }
                    type = d[at++];
                }
                uint32 length = 0;
                read = number(&length);
                const char* what = status == 0xFF ? "a meta event" : "a system exclusive message";
                if (read > 0)
                    return track + ": " + what + " whose length is longer than four bytes";
                if (read < 0 || length > end - at) {
                    if (read == 0 && !cut)
                        return track + ": " + what + " of " + std::to_string(length)
                            + " bytes runs past the end of its chunk (" + std::to_string(end - at)
                            + " bytes left)";
                    std::string problem = pastEnd(what);
                    if (!problem.empty())
                        return problem;
                    break;
                }
                if (status == 0xFF && type == 0x51 && length >= 3)
                    tempos.push_back({tick, BigEndian(&d[at], 3)});
                if (status == 0xFF && type == 0x2F)
                    ended = true;
                at += length;
            } else if (status > 0xF0) {
                // System common and real-time bytes: the engine steps over them.
            } else {
                const uint8 kind = status & 0xF0;
                const size_t bytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
                if (bytes > end - at) {
                    std::string problem = pastEnd("an event");
                    if (!problem.empty())
                        return problem;
                    break;
                }
                at += bytes;
            }
        }
        if (!ended && warning->empty())
            *warning = cut ? track + " is cut short by the end of the file: it is played up to there"
                           : track + " has no end of track: it is played up to its chunk's end";
        lastTick = std::max(lastTick, tick);
        p = p + 8 + claimed;
        if (cut)
            p = size;
    }

    if (p + 8 <= size && memcmp(&d[p], "MTrk", 4) == 0)
        return "the header names " + std::to_string(trackCount) + " tracks, the file holds more";

    // The song's length: ticks to time along the tempo changes.
    std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    double total = 0;
    if (division < 0) {
        const double perSecond = double(-int8(uint8(uint16(division) >> 8))) * (division & 0xFF);
        total = double(lastTick) / perSecond;
    } else {
        uint64 from = 0;
        double tempo = 500000;
        for (const Tempo& change : tempos) {
            if (change.tick >= lastTick)
                break;
            total += double(change.tick - from) * tempo / division / 1e6;
            from = change.tick;
            if (change.microseconds > 0)
                tempo = change.microseconds;
        }
        total += double(lastTick - from) * tempo / division / 1e6;
    }
    *seconds = total;
    if (total > kMaxSeconds)
        return "the song lasts " + std::to_string(int64(total / 3600)) + " hours, longer than a WAV file holds";
    return std::string();
}

// The card's settings as they were, put back when the render ends.
class CardSettings {
public:
    CardSettings()
    {
        for (const char* key : kCardKeys)
            fSaved[key] = device_setting(kCard, key);
    }
    ~CardSettings() { Restore(); }

    // The card reads each setting as it is written: its sink is parked on
    // "null" while the others change, so no mix of old and new settings
    // ever opens a WAV file (which would truncate the recording or the
    // user's own file).
    void Restore()
    {
        if (fRestored)
            return;
        fRestored = true;
        set_device_setting(kCard, "sink", "null");
        for (const auto& [key, value] : fSaved)
            if (key != "sink")
                set_device_setting(kCard, key, value);
        set_device_setting(kCard, "sink", fSaved["sink"]);
    }

private:
    std::map<std::string, std::string> fSaved;
    bool fRestored = false;
};

void Put32(uint8* at, uint32 value)
{
    for (int i = 0; i < 4; i++)
        at[i] = uint8(value >> (8 * i));
}

// The frames of the recording from its first sound on (the card holds
// back silence until sound follows it); -1 when it cannot be read.
int64 RecordedSound(const std::string& recording)
{
    FILE* in = fopen(recording.c_str(), "rb");
    if (in == nullptr)
        return -1;
    std::vector<uint8> buffer(1 << 20);
    int64 frames = 0, first = -1;
    size_t n;
    bool header = true;
    while ((n = fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        size_t from = header ? 44 : 0;
        header = false;
        for (size_t at = from; at + 4 <= n; at += 4, frames++)
            if (first < 0 && memcmp(&buffer[at], "\0\0\0\0", 4) != 0)
                first = frames;
    }
    fclose(in);
    return first < 0 ? 0 : frames - first;
}

// Writes OUT from the card's recording: its header, `lead` silent frames
// (the song's own rest before its first sound), and `keep` frames of the
// recording from its first sound on, silence past its end. The recording
// holds 16-bit stereo frames. OUT is replaced whole or not at all: a render
// that cannot be written (a full disk, a read-only folder) leaves an earlier
// file of that name as it was.
status_t WriteSong(const std::string& recording, const std::string& out, int64 lead, int64 keep)
{
    FILE* in = fopen(recording.c_str(), "rb");
    if (in == nullptr)
        return status_from_errno(errno);
    uint8 header[44];
    if (fread(header, 1, sizeof(header), in) != sizeof(header) || memcmp(header, "RIFF", 4) != 0
        || memcmp(header + 36, "data", 4) != 0) {
        fclose(in);
        return Y_BAD_DATA;
    }
    std::vector<uint8> buffer(1 << 20);
    // Where the sound starts.
    int64 frame = 0, first = -1;
    size_t n;
    while (first < 0 && (n = fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        for (size_t at = 0; at + 4 <= n; at += 4, frame++) {
            if (memcmp(&buffer[at], "\0\0\0\0", 4) != 0) {
                first = frame;
                break;
            }
        }
    }
    if (first < 0)
        keep = 0;
    if (ferror(in) != 0 || (keep > 0 && fseek(in, long(44 + first * 4), SEEK_SET) != 0)) {
        fclose(in);
        return Y_IO_ERROR;
    }
    const uint64 size = uint64(std::max<int64>(lead, 0) + keep) * 4;
    Put32(header + 4, uint32(std::min<uint64>(size + 36, 0xFFFFFFFFu)));
    Put32(header + 40, uint32(std::min<uint64>(size, 0xFFFFFFFFu)));
    // Written as it is read: a long song never needs to fit in memory.
    auto write = [&](int fd) -> status_t {
        auto put = [fd](const void* bytes, size_t count) {
            return write_whole(fd, std::string_view(static_cast<const char*>(bytes), count));
        };
        status_t status = put(header, sizeof(header));
        std::vector<uint8> silence(1 << 16, 0);
        for (int64 left = lead * 4; status == Y_OK && left > 0;) {
            const size_t chunk = size_t(std::min<int64>(left, int64(silence.size())));
            status = put(silence.data(), chunk);
            left -= int64(chunk);
        }
        // The kept frames, silence past the recording's end.
        for (int64 left = keep * 4; status == Y_OK && left > 0;) {
            const size_t want = size_t(std::min<int64>(left, int64(buffer.size())));
            size_t got = fread(buffer.data(), 1, want, in);
            if (got < want) {
                if (ferror(in) != 0)
                    return Y_IO_ERROR;
                memset(&buffer[got], 0, want - got);
            }
            status = put(buffer.data(), want);
            left -= int64(want);
        }
        return status;
    };
    status_t status = save_file_written(out, write);
    fclose(in);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // The usage on standard output when asked for, else on standard error.
    const bool help = argc == 2 && strcmp(argv[1], "--help") == 0;
    if (argc != 3) {
        fprintf(help ? stdout : stderr, "usage: synthrender IN.mid OUT.wav\n");
        return help ? 0 : 2;
    }
    const char* input = argv[1];
    auto fail = [&](const std::string& what, const std::string& why) {
        fprintf(stderr, "synthrender: %s: %s\n", what.c_str(), why.c_str());
        return 1;
    };
    // Both paths may be the system's own ("/boot/home/song.wav").
    const std::string inputPath = map_system_path(std::string(input));
    std::string out = map_system_path(std::string(argv[2]));
    if (out.empty() || out[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)) == nullptr)
            return fail("the working folder", strerror(errno));
        out = std::string(cwd) + "/" + out;
    }
    // Written where the system means OUT's links to lead, never out of the
    // root from a volume.
    std::string target;
    if (resolve_in_root(out, LeafLink::Followed, &target) != Y_OK)
        return fail(argv[2], strerror(ENOENT));

    // Read where the system means its links to lead, never out of the root
    // from a volume.
    std::string source;
    if (resolve_in_root(inputPath, LeafLink::Followed, &source) != Y_OK)
        return fail(input, strerror(ENOENT));
    FILE* file = fopen(source.c_str(), "rb");
    if (file == nullptr)
        return fail(input, strerror(errno));
    std::vector<uint8> midi;
    uint8 chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0)
        midi.insert(midi.end(), chunk, chunk + n);
    const bool readFailed = ferror(file) != 0;
    fclose(file);
    if (readFailed)
        return fail(input, "cannot be read");
    std::string warning;
    double seconds = 0;
    std::string problem = CheckMidi(midi, &warning, &seconds);
    if (!problem.empty())
        return fail(input, problem);
    if (!warning.empty())
        fprintf(stderr, "synthrender: %s: %s\n", input, warning.c_str());
    entry_ref ref;
    status_t status = get_ref_for_path(input, &ref);
    if (status != Y_OK)
        return fail(input, status_string(status));

    // The card records beside OUT, as fast as buffers come.
    const std::string recording = target + ".recording";
    unlink(recording.c_str());
    CardSettings card;
    if ((status = set_device_setting(kCard, "sink", "null")) != Y_OK
        || (status = set_device_setting(kCard, "wav_file", recording)) != Y_OK
        || (status = set_device_setting(kCard, "clock", "fast")) != Y_OK
        || (status = set_device_setting(kCard, "sink", "wav")) != Y_OK)
        return fail("sound card settings", status_string(status));
    auto stop = [&](const std::string& what, const std::string& why) {
        card.Restore();
        unlink(recording.c_str());
        return fail(what, why);
    };

    YSynth* synth = new YSynth();
    synth->SetSamplingRate(44100);
    YMidiSynthFile* song = new YMidiSynthFile();
    if (yeb_synth == nullptr || !yeb_synth->IsLoaded())
        return stop("the synthesizer", "it does not start (audio server, instrument files)");
    status = song->LoadFile(&ref);
    if (status != Y_OK)
        return stop(input, status_string(status));
    song->SetFileHook(Ended, 0);
    song->Start();
    while (!gEnded)
        snooze(10000);
    // The last notes ring out and the reverb dies away, counted in the
    // engine's time (the card's clock runs fast): until every voice is free,
    // then two seconds more, ten at most.
    const uint32_t end = eng::gEngine->clock;
    auto since = [&] { return uint32_t(eng::gEngine->clock - end); };
    auto sounding = [] {
        for (const eng::Voice& v : eng::gEngine->voices)
            if (v.state >= 0)
                return true;
        return false;
    };
    while (sounding() && since() < 8000000)
        snooze(2000);
    const uint32_t quiet = since();
    while (since() < quiet + 2000000 && since() < 10000000)
        snooze(2000);
    // The song's rest before its first sound, which the card's recording
    // does not tell apart from what the stream played before the song.
    const int64 start = eng::gEngine->songStartFrame;
    const int64 sound = eng::gEngine->firstSoundFrame;
    const int64 lead = start >= 0 && sound >= start ? sound - start : 0;
    // What is kept after the first sound, in the engine's frames (so two
    // renders of one file are the same bytes however late this tool saw
    // the quiet): the song up to its end, or up to its last voice when the
    // notes ring longer, then two seconds for the reverb, ten at most.
    constexpr int64 kRate = 44100;
    int64 keep = 0;
    if (sound >= 0) {
        const int64 songFrames = gEndFrame >= 0 ? std::max<int64>(gEndFrame - sound, 0) : 0;
        const int64 voices = std::max<int64>(eng::gEngine->lastVoiceFrame - sound, 0);
        keep = std::min(std::max(songFrames, voices) + 2 * kRate, songFrames + 10 * kRate);
        // The card writes what the stream gave it a little later: wait
        // until the recording holds the kept frames that sound (it holds
        // back silence until sound follows).
        const int64 sounding = std::max<int64>(eng::gEngine->lastSoundFrame - sound + 1, 0);
        const int64 needed = std::min(sounding, keep);
        const bigtime_t deadline = system_time() + 60000000;
        while (RecordedSound(recording) < needed && system_time() < deadline)
            snooze(10000);
    }
    delete song;
    delete yeb_synth;
    card.Restore();
    status = WriteSong(recording, target, lead, keep);
    unlink(recording.c_str());
    if (status != Y_OK)
        return fail(out, status_string(status));
    printf("synthrender: %s\n", out.c_str());
    return 0;
}
