#pragma once
// beep: the system beep, played by the audio server (Soundhub). Returns
// once the server has started it: Y_OK, the server's error, or the
// messenger's error when no server runs.

#include "ground/Status.h"

status_t beep();
