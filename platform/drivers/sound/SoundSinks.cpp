/*
 * Carries the simulated card's sound to a WAV file, an ALSA device or nowhere, and fills capture
 * buffers from a WAV file, a sine tone or silence. The make_ functions pick the implementation,
 * and callers hold only the SoundSink or SoundSource interface. Sinks take bytes already in the
 * playback format. Sources work the other way: a shared Read loop asks a subclass for one 16-bit
 * stereo frame at a time and encodes it in the capture format. The WAV sink keeps running byte
 * counts between writes, and these decide what silence is stored and what sizes the header states.
 * WAV parsing stands apart from file access, so it can run on bytes held in memory.
 */
#include "SoundSinks.h"

#include "ground/SystemRoot.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Compares every field, so a field added to SoundFormat has to be added here too, or two differing
// formats would count as equal.
bool SoundFormat::operator==(const SoundFormat& other) const
{
    return rate == other.rate && bytesPerSample == other.bytesPerSample && channels == other.channels
        && isFloat == other.isFloat && bigEndian == other.bigEndian;
}

namespace {

// Stores the low 16 bits least significant byte first, whatever the host's byte order, as WAV
// headers need.
void put16(uint8* at, uint32 value)
{
    at[0] = uint8(value);
    at[1] = uint8(value >> 8);
}

void put32(uint8* at, uint32 value)
{
    for (int i = 0; i < 4; i++)
        at[i] = uint8(value >> (8 * i));
}

// Keeps the file playable between writes: data is appended after a fixed 44-byte header, then the
// two size fields are rewritten from fDataBytes.
class WavSink : public SoundSink {
public:
    WavSink(const std::string& path, const SoundFormat& format, bool holdSilence)
        : fPath(path), fFormat(format), fHoldSilence(holdSilence)
    {
        Open();
    }
    // Silence still held back is dropped here, which is how a render ends with its last sound. The
    // sizes were already brought up to date by the last write.
    ~WavSink() override
    {
        if (fFD >= 0)
            close(fFD);
    }

