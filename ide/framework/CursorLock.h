// "cursorlock": the IDE's process-wide lock around the application cursor.
// The windows and views that hide, show or set the cursor take it, so that
// one of them never shows a cursor another has just hidden halfway through.
#pragma once

class YLocker;

YLocker& ide_cursor_lock();
