#pragma once
// Caps the size of every file this process writes while the object lives:
// for a test of a write cut short as a full disk cuts it, where no full
// volume is at hand (a test outside the machine's mount namespace, whose
// paths the machine's volumes do not reach). A write past the cap fails
// with EFBIG instead of ending the process. Header only.

#include <csignal>
#include <sys/resource.h>

namespace verdan_test {

class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &fWhole) != 0)
            return;
        rlimit capped = fWhole;
        capped.rlim_cur = bytes;
        fHeld = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap()
    {
        if (fHeld)
            setrlimit(RLIMIT_FSIZE, &fWhole);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

    // Whether the cap is in force.
    bool Held() const { return fHeld; }

private:
    rlimit fWhole{};
    bool fHeld = false;
};

}   // namespace verdan_test
