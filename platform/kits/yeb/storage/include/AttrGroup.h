#pragma once
// YAttrGroup: the attribute changes this thread makes on a volume between
// Begin and Commit share one transaction per volume, so many small changes
// in a row cost one commit. Other programs see them, and node monitors
// hear of them, at the commit; a crash before it loses the whole group (and
// only the group). Another thread of the program that uses the volume's attributes
// meanwhile commits the group first, so it never waits for one; other
// programs that write attributes there wait for the commit, so a group is
// kept short: commit before anything that may wait long.

#include "StorageDefs.h"

class YNode;

class YAttrGroup {
public:
    YAttrGroup() = default;
    ~YAttrGroup();   // commits
    YAttrGroup(const YAttrGroup&) = delete;
    YAttrGroup& operator=(const YAttrGroup&) = delete;

    // Opens the group on the node's volume, or keeps it open; the group
    // stays open on the volumes it was begun on before.
    status_t Begin(const YNode* node);
    // Commits every change since Begin, on every volume: Y_OK when all of
    // them are stored (also when a volume's part was committed early by
    // another thread).
    status_t Commit();
    bool IsOpen() const { return fOpen; }

private:
    bool fOpen = false;
};
