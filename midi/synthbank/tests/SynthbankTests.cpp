// synthbank builds both instrument files from the installed General MIDI
// bank, every new system root has them, and the engine plays from them.
#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <math.h>
#include <sys/stat.h>

#include <filesystem>

#include "EngineInternal.h"

namespace {

const char* kBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(Synthbank, BuildsBothFilesFromTheGmBank)
{
    ASSERT_TRUE(Exists(kBank)) << "the General MIDI bank is needed (package fluid-soundfont-gm)";
    std::string folder = verdan_test::root_path() + "/bank";
    std::filesystem::create_directories(folder);
    int status = 0;
    std::string out = verdan_test::run_command(verdan_test::bin_path("synthbank") + " " + kBank + " " + folder, &status);
    ASSERT_EQ(status, 0) << out;
    for (const char* name : {"big_synth.sy", "little_synth.sy"}) {
        std::string path = folder + "/" + name;
        eng::ResourceFile* f = eng::OpenResourceFile(path.c_str(), false);
        ASSERT_NE(f, nullptr) << name;
        // Every General MIDI program and the standard drum notes are there.
        for (int32_t id : {0, 40, 73, 127, 128 + 35, 128 + 38, 128 + 42}) {
            uint32_t length = 0;
            bool owned = false;
            void* data = eng::GetFileResource(f, eng::FourCC("INST"), id, &length, &owned);
            EXPECT_NE(data, nullptr) << name << " INST " << id;
            if (owned)
                EngDisposePtr(data);
        }
        // Its samples parse, at the file's rate at most.
        int32_t id = 0;
        uint32_t length = 0;
        bool owned = false;
        void* snd = eng::GetIndexedResource(eng::FourCC("snd "), 0, &id, nullptr, &length, &owned);
        ASSERT_NE(snd, nullptr);
        eng::Sample sample{};
        EXPECT_EQ(eng::ParseSound((const uint8_t*)snd, length, &sample), eng::kEngOk);
        EXPECT_EQ(sample.bits, 16);
        double rate = sample.rate / 65536.0;
        EXPECT_LE(rate, std::string(name) == "little_synth.sy" ? 22050 * 1.01 : 48000 * 1.07);
        EngDisposePtr(sample.block);
        if (owned)
            EngDisposePtr(snd);
        eng::CloseResourceFile(f);
    }
    // A bank that is not a SoundFont is refused.
    out = verdan_test::run_command(verdan_test::bin_path("synthbank") + " /etc/hostname " + folder + " 2>&1", &status);
    EXPECT_NE(status, 0);
}

TEST(Synthbank, EveryNewRootHasTheInstrumentFiles)
{
    for (const char* name : {"big_synth.sy", "little_synth.sy"})
        EXPECT_TRUE(Exists(verdan_test::system_path(std::string("/boot/verdan/etc/synth/") + name))) << name;
}

// The bank's releases fall evenly in dB while the engine ramps straight
// between stages: every release comes down in steps of at most 20 dB, so a
// long tail does not hang at -20 dB under the next note (checked where the
// sustain is within 6 dB of full, so rounding keeps the steps). The Church Organ
// releases over 1348 timecents (2.18 s) at velocity 100: -20 dB after a fifth
// of that.
TEST(Synthbank, ReleasesFallInStepsOfTwentyDecibels)
{
    std::string path = verdan_test::system_path("/boot/verdan/etc/synth/big_synth.sy");
    eng::ResourceFile* f = eng::OpenResourceFile(path.c_str(), false);
    ASSERT_NE(f, nullptr);
    auto db = [](double ratio) { return 20 * log10(ratio); };
    for (int32_t id = 0; id < 128; id++) {
        uint32_t length = 0;
        bool owned = false;
        void* data = eng::GetFileResource(f, eng::FourCC("INST"), id, &length, &owned);
        ASSERT_NE(data, nullptr) << id;
        eng::Instrument inst{};
        ASSERT_TRUE(eng::ParseInstrument((const uint8_t*)data, length, &inst)) << id;
        const eng::EnvelopeStage* stages = inst.envelope.stages;
        int sustain = -1;
        for (int s = 0; s < eng::kMaxStages; s++)
            if (stages[s].kind == eng::FourCC("SUST") && sustain < 0)
                sustain = s;
        ASSERT_GE(sustain, 0) << id;
        bool loud = stages[sustain].level >= 2048;
        int32_t previous = stages[sustain].level;
        int last = sustain + 1;
        for (; last < eng::kMaxStages && stages[last].kind == eng::FourCC("RELS"); last++) {
            EXPECT_LE(stages[last].level, previous) << id;
            if (loud) {
                EXPECT_LT(stages[last].level, previous) << id;
                EXPECT_GE(db(double(stages[last].level) / previous), -22.0) << id;  // levels of 2 or 3 round
            }
            previous = stages[last].level;
        }
        ASSERT_LT(last, eng::kMaxStages) << id;
        EXPECT_EQ(stages[last].kind, eng::FourCC("LAST")) << id;
        EXPECT_EQ(stages[last].level, 0) << id;
        if (loud) {
            EXPECT_LE(db(double(previous) / stages[sustain].level), -19.5) << id;
        }
        if (id == 19) {
            EXPECT_TRUE(loud);
            EXPECT_EQ(last - sustain - 1, 3);
            // Stage times are scaled by 11000/11610, the engine's step per slice.
            double seconds = stages[sustain + 1].time / 1e6 * 11610.0 / 11000.0;
            EXPECT_NEAR(seconds, pow(2.0, 1348 / 1200.0) / 5, 0.01);
        }
        EngDisposePtr(inst.splits);
        if (owned)
            EngDisposePtr(data);
    }
    eng::CloseResourceFile(f);
}
