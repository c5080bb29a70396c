#pragma once
// The swap line of the kernel settings file and the minimum-swap rule.
// The file is text shared with other settings: only the line that starts
// with "swap_size = " is Swapwise's; every other line is kept byte for
// byte, and every rewrite goes through a temporary file and a rename.

#include <ground/Types.h>

#include <string>

namespace swapwise {

constexpr const char* kSwapKey = "swap_size = ";
constexpr int64 kMegabyte = 1048576;

// The smallest swap size for that much physical memory, in bytes.
int64 minimum_swap_size(int64 physicalBytes);

// The text with the key's line given the value: the first line that starts
// with the key has its value replaced; without one, the line is appended
// (after a newline when the last line lacks its own).
std::string replace_setting_line(const std::string& text, const std::string& key, const std::string& value);
// The text without the lines that start with the key.
std::string remove_setting_line(const std::string& text, const std::string& key);
// The value of the first line that starts with the key (strtoull, base 0);
// 0 when there is none.
int64 swap_size_in(const std::string& text);

// The kernel settings file in the common settings folder.
std::string kernel_settings_path();
int64 read_swap_size();
// Whether the file now holds the line.
bool write_swap_size(int64 bytes);
// Removes the swap line (the other lines stay).
bool remove_swap_size();
// The size of the swap file, when there is one.
bool get_swap_file_size(int64* size);

}   // namespace swapwise
