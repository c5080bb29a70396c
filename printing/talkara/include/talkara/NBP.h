#pragma once
// The Name Binding Protocol: printers are found by object:type@zone with a
// lookup broadcast on the local network.

#include "talkara/AppleTalk.h"

// A name entry (116 bytes): the named socket and its three names, each a
// length byte (0 to 32) and text without a terminator.
struct NBPEntry {
    AtAddress address;
    uint8 objectLength;
    char object[32];
    uint8 typeLength;
    char type[32];
    uint8 zoneLength;
    char zone[32];
};
static_assert(sizeof(NBPEntry) == 116, "a name entry has 116 bytes");

// Splits object:type@zone. The outputs the name does not give keep the
// caller's values; the others point into a buffer of the calling thread
// that its next call overwrites. -1 for a name of 99 characters or more.
int NBPParseName(const char* name, const char** object, const char** type, const char** zone);
// Looks the name up (a missing string is sent empty): the number of
// distinct entries found, at most `maximum`, with errno 0; or -1.
int NBPLookup(const char* object, const char* type, const char* zone, NBPEntry* results, int maximum);
// Compares n bytes without regard to case (Macintosh character set).
int NBPCompare(const char* a, const char* b, int n);
