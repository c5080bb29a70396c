// Porterly's log file and settings, and the start-up's folder choice.

#include "PTLog.h"
#include "PTServer.h"
#include "PTStartup.h"

#include "sockit/NetSettings.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>
#include <sys/stat.h>

using namespace verdan_test;

namespace {

// The "<missing>" result keeps an absent key apart from one stored with an empty value.
std::string setting(const char* key)
{
    char buffer[1024];
    return find_net_setting(nullptr, "porterly", key, buffer, sizeof buffer) ? buffer : "<missing>";
}

// Builds one entry from three calls: the null text starts it with the time stamp, then come the
// client's address and the message. The concurrent test passes its whole entry to WriteEntry
// instead.
void write_entry(PTLog& log, const char* text)
{
    log.Write(nullptr);
    log.Write("(127.0.0.1) ");
    log.Write(text);
}

}   // namespace

TEST(PTLog, FileEntriesAreTimeStampedAndNeverFormats)
{
    std::string path = root_path() + "/log1.txt";
    PTLog log;
    log.SetToConsole(false);
    log.SetLogFile(path.c_str());
    ASSERT_STREQ(log.LogFile(), path.c_str());
    write_entry(log, "before file logging\n");   // file logging is still off
    log.SetToFile(true);
    // The percent signs have to reach the file as they are; used as a format, "%s" and "%n" would
    // look for arguments that were not passed.
    write_entry(log, "Sending file: /x/100%25 %s%n\n");
    std::string text = read_file(path);
    std::regex line(R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\]: )"
                    R"(\(127\.0\.0\.1\) Sending file: /x/100%25 %s%n
)");
    // The match covers the whole file, so it also fails if the entry written before
    // SetToFile(true) got in.
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(PTLog, WholeEntriesOfConcurrentWritersNeverMix)
{
    std::string path = root_path() + "/log-threads.txt";
    PTLog log;
    log.SetToConsole(false);
    log.SetLogFile(path.c_str());
    log.SetToFile(true);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; w++) {
        writers.emplace_back([&log, w] {
            // Each writer has its own number in the path, so a line pieced together from two
            // entries does not fit the pattern below.
            for (int i = 0; i < 200; i++)
                log.WriteEntry("(127.0.0.1) Sending file: /writer" + std::to_string(w) + "/" + std::to_string(i) + "\n");
        });
    }
    for (std::thread& t : writers)
        t.join();
    std::istringstream lines(read_file(path));
    std::regex entry(R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\]: )"
                     R"(\(127\.0\.0\.1\) Sending file: /writer[0-3]/\d+)");
    int count = 0;
    for (std::string line; std::getline(lines, line); count++)
        ASSERT_TRUE(std::regex_match(line, entry)) << line;
    // 4 writers with 200 entries each: a lost entry shows here even when every line that is left
    // is well formed.
    EXPECT_EQ(count, 800);
    log.SetToFile(false);   // the settings written at the end are read by later tests
}

TEST(PTLog, BothOutputsOffWriteNothing)
{
    std::string path = root_path() + "/log2.txt";
    PTLog log;
    log.SetToConsole(false);
    log.SetLogFile(path.c_str());
    // File logging is not switched off in this test: it relies on the saved setting, which the
    // test before leaves off, or on the default.
    write_entry(log, "x\n");
    EXPECT_EQ(read_file(path), "");
}

TEST(PTLog, ClearFileEmptiesItAndLaterEntriesFollow)
{
    std::string path = root_path() + "/log3.txt";
    PTLog log;
    log.SetToConsole(false);
    log.SetLogFile(path.c_str());
    log.SetToFile(true);
    write_entry(log, "old\n");
    // The log stays in use across the clearing: the next entry must land in the same file with no
    // new call of SetLogFile.
    log.ClearFile();
    EXPECT_EQ(read_file(path), "");
    write_entry(log, "new\n");
    std::string text = read_file(path);
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_NE(text.find("(127.0.0.1) new\n"), std::string::npos);
}

TEST(PTLog, MissingFolderKeepsNoFile)
{
    PTLog log;
    // The folders on the way are not created, so the file cannot be opened and the log ends up
    // with no file name at all.
    log.SetLogFile((root_path() + "/no/such/folder/log").c_str());
    EXPECT_EQ(log.LogFile(), nullptr);
}

TEST(PTLog, SettingsRoundTrip)
{
    std::string path = root_path() + "/log4.txt";
    {
        // The block ends this log before the values are checked and before another log reads them.
        PTLog log;
        log.SetLogFile(path.c_str());
        log.SetToFile(true);
        log.SetToConsole(false);
        log.SaveSettings();
    }
    EXPECT_EQ(setting("logpath"), path);
    EXPECT_EQ(setting("logging"), "0");
    EXPECT_EQ(setting("loggingfile"), "1");
    // No setter is called on this log: its values can only come from the stored settings, taken in
    // when it is made.
    PTLog again;
    EXPECT_STREQ(again.LogFile(), path.c_str());
    EXPECT_FALSE(again.ToConsole());
    EXPECT_TRUE(again.ToFile());
    // A longer value counts as missing: console logging is on again.
    ASSERT_EQ(set_net_setting(nullptr, "porterly", "logging", "00"), 0);
    // A new log is needed to see the changed value, since the one above was made before "00" was
    // stored.
    PTLog third;
    EXPECT_TRUE(third.ToConsole());
    third.SetLogFile(nullptr);
}

TEST(PorterlyStartup, OptionsAndFolderChoice)
{
    // The unknown "-x" and the bare "rest" are passed over, and the first "-d" wins: "/other" is
    // not taken.
    const char* argv[] = {"porterly", "-x", "-d", "/tmp/site", "rest", "-d", "/other"};
    porterly::Options options = porterly::scan_options(7, argv);
    ASSERT_TRUE(options.haveFolder);
    EXPECT_EQ(options.folder, "/tmp/site");
    porterly::FolderSource source;
    bool exists = false;
    EXPECT_EQ(porterly::choose_web_folder(options, &source, &exists), "/tmp/site");
    EXPECT_EQ(source, porterly::FolderSource::kCommandLine);

    porterly::Options none;
    // A null value removes the key. Without this a "startdir" left in the settings would be chosen
    // before the default folder.
    set_net_setting(nullptr, "porterly", "startdir", nullptr);
    EXPECT_EQ(porterly::choose_web_folder(none, &source, &exists), "/boot/home/public_html");
    EXPECT_EQ(source, porterly::FolderSource::kDefault);
    EXPECT_FALSE(exists);
    // The folder is made at its place under the test root, while choose_web_folder goes on
    // returning the path as the system names it.
    mkdir(system_path("/boot/home/public_html").c_str(), 0777);
    porterly::choose_web_folder(none, &source, &exists);
    EXPECT_TRUE(exists);

    // The server is never started; it only carries the folder that save_server_settings writes as
    // "startdir".
    PTServer server;
    server.SetWebFolder("/boot/home/site");
    porterly::save_server_settings(server);
    EXPECT_EQ(setting("startdir"), "/boot/home/site");
    EXPECT_EQ(porterly::choose_web_folder(none, &source, &exists), "/boot/home/site");
    EXPECT_EQ(source, porterly::FolderSource::kSettings);
    // A stored folder that does not exist is still the one returned, with exists false: there is
    // no falling back to the default, though that folder has been made by now.
    EXPECT_FALSE(exists);
    // With no web folder, saving removes the key instead of storing an empty path, so a later
    // start is free to take the default.
    server.SetWebFolder(nullptr);
    porterly::save_server_settings(server);
    EXPECT_EQ(setting("startdir"), "<missing>");
}
