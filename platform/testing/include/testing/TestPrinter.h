#pragma once
// For tests that print: a printer "Test" of the print server's test driver
// ("print_test_driver"), made the current one. Header only, so that only
// tests that print link the storage kit for it.

#include "File.h"

#include <testing/TestRoot.h>

#include <ground/FindDirectory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace verdan_test {

// Makes the printer node, with the text attributes `extra` beside its
// driver and name, and makes it current; returns the node's host path.
inline std::string make_test_printer(const std::vector<std::pair<std::string, std::string>>& extra = {})
{
    std::string settings;
    EXPECT_EQ(find_directory(Y_COMMON_SETTINGS_DIRECTORY, &settings, true), Y_OK);
    std::filesystem::create_directories(settings + "/printers");
    const std::string path = settings + "/printers/Test";
    YFile node(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
    EXPECT_EQ(node.InitCheck(), Y_OK);
    std::vector<std::pair<std::string, std::string>> texts = {{"Driver Name", "print_test_driver"},
        {"Printer Name", "Test"}};
    texts.insert(texts.end(), extra.begin(), extra.end());
    for (const auto& [name, value] : texts)
        EXPECT_GT(node.WriteAttr(name.c_str(), 'TEXT', 0, value.c_str(), value.size() + 1), 0) << name;
    char current[256] = "Test";
    std::ofstream(settings + "/printer_data").write(current, sizeof current);
    return path;
}

// The test driver's job lines, in order.
inline std::vector<std::string> printed_jobs()
{
    std::vector<std::string> jobs;
    std::istringstream lines(read_file(system_path("/boot/var/log/print_test_driver")));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("job ", 0) == 0)
            jobs.push_back(line);
    return jobs;
}

// What follows "NAME=" in a job line, up to the next blank.
inline std::string job_field(const std::string& job, const std::string& name)
{
    size_t at = job.find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    at += name.size() + 2;
    return job.substr(at, job.find(' ', at) - at);
}

}   // namespace verdan_test
