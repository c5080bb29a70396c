/*
 * Works out the smallest swap size from a table and edits the swap line of a shared text file. The
 * editing functions take and return whole strings and touch no file; the ones that read, write or
 * remove the size load the file, pass its text through them and save the result. Reading and
 * replacing both go through find_line, so they agree that the first line starting with the key is
 * the one that counts.
 */
#include "KernelSettings.h"

#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace swapwise {

namespace {

struct Point {
    int64 physical;
    int64 swap;
};
// Both columns are megabytes. The rows must rise in physical, and minimum_swap_size names the last
// index, 6, outright, so a new row means a change there too.
const Point kPoints[] = {{0, 16}, {16, 48}, {32, 80}, {64, 128}, {128, 192}, {512, 640}, {4096, 4096}};

// The offset of the first line starting with the key, or npos.
size_t find_line(const std::string& text, const std::string& key)
{
    for (size_t at = 0; at < text.size();) {
        // The comparison stops at the end of the text, so a remainder shorter than the key does
        // not match.
        if (text.compare(at, key.size(), key) == 0)
            return at;
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return std::string::npos;
}

bool read_text(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

// Whole or not at all: a write cut short leaves the old settings.
bool write_text(const std::string& path, const std::string& text)
{
    return save_file_whole(path, text, 0666) == Y_OK;
}

}   // namespace

int64 minimum_swap_size(int64 physicalBytes)
{
    int64 mb = physicalBytes >> 20;
    // Beyond the last point the minimum stays the last point's.
    if (mb >= kPoints[6].physical)
        return kPoints[6].swap * kMegabyte;
    // The return above keeps mb below the last point, so the loop ends inside the table. For 192
    // MB it stops at {512, 640}, and the result is 192 + 64 / 384 * 448 = 266.67, cut to 266 MB.
    int i = 1;
    while (mb > kPoints[i].physical)
        i++;
    const Point& p = kPoints[i - 1];
    const Point& q = kPoints[i];
    double minimum = double(p.swap) + double(mb - p.physical) / double(q.physical - p.physical) * double(q.swap - p.swap);
    return int64(std::trunc(float(minimum))) * kMegabyte;
}

std::string replace_setting_line(const std::string& text, const std::string& key, const std::string& value)
{
    size_t at = find_line(text, key);
    if (at == std::string::npos) {
        std::string result = text;
        if (!result.empty() && result.back() != '\n')
            result += '\n';
        return result + key + value + "\n";
    }
    size_t start = at + key.size();
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
        end = text.size();
    // The tail begins at the newline itself, so a terminated line stays terminated and an
    // unterminated last line stays without one.
    return text.substr(0, start) + value + text.substr(end);
}

std::string remove_setting_line(const std::string& text, const std::string& key)
{
    std::string result = text;
    // Duplicates go too: each pass searches the shortened text again from its start.
    for (size_t at; (at = find_line(result, key)) != std::string::npos;) {
        size_t end = result.find('\n', at);
        result.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    return result;
}

int64 swap_size_in(const std::string& text)
{
    size_t at = find_line(text, kSwapKey);
    if (at == std::string::npos)
        return 0;
    size_t start = at + strlen(kSwapKey);
    size_t end = text.find('\n', start);
    // Cutting at the line's end matters because strtoull skips white space, newlines included: an
    // empty value would otherwise take a number from the next line.
    std::string value = text.substr(start, std::min<size_t>(end == std::string::npos ? text.size() - start : end - start, 255));
    return int64(strtoull(value.c_str(), nullptr, 0));
}

std::string kernel_settings_path()
{
    std::string folder;
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
        return std::string();
    return folder + "/kernel_settings";
}

int64 read_swap_size()
{
    std::string text;
    if (!read_text(kernel_settings_path(), &text))
        return 0;
    return swap_size_in(text);
}

bool write_swap_size(int64 bytes)
{
    std::string path = kernel_settings_path();
    if (path.empty())
        return false;
    std::string text;
    // With no file yet the text stays empty, and the new file holds the swap line alone.
    read_text(path, &text);
    char value[32];
    snprintf(value, sizeof(value), "%" PRId64, bytes);
    return write_text(path, replace_setting_line(text, kSwapKey, value));
}

bool remove_swap_size()
{
    std::string path = kernel_settings_path();
    std::string text;
    if (path.empty() || !read_text(path, &text))
        return true;
    // Nothing to remove counts as success, and an unchanged text is not written back.
    std::string result = remove_setting_line(text, kSwapKey);
    return result == text || write_text(path, result);
}

bool get_swap_file_size(int64* size)
{
    *size = 0;
    std::string folder;
    if (find_directory(Y_COMMON_VAR_DIRECTORY, &folder, false) != Y_OK)
        return false;
    struct stat info;
    if (stat((folder + "/swap").c_str(), &info) != 0)
        return false;
    *size = info.st_size;
    return true;
}

}   // namespace swapwise
