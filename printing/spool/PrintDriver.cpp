/*
 * Builds the folder paths that the server and drivers share, checks names before they are joined
 * to them, and reads and writes string attributes on nodes.
 */
#include "PrintDriver.h"

#include "Node.h"

#include <ground/FindDirectory.h>

#include <vector>

namespace printing {

namespace {

std::string folder(directory_which which, const char* leaf)
{
    std::string path;
    if (find_directory(which, &path, false) != Y_OK)
        return std::string();
    return leaf != nullptr ? path + "/" + leaf : path;
}

}   // namespace

std::string driver_folder()
{
    return folder(Y_SYSTEM_ADDONS_DIRECTORY, "Print");
}

std::string printer_folder()
{
    return folder(Y_COMMON_SETTINGS_DIRECTORY, "printers");
}

std::string spool_folder()
{
    return folder(Y_COMMON_SPOOL_DIRECTORY, nullptr);
}

std::string printer_data_path()
{
    return folder(Y_COMMON_SETTINGS_DIRECTORY, "printer_data");
}

bool is_plain_name(const std::string& name)
{
    // An embedded NUL is refused because c_str() would end the path there and open another name
    // than the one checked.
    return !name.empty() && name.size() <= 127 && name.find('/') == std::string::npos && name != "."
        && name != ".." && name.find('\0') == std::string::npos;
}

std::string read_string_attr(const YNode& node, const char* name, size_t limit)
{
    // The spare byte holds the NUL when the attribute fills the limit: with limit 32, got is at
    // most 32 and buffer[32] exists.
    std::vector<char> buffer(limit + 1, '\0');
    ssize_t got = node.ReadAttr(name, 'TEXT', 0, buffer.data(), limit);
    if (got <= 0)
        return std::string();
    buffer[size_t(got)] = '\0';
    return std::string(buffer.data());
}

status_t write_string_attr(YNode* node, const char* name, const std::string& value)
{
    // A write keeps the bytes past its end: a shorter value replaces the
    // attribute whole.
    attr_info info;
    // Over "waiting" (8 bytes with its NUL), "failed" (7) removes the attribute first; an equal or
    // longer value just overwrites it.
    if (node->GetAttrInfo(name, &info) == Y_OK && info.size > off_t(value.size() + 1))
        node->RemoveAttr(name);
    ssize_t written = node->WriteAttr(name, 'TEXT', 0, value.c_str(), value.size() + 1);
    return written < 0 ? status_t(written) : Y_OK;
}

}   // namespace printing
