/*
 * Shows the time and a month calendar and lets the user change them by mouse or keyboard. A pulse
 * loads the current values and redraws what differs from those last shown; clicks and keys change
 * separate edit values, which the load step shows in place of the clock while an edit is on. Time
 * and date are edited independently, and a commit writes one to the machine's clock while taking
 * the other from it. Fields are numbered from 1, with 0 for none: hour, minute, second, half-day
 * for the time, and year, month, day for the date. Months are held as 0 to 11.
 */
#include "MClockView.h"

#include "TimeRules.h"

#include "Font.h"
#include "InterfaceDefs.h"
#include "Window.h"
#include "ground/Kernel.h"

#include <cmath>
#include <cstdio>

using namespace timeprefs;

namespace {

// Entries 1 to 7 are the left edges of the weekday columns and entry 8 closes the last one.
// Drawing and hit testing share these numbers, so a change here moves both together.
const int32 kColumnX[10] = {25, 33, 45, 57, 69, 81, 93, 105, 117, 124};
const int32 kRowY[8] = {122, 134, 146, 158, 170, 182, 194, 206};
const int32 kFieldLeft[4] = {38, 56, 74, 93};
const int32 kFieldRight[4] = {53, 71, 89, 111};
const char* const kMonths[12] = {"January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"};
const char* const kWeekdays[7] = {"S", "M", "T", "W", "T", "F", "S"};

const rgb_color kBackground = {216, 216, 216, 255};
const rgb_color kWeekRows = {180, 180, 180, 255};
const rgb_color kSelection = {51, 102, 255, 255};
const rgb_color kDark = {136, 136, 136, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};

const YPoint kYearLeft[3] = {YPoint(32, 76), YPoint(29, 79), YPoint(32, 82)};
const YPoint kYearRight[3] = {YPoint(116, 76), YPoint(119, 79), YPoint(116, 82)};
const YPoint kMonthLeft[3] = {YPoint(32, 93), YPoint(29, 96), YPoint(32, 99)};
const YPoint kMonthRight[3] = {YPoint(116, 93), YPoint(119, 96), YPoint(116, 99)};
const YPoint kTimeUp[3] = {YPoint(128, 38), YPoint(122, 38), YPoint(125, 35)};
const YPoint kTimeDown[3] = {YPoint(128, 42), YPoint(122, 42), YPoint(125, 45)};

// The plain font at `size`, or smaller when two digits would not fit in
// `room` pixels: the fields and the day grid are laid out for a narrow face.
void SetDigitsFont(YView* view, float size, float room)
{
    view->SetFont(yeb_plain_font);
    view->SetFontSize(size);
    float wide = view->StringWidth("00");
    // The size is rounded down to a tenth so the digits still fit: at size 12 with 14 pixels of
    // room, a width of 16 gives 10.5.
    if (wide > room)
        view->SetFontSize(std::floor(size * room / wide * 10) / 10);
}

time_t MachineClock()
{
    return time_t(real_time_clock());
}

tm LocalNow()
{
    time_t now = MClockView::sClock();
    tm parts;
    localtime_r(&now, &parts);
    return parts;
}

}   // namespace

// Only reading goes through this pointer. ApplyTime and ApplyDate set the machine's clock with
// stime whatever it points to.
time_t (*MClockView::sClock)() = MachineClock;

MClockView::MClockView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED | Y_FRAME_EVENTS | Y_NAVIGABLE_JUMP)
{
}

void MClockView::AttachedToWindow()
{
    SetFont(yeb_plain_font);
    SetFontSize(14);
    SetDrawingMode(Y_OP_OVER);
    SetViewColor(kBackground);
    SetLowColor(kBackground);
    MakeFocus(true);
}

int MClockView::SelectedTimeField() const
{
    for (int i = 0; i < 4; i++) {
        if (fTimeSelected[i])
            return i + 1;
    }
    return 0;
}

int MClockView::SelectedDateField() const
{
    for (int i = 0; i < 3; i++) {
        if (fDateSelected[i])
            return i + 1;
    }
    return 0;
}

