// The sound card "/dev/old/sound": a parameter block, a playback queue and a
// capture queue, each completing buffers at the pace of the sampling rate
// (or at once in fast-clock mode, for offline renders) and releasing the
// completion semaphore the server handed in once per buffer.
//
// Run-time settings of the node (hwctl set /dev/old/sound KEY VALUE), read
// again whenever they change:
//   sink=wav|alsa|null          where played sound goes (default wav)
//   wav_file=PATH               the WAV file (default /var/sound/output.wav,
//                               in the system root; a new file at every
//                               change of rate or format). On the real
//                               clock it keeps the first 10 seconds of each
//                               silent stretch, so a stream left open does
//                               not fill the disk
//   alsa_pcm=NAME               the ALSA device of the alsa sink ("default")
//   clock=real|fast             fast: buffers complete when queued, and the
//                               WAV file holds back silence until sound
//                               follows it
//   capture=silence|tone|wav    what recording gives; tone=HZ (440),
//                               capture_file=PATH (16-bit PCM WAV)
//   busy=N|on, fail=N|on        the next N (or every) queue requests fail
//                               with the busy status / an I/O error
//   params_fail=on              reading and writing the parameter block fail
//   open_fail=on                the device does not open
// The parameter block the server last wrote is kept in the root
// (.hw/sound/params), so every team sees the card's state.
//
// The sink records the data the card is given, before its (simulated)
// analog mixer: levels and mutes are kept but do not scale the samples.
// The CD drives' audio line is summed into what the card plays while a
// drive plays (unless the mixer's CD input is muted on both channels), and
// reaches the sink on its own while nothing else plays on a real clock; it
// is summed into what the card records when the CD is the input source
// (CdInput.h).

#include "CdInput.h"
#include "SoundSinks.h"

#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"
#include "stream/AudioProtocol.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char* kNode = "/dev/old/sound";
constexpr size_t kMaxQueued = 8;
constexpr int32 kMaxBufferBytes = 1 << 20;

std::string params_file()
{
    std::string folder = hardware_state_folder() + "/sound";
    mkdir(folder.c_str(), 0700);
    return folder + "/params";
}

// The card's state at power-on; the bytes the server never changes keep
// these values.
SoundParams default_params()
{
    SoundParams params;
    memset(&params, 0, sizeof(params));
    for (SoundChannelParams* channel : {&params.left, &params.right}) {
        channel->inputSource = 2;
        channel->inputGain = 8;
        channel->cdAttenuation = 8;
        channel->auxGain = 0x0F;
        channel->auxMute = 1;
        channel->lineAttenuation = 8;
        channel->reserved[0] = 0x5A;
        channel->reserved[1] = 0xA5;
    }
    params.rateCode = 11;
    params.playbackFormat = 13;
    params.captureFormat = 13;
    params.ditherEnable = 1;
    params.loopAttenuation = 63;
    params.reserved1[0] = 0x11;
    params.reserved1[1] = 0x22;
    params.monoGain = 32;
    params.reserved2 = 0x33;
    return params;
}

SoundParams load_params()
{
    SoundParams params = default_params();
    FILE* in = fopen(params_file().c_str(), "rbe");
    if (in != nullptr) {
        SoundParams stored;
        if (fread(&stored, 1, sizeof(stored), in) == sizeof(stored))
            params = stored;
        fclose(in);
    }
    return params;
}

void store_params(const SoundParams& params)
{
    const std::string_view bytes(reinterpret_cast<const char*>(&params), sizeof(params));
    save_file_whole(params_file(), bytes, 0666, nullptr, false);
}

SoundFormat format_of(int32 formatCode, int32 rateCode)
{
    SoundFormat format;
    format.rate = audio_rate_for_code(rateCode);
    if (!audio_format_layout(formatCode, &format.bytesPerSample, &format.channels, &format.isFloat,
            &format.bigEndian))
        audio_format_layout(13, &format.bytesPerSample, &format.channels, &format.isFloat, &format.bigEndian);
    return format;
}

