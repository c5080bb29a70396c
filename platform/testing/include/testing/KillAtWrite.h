#pragma once
// Loads the test library's kill-at-write fault (verdan_kill_at_write.so)
// into the programs started while an object of this lives: each is killed
// as it begins its `number`-th write of a file whose name holds `name`,
// counting only writes made once `armedBy` exists when that is given; as
// when the program is killed, or the machine stops, while it saves that
// file.

#include <cstdlib>
#include <string>

#include <testing/TestRoot.h>

namespace verdan_test {

class KillAtWrite {
public:
    explicit KillAtWrite(const std::string& name, int number = 1, const std::string& armedBy = "")
    {
        // The sanitizers' runtime must come first; a preload goes before it.
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("VERDAN_KILL_AT_WRITE", name.c_str(), 1);
        if (number != 1)
            setenv("VERDAN_KILL_AT_WRITE_NUMBER", std::to_string(number).c_str(), 1);
        if (!armedBy.empty())
            setenv("VERDAN_KILL_AT_WRITE_ARMED_BY", armedBy.c_str(), 1);
        setenv("LD_PRELOAD", test_bin_path("verdan_kill_at_write.so").c_str(), 1);
    }
    ~KillAtWrite()
    {
        unsetenv("LD_PRELOAD");
        unsetenv("VERDAN_KILL_AT_WRITE_ARMED_BY");
        unsetenv("VERDAN_KILL_AT_WRITE_NUMBER");
        unsetenv("VERDAN_KILL_AT_WRITE");
        unsetenv("ASAN_OPTIONS");
    }
    KillAtWrite(const KillAtWrite&) = delete;
    KillAtWrite& operator=(const KillAtWrite&) = delete;
};

}   // namespace verdan_test