void MClockView::LoadTime()
{
    // While no time field is selected or edited, the clock is copied into the edit values too. An
    // edit therefore starts from the time last shown, and the time needs no counterpart to
    // StartDateEdit.
    if (SelectedTimeField() != 0 || fTimeEditing) {
        fHour = fEditHour;
        fMinute = fEditMinute;
        fSecond = fEditSecond;
    } else {
        tm now = LocalNow();
        fHour = fEditHour = now.tm_hour;
        fMinute = fEditMinute = now.tm_min;
        fSecond = fEditSecond = now.tm_sec;
    }
    fHalf = fHour >= 12 ? 2 : 1;
}

void MClockView::LoadDate()
{
    // Unlike LoadTime, this leaves the edit values alone when it reads the clock. They must be
    // filled by StartDateEdit before a date field is selected, or the -1 they start with would be
    // used as a month index.
    if (SelectedDateField() != 0 || fDateEditing) {
        fMonth = fEditMonth;
        fDay = fEditDay;
        fYear = fEditYear;
        return;
    }
    tm now = LocalNow();
    fMonth = now.tm_mon;
    fDay = now.tm_mday;
    fYear = now.tm_year + 1900;
}

void MClockView::Draw(YRect)
{
    SetHighColor(kBackground);
    FillRect(Bounds());
    SetHighColor(kDark);
    StrokeLine(YPoint(22, 62), YPoint(126, 62));
    SetHighColor(kWhite);
    StrokeLine(YPoint(22, 63), YPoint(126, 63));
    SetHighColor(kDark);
    StrokeLine(YPoint(32, 32), YPoint(116, 32));
    StrokeLine(YPoint(32, 32), YPoint(32, 48));
    SetHighColor(kWhite);
    StrokeLine(YPoint(32, 48), YPoint(116, 48));
    StrokeLine(YPoint(116, 32), YPoint(116, 48));
    DrawDate();
    DrawTime(true);
}

void MClockView::DrawTime(bool force)
{
    SetDigitsFont(this, 12, 14);
    SetDrawingMode(Y_OP_OVER);
    LoadTime();
    int32 values[4] = {displayed_hour(fHour), fMinute, fSecond, fHalf};
    int32 last[4] = {fLastHour == -1 ? -1 : displayed_hour(fLastHour), fLastMinute, fLastSecond, fLastHalf};
    // The hour is compared in its 24-hour form, because 0 and 12 are both shown as 12 and differ
    // only in AM or PM.
    bool hourChanged = fHour != fLastHour;
    bool changed[4];
    for (int f = 0; f < 4; f++)
        changed[f] = force || (f == 3 ? (values[3] != last[3] || hourChanged) : (f == 0 ? hourChanged : values[f] != last[f]));
    // The colons lie across the number fields' edges and are drawn blended:
    // drawn again over themselves they darken. So when one number field is
    // drawn, all three are, with the gaps between them, and the colons go
    // over fresh pixels only.
    bool numbers = changed[0] || changed[1] || changed[2];
    for (int f = 0; f < 3; f++)
        changed[f] = numbers;
    for (int f = 0; f < 4; f++) {
        if (!changed[f])
            continue;
        // The selection is highlighted only while the window is active; the field itself stays
        // selected, so the highlight can return later.
        if (fTimeSelected[f] && fWindowActive) {
            SetHighColor(kSelection);
            FillRect(YRect(kFieldLeft[f], 34, kFieldRight[f], 46));
        } else {
            SetHighColor(kBackground);
            FillRect(YRect(kFieldLeft[f], 33, kFieldRight[f], 47));
        }
        SetHighColor(kBlack);
        char text[8];
        if (f == 3) {
            snprintf(text, sizeof(text), "%s", fHour >= 12 ? "PM" : "AM");
            DrawString(text, YPoint(std::trunc(93 + (18 - StringWidth(text)) / 2), 45));
        } else {
            snprintf(text, sizeof(text), "%02d", int(values[f]));
            DrawString(text, YPoint(std::trunc(kFieldLeft[f] + (15 - StringWidth(text)) / 2), 45));
        }
    }
    // What was just drawn becomes the base for the next unforced call. The -1 these fields start
    // with matches no real value, so the first call draws everything.
    fLastHour = fHour;
    fLastMinute = fMinute;
    fLastSecond = fSecond;
    fLastHalf = fHalf;
    if (numbers) {
        // The gaps between the number fields hold the rest of each colon.
        SetHighColor(kBackground);
        for (int f = 0; f < 2; f++)
            FillRect(YRect(kFieldRight[f] + 1, 33, kFieldLeft[f + 1] - 1, 47));
        SetHighColor(kBlack);
        DrawString(":", YPoint(53, 45));
        DrawString(":", YPoint(71, 45));
    }
    DrawArrows();
    SetDrawingMode(Y_OP_COPY);
}