// The node's settings, read again when their file changes.
struct Settings {
    std::string sink = "wav";
    std::string wavFile = "/var/sound/output.wav";
    std::string alsaPCM = "default";
    bool fastClock = false;
    std::string capture = "silence";
    std::string captureFile;
    double tone = 440;
    std::string busy, fail;
    bool paramsFail = false;
    bool openFail = false;

    bool SameSink(const Settings& other) const
    {
        return sink == other.sink && wavFile == other.wavFile && alsaPCM == other.alsaPCM
            && fastClock == other.fastClock;
    }
    bool SameSource(const Settings& other) const
    {
        return capture == other.capture && captureFile == other.captureFile && tone == other.tone;
    }
};

Settings parse_settings(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    Settings settings;
    for (const auto& [key, value] : pairs) {
        if (key == "sink")
            settings.sink = value;
        else if (key == "wav_file")
            settings.wavFile = value;
        else if (key == "alsa_pcm")
            settings.alsaPCM = value;
        else if (key == "clock")
            settings.fastClock = value == "fast";
        else if (key == "capture")
            settings.capture = value;
        else if (key == "capture_file")
            settings.captureFile = value;
        else if (key == "tone")
            settings.tone = atof(value.c_str());
        else if (key == "busy")
            settings.busy = value;
        else if (key == "fail")
            settings.fail = value;
        else if (key == "params_fail")
            settings.paramsFail = value == "on" || value == "1";
        else if (key == "open_fail")
            settings.openFail = value == "on" || value == "1";
    }
    return settings;
}

// One stat of the settings file a call while it is unchanged.
DeviceSettingsCache<Settings> gSettings(kNode, parse_settings);

// A busy=N or fail=N setting that is due: counts it down (shared by every
// team through the settings file).
bool injection_due(const std::string& key, const std::string& value)
{
    if (value.empty() || value == "0" || value == "off")
        return false;
    if (value == "on")
        return true;
    long count = atol(value.c_str());
    if (count <= 0)
        return false;
    set_device_setting(kNode, key, count > 1 ? std::to_string(count - 1) : "");
    return true;
}

struct Queued {
    char* buffer;
    int32 size;
};

// One direction's queue and the thread that completes it.
class Channel {
public:
    Channel(bool playback, std::mutex* lock, const SoundParams* params)
        : fPlayback(playback), fLock(lock), fParams(params)
    {
    }

    void Start() { fThread = std::thread(&Channel::Run, this); }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> locked(*fLock);
            fQuit = true;
        }
        fWake.notify_all();
        if (fThread.joinable())
            fThread.join();
        // Whatever was still queued completes, so no waiter is left behind.
        for (size_t i = 0; i < fQueue.size(); i++)
            if (fSem >= 0)
                release_sem(fSem);
        fQueue.clear();
    }

    // fLock held by the caller.
    void SetSem(sem_id sem) { fSem = sem; }
    bool Full() const { return fQueue.size() >= kMaxQueued; }
    void Push(char* buffer, int32 size)
    {
        fQueue.push_back({buffer, size});
        fWake.notify_all();
    }
    // Drops what is queued (each completes) and returns once the thread no
    // longer touches a buffer, so the caller may reuse or free them.
    // fLock held through `locked`.
    void Flush(std::unique_lock<std::mutex>& locked)
    {
        size_t count = fQueue.size();
        fQueue.clear();
        for (size_t i = 0; i < count; i++)
            if (fSem >= 0)
                release_sem(fSem);
        fIdle.wait(locked, [&] { return !fWorking; });
    }
    int64 Frames() const { return fFrames; }

