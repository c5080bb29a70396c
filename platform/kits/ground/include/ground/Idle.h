#pragma once
// The user's idle time, for every team: the display server notes each
// input event; idle_time answers how long ago the last one was.

#include "ground/Types.h"

// Microseconds since the last input the display server received; since the
// host's clock started when no input was ever noted in this system root.
bigtime_t idle_time();
// The display server's side: an input event happened now.
void note_user_input();
