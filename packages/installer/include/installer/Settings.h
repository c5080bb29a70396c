#pragma once
// The package manager's settings file, shared by the manager, its
// transceiver and the installer: "Pellam_settings" in the folder "Glenvar"
// of the common settings folder, a resource file holding the settings
// message ('Sett' 0), the registration message ('Sett' 1) and resources that
// other parts keep there ('Tran' 0, 'Rept' 0).
//
// Two programs write the file and it holds registration data, so every
// change is made under an exclusive lock on a lock file beside it, written
// whole into a new file of mode 0600 and renamed over the old one: a reader
// sees the old or the new file, never a mix, and resources written by the
// other program since our last load are kept.

#include <mutex>
#include <string>

#include "Entry.h"
#include "YMessage.h"

namespace installer {

// Host (and optional ":port") of the store server when none is set: the
// store server on this machine.
extern const char* const kDefaultStoreServer;

class SettingsFile {
public:
    explicit SettingsFile(bool readOnly);

    void SetDefaults();
    // Writes both messages into the file, unless read-only.
    void Save();
    // Reads both messages from the file and merges them into memory.
    void Load();
    // Copies every field of source over the same-named field of target.
    static status_t Merge(YMessage* target, const YMessage* source);

    // A message kept as resource (type, id) of the file, read or written
    // the same safe way (the transceiver's last connect, the upgrade report).
    status_t ReadMessage(type_code type, int32 id, YMessage* message) const;
    status_t WriteMessage(type_code type, int32 id, const YMessage& message);

    bool HasFile() const { return fEntry.InitCheck() == Y_OK; }
    const YEntry& Entry() const { return fEntry; }
    // Host paths of the file and of its lock file.
    std::string Path() const;
    std::string LockPath() const;

    YMessage registration;
    YMessage settings;
    std::mutex lock;   // for callers; the class itself never takes it

private:
    // Replaces (type, id) pairs of the file by the given messages.
    status_t WriteResources(const type_code* types, const int32* ids,
        const YMessage* const* messages, int32 count, bool* opened);

    YEntry fEntry;
    bool fReadOnly;
};

// The one settings object of a program, made by the application at start.
extern SettingsFile* gSettings;

}   // namespace installer
