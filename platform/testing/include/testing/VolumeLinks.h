#pragma once
// A disk image whose top folder holds links, mounted in the test's root: for
// the tests that write through a volume's links, which must never lead out
// of the root. Header only, so that only the tests that use it link the
// storage kit.

#include "FsInfo.h"

#include "testing/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace verdan_test {

// A host folder outside the root, removed with the test.
struct OutsideFolder {
    OutsideFolder()
    {
        char name[] = "/tmp/verdan-outside-XXXXXX";
        path = mkdtemp(name) != nullptr ? name : "";
    }
    ~OutsideFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// The links a disk image's top folder holds beside its folder "docs": to
// a host folder outside the root (and to a missing one there, and climbing
// to it), to the system's own folder /boot/home/docs (which is made), and
// within the volume.
inline std::vector<std::pair<std::string, std::string>> volume_links(const std::string& outside)
{
    std::filesystem::create_directories(system_path("/boot/home/docs"));
    return {
        {"out", outside},
        {"made", outside + "/made"},
        {"climb", "../../../../../../../../../../.." + outside},
        {"home", "/boot/home/docs"},
        {"home-up", "../boot/home/docs"},
        {"inside", "docs"},
    };
}

// An ext2 image holding the folder docs and the links, mounted at "/<label>"
// from a drive added at `drive` (the ext2 add-on installed); returns the
// mount point.
inline std::string mount_image_with_links(const std::string& label,
    const std::vector<std::pair<std::string, std::string>>& links, const std::string& drive)
{
    std::string content = scratch_path(label + "-content");
    std::filesystem::create_directories(content + "/docs");
    for (const auto& [name, target] : links)
        std::filesystem::create_symlink(target, content + "/" + name);
    std::string image = scratch_path(label + ".img");
    CommandRun made = run_shell("truncate -s 16M " + image + " && mkfs.ext2 -q -F -L " + label + " -d " + content
        + " " + image);
    EXPECT_EQ(made.status, 0) << made.output;
    run_hwctl("add-disk " + image + " " + drive);
    std::string point = "/" + label;
    std::filesystem::create_directories(root_path() + point);
    EXPECT_EQ(mount("ext2", point.c_str(), (drive + "/raw").c_str(), 0, nullptr, 0), Y_OK);
    return point;
}

}   // namespace verdan_test