void MClockView::DrawArrow(const YPoint (&points)[3], rgb_color color)
{
    SetHighColor(color);
    FillTriangle(points[0], points[1], points[2]);
}

void MClockView::DrawArrows()
{
    // Hidden arrows are painted in the background colour instead of being skipped, which erases
    // any drawn earlier.
    bool year = fDateSelected[0], month = fDateSelected[1];
    DrawArrow(kYearLeft, year ? kBlack : kBackground);
    DrawArrow(kYearRight, year ? kBlack : kBackground);
    DrawArrow(kMonthLeft, month ? kBlack : kBackground);
    DrawArrow(kMonthRight, month ? kBlack : kBackground);
    bool time = fTimeArrowsShown && SelectedTimeField() != 0;
    DrawArrow(kTimeUp, time ? kBlack : kBackground);
    DrawArrow(kTimeDown, time ? kBlack : kBackground);
}

void MClockView::DrawDays()
{
    for (int r = 0; r < 6; r++) {
        SetHighColor(kWeekRows);
        FillRect(YRect(25, kRowY[r] + 1, 123, kRowY[r + 1] - 1));
    }
    // Right-aligned in columns 12 pixels apart: two digits leave a gap.
    SetDigitsFont(this, 9, 10);
    // The low colour follows the grey rows while the day numbers are drawn, and is put back below
    // for the other text.
    SetLowColor(kWeekRows);
    int32 days = fDaysInMonth;
    // Columns count from 1. In a month that starts on a Wednesday (3), day 1 goes in column 4, day
    // 4 in column 7, and day 5 in column 1 of the next row. Six rows are enough: a 31-day month
    // starting on a Saturday needs 6 + 31 = 37 cells.
    int32 column = fFirstWeekday + 1, row = 1;
    for (int32 d = 1; d <= days; d++) {
        char text[16];
        snprintf(text, sizeof(text), "%d", int(d));
        SetHighColor(d == fDay ? kWhite : kBlack);
        DrawString(text, YPoint(kColumnX[column] + 10 - StringWidth(text), kRowY[row] - 2));
        if (++column > 7) {
            column = 1;
            row++;
        }
    }
    SetLowColor(kBackground);
}

void MClockView::DrawDate()
{
    LoadDate();
    fDisplayedMonth = fMonth;
    fDisplayedDay = fDay;
    fDisplayedYear = fYear;
    // TimeRules counts months from 1, hence the + 1. Both results are kept in fields because
    // MouseDown uses them to turn a click into a day.
    fDaysInMonth = days_in_month(fMonth + 1, fYear);
    fFirstWeekday = first_weekday(fMonth + 1, fYear);
    // A change of month or year can leave the day past the month's end: January 31 stepped to
    // February shows 28 or 29. The edit value is cut as well, so that a commit sets the day on
    // show and mktime doesn't roll over into March.
    if (fDay > fDaysInMonth)
        fDay = fDaysInMonth;
    if (fDateEditing && fEditDay > fDaysInMonth)
        fEditDay = fDaysInMonth;
    SetDrawingMode(Y_OP_OVER);
    bool active = fWindowActive;
    SetHighColor(fDateSelected[0] && active ? kSelection : kBackground);
    FillRect(YRect(42, 72, 106, 84));
    SetHighColor(fDateSelected[1] && active ? kSelection : kBackground);
    FillRect(YRect(42, 89, 106, 101));
    SetHighColor(fDateSelected[2] && active ? kSelection : kBackground);
    FillRect(YRect(22, 108, 126, 119));
    SetHighColor(fDateSelected[2] && active ? kSelection : kBackground);
    StrokeRect(YRect(23, 120, 126, 196));
    StrokeRect(YRect(22, 121, 125, 197));
    SetFont(yeb_plain_font);
    SetFontSize(12);
    SetHighColor(kBlack);
    for (int i = 0; i < 7; i++)
        DrawString(kWeekdays[i], YPoint(kColumnX[i + 1] + 10 - StringWidth(kWeekdays[i]), kRowY[0] - 3));
    DrawDays();
    SetFont(yeb_bold_font);
    SetHighColor(kBlack);
    const char* month = kMonths[fMonth];
    DrawString(month, YPoint(std::trunc(32 + (84 - StringWidth(month)) / 2), 99));
    char year[16];
    snprintf(year, sizeof(year), "%d", int(fYear));
    DrawString(year, YPoint(std::trunc(32 + (84 - StringWidth(year)) / 2), 82));
    DrawArrows();
    SetDrawingMode(Y_OP_COPY);
}

