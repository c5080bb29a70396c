// Postwick's session log.

#include "MailLog.h"

#include <cstdio>
#include <cstring>

// Both forms end in the virtual Append, so a log class has that one method to supply.
void MailLog::Line(const char* prefix, int32 colour, const char* text, int32 length)
{
    Append(prefix, colour, text, length, true);
}

void MailLog::Line(const char* prefix, int32 colour, const char* text)
{
    Append(prefix, colour, text, (int32)strlen(text), true);
}

void StandardMailLog::Append(const char* prefix, int32, const char* text, int32 length, bool endLine)
{
    // The lock covers one call: its prefix, text and line end stay together, but a line built from
    // several calls can be interrupted by another thread.
    std::lock_guard<std::mutex> hold(fLock);
    if (prefix)
        fputs(prefix, stdout);
    if (length > 0)
        fwrite(text, 1, (size_t)length, stdout);
    if (endLine)
        fputc('\n', stdout);
    fflush(stdout);
}
