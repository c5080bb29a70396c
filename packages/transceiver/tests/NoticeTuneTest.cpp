// The transceiver's notice tune on the software synthesizer, heard through
// the audio server and the sound card's fast-clock WAV sink. On the fast
// clock the card plays far faster than real time, so the tune's 130 ms
// waits become long stretches and its four sounds (notes 60, 65, 70, then
// 60 and 65 together) stand apart in the file. Each is recognised by the
// spectrum it adds against the engine's offline render of the same notes.

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <algorithm>
#include <bit>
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

// A note struck, with its velocity.
struct Struck {
    int note;
    int velocity;
};

// The tune's four steps, as it plays them a wait apart: the notes each
// strikes and the notes each ends first (note 65 ends and is struck again).
struct Step {
    std::vector<int> ends;
    std::vector<Struck> strikes;
};
const Step kTune[4] = {
    {{}, {{60, 65}}},
    {{}, {{65, 70}}},
    {{60}, {{70, 75}}},
    {{65, 70}, {{65, 80}, {60, 80}}},
};

// What the steps from `first` to `last` sound as when they come in one
// slice (the stream was held up through the waits between them): the notes
// struck among them and not ended among them.
std::vector<Struck> chord(size_t first, size_t last)
{
    std::vector<Struck> on;
    for (size_t i = first; i <= last; i++) {
        for (int n : kTune[i].ends)
            std::erase_if(on, [n](const Struck& s) { return s.note == n; });
        for (Struck s : kTune[i].strikes)
            on.push_back(s);
    }
    return on;
}

// The tune's sounds, each alone, three seconds apart, as a MIDI file (480
// ticks a beat at 120 beats a minute: 960 ticks a second).
std::string reference_song(const std::vector<std::vector<Struck>>& sounds)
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
    for (const std::vector<Struck>& sound : sounds) {
        for (Struck s : sound)
            event(0, {0x90, s.note, s.velocity});
        for (size_t i = 0; i < sound.size(); i++)
            event(i == 0 ? 1440 : 0, {0x80, sound[i].note, 0});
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

// The steps of the tune in groups heard as one sound each: `ends` holds
// the last step of each group.
struct Grouping {
    std::vector<size_t> ends;
    std::vector<std::vector<Struck>> Sounds() const
    {
        std::vector<std::vector<Struck>> sounds;
        for (size_t g = 0; g < ends.size(); g++)
            sounds.push_back(chord(g == 0 ? 0 : ends[g - 1] + 1, ends[g]));
        return sounds;
    }
};

// The groupings of the four steps, in order, into `count` sounds.
std::vector<Grouping> groupings(size_t count)
{
    std::vector<Grouping> out;
    for (unsigned cuts = 8; cuts-- > 0;) {
        if (size_t(std::popcount(cuts)) + 1 != count)
            continue;
        Grouping g;
        for (size_t i = 0; i < 3; i++)
            if (cuts & (1u << i))
                g.ends.push_back(i);
        g.ends.push_back(3);
        out.push_back(g);
    }
    return out;
}

// The engine's offline render of the sounds, each alone: its spectra and
// where its sounds start.
struct Reference {
    Spectra spectra;
    std::vector<size_t> starts;
};

Reference render_reference(const std::vector<std::vector<Struck>>& sounds)
{
    std::string instruments = system_path("/boot/verdan/etc/synth/big_synth.sy");
    std::string song = reference_song(sounds);
    eng::OfflineOptions options;
    options.rateCode = 1;  // the synthesizer's 22050 Hz
    options.interpolation = Y_LINEAR_INTERPOLATION;
    options.reverbType = Y_REVERB_BALLROOM;
    std::vector<int16_t> frames;
    Reference out;
    EXPECT_EQ(eng::RenderMidiOffline(instruments.c_str(), song.data(), song.size(), options, &frames), 0);
    Sound reference;
    reference.rate = 22050;
    for (size_t i = 0; i + 1 < frames.size(); i += 2)
        reference.mono.push_back((frames[i] + frames[i + 1]) / 2.0);
    out.spectra = spectra(reference);
    out.starts = onsets(out.spectra);
    return out;
}

}   // namespace

TEST_F(NoticeTuneTest, PlaysItsFourSoundsOnTheSynthesizer)
{
    // The references of every grouping, rendered while the team has no
    // synthesizer of its own (the offline render needs the engine).
    std::vector<std::vector<Grouping>> candidates(5);
    std::vector<std::vector<Reference>> references(5);
    for (size_t count = 1; count <= 4; count++) {
        candidates[count] = groupings(count);
        for (const Grouping& g : candidates[count]) {
            references[count].push_back(render_reference(g.Sounds()));
            ASSERT_EQ(references[count].back().starts.size(), count);
        }
    }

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
    ASSERT_GE(starts.size(), 1u) << "the tune was not heard";
    ASSERT_LE(starts.size(), 4u) << "the tune has four sounds; heard at" << at << " s of "
                                 << double(heard.mono.size()) / heard.rate;

    // The tune stamps each step with the time it is played at, which the
    // synthesizer takes for its stream's present. A stream held up through
    // one of the tune's waits (a loaded machine) takes the steps on either
    // side in one slice, where they sound as one: fewer sounds, each the
    // notes its steps leave on. The heard sounds are matched against the
    // references of the groupings of that many sounds, and the closest is
    // taken: steps each alone whenever four sounds are heard.
    const size_t count = starts.size();
    std::vector<std::vector<double>> ours;
    for (size_t i = 0; i < count; i++)
        ours.push_back(added(heardSpectra, starts[i], i + 1 < count ? starts[i + 1] : SIZE_MAX));
    std::vector<std::vector<std::vector<double>>> matches;   // grouping, heard sound, reference sound
    size_t chosen = 0;
    double chosenScore = -1e9;
    for (size_t g = 0; g < candidates[count].size(); g++) {
        const Reference& r = references[count][g];
        std::vector<std::vector<double>> m(count, std::vector<double>(count));
        double score = 0;
        for (size_t i = 0; i < count; i++) {
            for (size_t k = 0; k < count; k++)
                m[i][k] = correlation(ours[i], added(r.spectra, r.starts[k], SIZE_MAX));
            score += m[i][i];
        }
        matches.push_back(m);
        if (score > chosenScore) {
            chosenScore = score;
            chosen = g;
        }
    }
    std::string grouping;
    for (size_t end : candidates[count][chosen].ends)
        grouping += " " + std::to_string(end + 1);
    // What each sound adds is most like its own reference.
    for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        const std::vector<double>& m = matches[chosen][i];
        size_t best = size_t(std::max_element(m.begin(), m.end()) - m.begin());
        EXPECT_EQ(best, i) << "at" << at << ", the steps heard up to" << grouping;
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
