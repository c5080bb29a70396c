#pragma once
// Minesweeper's settings file, "Minesweeper_settings" in the user settings
// folder: 14 bytes (the game window's left-top corner as two floats, then
// columns, rows and mines as 16-bit integers, little-endian), and on the same
// file the fastest time and its holder's name of each standard level as
// attributes ("begin_time"/"begin_name", "intermediate_...", "expert_...").

#include "Point.h"
#include "ground/Types.h"

#include <string>

class YFile;

// Level numbers of the best times: 1 Beginner, 2 Intermediate, 3 Expert; 0
// for any other level.
int standard_level(int16 columns, int16 rows, int16 mines);

// The settings file's path ("" when the settings folder cannot be found).
const std::string& mines_settings_path();

// The application's settings file, open from its start to its end.
class MinesSettings {
public:
    // Opens (or creates) the file and reads the level into the current level.
    // A stored level without cells, or with as many mines as cells, gives
    // Beginner.
    MinesSettings();
    ~MinesSettings();

    bool IsOpen() const;
    // The stored window corner; false when the file holds none.
    bool ReadPosition(YPoint* corner);
    // Writes the corner and the current level.
    void Save(YPoint corner);

private:
    YFile* fFile;
};

// A level's best time (999 when missing) and its holder's name ("Anonymous";
// always NUL-terminated within its 256 bytes).
int16 read_record(int level, char name[256]);
// Stores a level's best time and its holder's name (a whole 256-byte field).
void write_record(const char name[256], int16 time, int level);
// Every level back to 999 and "Anonymous".
void reset_records();
// Fills a 256-byte name field with at most `limit` (below 256) bytes of
// `text`, never cutting a UTF-8 character in two, and zero bytes after it.
void copy_record_name(char field[256], const char* text, size_t length, size_t limit);

// Asks a new record holder for a name: `name` holds the stored one, offered
// for editing; the hook fills it in. Set by the application's name window;
// without one the offered name stays.
extern void (*record_name_hook)(int level, char name[256]);
// Redraws the open Best Times window after a record was written; null while
// none is open.
extern void (*best_times_changed_hook)();

// The check made when a game has been won after `elapsed` seconds on the
// current level: a standard level whose stored time is beaten gets a new
// record. Returns whether it did.
bool check_for_record(int16 elapsed);
