#include "LumbraSettings.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <ground/FindDirectory.h>
#include <ground/SaveFile.h>
#include <Path.h>

#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "Protocol.h"
#include "YebDrawPort.h"

namespace {

// The longest home page or host name read, and the bytes a family keeps.
constexpr int kWordLimit = 1024;
constexpr size_t kFamilyBytes = 63;
// The widest and highest window frame the file may give.
constexpr float kLargestFrame = 10000;

struct FontSet {
    const char* proportional;
    const char* fixed;
};
constexpr FontSet kDefaultFonts[2] = {{"Dutch801 Rm BT", "Courier10 BT"}, {"NOWGothic Bd BT", "NOWGothic Bd BT"}};

// One blank-free word of at most kWordLimit bytes; "(null)" is empty.
bool ReadWord(FILE* file, std::string& out)
{
    char word[kWordLimit + 1];
    if (fscanf(file, "%1024s", word) != 1) {
        out.clear();
        return false;
    }
    out = strcmp(word, "(null)") == 0 ? "" : word;
    return true;
}

int ReadInt(FILE* file, int fallback)
{
    int value;
    return fscanf(file, "%d", &value) == 1 ? value : fallback;
}

// A family name of `length` bytes on its own line, consumed whole; its
// first 63 bytes are kept.
std::string ReadFamily(FILE* file, int length)
{
    std::string name;
    for (int i = 0; i < length; i++) {
        int c = fgetc(file);
        if (c == EOF || c == '\n')
            break;
        if (name.size() < kFamilyBytes)
            name += char(c);
    }
    int c = fgetc(file);
    if (c != '\n' && c != EOF)
        ungetc(c, file);
    return name;
}

void ApplyDefaults()
{
    SetHomePage(kStartupURL);
    HTTP::UseProxy(false);
    HTTP::SetProxy("", 0);
    FTP::UseProxy(false);
    FTP::SetProxy("", 0);
    for (int set = 0; set < 2; set++)
        SetFontsForEncoding(set, kDefaultFonts[set].proportional, 12, kDefaultFonts[set].fixed, 12);
}

} // namespace

std::string SettingsPath()
{
    std::string path;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &path, true) != Y_OK)
        return "";
    std::string folder = path + "/Lumbra";
    mkdir(folder.c_str(), 0700);
    return folder + "/settings";
}

void ReadSettings(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "r");
    if (!file) {
        ApplyDefaults();
        return;
    }
    std::string home, host;
    ReadInt(file, 0);
    ReadWord(file, home);
    SetHomePage(home.c_str());
    bool proxies = ReadInt(file, 0) != 0;
    HTTP::UseProxy(proxies);
    FTP::UseProxy(proxies);
    ReadWord(file, host);
    HTTP::SetProxy(host.c_str(), ReadInt(file, 0));
    host.clear();
    ReadWord(file, host);
    FTP::SetProxy(host.c_str(), ReadInt(file, 0));
    for (int set = 0; set < 2; set++) {
        int length = ReadInt(file, 0);
        int size = ReadInt(file, 12);
        fscanf(file, "%*[ \t]");
        fgetc(file);
        std::string proportional = ReadFamily(file, std::max(0, length));
        int fixedLength = ReadInt(file, 0);
        int fixedSize = ReadInt(file, 12);
        fscanf(file, "%*[ \t]");
        fgetc(file);
        std::string fixed = ReadFamily(file, std::max(0, fixedLength));
        SetFontsForEncoding(set, proportional.c_str(), size, fixed.c_str(), fixedSize);
    }
    float l, t, r, b;
    // A frame no window could have had (not numbers, inside out, or far
    // larger than any screen: a damaged file) reads as no frame line.
    auto sound = [](float left, float top, float right, float bottom) {
        return std::isfinite(left) && std::isfinite(top) && right - left >= 0 && bottom - top >= 0
            && right - left <= kLargestFrame && bottom - top <= kLargestFrame;
    };
    if (fscanf(file, "%f %f %f %f", &l, &t, &r, &b) == 4 && sound(l, t, r, b))
        SetDefaultWindowFrame(YRect(l, t, r, b));
    else
        SetDefaultWindowFrame(YRect(90, 32, 702, 600));
    fclose(file);
}

// The settings go whole into a new file beside the old one, which then
// takes its name: a write cut short (a full disk, the program ended at its
// quit) leaves the old settings as they were, never a short file that
// loses the home page, the proxies and the fonts.
void WriteSettings(const std::string& path)
{
    char* bytes = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&bytes, &length);
    if (!file)
        return;
    CString home, httpHost, ftpHost;
    GetHomePage(home);
    int32_t httpPort = 0, ftpPort = 0;
    HTTP::GetProxySettings(httpHost, &httpPort);
    FTP::GetProxySettings(ftpHost, &ftpPort);
    auto text = [](const CString& s) { return s.Length() ? s.mStr : "(null)"; };
    fprintf(file, "%d\n", 1);
    fprintf(file, "%s\n", text(home));
    fprintf(file, "%d\n", HTTP::UsesProxy() && FTP::UsesProxy() ? 1 : 0);
    fprintf(file, "%s %d\n", text(httpHost), int(httpPort));
    fprintf(file, "%s %d\n", text(ftpHost), int(ftpPort));
    for (int set = 0; set < 2; set++) {
        char proportional[64] = {}, fixed[64] = {};
        int32_t proportionalSize = 12, fixedSize = 12;
        GetFontsForEncoding(set, proportional, &proportionalSize, fixed, &fixedSize);
        fprintf(file, "%d %d\n", int(strlen(proportional)), int(proportionalSize));
        fprintf(file, "%s\n", proportional);
        fprintf(file, "%d %d\n", int(strlen(fixed)), int(fixedSize));
        fprintf(file, "%s\n", fixed);
    }
    YRect frame = GetDefaultWindowFrame();
    fprintf(file, "%f %f %f %f", frame.left, frame.top, frame.right, frame.bottom);
    bool written = ferror(file) == 0;
    written = fclose(file) == 0 && written;
    if (written)
        save_file_whole(path, std::string_view(bytes, length));
    free(bytes);
}
