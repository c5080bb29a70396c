#pragma once
// The E-mail preferences' values: what the window edits and what libpost
// and the network settings file hold, the "changed" test between them, and
// the schedule's hour and half-day arithmetic (times are seconds after
// midnight, 0 to 86399).

#include "post/MailSettings.h"

#include "ground/Types.h"

struct EmailValues {
    mail_pop_account account = {};
    char smtpHost[64] = "";
    mail_notification notification = {};
    int32 autolaunch = 0;   // MAIL_ENABLED
};

// The saved values: the account, SMTP host and notification from libpost,
// MAIL_ENABLED from the mail section (0 when missing).
EmailValues LoadEmailValues();
// Whether the edited values differ from the saved ones.
bool EmailChanged(const EmailValues& edited, const EmailValues& saved);

inline constexpr int32 kHalfDay = 43200;
inline constexpr int32 kDay = 86400;
// The time after choosing an hour item (index 0 is "12:00"): the hour in
// the half of the day the time was in.
int32 ChooseHour(int32 time, int32 index);
// The time after choosing a half-day item (0: the first half, 1: the
// second); unchanged when that would leave the day.
int32 ChooseHalfDay(int32 time, int32 index);
// Whether the half-day items read "Midnight" and "Noon" (the time is
// exactly 0:00 or 12:00) rather than "AM" and "PM".
bool HalfDayNamed(int32 time);
