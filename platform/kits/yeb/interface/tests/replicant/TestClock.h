#pragma once
// The replicant of the replicant tests: a coloured box with a label and a
// dragger (inside it, or left to its program to put beside it), exported
// by the library of the program "application/x-vnd.Verdan-ReplicantTest".

#include "View.h"

#include <string>

inline constexpr const char* kTestClockSignature = "application/x-vnd.Verdan-ReplicantTest";

class __attribute__((visibility("default"))) TestClock : public YView {
public:
    enum class Dragger { Inside, Beside };
    TestClock(YRect frame, const char* label, Dragger dragger = Dragger::Inside);
    explicit TestClock(YMessage* archive);

    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void Draw(YRect updateRect) override;
    const char* Label() const { return fLabel.c_str(); }

private:
    std::string fLabel;
};
