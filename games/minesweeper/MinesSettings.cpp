/*
 * Keeps the window corner and the level in a small file, and the best times as attributes on that
 * same file. The MinesSettings object holds the file open, may replace the gLevel globals when
 * constructed and writes them back in Save; the record functions open the file by path on each
 * call and work without the object. After a win, check_for_record turns the globals into a level
 * number, reads the old record, lets a hook edit the name and stores the result.
 */
#include "MinesSettings.h"

#include "File.h"
#include "TMinesView.h"
#include "YUTF8.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <cstring>

void (*record_name_hook)(int, char[256]) = nullptr;
void (*best_times_changed_hook)() = nullptr;

namespace {

const char* const kPrefixes[] = {"begin", "intermediate", "expert"};
const char kAnonymous[] = "Anonymous";

// Needs a level from 1 to 3, because level - 1 indexes the table unchecked: level 2 with "time"
// gives "intermediate_time".
std::string attr_name(int level, const char* what)
{
    return std::string(kPrefixes[level - 1]) + "_" + what;
}

bool valid_level(int level)
{
    return level >= 1 && level <= 3;
}

void write_level_record(YFile& file, int level, int16 time, const char name[256])
{
    char field[256] = {};
    strncpy(field, name, 255);
    // Written anew: a damaged attribute of another type or size would keep
    // its type and its bytes past ours.
    file.RemoveAttr(attr_name(level, "time").c_str());
    file.RemoveAttr(attr_name(level, "name").c_str());
    file.WriteAttr(attr_name(level, "time").c_str(), Y_INT16_TYPE, 0, &time, sizeof time);
    file.WriteAttr(attr_name(level, "name").c_str(), Y_STRING_TYPE, 0, field, sizeof field);
}

}   // namespace

// All three numbers must match: 16 x 16 with 99 mines gives 0, and so does a board of 16 columns
// and 30 rows.
int standard_level(int16 columns, int16 rows, int16 mines)
{
    if (columns == 8 && rows == 8 && mines == 10)
        return 1;
    if (columns == 16 && rows == 16 && mines == 40)
        return 2;
    if (columns == 30 && rows == 16 && mines == 99)
        return 3;
    return 0;
}

const std::string& mines_settings_path()
{
    // Looked up once, on the first call; the empty path of a failed lookup is kept for the rest of
    // the run as well.
    static std::string path = [] {
        std::string folder;
        if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
            return std::string();
        return folder + "/Minesweeper_settings";
    }();
    return path;
}

