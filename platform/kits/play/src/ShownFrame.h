#pragma once
// What the screen window last put on the screen: its presenter sends the
// frame buffer again only when the program has changed it since, so that a
// picture standing still costs neither the program nor the display server a
// copy of the whole screen sixty times a second.

#include "ground/Types.h"

#include <cstring>
#include <vector>

class ShownFrame {
public:
    // Whether `frame` differs from the frame last shown (always true after
    // Forget); when it does, it becomes the frame shown.
    bool Update(const uint8* frame, size_t size)
    {
        if (fValid && fShown.size() == size && memcmp(fShown.data(), frame, size) == 0)
            return false;
        fShown.assign(frame, frame + size);
        fValid = true;
        return true;
    }
    // The screen no longer shows it (another workspace was shown meanwhile).
    void Forget() { fValid = false; }

private:
    std::vector<uint8> fShown;
    bool fValid = false;
};
