#pragma once
// Time's rules apart from its window: calendar arithmetic, stepping and
// typing the clock's fields, the labels of the zone folders and files, and
// the hardware-clock mode file's text.

#include <ground/Types.h>

#include <string>

namespace timeprefs {

// Month 1-12.
int32 days_in_month(int32 month, int32 year);
// The weekday of the 1st of the month, 0 = Sunday; the Gregorian calendar
// for years 0 to 2034.
int32 first_weekday(int32 month, int32 year);

// The hour as the clock shows it (12 for 0, hour - 12 above 12).
int32 displayed_hour(int32 hour);
// One step of each field (+1 or -1).
int32 step_hour(int32 hour, int32 step);
int32 step_minute(int32 minute, int32 step);   // also seconds
int32 step_half_day(int32 hour);
// A typed digit in each field, from the old value.
int32 type_hour(int32 hour, int32 digit);
int32 type_minute(int32 minute, int32 digit);  // also seconds

// Labels of the timezone folder's regions and cities.
std::string region_label(const std::string& name);
std::string city_label(const std::string& name);
// The folder part of a zone file's path.
std::string folder_part(const std::string& path);

// "RTC_time_settings": "local\n" or "gmt  \n"; a first byte 'g' is GMT.
const char* rtc_mode_text(bool local);
bool rtc_mode_is_local(const std::string& text);

}   // namespace timeprefs
