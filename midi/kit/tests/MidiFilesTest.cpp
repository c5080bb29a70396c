// Real standard MIDI files (planetblupi-music-midi, openttd-openmsx)
// through the store: what it reads and plays, and what it writes, against
// python3-mido and midicsv (smf_check.py).

#include "MidiRecorder.h"

#include <tonal/MidiStore.h>

#include "Entry.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>

using namespace verdan_test;

namespace {

struct Collection {
    const char* folder;
    const char* package;
};

const Collection kCollections[] = {
    {"/usr/share/planetblupi/music", "planetblupi-music-midi"},
    {"/usr/share/games/openttd/baseset/openmsx", "openttd-openmsx"},
};

std::vector<std::string> midi_files()
{
    std::vector<std::string> files;
    for (const Collection& collection : kCollections) {
        DIR* folder = opendir(collection.folder);
        if (folder == nullptr)
            continue;
        std::vector<std::string> names;
        while (struct dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".mid")
                names.push_back(std::string(collection.folder) + "/" + name);
        }
        closedir(folder);
        std::sort(names.begin(), names.end());
        files.insert(files.end(), names.begin(), names.end());
    }
    return files;
}

std::string check_script()
{
    return std::string(VERDAN_SOURCE_DIR) + "/midi/kit/tests/smf_check.py";
}

TEST(MidiFilesTest, ReferenceFilesAndToolsAreInstalled)
{
    for (const Collection& collection : kCollections) {
        DIR* folder = opendir(collection.folder);
        EXPECT_NE(folder, nullptr) << collection.folder << " is missing: install the package " << collection.package;
        if (folder != nullptr)
            closedir(folder);
    }
    int status = -1;
    std::string output = run_command("/usr/bin/python3 -c 'import mido'", &status);
    EXPECT_EQ(status, 0) << "python3-mido is missing (package python3-mido): " << output;
    run_command("midicsv -u > /dev/null", &status);
    EXPECT_NE(status, 127) << "midicsv is missing (package midicsv)";
}

class MidiFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MidiFileTest, ImportPlayAndExportAgreeWithMido)
{
    const std::string original = GetParam();
    YMidiStore store;
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(original.c_str(), &ref), Y_OK);
    ASSERT_EQ(store.Import(&ref), Y_OK);
    ASSERT_GT(store.CountEvents(), 0u);

    // What the player sprays, with times from its start.
    MidiRecorder recorder;
    store.Connect(&recorder);
    ASSERT_EQ(store.Start(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !store.IsRunning(); }, 120000000));
    ASSERT_TRUE(recorder.WaitFor(store.CountEvents(), 60));
    std::vector<std::string> lines = recorder.Lines();
    std::vector<uint32> times = recorder.Times();
    std::string playedPath = root_path() + "/played.txt";
    {
        std::ofstream played(playedPath);
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].compare(0, 3, "on ") == 0 || lines[i].compare(0, 4, "off ") == 0)
                played << (times[i] - times[0]) << ' ' << lines[i] << '\n';
        }
    }
    int status = -1;
    std::string output
        = run_command("/usr/bin/python3 " + check_script() + " notes '" + original + "' " + playedPath, &status);
    EXPECT_EQ(output, "OK\n");

    std::string exported = root_path() + "/exported.mid";
    std::ofstream(exported).put('x');   // the writer opens an existing file
    entry_ref out;
    ASSERT_EQ(get_ref_for_path(exported.c_str(), &out), Y_OK);
    ASSERT_EQ(store.Export(&out, 1), Y_OK);
    output = run_command("/usr/bin/python3 " + check_script() + " roundtrip '" + original + "' " + exported, &status);
    EXPECT_EQ(output, "OK\n");

    // What was written reads back as the same events.
    YMidiStore again;
    ASSERT_EQ(again.Import(&out), Y_OK);
    EXPECT_EQ(again.CountEvents(), store.CountEvents() + 1);   // the leading tempo
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param.substr(info.param.rfind('/') + 1);
    name = name.substr(0, name.size() - 4);
    for (char& c : name) {
        if (!isalnum((unsigned char)c))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, MidiFileTest, ::testing::ValuesIn(midi_files()), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MidiFileTest);

}   // namespace
