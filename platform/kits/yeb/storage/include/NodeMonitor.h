#pragma once
// Node monitoring: watch_node asks for 'NDMN' (Y_NODE_MONITOR) messages about
// a node, delivered to a handler through its messenger. Every message has
// "opcode" (int32) and the fields of its kind:
//   Y_ENTRY_CREATED   "device" int32, "directory" int64, "node" int64, "name" string
//   Y_ENTRY_REMOVED   "device", "directory", "node"
//   Y_ENTRY_MOVED     "device", "from directory", "to directory", "node", "name"
//   Y_STAT_CHANGED    "device", "node"
//   Y_ATTR_CHANGED    "device", "node", "attr" string
//   Y_DEVICE_MOUNTED  "new device" int32, "device" int32, "directory" int64
//   Y_DEVICE_UNMOUNTED "device" int32
// Built on inotify: changes made by any process on the host are seen; an
// attribute change is seen when made through the storage kit.

#include "Node.h"

class YHandler;
class YLooper;
class YMessenger;

enum : uint32 {
    Y_STOP_WATCHING = 0x0000,
    Y_WATCH_NAME = 0x0001,
    Y_WATCH_STAT = 0x0002,
    Y_WATCH_ATTR = 0x0004,
    Y_WATCH_DIRECTORY = 0x0008,
    Y_WATCH_ALL = 0x000F,
    Y_WATCH_MOUNT = 0x0010,
};

enum : int32 {
    Y_ENTRY_CREATED = 1,
    Y_ENTRY_REMOVED = 2,
    Y_ENTRY_MOVED = 3,
    Y_STAT_CHANGED = 4,
    Y_ATTR_CHANGED = 5,
    Y_DEVICE_MOUNTED = 6,
    Y_DEVICE_UNMOUNTED = 7,
};

status_t watch_node(const node_ref* node, uint32 flags, YMessenger target);
status_t watch_node(const node_ref* node, uint32 flags, const YHandler* handler,
    const YLooper* looper = nullptr);
// Ends every watch of the target.
status_t stop_watching(YMessenger target);
status_t stop_watching(const YHandler* handler, const YLooper* looper = nullptr);