    void Write(const void* data, size_t bytes) override
    {
        // A file removed or replaced meanwhile (a new render to the same
        // name) starts a new file.
        struct stat named, open;
        // A descriptor outlives its file's name, so without this check data would keep going to a
        // deleted file. Device and inode number together tell whether the name still leads to the
        // open file.
        if (fFD >= 0 && (stat(fHost.c_str(), &named) != 0 || fstat(fFD, &open) != 0 || named.st_ino != open.st_ino
                            || named.st_dev != open.st_dev))
            Open();
        // After a failed open() the descriptor is -1 and later data is dropped here with no
        // further message, since Open has already reported it.
        if (fFD < 0)
            return;
        const uint8* bytesIn = static_cast<const uint8*>(data);
        std::vector<uint8> swapped;
        // WAV samples are little-endian. The caller's buffer is const, so the bytes are swapped in
        // a copy, which must live until Append at the end.
        if (fFormat.bigEndian && fFormat.bytesPerSample == 2) {
            swapped.assign(bytesIn, bytesIn + bytes);
            for (size_t i = 0; i + 1 < bytes; i += 2)
                std::swap(swapped[i], swapped[i + 1]);
            bytesIn = swapped.data();
        }
        // Unsigned 8-bit samples rest at 0x80; signed and float samples rest at zero bytes.
        const uint8 silent = fFormat.bytesPerSample == 1 ? 0x80 : 0;
        const bool quiet = std::all_of(bytesIn, bytesIn + bytes, [&](uint8 b) { return b == silent; });
        if (fHoldSilence) {
            if (quiet) {
                // Only a count is kept, so a long silence costs no memory; the bytes are made up
                // again if sound follows.
                fHeldSilence += bytes;
                return;
            }
            if (fHeldSilence > 0) {
                // One block of at most 1 MiB is reused for the whole stretch: 2.5 MiB of held
                // silence goes out as 1, 1 and 0.5 MiB. It has to precede the new sound to keep
                // the timing.
                std::vector<uint8> zeros(std::min<uint64>(fHeldSilence, 1 << 20), silent);
                while (fHeldSilence > 0) {
                    size_t chunk = std::min<uint64>(fHeldSilence, zeros.size());
                    Append(zeros.data(), chunk);
                    fHeldSilence -= chunk;
                }
            }
        } else if (quiet) {
            // A stream left open plays silence for as long as it stays
            // open: only the start of a silent stretch is kept, so that an
            // idle player does not fill the disk.
            const uint64 keep = uint64(kSilenceKeptSeconds) * uint64(fFormat.rate) * uint64(fFormat.FrameSize());
            // For 16-bit stereo at 44100 Hz, keep is 10 * 44100 * 4 = 1764000 bytes; once that
            // much of the stretch is stored, the rest is skipped.
            if (fSilentRun >= keep)
                return;
            // A buffer that crosses the limit is cut: with 1000 bytes left to keep, a 4096-byte
            // buffer adds 1000.
            bytes = size_t(std::min<uint64>(bytes, keep - fSilentRun));
            fSilentRun += bytes;
        } else {
            // Any sound ends the stretch, so the next silence gets its full allowance again.
            fSilentRun = 0;
        }
        // The data goes first, because UpdateSizes takes its numbers from the fDataBytes that
        // Append advances.
        Append(bytesIn, bytes);
        UpdateSizes();
    }

private:
    void Open()
    {
        if (fFD >= 0)
            close(fFD);
        // The counters describe the current file. The new one starts empty, so offsets and silence
        // limits start over with it.
        fDataBytes = 0;
        fHeldSilence = 0;
        fSilentRun = 0;
        // The links on the way lead where the system means them: never out
        // of the root from a mounted volume.
        if (status_t status = resolve_in_root(fPath, LeafLink::Followed, &fHost); status != Y_OK) {
            fprintf(stderr, "sound: cannot write %s: %s\n", fPath.c_str(), status_string(status));
            fHost.clear();
            return;
        }
        // The folder is created first because O_CREAT makes only the file. A slash at position 0
        // means the file sits directly in the host's root, which needs no folder.
        if (size_t slash = fHost.rfind('/'); slash != std::string::npos && slash > 0)
            make_folders(fHost.substr(0, slash));
        fFD = open(fHost.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fFD < 0) {
            fprintf(stderr, "sound: cannot write %s: %s\n", fPath.c_str(), strerror(errno));
            return;
        }
        WriteHeader();
    }

    // Writes at an explicit offset behind the header, so rewriting the sizes never moves the place
    // for data. A short write is continued, and on an error the loop stops with fDataBytes
    // counting just what was stored.
    void Append(const uint8* data, size_t bytes)
    {
        while (bytes > 0) {
            ssize_t written = pwrite(fFD, data, bytes, off_t(44 + fDataBytes));
            if (written <= 0)
                return;
            fDataBytes += uint64(written);
            data += written;
            bytes -= size_t(written);
        }
    }

    // Writes the header of an empty file: the RIFF size is 36, the 44 header bytes less the 8
    // before that count begins, and the data size is 0. UpdateSizes fills in both later.
    void WriteHeader()
    {
        uint8 header[44];
        memcpy(header, "RIFF", 4);
        put32(header + 4, 36);
        memcpy(header + 8, "WAVEfmt ", 8);
        put32(header + 16, 16);
        // WAV's format codes: 3 is IEEE float, 1 is integer PCM.
        put16(header + 20, fFormat.isFloat ? 3 : 1);
        put16(header + 22, uint32(fFormat.channels));
        put32(header + 24, uint32(fFormat.rate));
        put32(header + 28, uint32(fFormat.rate * fFormat.FrameSize()));
        put16(header + 32, uint32(fFormat.FrameSize()));
        put16(header + 34, uint32(fFormat.bytesPerSample * 8));
        memcpy(header + 36, "data", 4);
        put32(header + 40, 0);
        if (pwrite(fFD, header, sizeof(header), 0) != ssize_t(sizeof(header)))
            fprintf(stderr, "sound: cannot write the WAV header\n");
    }

    // After 2048 bytes of data this stores 2084 at offset 4 and 2048 at offset 40. The cap keeps
    // data + 36 within 32 bits, so the sizes stop growing in a very long file instead of wrapping
    // to small numbers.
    void UpdateSizes()
    {
        uint32 data = uint32(std::min<uint64>(fDataBytes, 0xFFFFFFFFu - 36));
        uint8 size[4];
        put32(size, data + 36);
        if (pwrite(fFD, size, 4, 4) == 4) {
            put32(size, data);
            (void)!pwrite(fFD, size, 4, 40);
        }
    }

