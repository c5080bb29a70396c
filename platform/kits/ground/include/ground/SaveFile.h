#pragma once
// Saves that are never cut short. A save that writes over a file in place
// leaves it short or empty when the program is ended part-way or the disk
// fills; these write the whole text into a new file beside the old one and
// then rename it over the old one, so the file is the old one or the new one,
// never a mixture.

#include "ground/Status.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

// What the hidden temporary files of save_file_whole begin with: the prefix,
// the writing process's id, '-', a number of that process, then '.' and the
// saved file's name (".save-1234-0.settings").
inline constexpr std::string_view kSaveTemporaryPrefix = ".save-";

// Writes `bytes` to the host file `path`, whole or not at all: into a new
// hidden file in the same folder, flushed to the disk, then renamed over
// `path`. The file keeps the permission bits of the one it replaces; a new
// file gets `mode` (less the umask). A link is followed, so the file it names
// is replaced and the link stays (inside the system root as resolve_in_root
// takes it: one on a mounted volume never leads out of the root). On any
// failure (no such folder, a read-only or full volume, a write cut short, a
// link that leads nowhere) the old file is untouched, the temporary
// file is removed, and the error is returned. `prepare`, when given, is
// called with the temporary file's host path once its bytes are written,
// before the rename (to give it what else the old file had, its attributes);
// a status other than Y_OK from it ends the save with that status.
// `flush` false leaves the writing to the disk to the system: for state that
// changes often while it is in use (a drive's play state, a port's lines),
// whose saves must not wait on a busy disk; after a kill the file is still
// the old one or the new one.
status_t save_file_whole(const std::string& path, std::string_view bytes, mode_t mode = 0644,
    const std::function<status_t(const std::string& temporary)>& prepare = nullptr, bool flush = true);
// Writes all of `bytes` to the descriptor, going on after short writes and
// interruptions; a write that takes nothing counts as a full disk.
status_t write_whole(int fd, std::string_view bytes);
// save_file_whole for a file too large to hold in memory: `write` is given the
// temporary file's descriptor and writes the whole file into it; a status
// other than Y_OK from it ends the save with that status, the old file
// untouched.
status_t save_file_written(const std::string& path, const std::function<status_t(int fd)>& write,
    mode_t mode = 0644, const std::function<status_t(const std::string& temporary)>& prepare = nullptr,
    bool flush = true);

// Renames the host entry `from` to `to` unless an entry stands at `to`
// (renameat2 with RENAME_NOREPLACE): 0, or -1 with errno set (EEXIST when
// `to` is taken). A file system that has no such rename (the ext2 volumes'
// FUSE server answers EINVAL) is checked first and then renamed: the best it
// allows.
int rename_no_replace(const std::string& from, const std::string& to);

// Removes from the host folder `folder` the temporary files that saves cut
// short left: the regular files named `prefix`, a process id, one separator
// ('-' or '_'), a number, and nothing or '.' and anything, whose process no
// longer runs and which were last written before this process started. Files
// of another naming, of a running process (this one included) or written
// since this process started are left. Returns how many it removed.
int remove_stale_temporaries(const std::string& folder, std::string_view prefix = kSaveTemporaryPrefix);