MinesSettings::MinesSettings()
    : fFile(nullptr)
{
    const std::string& path = mines_settings_path();
    if (path.empty())
        return;
    fFile = new YFile(path.c_str(), Y_READ_WRITE);
    // An existing file is tried first, and one is created only if that fails. When neither works
    // fFile stays null, which the other methods test.
    if (fFile->InitCheck() != Y_OK) {
        delete fFile;
        fFile = new YFile(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        if (fFile->InitCheck() != Y_OK) {
            delete fFile;
            fFile = nullptr;
            return;
        }
    }
    // The corner is read here only to see that the file holds it; ReadPosition fetches it later. A
    // file that is too short, such as a new one, leaves the current level as it is.
    char corner[8];
    int16 level[3];
    if (fFile->ReadAt(0, corner, sizeof corner) != ssize_t(sizeof corner))
        return;
    if (fFile->ReadAt(8, level, sizeof level) != ssize_t(sizeof level))
        return;
    // The rules need a cell and fewer mines than cells (the first opened
    // cell must have somewhere to move its mine to).
    int32 cells = int32(level[0]) * int32(level[1]);
    // On 8 x 8 up to 63 mines pass and 64 are refused.
    if (level[0] < 1 || level[1] < 1 || level[2] < 0 || level[2] >= cells) {
        gLevelColumns = 8;
        gLevelRows = 8;
        gLevelMines = 10;
        return;
    }
    gLevelColumns = level[0];
    gLevelRows = level[1];
    gLevelMines = level[2];
}

MinesSettings::~MinesSettings()
{
    delete fFile;
}

bool MinesSettings::IsOpen() const
{
    return fFile != nullptr;
}

bool MinesSettings::ReadPosition(YPoint* corner)
{
    if (fFile == nullptr)
        return false;
    float xy[2];
    if (fFile->ReadAt(0, xy, sizeof xy) != ssize_t(sizeof xy))
        return false;
    *corner = YPoint(xy[0], xy[1]);
    return true;
}

void MinesSettings::Save(YPoint corner)
{
    if (fFile == nullptr)
        return;
    // Packed by hand: a struct of two floats and three int16 would usually be padded to 16 bytes.
    unsigned char bytes[14];
    float xy[2] = {corner.x, corner.y};
    int16 level[3] = {gLevelColumns, gLevelRows, gLevelMines};
    memcpy(bytes, xy, 8);
    memcpy(bytes + 8, level, 6);
    fFile->WriteAt(0, bytes, sizeof bytes);
}

int16 read_record(int level, char name[256])
{
    // The defaults go in first, so each early return leaves a usable name and time.
    memset(name, 0, 256);
    strcpy(name, kAnonymous);
    int16 time = 999;
    if (!valid_level(level) || mines_settings_path().empty())
        return time;
    YFile file(mines_settings_path().c_str(), Y_READ_WRITE);
    if (file.InitCheck() != Y_OK)
        return time;
    // A damaged file may hold an attribute of another type, or a time that no
    // game shows (one below 0 would never be beaten): those keep the default.
    std::string timeAttr = attr_name(level, "time"), nameAttr = attr_name(level, "name");
    attr_info info;
    int16 stored;
    // Time and name are checked separately, so a damaged time does not lose the holder's name.
    if (file.GetAttrInfo(timeAttr.c_str(), &info) == Y_OK && info.type == Y_INT16_TYPE && info.size == sizeof stored
        && file.ReadAttr(timeAttr.c_str(), Y_INT16_TYPE, 0, &stored, sizeof stored) == ssize_t(sizeof stored)
        && stored >= 0 && stored <= 999)
        time = stored;
    char stored_name[256];
    ssize_t n = 0;
    if (file.GetAttrInfo(nameAttr.c_str(), &info) == Y_OK && info.type == Y_STRING_TYPE)
        n = file.ReadAttr(nameAttr.c_str(), Y_STRING_TYPE, 0, stored_name, sizeof stored_name);
    if (n > 0) {
        // Another program may have written it without its terminator.
        copy_record_name(name, stored_name, strnlen(stored_name, size_t(n)), 255);
    }
    return time;
}

void write_record(const char name[256], int16 time, int level)
{
    if (!valid_level(level) || mines_settings_path().empty())
        return;
    YFile file(mines_settings_path().c_str(), Y_READ_WRITE);
    if (file.InitCheck() != Y_OK)
        return;
    write_level_record(file, level, time, name);
    if (best_times_changed_hook != nullptr)
        best_times_changed_hook();
}

void reset_records()
{
    if (mines_settings_path().empty())
        return;
    YFile file(mines_settings_path().c_str(), Y_READ_WRITE);
    if (file.InitCheck() != Y_OK)
        return;
    char name[256] = {};
    strcpy(name, kAnonymous);
    for (int level = 1; level <= 3; level++)
        write_level_record(file, level, 999, name);
    // One call after all three levels, where write_record would make one for each.
    if (best_times_changed_hook != nullptr)
        best_times_changed_hook();
}

void copy_record_name(char field[256], const char* text, size_t length, size_t limit)
{
    size_t kept = utf8_cut_length(text, length, limit);
    // The field is cleared before the copy, so `text` must not point into it. A limit below 256
    // leaves at least one zero byte at the end.
    memset(field, 0, 256);
    memcpy(field, text, kept);
}

bool check_for_record(int16 elapsed)
{
    int level = standard_level(gLevelColumns, gLevelRows, gLevelMines);
    if (level == 0)
        return false;
    char name[256];
    int16 best = read_record(level, name);
    // An equal time keeps the old holder: with 120 stored, 119 is a record and 120 is not. A
    // missing record reads as 999, so a game that ran to 999 sets none.
    if (!(elapsed < best))
        return false;
    if (record_name_hook != nullptr)
        record_name_hook(level, name);
    // The hook may have filled all 256 bytes.
    name[255] = '\0';
    write_record(name, elapsed, level);
    return true;
}
