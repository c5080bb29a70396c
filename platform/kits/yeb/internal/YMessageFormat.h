#pragma once
// Reads and writes the flattened form of MessageFormat.h. Internal to the
// kits: the public YMessage calls, and the messengers' delivery path, which
// also carries the reply obligation that public flattening leaves out.

#include <sys/types.h>

#include "YMessage.h"

class YMessageFormat {
public:
    static size_t FlattenedSize(const YMessage& message);
    // Header flags are written ANDed with `flagsMask`.
    static status_t Flatten(const YMessage& message, char* buffer, ssize_t size, uint32 flagsMask);
    // Replaces the message's contents, delivery information included; on an
    // error the message is left empty.
    static status_t Unflatten(YMessage& message, const char* buffer, ssize_t size);
};
