#pragma once
// The build installed as the launcher installs it, the registrar started,
// and Postwick's and the file manager's entries typed, so that each starts
// by its signature (E-mail's "Start", the indicator's clicks, the task bar).

#include "Install.h"
#include "post/MailDefs.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

inline void install_mail_desktop(verdan_test::Services& services)
{
    std::vector<InstallEntry> entries = read_install_manifest(std::string(VERDAN_BINARY_DIR) + "/install-manifest.txt");
    install_entries(entries);
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(
        verdan_test::system_path("/boot/verdan/system/add-ons/Replicants/libqwerty.so"))));
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    std::vector<InstallEntry> typed;
    for (const InstallEntry& entry : entries)
        if (entry.signature == Y_MAIL_DAEMON_SIGNATURE || entry.signature == "application/x-vnd.Yeb-NAVR")
            typed.push_back(entry);
    type_installed_entries(typed);
}