void MClockView::Pulse()
{
    LoadDate();
    // The calendar is repainted only when the date differs from the one last drawn, as after
    // midnight. The time is cheaper to compare field by field, so DrawTime decides for itself what
    // to redraw.
    if (fMonth != fDisplayedMonth || fDay != fDisplayedDay || fYear != fDisplayedYear)
        Invalidate(YRect(20, 64, 130, 208));
    DrawTime(false);
}

void MClockView::RedrawSelection()
{
    DrawDate();
    // DrawTime ends by drawing the arrows, so the flag has to be cleared before that call for them
    // to disappear.
    if (!fWindowActive)
        fTimeArrowsShown = false;
    DrawTime(true);
}

void MClockView::UnselectAll()
{
    for (bool& s : fTimeSelected)
        s = false;
    for (bool& s : fDateSelected)
        s = false;
    fTimeArrowsShown = false;
}

void MClockView::SelectTimeField(int field)
{
    // Time and date share a single selection, so everything is cleared first. The field must be 1
    // to 4, since it indexes the array directly. Edits already made to the date stay pending.
    UnselectAll();
    fTimeSelected[field - 1] = true;
    fTimeArrowsShown = true;
    DrawDate();
    DrawTime(true);
}

void MClockView::SelectDateField(int field)
{
    UnselectAll();
    fDateSelected[field - 1] = true;
    DrawTime(true);
    DrawDate();
}

void MClockView::StartDateEdit()
{
    // An edit in progress is kept, so moving between year, month and day doesn't reload the
    // clock's date over earlier changes.
    if (fDateEditing)
        return;
    LoadDate();
    fEditMonth = fMonth;
    fEditDay = fDay;
    fEditYear = fYear;
    fDateEditing = true;
}

void MClockView::StepTime(int field, int32 step)
{
    if (field == 1)
        fEditHour = step_hour(fEditHour, step);
    else if (field == 2)
        fEditMinute = step_minute(fEditMinute, step);
    else if (field == 3)
        fEditSecond = step_minute(fEditSecond, step);
    else
        fEditHour = step_half_day(fEditHour);
    // Steps are summed, so one up and one down cancel to 0, and ApplyTime then leaves the clock
    // alone. The field must not be 0 here, as it indexes the array.
    fChanged[field - 1] += step;
    fTimeEditing = true;
    // The arrow stays blue until the next DrawTime paints it black. After a click that follows at
    // once; after an arrow key it comes with the next pulse, which also shows the new value.
    DrawArrow(step > 0 ? kTimeUp : kTimeDown, kSelection);
}

void MClockView::StepDate(int field, int32 step)
{
    if (field == 1) {
        // A step outside 0 to 2034 is ignored, and the year stays at its limit.
        int32 year = fEditYear + step;
        if (year >= 0 && year <= 2034)
            fEditYear = year;
    } else if (field == 2) {
        // Adding 12 keeps the remainder from going negative: January (0) stepped down gives 11,
        // December. The year doesn't change with it.
        fEditMonth = (fEditMonth + step + 12) % 12;
    } else {
        // The day wraps within the month being edited, so stepping down from the 1st gives the
        // last day and no other field changes.
        int32 days = days_in_month(fEditMonth + 1, fEditYear);
        fEditDay += step;
        if (fEditDay < 1)
            fEditDay = days;
        else if (fEditDay > days)
            fEditDay = 1;
    }
    DrawDate();
}

