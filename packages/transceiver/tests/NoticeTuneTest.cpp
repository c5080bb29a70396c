// The transceiver's notice tune on the software synthesizer, heard through
// the audio server and the sound card's fast-clock WAV sink. On the fast
// clock the card plays far faster than real time, so the tune's 130 ms
// waits become long silences and each of its four sounds (notes 60, 65, 70,
// then 60 and 65 together) stands alone in the file. Each is recognised
// by its spectrum against the engine's offline render of the same notes.

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Offline.h"
#include "YMessenger.h"
#include "ground/DeviceDriver.h"
#include "ground/Status.h"
#include "stream/AudioProtocol.h"
#include "tonal/Synth.h"
#include "transceiver/TrollApp.h"

using namespace verdan_test;

namespace {

const char* kCard = "/dev/old/sound";

struct Sound {
    std::vector<double> mono;
    int32 rate = 0;
};

Sound read_wav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Sound sound;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0)
        return sound;
    int16 channels;
    memcpy(&channels, bytes.data() + 22, 2);
    memcpy(&sound.rate, bytes.data() + 24, 4);
    size_t frames = (bytes.size() - 44) / (2 * size_t(channels));
    const int16* data = reinterpret_cast<const int16*>(bytes.data() + 44);
    for (size_t f = 0; f < frames; f++) {
        double sum = 0;
        for (int c = 0; c < channels; c++)
            sum += data[f * channels + c];
        sound.mono.push_back(sum / channels);
    }
    return sound;
}

// Where sounds start: the 10 ms level rises above 1/100 of the loudest, and
// the half second before its last 100 ms stayed below 1/1000 (or came
// before the start of the file).
std::vector<size_t> onsets(const Sound& s)
{
    size_t hop = size_t(s.rate / 100);
    std::vector<double> level;
    for (size_t i = 0; i + hop <= s.mono.size(); i += hop) {
        double sum = 0;
        for (size_t k = i; k < i + hop; k++)
            sum += s.mono[k] * s.mono[k];
        level.push_back(std::sqrt(sum / hop));
    }
    double peak = 0;
    for (double l : level)
        peak = std::max(peak, l);
    std::vector<size_t> found;
    for (size_t i = 0; i < level.size(); i++) {
        if (level[i] <= peak / 100 || (!found.empty() && i * hop < found.back() + 60 * hop))
            continue;
        bool quiet = true;
        for (size_t k = i < 60 ? 0 : i - 60; k + 10 < i; k++)
            quiet = quiet && level[k] < peak / 1000;
        if (quiet)
            found.push_back(i * hop);
    }
    return found;
}

void fft(std::vector<std::complex<double>>& a)
{
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> x = 1;
            for (size_t k = 0; k < len / 2; k++, x *= w) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * x;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The energy of a sound's first quarter second in bands of a semitone
// (MIDI notes 40 to 120), in dB: comparable across sampling rates.
std::vector<double> bands(const Sound& s, size_t start)
{
    size_t n = 1;
    while (n < size_t(s.rate / 4))
        n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n && start + i < s.mono.size(); i++)
        a[i] = s.mono[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n)));
    fft(a);
    std::vector<double> energy(81, 1e-3);
    for (size_t k = 1; k < n / 2; k++) {
        double hz = double(k) * s.rate / double(n);
        double note = 69 + 12 * std::log2(hz / 440);
        int band = int(std::lround(note)) - 40;
        if (band >= 0 && band <= 80)
            energy[size_t(band)] += std::norm(a[k]);
    }
    for (double& e : energy)
        e = 10 * std::log10(e);
    return energy;
}

double correlation(const std::vector<double>& x, const std::vector<double>& y)
{
    double mx = 0, my = 0;
    for (size_t i = 0; i < x.size(); i++) {
        mx += x[i] / double(x.size());
        my += y[i] / double(y.size());
    }
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < x.size(); i++) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

void put_be(std::string& b, uint32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        b.push_back(char(v >> (8 * i)));
}

