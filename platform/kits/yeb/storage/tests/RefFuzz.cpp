// Fuzzes the flattened entry_ref and node_ref readers.

#include "Entry.h"
#include "Node.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    entry_ref ref;
    if (unflatten_ref(&ref, data, size) == Y_OK) {
        // What was read must flatten back to the same bytes.
        char buf[512];
        if (flattened_ref_size(ref) != size || flatten_ref(ref, buf, sizeof(buf)) != Y_OK
            || memcmp(buf, data, size) != 0)
            __builtin_trap();
    }
    node_ref node;
    unflatten_node_ref(&node, data, size);
    return 0;
}