void MClockView::TypeDigit(int32 digit)
{
    int field = SelectedTimeField();
    if (field == 1)
        fEditHour = type_hour(fEditHour, digit);
    else if (field == 2)
        fEditMinute = type_minute(fEditMinute, digit);
    else if (field == 3)
        fEditSecond = type_minute(fEditSecond, digit);
    else
        return;
    // This is set to 1 instead of being added to, because a typed digit has no direction. Digits
    // are ignored for the half-day and the date fields, which returned above.
    fChanged[field - 1] = 1;
    fTimeEditing = true;
    DrawTime(false);
}

void MClockView::MouseDown(YPoint where)
{
    MakeFocus(true);
    float x = where.x, y = where.y;
    if (x > 40 && x < 108 && y > 70 && y < 82) {
        StartDateEdit();
        SelectDateField(1);
        return;
    }
    if (x > 40 && x < 108 && y > 87 && y < 99) {
        StartDateEdit();
        SelectDateField(2);
        return;
    }
    // The arrows beside year and month respond only while their field is selected, which is also
    // when DrawArrows shows them in black.
    bool left = x >= 27 && x <= 42, right = x >= 106 && x <= 121;
    if (fDateSelected[0] && y >= 74 && y <= 84 && (left || right)) {
        StepDate(1, left ? -1 : 1);
        return;
    }
    if (fDateSelected[1] && y >= 91 && y <= 101 && (left || right)) {
        StepDate(2, left ? -1 : 1);
        return;
    }
    // The first click on the calendar only selects it; a day is picked by a later click, once the
    // day field is selected.
    if (!fDateSelected[2] && x > 25 && x < 124 && y > 110 && y < 194) {
        StartDateEdit();
        SelectDateField(3);
        return;
    }
    if (fDateSelected[2] && x > 25 && x < 117 && y > 122 && y < 194) {
        for (int k = 1; k <= 7; k++) {
            for (int j = 0; j <= 5; j++) {
                if (x >= kColumnX[k] && x < kColumnX[k + 1] && y >= kRowY[j] && y < kRowY[j + 1]) {
                    // This reverses the layout in DrawDays. With a first weekday of 3, row 0 and
                    // column 4 give day 1, and row 1 and column 1 give day 5. Cells before the 1st
                    // or after the last day fall outside the range and change nothing.
                    int32 day = 7 * j + k - fFirstWeekday;
                    if (day >= 1 && day <= fDaysInMonth) {
                        fEditDay = day;
                        DrawDate();
                    }
                    return;
                }
            }
        }
        return;
    }
    if (y > 32 && y < 48) {
        for (int f = 0; f < 4; f++) {
            if (x > kFieldLeft[f] && x < kFieldRight[f]) {
                // This is set before the redraw in SelectTimeField, so the time freezes at the
                // values last shown.
                fTimeEditing = true;
                SelectTimeField(f + 1);
                return;
            }
        }
    }
    int field = SelectedTimeField();
    if (x > 117 && x < 135 && field != 0 && ((y > 29 && y < 40) || (y > 40 && y < 51))) {
        StepTime(field, y < 40 ? 1 : -1);
        DrawTime(false);
        return;
    }
    // A click that reached no field or arrow ends both edits. The time goes first, and ApplyDate
    // then reads the clock with the new time already in it.
    if (fTimeEditing)
        CommitTime();
    if (fDateEditing)
        CommitDate();
}

void MClockView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1)
        return;
    char key = bytes[0];
    int timeField = SelectedTimeField(), dateField = SelectedDateField();
    switch (key) {
        case Y_TAB: {
            // Tab starts a date edit even when it moves to a time field, so the edit date is
            // filled in by the time the cycle reaches the year.
            StartDateEdit();
            // hour, minute, second, half-day, year, month, day, hour ...
            int order = timeField != 0 ? timeField : dateField != 0 ? dateField + 4 : 0;
            // Nothing selected counts as 0 and leads to the hour. The half-day (4) leads to 5, the
            // year, and the day (7) wraps to 1, the hour again.
            int next = order % 7 + 1;
            if (next <= 4) {
                fTimeEditing = true;
                SelectTimeField(next);
            } else {
                SelectDateField(next - 4);
            }
            return;
        }
        case Y_LEFT_ARROW:
        case Y_DOWN_ARROW:
        case Y_RIGHT_ARROW:
        case Y_UP_ARROW: {
            int32 step = key == Y_LEFT_ARROW || key == Y_DOWN_ARROW ? -1 : 1;
            if (timeField != 0)
                StepTime(timeField, step);
            else if (dateField != 0)
                StepDate(dateField, step);
            return;
        }
        case '\n':
        case '\r':
            if (fTimeEditing)
                CommitTime();
            if (fDateEditing)
                CommitDate();
            return;
        case Y_ESCAPE:
            CancelEdits();
            return;
    }
    if (key >= '0' && key <= '9') {
        TypeDigit(key - '0');
        return;
    }
    if (timeField == 4 && (key == 'a' || key == 'A' || key == 'p' || key == 'P')) {
        bool morning = key == 'a' || key == 'A';
        // The hour moves by 12 only if it lies in the other half, so pressing the same letter
        // twice doesn't move it again.
        if (morning && fEditHour >= 12)
            fEditHour -= 12;
        else if (!morning && fEditHour <= 11)
            fEditHour += 12;
        fChanged[3] = 1;
        fTimeEditing = true;
        DrawTime(false);
    }
}

