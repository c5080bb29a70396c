// synthbank builds both instrument files from the installed General MIDI
// bank, every new system root has them, and the engine plays from them.
#include <gtest/gtest.h>
#include <testing/TestRoot.h>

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
