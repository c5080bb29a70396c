#pragma once
// parsedate: reads a date and time written by people or mail and web
// headers ("Tue, 15 Nov 1994 08:12:31 GMT", "1994-11-15 08:12", "15 Nov 1994",
// "now", "today", "yesterday", "tomorrow", "next monday", "+2 hours", ...)
// and returns seconds since 1970 (UTC), or -1 when it cannot read the text.
// Relative forms count from `now`; now = -1 means the current time. Times
// without a zone are local time.

#include <ctime>

time_t parsedate(const char* text, time_t now);
