#pragma once
// A small ext2 volume on a simulated disk, mounted in the test's root, that
// a test fills to the last few bytes: the disk a save finds full; or mounted
// as yfs, which keeps attributes, for a test of a volume's own attribute
// store. Header only, so that only the tests that use it link the storage
// kit.

#include "FsInfo.h"
#include "Node.h"

#include "testing/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace verdan_test {

class SmallVolume {
public:
    // A test that stopped early leaves the volume here, unchecked.
    ~SmallVolume()
    {
        if (!fWhere.empty())
            unmount(fWhere.c_str());
    }

    // Makes a volume of kSize bytes holding `files` (name -> bytes), adds it
    // as the disk `device` ("/dev/disk/scsi/070") and mounts it at `where`
    // ("/full"), with mount's `flags` (Y_MOUNT_READ_ONLY: a volume nothing
    // can be written to), served by `fileSystem` ("ext2" or "yfs"). The test
    // fails when any step does.
    void Mount(const std::string& where, const std::string& device, const std::map<std::string, std::string>& files,
        uint32 flags = 0, const std::string& fileSystem = "ext2")
    {
        ASSERT_TRUE(install_system_add_ons("kernel/file_systems", "file_systems/", {fileSystem}));
        const std::string content = scratch_path("volume-content" + std::to_string(sCount));
        const std::string image = scratch_path("volume" + std::to_string(sCount++) + ".img");
        run_command("rm -rf '" + content + "' && mkdir -p '" + content + "'");
        for (const auto& [name, bytes] : files)
            std::ofstream(content + "/" + name, std::ios::binary) << bytes;
        CommandRun made = run_shell("truncate -s " + std::to_string(kSize) + " '" + image
            + "' && mkfs.ext2 -q -F -m 0 -L SMALL -d '" + content + "' '" + image + "'");
        ASSERT_EQ(made.status, 0) << made.output;
        run_hwctl("add-disk '" + image + "' " + device);
        // The mount point is a folder of the root's top (a system path that is
        // no mount point yet is the host's).
        ASSERT_EQ(where.find('/', 1), std::string::npos) << where;
        run_command("mkdir -p '" + root_path() + where + "'");
        ASSERT_EQ(mount(fileSystem.c_str(), where.c_str(), (device + "/raw").c_str(), flags, nullptr, 0), Y_OK);
        fWhere = where;
        fDevice = device;
        fFileSystem = fileSystem;
        fFlags = flags;
    }

    // Unmounts the volume and mounts its disk again where it was: a yfs
    // volume's attribute store is written into the volume at the unmount,
    // and read from there at the mount.
    void Remount()
    {
        ASSERT_FALSE(fWhere.empty()) << "no volume mounted";
        ASSERT_EQ(unmount(fWhere.c_str()), Y_OK);
        ASSERT_EQ(mount(fFileSystem.c_str(), fWhere.c_str(), (fDevice + "/raw").c_str(), fFlags, nullptr, 0), Y_OK);
    }

    // Mounts a yfs volume holding `page` whose attributes, a small and a
    // large one, were written and then kept in the volume's own store and
    // the folder of its large values by a remount; gives the name of the
    // value's file in that folder.
    void MountWithStoredAttributes(
        const std::string& where, const std::string& device, const std::string& page, std::string* valueName)
    {
        ASSERT_NO_FATAL_FAILURE(Mount(where, device, {{page, "<p>page\n"}}, 0, "yfs"));
        {
            YNode node((where + "/" + page).c_str());
            ASSERT_EQ(node.WriteAttrString("test:note", "kept in the store"), Y_OK);
            const std::string large(100 * 1024, 'v');   // kept in the values folder
            ASSERT_EQ(node.WriteAttr("test:large", Y_RAW_TYPE, 0, large.data(), large.size()), ssize_t(large.size()));
        }
        ASSERT_NO_FATAL_FAILURE(Remount());
        const std::string top = Folder();
        ASSERT_TRUE(std::filesystem::is_regular_file(top + "/.yfs_attributes"));
        ASSERT_TRUE(std::filesystem::is_directory(top + "/.yfs_attributes.values"));
        valueName->clear();
        for (const auto& entry : std::filesystem::directory_iterator(top + "/.yfs_attributes.values"))
            *valueName = entry.path().filename().string();
        ASSERT_FALSE(valueName->empty());
    }

    // The mounted volume's host path (through the machine's mount namespace
    // when the test is outside it); "" when none is mounted.
    std::string Folder() const { return fWhere.empty() ? std::string() : system_path(fWhere); }

    // Takes every free block but about `room` bytes into the file "filler".
    // Never more than the volume holds, so that a volume that is not mounted
    // fills nothing else.
    void Fill(off_t room)
    {
        ASSERT_FALSE(fWhere.empty()) << "no volume mounted";
        const std::string filler = Folder() + "/filler";
        run_shell("dd if=/dev/zero of='" + filler + "' bs=1024 count=" + std::to_string(kSize / 1024)
            + " 2>/dev/null; sync");
        if (room > 0)
            run_shell("truncate -s -" + std::to_string(room) + " '" + filler + "' && sync");
    }

    // Gives the taken blocks back.
    void Empty()
    {
        if (!fWhere.empty())
            run_command("rm -f '" + Folder() + "/filler' && sync");
    }

    // Unmounts, once the programs that used the volume have ended.
    void Unmount()
    {
        if (fWhere.empty())
            return;
        EXPECT_EQ(unmount(fWhere.c_str()), Y_OK);
        fWhere.clear();
    }

private:
    static constexpr off_t kSize = 2 * 1024 * 1024;
    static inline int sCount = 0;
    std::string fWhere;
    std::string fDevice;
    std::string fFileSystem;
    uint32 fFlags = 0;
};

}   // namespace verdan_test
