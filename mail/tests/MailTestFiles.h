#pragma once
// What Postwick's session tests share besides their peers: a log that
// keeps its text, a message queued by hand, and reading back the files and
// attributes a session wrote.

#include "MailLog.h"

#include "Node.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

// Keeps every line logged, and each line's colour as a digit.
class TextLog : public MailLog {
public:
    void Append(const char* prefix, int32 colour, const char* text, int32 length, bool endLine) override
    {
        fText += prefix;
        fText.append(text, length);
        if (endLine)
            fText += "\n";
        fColours += (char)('0' + colour);
    }
    std::string fText, fColours;
};

// A queued message written by hand: its bytes and attributes as given.
inline std::string queue_raw(const std::string& name, const std::string& bytes, const std::string& from,
    const std::string& recipients, int32 flags = 1)
{
    std::string home;
    find_directory(Y_USER_DIRECTORY, &home, true);
    mkdir((home + "/mail").c_str(), 0755);
    mkdir((home + "/mail/out").c_str(), 0755);
    std::string path = home + "/mail/out/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    YNode node(path.c_str());
    node.WriteAttr("MAIL:from", Y_STRING_TYPE, 0, from.c_str(), from.size() + 1);
    node.WriteAttr("MAIL:recipients", Y_STRING_TYPE, 0, recipients.c_str(), recipients.size() + 1);
    node.WriteAttr("MAIL:flags", Y_INT32_TYPE, 0, &flags, sizeof flags);
    return path;
}

// A string attribute, or "<none>".
inline std::string attr_string(const std::string& path, const char* name)
{
    YNode node(path.c_str());
    char buffer[2048] = {};
    ssize_t n = node.ReadAttr(name, Y_STRING_TYPE, 0, buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer) : "<none>";
}

// A 32-bit attribute of `type`, or -1.
inline int32 attr_int(const std::string& path, const char* name, type_code type)
{
    YNode node(path.c_str());
    int32 value = -1;
    node.ReadAttr(name, type, 0, &value, sizeof value);
    return value;
}

// The names in a folder, without the dot files.
inline std::vector<std::string> list_folder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        }
        closedir(dir);
    }
    return names;
}
