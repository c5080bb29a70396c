#include "CursorLock.h"

#include "YLocker.h"

namespace {

// Made by a static initialiser, before main runs, and kept for the process.
YLocker sCursorLock("cursorlock");

}   // namespace

YLocker& ide_cursor_lock()
{
    return sCursorLock;
}
