#pragma once
// Copying folders and files as the file manager does: data, attributes,
// permissions and times, links as links. A CopyLoopControl answers the
// questions on the way: whether to stop, what to do with a name that is
// taken, what to leave out, and whether to go on after an error.
//
// The copy never follows a link (a link is copied as a link, so nothing
// outside the copied tree is reached through one), never copies an item
// onto itself, and refuses to copy a folder into itself or a folder inside
// it.

#include <ground/Status.h>
#include <ground/Types.h>

#include <sys/stat.h>

class YDirectory;
class YEntry;
class YPoint;

// Answers of CopyLoopControl::ResolveConflict.
enum : int32 {
    kKeepExisting = 0,     // the source item is not copied
    kReplaceExisting = 1,  // the existing item goes first
    kMergeFolders = 2,     // a folder's contents go into the existing folder
};

class CopyLoopControl {
public:
    virtual ~CopyLoopControl();

    // After an error: `messageFormat` holds one %s for `name`. True to go
    // on (only asked to decide when `mayContinue`); the default stops.
    virtual bool AskAfterError(const char* messageFormat, const char* name, bool mayContinue);
    // The item about to be copied (its name), or null.
    virtual void ShowProgress(const char* name);
    // Asked before each item, and after each file done while a folder's
    // files are copied; true ends the copy with Y_CANCELED (the files being
    // copied end whole, the ones not begun are not made).
    virtual bool StopRequested();
    // An item named `existingName` is already in `destination`. The default
    // merges two folders and keeps the existing item otherwise.
    virtual int32 ResolveConflict(const YEntry* source, const char* existingName, const YDirectory* destination,
        bool sourceIsFolder, bool existingIsFolder);
    // True to leave the item (and, for a folder, all in it) out; `flag` is
    // the one given to the copy call.
    virtual bool LeaveOut(const YEntry* entry, bool flag);
};

// Copies the folder `source` into `destination` (as a folder of the same
// name) with everything in it. `dropPoint` is where the file manager shows
// the new item (may be null). Y_OK, Y_CANCELED when stopped, or the error
// the loop control did not go on after.
status_t FSCopyFolder(YEntry* source, YDirectory* destination, CopyLoopControl* loop,
    YPoint* dropPoint = nullptr, bool flag = false);
// Copies one file or link (`sourceStat` is its lstat) into `destination`.
status_t FSCopyFile(YEntry* source, const struct stat* sourceStat, YDirectory* destination,
    CopyLoopControl* loop, YPoint* dropPoint = nullptr, bool flag = false);