private:
    void Run()
    {
        bigtime_t clock = 0;
        std::unique_lock<std::mutex> locked(*fLock);
        for (;;) {
            if (fPlayback)
                PlayIdle(locked);
            else
                fWake.wait(locked, [&] { return fQuit || !fQueue.empty(); });
            if (fQuit)
                return;
            Queued item = fQueue.front();
            fWorking = true;
            SoundFormat format = format_of(fPlayback ? fParams->playbackFormat : fParams->captureFormat,
                fParams->rateCode);
            const bool recordsCd = !fPlayback && fParams->left.inputSource == 1;
            const bool cdMuted = fParams->left.cdMute != 0 && fParams->right.cdMute != 0;
            sem_id sem = fSem;
            locked.unlock();

            Settings settings = gSettings.Current();
            int32 dataBytes = std::max(0, item.size - int32(sizeof(AudioBufferHeader)));
            int32 frames = dataBytes / format.FrameSize();
            char* data = item.buffer + sizeof(AudioBufferHeader);
            if (fPlayback) {
                Play(settings, format, data, size_t(frames) * size_t(format.FrameSize()), cdMuted);
            } else {
                Record(settings, format, data, size_t(dataBytes));
                // With the CD as the input source, what the drives play is
                // recorded over what the input gives.
                if (recordsCd && fCdInput.Mix(format, settings.fastClock, data, size_t(dataBytes), &fMixed))
                    memcpy(data, fMixed.data(), fMixed.size());
            }
            {
                std::lock_guard<std::mutex> done(*fLock);
                fWorking = false;
            }
            fIdle.notify_all();
            if (!settings.fastClock) {
                // Completion at the rate's pace, on an absolute clock so
                // that buffers do not drift; after a gap it starts again.
                bigtime_t now = system_time();
                if (clock < now - 20000)
                    clock = now;
                clock += bigtime_t(frames) * 1000000 / std::max(1, format.rate);
                locked.lock();
                fWake.wait_for(locked, std::chrono::microseconds(std::max<bigtime_t>(0, clock - system_time())),
                    [&] { return fQuit; });
                if (fQuit)
                    return;
            } else {
                locked.lock();
            }
            // The buffer may have been flushed meanwhile.
            if (!fQueue.empty() && fQueue.front().buffer == item.buffer) {
                fQueue.pop_front();
                fFrames += frames;
                if (sem >= 0)
                    release_sem(sem);
            }
        }
    }

    // While nothing is queued for playback, the card's mixer still gives
    // what the CD drives play (the CD input does not go through the DAC):
    // on a real clock, every 20 ms while a drive plays the frames due since the queue ran dry
    // are the CD line over silence. Returns once a buffer is queued or the
    // channel quits. fLock held through `locked`.
    void PlayIdle(std::unique_lock<std::mutex>& locked)
    {
        bigtime_t since = system_time();
        int64 given = 0;   // frames given since then
        // While no drive plays, a look five times a second is enough: a
        // play that starts is taken from its first frame, up to a second
        // late, and then every 20 ms.
        bool heard = false;
        while (!fQuit && fQueue.empty()) {
            fWake.wait_for(locked, std::chrono::milliseconds(heard ? 20 : 200),
                [&] { return fQuit || !fQueue.empty(); });
            if (fQuit || !fQueue.empty())
                return;
            const SoundFormat format = format_of(fParams->playbackFormat, fParams->rateCode);
            const bool cdMuted = fParams->left.cdMute != 0 && fParams->right.cdMute != 0;
            locked.unlock();
            const Settings settings = gSettings.Current();
            const bigtime_t now = system_time();
            const int64 due = std::max<int64>(0, (now - since) * format.rate / 1000000 - given);
            // Never more than a second at once (the thread was held up).
            // A play first heard after a silent look began somewhere in
            // the long interval; all the frames due since that look would
            // run ahead of the drive's clock. The short interval's frames
            // keep the card at or behind it, and what it is behind by
            // still comes once the play ends.
            const int64 frames = std::min<int64>(due, heard ? format.rate : format.rate / 50);
            given += due;
            heard = false;
            if (!settings.fastClock && !cdMuted && frames > 0) {
                const size_t bytes = size_t(frames) * size_t(format.FrameSize());
                fSilence.assign(bytes, char(format.bytesPerSample == 1 ? 0x80 : 0));
                heard = fCdInput.Mix(format, false, fSilence.data(), bytes, &fMixed);
                if (heard) {
                    OpenSink(settings, format);
                    fSink->Write(fMixed.data(), bytes);
                }
            }
            locked.lock();
        }
    }

    void OpenSink(const Settings& settings, const SoundFormat& format)
    {
        if (!fSink || !settings.SameSink(fSinkSettings) || !(format == fSinkFormat)) {
            fSink.reset();
            fSinkSettings = settings;
            fSinkFormat = format;
            if (settings.sink == "null")
                fSink = make_null_sink();
            else if (settings.sink == "alsa")
                fSink = make_alsa_sink(settings.alsaPCM, format);
            else
                fSink = make_wav_sink(map_system_path(settings.wavFile), format, settings.fastClock);
            if (!fSink)
                fSink = make_null_sink();   // reported by the sink; sound is dropped
        }
    }

    void Play(const Settings& settings, const SoundFormat& format, const char* data, size_t bytes, bool cdMuted)
    {
        OpenSink(settings, format);
        // The CD drives' line is summed in while a drive plays.
        if (!cdMuted && fCdInput.Mix(format, settings.fastClock, data, bytes, &fMixed)) {
            fSink->Write(fMixed.data(), bytes);
            return;
        }
        fSink->Write(data, bytes);
    }

    void Record(const Settings& settings, const SoundFormat& format, char* data, size_t bytes)
    {
        if (!fSource || !settings.SameSource(fSourceSettings) || !(format == fSourceFormat)) {
            fSourceSettings = settings;
            fSourceFormat = format;
            if (settings.capture == "wav")
                fSource = make_wav_source(map_system_path(settings.captureFile), format);
            else if (settings.capture == "tone")
                fSource = make_tone_source(settings.tone, format);
            else
                fSource = make_silence_source(format);
        }
        fSource->Read(data, bytes);
    }

    const bool fPlayback;
    std::mutex* fLock;
    const SoundParams* fParams;
    std::condition_variable fWake;
    std::condition_variable fIdle;
    bool fWorking = false;   // the thread reads or fills a buffer
    std::deque<Queued> fQueue;
    sem_id fSem = -1;
    bool fQuit = false;
    int64 fFrames = 0;
    std::thread fThread;
    // The channel thread's own.
    std::unique_ptr<SoundSink> fSink;
    Settings fSinkSettings;
    SoundFormat fSinkFormat;
    CdInput fCdInput;
    std::vector<char> fMixed;
    std::vector<char> fSilence;
    std::unique_ptr<SoundSource> fSource;
    Settings fSourceSettings;
    SoundFormat fSourceFormat;
};

