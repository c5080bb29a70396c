// The transceiver's notice tune on the software synthesizer, heard through
// the audio server and the sound card's fast-clock WAV sink. On the fast
// clock the card plays far faster than real time, so the tune's 130 ms
// waits become long stretches and its four sounds (notes 60, 65, 70, then
// 60 and 65 together) stand apart in the file. Each is recognised by the
// spectrum it adds against the engine's offline render of the same notes.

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

// A sound's spectrum every 10 ms: the power in bands of a semitone, MIDI
// notes 40 to 120, so sampling rates compare.
struct Spectra {
    std::vector<std::vector<double>> power;
    double peak = 0;  // of a frame's total
};

constexpr int kBands = 81;

Spectra spectra(const Sound& s)
{
    // Windows of 93 ms at any rate, so the bins fall on the same frequencies.
    size_t n = 256;
    while (double(n) < s.rate * 0.09)
        n <<= 1;
    const size_t hop = size_t(s.rate / 100);
    std::vector<int> band(n / 2, -1);
    for (size_t k = 1; k < n / 2; k++) {
        int b = int(std::lround(69 + 12 * std::log2(double(k) * s.rate / double(n) / 440))) - 40;
        band[k] = b >= 0 && b < kBands ? b : -1;
    }
    Spectra out;
    for (size_t start = 0; start + n <= s.mono.size(); start += hop) {
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < n; i++)
            a[i] = s.mono[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n)));
        fft(a);
        std::vector<double> p(kBands, 0);
        double total = 0;
        for (size_t k = 1; k < n / 2; k++) {
            if (band[k] >= 0) {
                p[size_t(band[k])] += std::norm(a[k]);
                total += std::norm(a[k]);
            }
        }
        out.peak = std::max(out.peak, total);
        out.power.push_back(std::move(p));
    }
    return out;
}

// Where sounds start: frames whose bands rise the most against 20 ms before
// (in dB, summed over the bands that rise), at least 15% of the largest such
// rise and the largest within 50 ms. A new note rises in bands the sounds
// before it leave weak, so it is found even over their tails, however close
// the card's fast clock has put the notes.
std::vector<size_t> onsets(const Spectra& s)
{
    const double floor = s.peak * 1e-6;
    std::vector<double> flux(s.power.size(), 0), total(s.power.size(), 0);
    for (size_t f = 0; f < s.power.size(); f++) {
        for (int b = 0; b < kBands; b++) {
            total[f] += s.power[f][size_t(b)];
            // Before the file's start it was silent.
            double before = f >= 2 ? s.power[f - 2][size_t(b)] : 0;
            flux[f] += std::max(0.0, 10 * std::log10((s.power[f][size_t(b)] + floor) / (before + floor)));
        }
    }
    double most = 0;
    for (double v : flux)
        most = std::max(most, v);
    std::vector<size_t> found;
    for (size_t f = 0; f < flux.size(); f++) {
        if (flux[f] < 0.15 * most || total[f] < s.peak / 1000)
            continue;
        bool largest = true;
        for (size_t g = f < 5 ? 0 : f - 5; g <= f + 5 && g < flux.size(); g++)
            largest = largest && (flux[g] < flux[f] || (flux[g] == flux[f] && g >= f));
        if (largest)
            found.push_back(f);
    }
    return found;
}

// What a sound starting at frame f adds: the power of its first 250 ms (up
// to the next sound) less what sounded just before it, in dB.
std::vector<double> added(const Spectra& s, size_t f, size_t next)
{
    const double floor = s.peak * 1e-4;
    std::vector<double> out(kBands, 0);
    size_t count = 0;
    for (size_t g = f + 1; g <= f + 25 && g < next && g < s.power.size(); g++, count++)
        for (int b = 0; b < kBands; b++)
            out[size_t(b)] += s.power[g][size_t(b)];
    const std::vector<double>& before = s.power[f < 3 ? 0 : f - 3];
    for (int b = 0; b < kBands; b++) {
        double mean = count > 0 ? out[size_t(b)] / double(count) : 0;
        double rest = f < 3 ? 0 : before[size_t(b)];
        out[size_t(b)] = 10 * std::log10(std::max(mean - rest, 0.0) + floor);
    }
    return out;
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
        // A server that quits before serving says why in its log.
        ASSERT_EQ(fServices.StartSoundhub(), Y_OK) << read_file(system_path("/boot/var/log/Soundhub.log"));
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
    Spectra referenceSpectra = spectra(reference);
    std::vector<size_t> referenceStarts = onsets(referenceSpectra);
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
    Spectra heardSpectra = spectra(heard);
    std::vector<size_t> starts = onsets(heardSpectra);
    std::string at;
    for (size_t f : starts)
        at += " " + std::to_string(double(f) / 100);
    ASSERT_EQ(starts.size(), 4u) << "the tune has four sounds; heard at" << at << " s of "
                                 << double(heard.mono.size()) / heard.rate;

    // What each sound adds is most like its own reference.
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        std::vector<double> ours = added(heardSpectra, starts[i], i + 1 < 4 ? starts[i + 1] : SIZE_MAX);
        size_t best = 0;
        double bestValue = -2;
        for (size_t k = 0; k < 4; k++) {
            double c = correlation(ours, added(referenceSpectra, referenceStarts[k], SIZE_MAX));
            if (c > bestValue) {
                bestValue = c;
                best = k;
            }
        }
        EXPECT_EQ(best, i) << "at" << at;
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
    Sound heard = read_wav(fWav);
    EXPECT_FALSE(heard.rate > 0 && onsets(spectra(heard)).empty()) << "the beep was not heard";
    EXPECT_GT(heard.rate, 0);
}