    std::string fPath;
    std::string fHost;   // fPath with its links resolved, as last opened
    int fFD = -1;
    SoundFormat fFormat;
    bool fHoldSilence;
    uint64 fDataBytes = 0;
    // Bytes of silence received since the last sound and not yet in the file; used only with
    // fHoldSilence.
    uint64 fHeldSilence = 0;
    uint64 fSilentRun = 0;   // bytes of the current silent stretch written
};

// Owns the PCM handle given to it, which must already be configured for the same format, because
// byte counts are turned into frames by FrameSize.
class AlsaSink : public SoundSink {
public:
    AlsaSink(snd_pcm_t* pcm, const SoundFormat& format) : fPCM(pcm), fFormat(format) {}
    ~AlsaSink() override
    {
        // Draining waits until the queued sound has played; closing at once would cut off its end.
        snd_pcm_drain(fPCM);
        snd_pcm_close(fPCM);
    }

    void Write(const void* data, size_t bytes) override
    {
        const char* at = static_cast<const char*>(data);
        snd_pcm_uframes_t frames = bytes / size_t(fFormat.FrameSize());
        while (frames > 0) {
            // ALSA counts in frames, not bytes, and may take fewer than offered, so both the count
            // and the pointer move on by what was accepted.
            snd_pcm_sframes_t written = snd_pcm_writei(fPCM, at, frames);
            if (written < 0) {
                // An underrun or a suspended device is recoverable: the stream is prepared again
                // and the same frames are retried. Otherwise the rest of this buffer is dropped,
                // and the message appears once per sink.
                if (snd_pcm_recover(fPCM, int(written), 1) < 0) {
                    if (!fReported)
                        fprintf(stderr, "sound: ALSA write failed: %s\n", snd_strerror(int(written)));
                    fReported = true;
                    return;
                }
                continue;
            }
            frames -= snd_pcm_uframes_t(written);
            at += written * fFormat.FrameSize();
        }
    }

private:
    snd_pcm_t* fPCM;
    SoundFormat fFormat;
    bool fReported = false;
};

class NullSink : public SoundSink {
public:
    void Write(const void*, size_t) override {}
};

// Writes one sample (a value in -1..1 and its 16-bit form) in the format.
void store_sample(uint8* at, const SoundFormat& format, int16 value)
{
    switch (format.bytesPerSample) {
    // The high byte is shifted to unsigned: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
    case 1:
        *at = uint8((value >> 8) + 128);
        break;
    case 4: {
        // Dividing by 32768 maps -32768 to exactly -1.0 and 16384 to 0.5, and keeps the largest
        // sample just below 1.0.
        float f = float(value) / 32768.0f;
        memcpy(at, &f, 4);
        break;
    }
    default:
        if (format.bigEndian) {
            at[0] = uint8(uint16(value) >> 8);
            at[1] = uint8(value);
        } else {
            at[0] = uint8(value);
            at[1] = uint8(uint16(value) >> 8);
        }
    }
}

// Holds the encoding common to the generated and recorded sources. A subclass supplies signed
// 16-bit frames in order through NextFrame and never deals with the output format.
class SampleSource : public SoundSource {
public:
    explicit SampleSource(const SoundFormat& format) : fFormat(format) {}
    void Read(void* data, size_t bytes) override
    {
        uint8* at = static_cast<uint8*>(data);
        size_t frames = bytes / size_t(fFormat.FrameSize());
        for (size_t f = 0; f < frames; f++) {
            int16 left, right;
            NextFrame(&left, &right);
            store_sample(at, fFormat, left);
            at += fFormat.bytesPerSample;
            // A mono format takes the left value alone; the right one is computed and ignored.
            if (fFormat.channels == 2) {
                store_sample(at, fFormat, right);
                at += fFormat.bytesPerSample;
            }
        }
        // Bytes that make no whole frame are filled with silence: 10 bytes of 4-byte frames give
        // two frames and 2 silent bytes.
        memset(at, fFormat.bytesPerSample == 1 ? 0x80 : 0, bytes - frames * size_t(fFormat.FrameSize()));
    }

protected:
    virtual void NextFrame(int16* left, int16* right) = 0;
    SoundFormat fFormat;
};

class SilenceSource : public SampleSource {
public:
    using SampleSource::SampleSource;

protected:
    void NextFrame(int16* left, int16* right) override { *left = *right = 0; }
};

class ToneSource : public SampleSource {
public:
    // fStep is the phase advance per frame in radians: 440 Hz at 44100 Hz gives about 0.0627.
    ToneSource(double hertz, const SoundFormat& format) : SampleSource(format), fStep(2 * M_PI * hertz / format.rate)
    {
    }

protected:
    void NextFrame(int16* left, int16* right) override
    {
        *left = *right = int16(std::lround(16384.0 * std::sin(fPhase)));
        // Wrapping at a full turn keeps the phase small, so its precision does not fade over a
        // long recording. The phase carries over between reads, so buffers join without a click.
        fPhase = std::fmod(fPhase + fStep, 2 * M_PI);
    }

private:
    double fStep;
    double fPhase = 0;
};

// 16-bit PCM WAV, read whole (capture files are short test signals).
class WavSource : public SampleSource {
public:
    WavSource(const std::string& path, const SoundFormat& format) : SampleSource(format)
    {
        std::string host;
        FILE* in = resolve_in_root(path, LeafLink::Followed, &host) == Y_OK ? fopen(host.c_str(), "rbe") : nullptr;
        if (in == nullptr) {
            fprintf(stderr, "sound: cannot read %s\n", path.c_str());
            return;
        }
        std::vector<uint8> bytes;
        uint8 chunk[65536];
        size_t got;
        // Input stops at 64 MiB; the parser then takes the samples that were read, whatever length
        // the data chunk states.
        while ((got = fread(chunk, 1, sizeof(chunk), in)) > 0 && bytes.size() < (64u << 20))
            bytes.insert(bytes.end(), chunk, chunk + got);
        fclose(in);
        Parse(bytes);
    }

protected:
    // The file's sound at the card's rate: the card's n-th frame lies at
    // n * file rate / card rate in the file, between two of its frames.
    void NextFrame(int16* left, int16* right) override
    {
        const size_t channels = size_t(fChannels);
        const size_t frames = channels > 0 ? fSamples.size() / channels : 0;
        const uint64 rate = uint64(std::max(1, fFormat.rate));
        // With a 48000 Hz file on a 44100 Hz card, card frame 1 gives at = 48000: file frame 1 and
        // fraction 3900, so the value lies 3900/44100 of the way to frame 2. Counting in integers
        // from the start avoids any drift.
        const uint64 at = fNext * uint64(fRate);
        const uint64 frame = at / rate;
        // Also covers a file that could not be read, where no frames exist. fNext stays put, so
        // the source remains silent from then on.
        if (frame >= frames) {
            *left = *right = 0;
            return;
        }
        fNext++;
        const uint64 fraction = at % rate;
        // The last frame has no successor and is blended with itself.
        const size_t next = frame + 1 < frames ? size_t(frame + 1) : size_t(frame);
        auto sample = [&](size_t channel) {
            const int64 a = fSamples[size_t(frame) * channels + channel];
            const int64 b = fSamples[next * channels + channel];
            return int16(a + (b - a) * int64(fraction) / int64(rate));
        };
        *left = sample(0);
        *right = channels == 2 ? sample(1) : *left;
    }

private:
    void Parse(const std::vector<uint8>& bytes)
    {
        if (!parse_pcm16_wav(bytes.data(), bytes.size(), &fChannels, &fSamples, &fRate)) {
            fprintf(stderr, "sound: capture file is not a 16-bit PCM WAV file, mono or stereo\n");
            fChannels = 0;
            fSamples.clear();
        }
        // A file that gives no rate is taken at the card's.
        if (fRate <= 0)
            fRate = fFormat.rate;
    }