void MClockView::MakeFocus(bool focused)
{
    YView::MakeFocus(focused);
    // Losing the focus commits pending edits. TWindow relies on this to finish them before it
    // changes the clock mode.
    if (!focused) {
        if (fTimeEditing)
            CommitTime();
        if (fDateEditing)
            CommitDate();
    }
}

void MClockView::ApplyTime()
{
    if (fEditHour < 0 || fEditMinute < 0 || fEditSecond < 0)
        return;
    // Without a change the clock must not be set: the edit values froze when the field was
    // selected, so writing them back ten seconds later would put the clock ten seconds behind.
    if (fChanged[0] == 0 && fChanged[1] == 0 && fChanged[2] == 0 && fChanged[3] == 0)
        return;
    // Today's date and daylight-saving flag come from the clock, and only the time of day is
    // replaced. If mktime can't convert the result, the clock is left as it was.
    tm parts = LocalNow();
    parts.tm_hour = fEditHour;
    parts.tm_min = fEditMinute;
    parts.tm_sec = fEditSecond;
    time_t when = mktime(&parts);
    if (when != time_t(-1))
        stime(&when);
    for (int32& c : fChanged)
        c = 0;
}

void MClockView::ApplyDate()
{
    if (fEditMonth < 0 || fEditDay < 0 || fEditYear < 0)
        return;
    // The time of day is read now, not when the edit began, so the seconds spent choosing a date
    // aren't lost.
    tm parts = LocalNow();
    int dst = parts.tm_isdst;
    parts.tm_mon = fEditMonth;
    parts.tm_mday = fEditDay;
    parts.tm_year = fEditYear - 1900;
    time_t when = mktime(&parts);
    if (when == time_t(-1))
        return;
    stime(&when);
    tm after = LocalNow();
    // mktime worked with today's daylight-saving flag, so a date in the other season comes out an
    // hour off. From 10:00 in winter (0) to a July date (1), the clock would read 11:00; adding (0
    // - 1) * 3600 seconds brings it back to 10:00. A negative flag means unknown, and no
    // correction is made.
    if (after.tm_isdst != dst && dst >= 0 && after.tm_isdst >= 0) {
        time_t moved = when + time_t(dst - after.tm_isdst) * 3600;
        stime(&moved);
    }
}

void MClockView::CommitTime()
{
    // Both the selection and fTimeEditing must be cleared before DrawTime, because either one
    // makes LoadTime keep showing the edit values instead of the clock.
    for (bool& s : fTimeSelected)
        s = false;
    fTimeArrowsShown = false;
    ApplyTime();
    fTimeEditing = false;
    DrawTime(true);
}

void MClockView::CommitDate()
{
    for (bool& s : fDateSelected)
        s = false;
    ApplyDate();
    fDateEditing = false;
    DrawDate();
}

void MClockView::CancelEdits()
{
    UnselectAll();
    // The flags are cleared before the two loads below, which then read the clock. Otherwise
    // LoadDate would take the -1 values just stored as the date to show.
    fTimeEditing = fDateEditing = false;
    for (int32& c : fChanged)
        c = 0;
    fEditMonth = fEditDay = fEditYear = -1;
    LoadTime();
    LoadDate();
    // The next pulse repaints every field, so none still shows as selected.
    fDisplayedDay = -1;
    fLastHour = fLastMinute = fLastSecond = fLastHalf = -1;
}
