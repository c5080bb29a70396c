#pragma once
// Reference-counted base of objects shared between owners. One reference
// after construction; the object deletes itself when the last one goes.

#include <cstdint>

class Counted {
public:
    Counted() = default;
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    virtual ~Counted() = default;

    void Reference() { fReferences++; }
    void Dereference()
    {
        if (--fReferences == 0)
            delete this;
    }
    int32_t References() const { return fReferences; }

private:
    int32_t fReferences = 1;
};