class SoundHandle : public DeviceHandle {
public:
    explicit SoundHandle(int fd)
        : DeviceHandle(fd), fParams(load_params()), fPlayback(true, &fLock, &fParams),
          fCapture(false, &fLock, &fParams)
    {
        fPlayback.Start();
        fCapture.Start();
    }
    ~SoundHandle() override
    {
        fPlayback.Stop();
        fCapture.Stop();
    }

    bool IsStream() const override { return true; }
    ssize_t Read(off_t, void*, size_t) override { return Y_NOT_ALLOWED; }
    ssize_t Write(off_t, const void*, size_t) override { return Y_NOT_ALLOWED; }

    status_t Control(uint32 op, void* buffer, size_t size) override
    {
        switch (op) {
        case SOUND_GET_PARAMS: {
            if (buffer == nullptr || (size != 0 && size < sizeof(SoundParams)))
                return Y_BAD_VALUE;
            if (gSettings.Current().paramsFail)
                return Y_IO_ERROR;
            std::lock_guard<std::mutex> locked(fLock);
            memcpy(buffer, &fParams, sizeof(fParams));
            return Y_OK;
        }
        case SOUND_SET_PARAMS: {
            if (buffer == nullptr || (size != 0 && size < sizeof(SoundParams)))
                return Y_BAD_VALUE;
            if (gSettings.Current().paramsFail)
                return Y_IO_ERROR;
            std::lock_guard<std::mutex> locked(fLock);
            memcpy(&fParams, buffer, sizeof(fParams));
            store_params(fParams);
            return Y_OK;
        }
        case SOUND_SET_PLAYBACK_COMPLETION_SEM:
        case SOUND_SET_CAPTURE_COMPLETION_SEM: {
            if (buffer == nullptr || (size != 0 && size < sizeof(sem_id)))
                return Y_BAD_VALUE;
            sem_id sem;
            memcpy(&sem, buffer, sizeof(sem));
            int32 count;
            if (sem >= 0 && get_sem_count(sem, &count) != Y_OK)
                return Y_BAD_SEM_ID;
            std::lock_guard<std::mutex> locked(fLock);
            (op == SOUND_SET_PLAYBACK_COMPLETION_SEM ? fPlayback : fCapture).SetSem(sem);
            return Y_OK;
        }
        case SOUND_GET_PLAYBACK_FRAMES:
        case SOUND_GET_CAPTURE_FRAMES: {
            if (buffer == nullptr || (size != 0 && size < sizeof(int64)))
                return Y_BAD_VALUE;
            std::lock_guard<std::mutex> locked(fLock);
            int64 frames = (op == SOUND_GET_PLAYBACK_FRAMES ? fPlayback : fCapture).Frames();
            memcpy(buffer, &frames, sizeof(frames));
            return Y_OK;
        }
        case SOUND_FLUSH_PLAYBACK:
        case SOUND_FLUSH_CAPTURE: {
            std::unique_lock<std::mutex> locked(fLock);
            (op == SOUND_FLUSH_PLAYBACK ? fPlayback : fCapture).Flush(locked);
            return Y_OK;
        }
        case SOUND_WRITE_BUFFER:
        case SOUND_READ_BUFFER: {
            int32 bufferSize;
            status_t status = CheckBuffer(buffer, size, &bufferSize);
            if (status != Y_OK)
                return status;
            Settings settings = gSettings.Current();
            if (injection_due("busy", settings.busy))
                return AUDIO_BUSY;
            if (injection_due("fail", settings.fail))
                return Y_IO_ERROR;
            std::lock_guard<std::mutex> locked(fLock);
            Channel& channel = op == SOUND_WRITE_BUFFER ? fPlayback : fCapture;
            if (channel.Full())
                return AUDIO_BUSY;
            channel.Push(static_cast<char*>(buffer), bufferSize);
            return Y_OK;
        }
        case SOUND_PREPARE_BUFFER: {
            int32 bufferSize;
            return CheckBuffer(buffer, size, &bufferSize);
        }
        default:
            return Y_BAD_VALUE;
        }
    }

private:
    // A buffer is a header whose size field gives the whole size.
    static status_t CheckBuffer(void* buffer, size_t size, int32* bufferSize)
    {
        if (buffer == nullptr || (size != 0 && size < sizeof(AudioBufferHeader)))
            return Y_BAD_VALUE;
        AudioBufferHeader header;
        memcpy(&header, buffer, sizeof(header));
        if (header.size <= int32(sizeof(AudioBufferHeader)) || header.size > kMaxBufferBytes
            || (size != 0 && size_t(header.size) > size))
            return Y_BAD_VALUE;
        *bufferSize = header.size;
        return Y_OK;
    }

    std::mutex fLock;
    SoundParams fParams;   // guarded by fLock
    Channel fPlayback;
    Channel fCapture;
};

class SoundDriver : public DeviceDriver {
public:
    const char* Name() const override { return "sound"; }
    std::vector<std::string> Paths() const override { return {kNode}; }
    void Publish() override { publish_device_node(kNode); }

    status_t Open(const std::string& path, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        if (path != kNode)
            return Y_ENTRY_NOT_FOUND;
        if (gSettings.Current().openFail)
            return Y_BUSY;
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            return status_from_errno(errno);
        handle->reset(new SoundHandle(fd));
        return Y_OK;
    }

    std::vector<std::pair<std::string, std::string>> Describe(const std::string&) override
    {
        SoundParams params = load_params();
        Settings settings = gSettings.Current();
        return {
            {"sink", settings.sink},
            {"clock", settings.fastClock ? "fast" : "real"},
            {"wav_file", settings.wavFile},
            {"capture", settings.capture},
            {"rate", std::to_string(audio_rate_for_code(params.rateCode))},
            {"playback_format", std::to_string(params.playbackFormat)},
            {"capture_format", std::to_string(params.captureFormat)},
        };
    }
};

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    static SoundDriver driver;
    return &driver;
}