// The tune's four sounds, three seconds apart, as a MIDI file (480 ticks a
// beat at 120 beats a minute: 960 ticks a second).
std::string reference_song()
{
    std::string track;
    auto event = [&](uint32 delta, std::initializer_list<int> bytes) {
        uint32 buffer = delta & 0x7F;
        while (delta >>= 7)
            buffer = (buffer << 8) | 0x80 | (delta & 0x7F);
        for (;;) {
            track.push_back(char(buffer & 0xFF));
            if (!(buffer & 0x80))
                break;
            buffer >>= 8;
        }
        for (int b : bytes)
            track.push_back(char(b));
    };
    event(0, {0xC0, 55});
    const int sounds[4][3] = {{60, -1, 65}, {65, -1, 70}, {70, -1, 75}, {65, 60, 80}};
    for (auto& s : sounds) {
        event(0, {0x90, s[0], s[2]});
        if (s[1] >= 0)
            event(0, {0x90, s[1], s[2]});
        event(1440, {0x80, s[0], 0});
        if (s[1] >= 0)
            event(0, {0x80, s[1], 0});
        event(1440, {0xB0, 123, 0});
    }
    event(0, {0xFF, 0x2F, 0x00});
    std::string file = "MThd";
    put_be(file, 6, 4);
    put_be(file, 0, 2);
    put_be(file, 1, 2);
    put_be(file, 480, 2);
    file += "MTrk";
    put_be(file, uint32(track.size()), 4);
    return file + track;
}

class NoticeTuneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fWav = root_path() + "/tune.wav";
        ASSERT_EQ(set_device_setting(kCard, "sink", "wav"), Y_OK);
        ASSERT_EQ(set_device_setting(kCard, "wav_file", fWav.c_str()), Y_OK);
        ASSERT_EQ(set_device_setting(kCard, "clock", "fast"), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
        ASSERT_TRUE(wait_until([] { return YMessenger(AUDIO_SERVER_SIGNATURE).IsValid(); }, 20000000));
    }

    std::string fWav;
    Services fServices;
};

}   // namespace

TEST_F(NoticeTuneTest, PlaysItsFourSoundsOnTheSynthesizer)
{
    std::string instruments = system_path("/boot/verdan/etc/synth/big_synth.sy");
    std::string song = reference_song();
    eng::OfflineOptions options;
    options.rateCode = 1;  // the synthesizer's 22050 Hz
    options.interpolation = Y_LINEAR_INTERPOLATION;
    options.reverbType = Y_REVERB_BALLROOM;
    std::vector<int16_t> frames;
    ASSERT_EQ(eng::RenderMidiOffline(instruments.c_str(), song.data(), song.size(), options, &frames), 0);
    Sound reference;
    reference.rate = 22050;
    for (size_t i = 0; i + 1 < frames.size(); i += 2)
        reference.mono.push_back((frames[i] + frames[i + 1]) / 2.0);
    std::vector<size_t> referenceStarts = onsets(reference);
    ASSERT_EQ(referenceStarts.size(), 4u);

    bool beeped = true;
    ASSERT_EQ(PlayNoticeTune(&beeped), Y_OK);
    EXPECT_FALSE(beeped);
    // The tune leaves no synthesizer running in the team.
    EXPECT_EQ(yeb_synth, nullptr);
    // The server plays out what it has as it quits.
    fServices.StopAll();
    Sound heard = read_wav(fWav);
    ASSERT_GT(heard.rate, 0) << "no WAV file from the card";
    std::vector<size_t> starts = onsets(heard);
    std::string at;
    for (size_t s : starts)
        at += " " + std::to_string(double(s) / heard.rate);
    ASSERT_EQ(starts.size(), 4u) << "the tune has four sounds; heard at" << at << " s of " << double(heard.mono.size()) / heard.rate;

    // Every sound is most like its own reference, and closely so.
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        std::vector<double> ours = bands(heard, starts[i]);
        size_t best = 0;
        double bestValue = -2, own = 0;
        for (size_t k = 0; k < 4; k++) {
            double c = correlation(ours, bands(reference, referenceStarts[k]));
            if (k == i)
                own = c;
            if (c > bestValue) {
                bestValue = c;
                best = k;
            }
        }
        EXPECT_EQ(best, i);
        EXPECT_GT(own, 0.97);
    }
}

TEST_F(NoticeTuneTest, WithoutInstrumentsItBeeps)
{
    // A root without instrument files: the synthesizer cannot play.
    const char* names[] = {"big_synth.sy", "little_synth.sy"};
    for (const char* name : names) {
        std::string path = system_path(std::string("/boot/verdan/etc/synth/") + name);
        ASSERT_EQ(::rename(path.c_str(), (path + ".away").c_str()), 0) << name;
    }
    bool beeped = false;
    EXPECT_EQ(PlayNoticeTune(&beeped), Y_OK);
    EXPECT_TRUE(beeped);
    for (const char* name : names) {
        std::string path = system_path(std::string("/boot/verdan/etc/synth/") + name);
        EXPECT_EQ(::rename((path + ".away").c_str(), path.c_str()), 0) << name;
    }
    fServices.StopAll();
    EXPECT_FALSE(onsets(read_wav(fWav)).empty()) << "the beep was not heard";
}
