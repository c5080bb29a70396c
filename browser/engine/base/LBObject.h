#pragma once
// Root class of the engine's classes: no data, no virtual operations.

class LBObject {
public:
    // The validity check used inside assertions: true for every non-null pointer.
    static bool Valid(const void* pointer) { return pointer != nullptr; }
};
