/*
 * Turns a clock or calendar value and a step, digit or name into the next value or a label,
 * keeping no state between calls. Hours are held as 0 to 23 throughout; typing goes through the
 * 12-hour form and back, while stepping works on the 24-hour value directly.
 */
#include "TimeRules.h"

namespace timeprefs {

namespace {
const int32 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool leap(int32 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::string replace_all(std::string text, char from, char to)
{
    for (char& c : text) {
        if (c == from)
            c = to;
    }
    return text;
}
}   // namespace

int32 days_in_month(int32 month, int32 year)
{
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

int32 first_weekday(int32 month, int32 year)
{
    // Days from 1970-01-01 to the 1st of the month (proleptic Gregorian,
    // years before 1 included), then the weekday: that day was a Thursday.
    int64 y = year - (month <= 2 ? 1 : 0);
    // The year starts in March here, so a leap day falls at its end. Division truncates toward
    // zero, hence the 399: January of year 0 has y = -1, which gives era -1 and yoe 399.
    int64 era = (y >= 0 ? y : y - 399) / 400;
    int64 yoe = y - era * 400;
    int64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    int64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64 days = era * 146097 + doe - 719468;
    // The inner % is negative for days before 1970, and the added 7 brings it back into 0 to 6.
    // January 1970 has days = 0, which gives 4, Thursday.
    return int32(((days + 4) % 7 + 7) % 7);
}

int32 displayed_hour(int32 hour)
{
    if (hour == 0)
        return 12;
    return hour > 12 ? hour - 12 : hour;
}

int32 step_hour(int32 hour, int32 step)
{
    // The hour wraps inside its own half-day, so stepping never turns AM into PM: 11 goes up to 0,
    // and 12 goes down to 23.
    if (step > 0) {
        if (hour == 11)
            return 0;
        if (hour == 23)
            return 12;
        return hour + 1;
    }
    if (hour == 0)
        return 11;
    if (hour == 12)
        return 23;
    return hour - 1;
}

int32 step_minute(int32 minute, int32 step)
{
    if (step > 0)
        return minute == 59 ? 0 : minute + 1;
    return minute == 0 ? 59 : minute - 1;
}

int32 step_half_day(int32 hour)
{
    return hour <= 11 ? hour + 12 : hour - 12;
}

int32 type_hour(int32 hour, int32 digit)
{
    int32 shown = displayed_hour(hour);
    int32 next;
    // A shown 1 or 11 can be the first digit of 10 to 12: at 13, shown as 1, a typed 2 gives 12
    // and stays in the afternoon.
    if ((shown == 1 || shown == 11) && digit >= 0 && digit <= 2)
        next = 10 + digit;
    else if (digit >= 1 && digit <= 9)
        next = digit;
    else
        return hour;
    bool afternoon = hour >= 12;
    if (next == 12)
        return afternoon ? 12 : 0;
    return afternoon ? next + 12 : next;
}

int32 type_minute(int32 minute, int32 digit)
{
    int32 last = minute % 10;
    // The old last digit becomes the tens if it can: 34 then 5 gives 45, but 47 then 3 gives 3.
    if (last >= 1 && last <= 5)
        return last * 10 + digit;
    return digit;
}

std::string region_label(const std::string& name)
{
    if (name == "Pacific" || name == "Atlantic" || name == "Indian")
        return name + " Ocean";
    return replace_all(name, '_', ' ');
}

std::string city_label(const std::string& name)
{
    std::string text = name;
    size_t at = text.find("_IN");
    if (at != std::string::npos) {
        text = text.substr(0, at) + ", Indiana";
    } else if ((at = text.find("__Calif")) != std::string::npos) {
        text = text.substr(0, at) + ", Calif";
    }
    return replace_all(text, '_', ' ');
}

std::string folder_part(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    std::string folder = path.substr(0, slash);
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

const char* rtc_mode_text(bool local)
{
    // Both texts are six bytes long, the length write_rtc_mode passes when it saves them.
    return local ? "local\n" : "gmt  \n";
}

bool rtc_mode_is_local(const std::string& text)
{
    return text.empty() || text[0] != 'g';
}

}   // namespace timeprefs
