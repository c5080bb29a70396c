#pragma once
// For tests that print: a printer "Test" of the print server's test driver
// ("print_test_driver"), made the current one. Header only, so that only
// tests that print link the storage kit for it.

#include "File.h"
#include "Node.h"

#include <testing/TestRoot.h>

#include <ground/FindDirectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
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

// A page range asked of the test printer ("2-3") and the pages of the whole
// print it must spool: from its index `from` up to `to` (SIZE_MAX: the last).
struct PrintedRange {
    const char* range;
    size_t from, to;
};

// The job dialog's page range, for a program whose document prints on
// several pages: `print(N)` prints and gives the test driver's Nth job line.
// The whole document is printed first; then each range, set as the test
// printer's "test:range", must spool just those pages of the whole print,
// laid out as they were there.
inline void expect_printed_ranges(const std::string& printer, const std::function<std::string(size_t job)>& print,
    const std::vector<PrintedRange>& ranges)
{
    const std::string whole = print(1);
    std::vector<std::string> tops;
    std::istringstream list(job_field(whole, "tops"));
    for (std::string top; std::getline(list, top, ',');)
        tops.push_back(top);
    ASSERT_GE(tops.size(), 4u) << whole;
    size_t jobs = 1;
    for (const PrintedRange& r : ranges) {
        SCOPED_TRACE(r.range);
        const size_t to = std::min(r.to, tops.size());
        {
            YNode node(printer.c_str());
            ASSERT_GT(node.WriteAttr("test:range", 'TEXT', 0, r.range, strlen(r.range) + 1), 0);
        }
        const std::string job = print(++jobs);
        std::string joined;
        for (size_t i = r.from; i < to; i++)
            joined += (joined.empty() ? "" : ",") + tops[i];
        EXPECT_EQ(job_field(job, "pages"), std::to_string(to - r.from)) << job;
        EXPECT_EQ(job_field(job, "tops"), joined) << job;
        EXPECT_EQ(job_field(job, "result"), "okok") << job;
    }
}

}   // namespace verdan_test
