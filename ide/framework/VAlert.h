#pragma once
// VAlert: the alert Tavik's windows ask with. The labels are given from the
// default button leftwards: the first is the rightmost button, the one Enter
// chooses; with two or more, the second also answers Escape (it is the
// Cancel of "Save", "Cancel", "Don't Save"). Without labels the one button
// reads "OK". Go numbers the buttons from 1 in the order the labels were
// given.

#include "ground/Types.h"
#include "Alert.h"

class VAlert {
public:
    VAlert(const char* text, const char* first = nullptr, const char* second = nullptr,
        const char* third = nullptr, alert_type type = Y_INFO_ALERT);
    ~VAlert();

    VAlert(const VAlert&) = delete;
    VAlert& operator=(const VAlert&) = delete;

    // Runs the alert modally: the chosen button, or 0 when the alert was
    // closed without one. Later calls give the same answer; the platform
    // alert is gone afterwards.
    int32 Go();
    // Gives a button (numbered as in Go) a key of its own; other numbers
    // are ignored.
    void SetShortcut(int32 button, char key);

private:
    YAlert* fAlert;
    int32 fResult = 0;
    int32 fCount;
};
