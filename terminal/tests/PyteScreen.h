/*
 * Runs a stream of bytes through pyte in a Python child process and turns the printed result into
 * a Reference for comparison. RunPyte passes the bytes in a temporary file, collects the script's
 * standard output through RunCapture and sorts its lines by their first letter; ScreenTextOf then
 * joins the rows into one string. A script that prints nothing gives an empty Reference and no
 * error, so HavePyte has to be asked first.
 */
#pragma once
// pyte (Debian's python3-pyte), the independent emulator the terminal's
// screens are compared with: the screen it makes of a stream of bytes, by
// tests/pyte_screen.py.

#include "ground/Types.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace termtest {

inline const char* kPython = "/usr/bin/python3";

// Drops the exit status: a command that can't run looks like one without output.
inline std::string RunCapture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

inline bool HavePyte()
{
    return system((std::string(kPython) + " -c 'import pyte' 2>/dev/null").c_str()) == 0;
}

struct Reference {
    std::vector<std::string> text;
    std::vector<std::vector<std::string>> attributes;
    // Both stay -1 when no C line was read, so a missing cursor can't pass for row 0.
    int32 cursorRow = -1;
    int32 cursorColumn = -1;
};

inline Reference RunPyte(const std::string& bytes, int32 columns, int32 rows)
{
    char path[] = "/tmp/terminal-corpus-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) {
        if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            ADD_FAILURE() << "cannot write " << path;
        close(fd);
    }
    std::string command = std::string(kPython) + " " + VERDAN_SOURCE_DIR
        + "/terminal/tests/pyte_screen.py screen " + std::to_string(columns) + " "
        + std::to_string(rows) + " " + path;
    std::string out = RunCapture(command);
    unlink(path);
    Reference reference;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        // The letter keeps blank screen rows apart from empty output lines, which are skipped
        // above.
        if (line[0] == 'T') {
            reference.text.push_back(line.substr(1));
        } else if (line[0] == 'A') {
            std::vector<std::string> cells;
            std::istringstream words(line.substr(1));
            std::string word;
            while (words >> word)
                cells.push_back(word);
            reference.attributes.push_back(cells);
        } else if (line[0] == 'C') {
            sscanf(line.c_str() + 1, "%d %d", &reference.cursorRow, &reference.cursorColumn);
        }
    }
    return reference;
}

// pyte's rows as one text, as the view reports its screen: trailing blanks
// of each row and trailing empty rows dropped.
inline std::string ScreenTextOf(const Reference& reference)
{
    std::string text;
    for (size_t row = 0; row < reference.text.size(); row++) {
        std::string line = reference.text[row];
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line;
        // Newlines go between rows, so inner empty rows keep their place: "ab  ", "", "c", ""
        // becomes "ab\n\nc\n" here and "ab\n\nc" after the trim below.
        if (row + 1 < reference.text.size())
            text += '\n';
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}   // namespace termtest