    std::vector<int16> fSamples;
    uint64 fNext = 0;   // card frames given
    int fChannels = 0;
    int32 fRate = 0;    // the file's frames a second
};

uint32 get32(const uint8* at)
{
    // The top byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return at[0] | at[1] << 8 | at[2] << 16 | uint32(at[3]) << 24;
}

uint16 get16(const uint8* at)
{
    return uint16(at[0] | at[1] << 8);
}

}   // namespace

bool parse_pcm16_wav(const uint8* data, size_t size, int* channels, std::vector<int16>* samples, int32* rate)
{
    // Cleared before any check, so a refused file leaves no samples behind; channels and rate are
    // set only on success.
    samples->clear();
    if (size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    size_t at = 12;
    int count = 0, bits = 0, kind = 0;
    uint32 frameRate = 0;
    bool haveFormat = false;
    // at never exceeds size, so this unsigned subtraction cannot wrap. Eight bytes are a chunk's
    // name and length.
    while (size - at >= 8) {
        const uint32 length = get32(data + at + 4);
        const size_t body = at + 8;
        // A length beyond the data is cut to what exists: in a 52-byte file with the data body at
        // 44, a stated 0xFFFFFFF0 ends at 52 and yields 4 samples.
        const size_t end = length <= size - body ? body + length : size;
        if (memcmp(data + at, "fmt ", 4) == 0 && end - body >= 16) {
            kind = get16(data + body);
            count = get16(data + body + 2);
            frameRate = get32(data + body + 4);
            bits = get16(data + body + 14);
            haveFormat = true;
        } else if (memcmp(data + at, "data", 4) == 0) {
            // The format chunk has to come before the data, since it tells how to read it. Only
            // integer PCM of 16 bits in one or two channels passes.
            if (!haveFormat || kind != 1 || bits != 16 || (count != 1 && count != 2))
                return false;
            samples->reserve((end - body) / 2);
            for (size_t i = body; i + 1 < end; i += 2)
                samples->push_back(int16(get16(data + i)));
            *channels = count;
            // Capped so that a huge stated rate does not turn negative as int32.
            if (rate != nullptr)
                *rate = int32(std::min<uint32>(frameRate, 0x7FFFFFFF));
            return true;
        }
        if (end >= size)
            break;
        // RIFF chunks start at even offsets, so a chunk of odd length is followed by one padding
        // byte.
        at = end + (length & 1);
        if (at > size)
            break;
    }
    return false;
}

std::unique_ptr<SoundSink> make_wav_sink(const std::string& hostPath, const SoundFormat& format, bool holdSilence)
{
    return std::make_unique<WavSink>(hostPath, format, holdSilence);
}

std::unique_ptr<SoundSink> make_alsa_sink(const std::string& pcmName, const SoundFormat& format)
{
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0) {
        fprintf(stderr, "sound: cannot open ALSA device %s: %s\n", pcmName.c_str(), snd_strerror(error));
        return nullptr;
    }
    // One-byte samples are tested first, then isFloat; byte order matters only for the 16-bit
    // formats left.
    snd_pcm_format_t kind = format.bytesPerSample == 1 ? SND_PCM_FORMAT_U8
        : format.isFloat                              ? SND_PCM_FORMAT_FLOAT_LE
        : format.bigEndian                            ? SND_PCM_FORMAT_S16_BE
                                                      : SND_PCM_FORMAT_S16_LE;
    // The 1 lets ALSA resample when the hardware lacks the rate, and 100000 is the wanted latency
    // in microseconds.
    error = snd_pcm_set_params(pcm, kind, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(format.channels),
        unsigned(format.rate), 1, 100000);
    if (error < 0) {
        fprintf(stderr, "sound: ALSA device %s refuses the format: %s\n", pcmName.c_str(), snd_strerror(error));
        // No AlsaSink owns the handle yet, so it has to be closed here.
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaSink>(pcm, format);
}

std::unique_ptr<SoundSink> make_null_sink()
{
    return std::make_unique<NullSink>();
}

std::unique_ptr<SoundSource> make_wav_source(const std::string& hostPath, const SoundFormat& format)
{
    return std::make_unique<WavSource>(hostPath, format);
}

std::unique_ptr<SoundSource> make_tone_source(double hertz, const SoundFormat& format)
{
    return std::make_unique<ToneSource>(hertz, format);
}

std::unique_ptr<SoundSource> make_silence_source(const SoundFormat& format)
{
    return std::make_unique<SilenceSource>(format);
}
