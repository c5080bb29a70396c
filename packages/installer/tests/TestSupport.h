#pragma once
// Small helpers shared by the installer's tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "Node.h"
#include "installer/Alerts.h"

namespace installer_test {

// Records every alert shown while it lives; answers the first button.
class AlertRecorder {
public:
    AlertRecorder()
    {
        fOld = installer::SetAlertHandler(
            [this](const std::string& text, const std::vector<std::string>&) {
                texts.push_back(text);
                return 0;
            });
    }
    ~AlertRecorder() { installer::SetAlertHandler(fOld); }

    std::vector<std::string> texts;

private:
    installer::AlertHandler fOld;
};

inline std::string Shell(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    int rc = pclose(pipe);
    if (status != nullptr)
        *status = rc;
    return out;
}

inline bool HaveProgram(const std::string& name)
{
    int status = 0;
    Shell("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

// A system path ("/boot/home/x") as a host path in the test's root.
inline std::string Sys(const std::string& path)
{
    return verdan_test::system_path(path);
}

// A name in the home folder as a host path.
inline std::string Home(const std::string& name)
{
    return Sys("/boot/home/" + name);
}

// Writes the file whole, making its folders first.
inline void WriteFile(const std::string& path, const std::string& data)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

inline std::string ReadFile(const std::string& path)
{
    return verdan_test::read_file(path);
}

// `size` bytes that compress somewhat: the first `letters` lower-case
// letters, about one byte in `rarity` any byte. The same for the same seed.
inline std::string Random(size_t size, unsigned seed, unsigned rarity = 7, unsigned letters = 3)
{
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = (char)(random() % rarity == 0 ? random() : 'a' + random() % letters);
    return s;
}

inline void SetMtime(const std::string& path, time_t mtime)
{
    YNode node(path.c_str());
    ASSERT_EQ(node.SetModificationTime(mtime), Y_OK) << path;
}

// A word for the shell.
inline std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

// A folder of the test root for one case: its source tree, package and
// install folder (on the boot volume), named after the kind of case.
class PackageCase : public ::testing::Test {
protected:
    explicit PackageCase(const std::string& kind) : fKind(kind) {}

    void SetUp() override
    {
        static int counter = 0;
        std::string tag = std::to_string(++counter);
        fBase = Sys("/boot/home/" + fKind + tag);
        fSource = fBase + "/App";
        fPackage = fBase + "/app.pkg";
        fInstall = Sys("/boot/apps/" + fKind + tag);
        std::filesystem::create_directories(fSource);
        std::filesystem::create_directories(fInstall);
    }

    // Packs with a manifest of these lines (the folder line is added).
    void PackManifest(const std::string& lines)
    {
        std::string manifest = fBase + "/manifest";
        WriteFile(manifest, "folder: " + fSource + "\n" + lines);
        verdan_test::CommandRun run = verdan_test::run_shell(verdan_test::bin_path("pkgmaker")
            + " --manifest " + Quote(manifest) + " " + Quote(fPackage));
        ASSERT_EQ(run.status, 0) << run.output;
    }

    verdan_test::CommandRun Install(const std::string& options = "--no-log")
    {
        return verdan_test::run_shell(verdan_test::bin_path("pkginstall") + " --folder " + Quote(fInstall)
            + " " + options + " " + Quote(fPackage));
    }

    std::string fKind;
    std::string fBase, fSource, fPackage, fInstall;
};

}   // namespace installer_test
