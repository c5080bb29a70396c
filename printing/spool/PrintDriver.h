#pragma once
// What the print server and the printer drivers share: the entry points
// every driver add-on exports (by these plain names), the folders of
// drivers, printers and spool files, and the check of the names that
// attributes give for files in those folders.

#include <ground/Status.h>
#include <ground/Types.h>

#include <string>

class YFile;
class YMessage;
class YNode;

extern "C" {
typedef YMessage* (*take_job_entry)(YFile* spoolFile, YNode* printer, YMessage* job);
typedef YMessage* (*config_entry)(YNode* printer, YMessage* settings);
typedef char* (*add_printer_entry)(const char* driverName);
}

namespace printing {

// The driver folder (system add-ons + "Print"), the printer folder (common
// settings + "printers"), the spool folder and the current-printer file.
std::string driver_folder();
std::string printer_folder();
std::string spool_folder();
std::string printer_data_path();

// A name that stays inside the folder it is joined to: not empty, at most
// 127 bytes, no '/', not "." or "..".
bool is_plain_name(const std::string& name);

// A string attribute ('TEXT' or 'CSTR') read into at most `limit` bytes and
// cut at its NUL; empty when missing.
std::string read_string_attr(const YNode& node, const char* name, size_t limit);
// Writes the string with its NUL, type 'TEXT'.
status_t write_string_attr(YNode* node, const char* name, const std::string& value);

}   // namespace printing
