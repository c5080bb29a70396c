#pragma once
// Time's clock and calendar: hours, minutes, seconds and the half-day with
// arrows, and a month calendar. It follows the machine's clock twice a
// second; an edit freezes the edited part until it is committed (setting
// the machine's clock) or cancelled.

#include "View.h"

#include <ctime>

class MClockView : public YView {
public:
    MClockView(YRect frame, const char* name);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void Pulse() override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focused = true) override;

    void CommitTime();
    void CommitDate();
    void CancelEdits();
    bool TimeEditInProgress() const { return fTimeEditing; }
    bool DateEditInProgress() const { return fDateEditing; }
    void SetWindowActive(bool active) { fWindowActive = active; }
    void RedrawSelection();

    // The clock the view reads (the machine's, by default); tests fix it.
    static time_t (*sClock)();

private:
    void LoadTime();
    void LoadDate();
    void ApplyTime();
    void ApplyDate();
    void DrawTime(bool force);
    void DrawDate();
    void DrawDays();
    void DrawArrows();
    void DrawArrow(const YPoint (&points)[3], rgb_color color);
    void SelectTimeField(int field);
    void SelectDateField(int field);
    void UnselectAll();
    void StartDateEdit();
    void StepTime(int field, int32 step);
    void StepDate(int field, int32 step);
    void TypeDigit(int32 digit);
    int SelectedTimeField() const;
    int SelectedDateField() const;

    int32 fDisplayedMonth = -1, fDisplayedDay = -1, fDisplayedYear = -1;
    int32 fMonth = 0, fDay = 1, fYear = 2000;
    int32 fEditMonth = -1, fEditDay = -1, fEditYear = -1;
    int32 fLastHour = -1, fLastMinute = -1, fLastSecond = -1, fLastHalf = -1;
    int32 fHour = 0, fMinute = 0, fSecond = 0, fHalf = 1;
    int32 fEditHour = -1, fEditMinute = -1, fEditSecond = -1;
    int32 fChanged[4] = {0, 0, 0, 0};
    bool fTimeSelected[4] = {false, false, false, false};
    bool fDateSelected[3] = {false, false, false};
    int32 fFirstWeekday = 0;
    int32 fDaysInMonth = 31;
    bool fTimeEditing = false;
    bool fDateEditing = false;
    bool fWindowActive = true;
    bool fTimeArrowsShown = false;
};
