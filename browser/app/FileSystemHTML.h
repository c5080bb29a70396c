#pragma once
// Writes a folder listing (a local folder or an FTP server's) as an HTML
// page into a resource entry: a title bar with links to the enclosing
// folders, then a table of the entries with an icon, a link and the size.

#include <cstdint>
#include <string>
#include <vector>

#include "base/CString.h"
#include "base/LBObject.h"

class UResourceImp;

class FileSystemHTML : public LBObject {
public:
    explicit FileSystemHTML(UResourceImp* entry) : fEntry(entry) {}
    virtual ~FileSystemHTML();

    void Begin();
    void AddEntry(char kind, int32_t size, int32_t date, const char* name);
    void End();

private:
    struct Entry {
        char kind;
        int32_t size;
        int32_t date;
        std::string name;
    };
    void Write(const std::string& text, bool lineEnd);
    void WriteRow(const Entry& entry);

    UResourceImp* fEntry;
    int32_t fCount = 0;
    std::vector<Entry> fEntries;
    int32_t fWritten = 0;
};

// Names go into the page as text (HTML special characters escaped) and
// into links percent-escaped, so that a name cannot add markup.
std::string EscapeHTML(const std::string& text);
std::string EscapeLink(const std::string& name);
