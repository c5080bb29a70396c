/*
 * Turns a date written in free form, such as a mail header date, an ISO 8601 date or "3 days ago",
 * into a time_t, or -1 when it cannot be read. The text passes through three stages: tokenize()
 * splits it into lower-case words, numbers and single punctuation marks, parse() collects what
 * they say in a Parsed, and parsedate() checks the ranges and fills the gaps from the reference
 * time. Absolute fields, calendar offsets and offsets in seconds stay apart until the end, because
 * each is applied at a different step.
 */
#include "parsedate.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The digit count keeps what the value loses: it tells a year such as "1994" from a day, and
// "0100" from "100" in a zone offset.
struct Token {
    enum Kind { Word, Number, Punct } kind;
    std::string text;
    long value = 0;
    int digits = 0;
    bool tooLong = false;
    bool comment = false;   // a lone word in parentheses: "(PDT)"
};

std::vector<Token> tokenize(const char* text)
{
    std::vector<Token> tokens;
    for (const char* p = text; *p != '\0';) {
        unsigned char c = *p;
        if (std::isspace(c)) {
            p++;
        } else if (c == '(') {
            // A comment, as mail headers have them ("+0000 (Coordinated
            // Universal Time)"), nested or not, is no part of the date; only
            // a lone word in it is kept, for a zone name the date may lack.
            const char* start = ++p;
            int depth = 1;
            while (*p != '\0' && depth > 0) {
                if (*p == '(')
                    depth++;
                else if (*p == ')')
                    depth--;
                p++;
            }
            // The closing parenthesis is cut off only if there was one; an unclosed comment runs
            // to the end of the text.
            std::string inside(start, p - start - (depth == 0 ? 1 : 0));
            size_t first = inside.find_first_not_of(" \t");
            size_t last = inside.find_last_not_of(" \t");
            if (first != std::string::npos) {
                std::string word = inside.substr(first, last - first + 1);
                // Anything but letters, or more than 32 of them, drops the comment without making
                // the date unreadable.
                bool letters = word.size() <= 32;
                for (char w : word)
                    letters = letters && std::isalpha((unsigned char)w);
                if (letters) {
                    Token token{Token::Word, {}};
                    for (char w : word)
                        token.text += (char)std::tolower((unsigned char)w);
                    token.comment = true;
                    tokens.push_back(token);
                }
            }
        } else if (std::isdigit(c)) {
            Token token{Token::Number, {}};
            while (std::isdigit((unsigned char)*p) && token.digits < 12) {
                token.text += *p;
                token.value = token.value * 10 + (*p - '0');
                token.digits++;
                p++;
            }
            while (std::isdigit((unsigned char)*p)) {
                token.tooLong = true;   // refused below
                p++;
            }
            tokens.push_back(token);
        } else if (std::isalpha(c)) {
            Token token{Token::Word, {}};
            // Words are cut at 32 letters, and the rest is skipped so that it does not turn up as
            // a second word.
            while (std::isalpha((unsigned char)*p) && token.text.size() < 32)
                token.text += (char)std::tolower((unsigned char)*p++);
            while (std::isalpha((unsigned char)*p))
                p++;
            tokens.push_back(token);
        } else {
            tokens.push_back(Token{Token::Punct, std::string(1, (char)c)});
            p++;
        }
    }
    return tokens;
}

int month_of(const std::string& word)
{
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
        "sep", "oct", "nov", "dec"};
    if (word.size() < 3)
        return 0;
    for (int i = 0; i < 12; i++) {
        // Three letters decide, so "sep", "sept" and "september" all give 9.
        if (word.compare(0, 3, kMonths[i]) == 0)
            return i + 1;
    }
    return 0;
}

int weekday_of(const std::string& word)
{
    static const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    if (word.size() < 3)
        return -1;
    // The index counts from Sunday as 0, as tm_wday does, which parsedate() relies on when it
    // subtracts the two.
    for (int i = 0; i < 7; i++) {
        if (word.compare(0, 3, kDays[i]) == 0)
            return i;
    }
    return -1;
}

// Offset east of UTC in minutes, or false.
bool zone_of(const std::string& word, int* minutes)
{
    static const struct {
        const char* name;
        int minutes;
    } kZones[] = {{"gmt", 0}, {"ut", 0}, {"utc", 0}, {"z", 0}, {"wet", 0}, {"bst", 60},
        {"cet", 60}, {"met", 60}, {"cest", 120}, {"eet", 120}, {"est", -300}, {"edt", -240},
        {"cst", -360}, {"cdt", -300}, {"mst", -420}, {"mdt", -360}, {"pst", -480},
        {"pdt", -420}, {"jst", 540}, {"hst", -600}, {"akst", -540}, {"akdt", -480}};
    // Zones must match as whole words; *minutes is left unset when none does.
    for (const auto& zone : kZones) {
        if (word == zone.name) {
            *minutes = zone.minutes;
            return true;
        }
    }
    return false;
}

// Seconds of a relative unit, or 0; months and years are counted apart.
long unit_seconds(const std::string& word, int* months)
{
    *months = 0;
    std::string w = word;
    if (w.size() > 1 && w.back() == 's')
        w.pop_back();
    if (w == "sec" || w == "second")
        return 1;
    if (w == "min" || w == "minute")
        return 60;
    if (w == "hour" || w == "hr")
        return 3600;
    if (w == "day")
        return 86400;
    if (w == "week")
        return 7 * 86400;
    if (w == "fortnight")
        return 14 * 86400;
    // Months and years have no fixed length in seconds, so *months carries them. The -1 keeps
    // callers, which test for a result above 0, from adding seconds.
    if (w == "month") {
        *months = 1;
        return -1;
    }
    if (w == "year") {
        *months = 12;
        return -1;
    }
    return 0;
}

// What parse() has found so far. A date field or hour of -1 was not given, which lets parsedate()
// tell a missing field from a zero one such as midnight.
struct Parsed {
    int year = -1, month = -1, day = -1;
    int hour = -1, minute = 0, second = 0;
    int zone = 0;
    bool hasZone = false;
    int meridian = 0;   // 1 am, 2 pm
    long relativeSeconds = 0;
    long relativeMonths = 0;
    long relativeDays = 0;
    int weekday = -1;
    int weekdayDirection = 0;   // -1 last, +1 next, 0 this coming one
    bool anything = false;
};

// The bounds check is part of this test and of is_number(), so parse() can look several tokens
// ahead without checking the size first.
bool is_punct(const std::vector<Token>& t, size_t i, char c)
{
    return i < t.size() && t[i].kind == Token::Punct && t[i].text[0] == c;
}

bool is_number(const std::vector<Token>& t, size_t i)
{
    return i < t.size() && t[i].kind == Token::Number;
}

int full_year(const Token& token)
{
    long year = token.value;
    // Two digits pivot at 70: "94" is 1994, "26" is 2026 and "70" is 1970. Longer numbers are
    // taken as written, and parsedate() refuses years below 1900.
    if (token.digits <= 2)
        year += year < 70 ? 2000 : 1900;
    return (int)year;
}

// Reads the tokens from left to right, with each branch taking as many as its form needs. The
// order of the branches matters, as the more specific forms must be tried before a bare number is
// taken for a year or day. A word or number that fits nowhere makes the whole text unreadable.
bool parse(const std::vector<Token>& t, Parsed* r)
{
    // Numbers beyond any date (more than 9 digits) make the text unreadable,
    // which also keeps relative amounts far from overflowing.
    for (const Token& token : t) {
        if (token.kind == Token::Number && (token.tooLong || token.digits > 9))
            return false;
    }
    for (size_t i = 0; i < t.size();) {
        const Token& token = t[i];
        if (token.kind == Token::Punct) {
            char c = token.text[0];
            // A signed offset: "+0100" after a time is a zone, "+2 hours" relative.
            if ((c == '+' || c == '-') && is_number(t, i + 1)) {
                int sign = c == '-' ? -1 : 1;
                const Token& number = t[i + 1];
                int months;
                // A unit after the number is tried first, since "+2 hours" may also follow a time.
                if (i + 2 < t.size() && t[i + 2].kind == Token::Word) {
                    long seconds = unit_seconds(t[i + 2].text, &months);
                    if (seconds > 0) {
                        r->relativeSeconds += sign * number.value * seconds;
                        r->anything = true;
                        i += 3;
                        continue;
                    }
                    if (months > 0) {
                        r->relativeMonths += sign * number.value * months;
                        r->anything = true;
                        i += 3;
                        continue;
                    }
                }
                // Only after a time can four digits be an offset: in "12:00 +0130" it is 1 * 60 +
                // 30 = 90 minutes, and "-0800" gives -480.
                if (number.digits == 4 && r->hour >= 0) {
                    r->zone = sign * ((int)(number.value / 100) * 60 + (int)(number.value % 100));
                    r->hasZone = true;
                    i += 2;
                    continue;
                }
                // The same offset written with a colon: "+01:30" is 90 minutes too.
                if (is_punct(t, i + 2, ':') && is_number(t, i + 3) && r->hour >= 0 && number.digits <= 2
                    && t[i + 3].digits <= 2) {
                    r->zone = sign * ((int)number.value * 60 + (int)t[i + 3].value);
                    r->hasZone = true;
                    i += 4;
                    continue;
                }
            }
            i++;   // separators: ',', '.', '(' ...
            continue;
        }
        if (token.comment) {
            // Only a zone the text has not given yet ("12:00:00 (EST)").
            int minutes;
            // An unknown word in a comment is ignored here, while outside parentheses it would
            // fail the parse.
            if (!r->hasZone && r->hour >= 0 && zone_of(token.text, &minutes)) {
                r->zone = minutes;
                r->hasZone = true;
            }
            i++;
            continue;
        }
        if (token.kind == Token::Word) {
            const std::string& w = token.text;
            int value;
            if (w == "now") {
                r->anything = true;
            } else if (w == "today") {
                r->anything = true;
            } else if (w == "tomorrow") {
                r->relativeDays += 1;
                r->anything = true;
            } else if (w == "yesterday") {
                r->relativeDays -= 1;
                r->anything = true;
            } else if (w == "am" || w == "a") {
                // Only noted, because the hour is adjusted in parsedate() once its range can be
                // checked.
                r->meridian = 1;
            } else if (w == "pm" || w == "p") {
                r->meridian = 2;
            } else if (w == "noon") {
                r->hour = 12;
                r->minute = r->second = 0;
                r->anything = true;
            } else if (w == "midnight") {
                r->hour = 0;
                r->minute = r->second = 0;
                r->anything = true;
            } else if (w == "t" && is_number(t, i + 1)) {
                // ISO 8601 date-time separator
            } else if (w == "ago") {
                // Negates all amounts gathered so far, not just the last: "1 week 2 days ago"
                // becomes -(604800 + 172800) = -777600 seconds.
                r->relativeSeconds = -r->relativeSeconds;
                r->relativeMonths = -r->relativeMonths;
            } else if (w == "next" || w == "last" || w == "this") {
                // "next week" adds 604800 seconds and "last year" takes off 12 months, while "next
                // friday" is only recorded, since the day count depends on the reference date.
                int direction = w == "next" ? 1 : (w == "last" ? -1 : 0);
                if (i + 1 < t.size() && t[i + 1].kind == Token::Word) {
                    int day = weekday_of(t[i + 1].text);
                    int months;
                    long seconds = unit_seconds(t[i + 1].text, &months);
                    if (day >= 0) {
                        r->weekday = day;
                        r->weekdayDirection = direction;
                    } else if (seconds > 0) {
                        r->relativeSeconds += direction * seconds;
                    } else if (months > 0) {
                        r->relativeMonths += direction * months;
                    } else {
                        return false;
                    }
                    r->anything = true;
                    i += 2;
                    continue;
                }
                return false;
            } else if (w == "in" || w == "at" || w == "on" || w == "of" || w == "the") {
                // filler words
            } else if ((value = month_of(w)) != 0) {
                r->month = value;
                r->anything = true;
                // "Nov 15", "Nov 15, 1994", "Nov 1994"
                if (is_number(t, i + 1) && !is_punct(t, i + 2, ':')) {
                    if (t[i + 1].digits == 4) {
                        r->year = (int)t[i + 1].value;
                        i += 2;
                        continue;
                    }
                    r->day = (int)t[i + 1].value;
                    i += 2;
                    if (is_punct(t, i, ','))
                        i++;
                    // In "Nov 15 08:12:31 1994" the colon keeps 08 from being read as the year. A
                    // single digit is left alone too, so the 8 of "Nov 15 8 pm" reaches the am/pm
                    // branch.
                    if (is_number(t, i) && !is_punct(t, i + 1, ':') && t[i].digits >= 2) {
                        r->year = full_year(t[i]);
                        i++;
                    }
                    continue;
                }
                // "15-Nov-94"
                if (is_punct(t, i + 1, '-') && is_number(t, i + 2)) {
                    r->year = full_year(t[i + 2]);
                    i += 3;
                    continue;
                }
            } else if ((value = weekday_of(w)) >= 0) {
                // A weekday beside a full date only repeats it.
                if (r->weekday < 0) {
                    r->weekday = value;
                    r->weekdayDirection = 0;
                }
                r->anything = true;
            } else if (zone_of(w, &value)) {
                // A zone does not count as a find, so "GMT" alone is not a date.
                r->zone = value;
                r->hasZone = true;
            } else {
                return false;
            }
            i++;
            continue;
        }

        // Numbers.
        // Time: h:mm[:ss]
        if (is_punct(t, i + 1, ':') && is_number(t, i + 2)) {
            r->hour = (int)token.value;
            r->minute = (int)t[i + 2].value;
            i += 3;
            if (is_punct(t, i, ':') && is_number(t, i + 1)) {
                r->second = (int)t[i + 1].value;
                i += 2;
            }
            // fractions of a second
            if (is_punct(t, i, '.') && is_number(t, i + 1))
                i += 2;
            r->anything = true;
            continue;
        }
        // ISO date: yyyy-mm-dd
        if (token.digits == 4 && is_punct(t, i + 1, '-') && is_number(t, i + 2)
            && is_punct(t, i + 3, '-') && is_number(t, i + 4)) {
            r->year = (int)token.value;
            r->month = (int)t[i + 2].value;
            r->day = (int)t[i + 4].value;
            r->anything = true;
            i += 5;
            continue;
        }
        // yyyy/mm/dd or mm/dd/yy[yy] or mm/dd
        if (is_punct(t, i + 1, '/') && is_number(t, i + 2)) {
            // Four leading digits mean year first, otherwise the month leads: "11/15/94" is 15
            // November 1994. A part left out stays -1.
            if (token.digits == 4) {
                r->year = (int)token.value;
                r->month = (int)t[i + 2].value;
                i += 3;
                if (is_punct(t, i, '/') && is_number(t, i + 1)) {
                    r->day = (int)t[i + 1].value;
                    i += 2;
                }
            } else {
                r->month = (int)token.value;
                r->day = (int)t[i + 2].value;
                i += 3;
                if (is_punct(t, i, '/') && is_number(t, i + 1)) {
                    r->year = full_year(t[i + 1]);
                    i += 2;
                }
            }
            r->anything = true;
            continue;
        }
        // dd-Mon-yy, dd Mon yyyy
        if (i + 1 < t.size()) {
            size_t m = i + 1;
            bool dashed = is_punct(t, m, '-');
            if (dashed)
                m++;
            if (m < t.size() && t[m].kind == Token::Word && month_of(t[m].text) != 0) {
                r->day = (int)token.value;
                r->month = month_of(t[m].text);
                i = m + 1;
                if (is_punct(t, i, '-') || is_punct(t, i, ','))
                    i++;
                // As after a leading month, a number with a colon behind it starts the time: "15
                // Nov 08:12" has no year.
                if (is_number(t, i) && !is_punct(t, i + 1, ':')) {
                    r->year = full_year(t[i]);
                    i++;
                }
                r->anything = true;
                continue;
            }
        }
        // A relative amount: "2 hours", "3 days ago"
        if (i + 1 < t.size() && t[i + 1].kind == Token::Word) {
            int months;
            // "3 days" adds 3 * 86400 = 259200 seconds, whose sign a following "ago" turns.
            long seconds = unit_seconds(t[i + 1].text, &months);
            if (seconds > 0 || months > 0) {
                if (seconds > 0)
                    r->relativeSeconds += token.value * seconds;
                else
                    r->relativeMonths += token.value * months;
                r->anything = true;
                i += 2;
                continue;
            }
            // "8 pm"
            if (t[i + 1].text == "am" || t[i + 1].text == "pm") {
                r->hour = (int)token.value;
                r->minute = r->second = 0;
                r->anything = true;
                // Only the number is passed; the word itself is read in the next round, which sets
                // the meridian.
                i++;
                continue;
            }
        }
        // A lone four-digit year (asctime puts it last), or hhmm after a date.
        if (token.digits == 4 && r->year < 0) {
            r->year = (int)token.value;
            r->anything = true;
            i++;
            continue;
        }
        // A bare number is a day only once a month is known and no day is, as in "Nov the 15".
        if (r->day < 0 && r->month > 0 && token.value >= 1 && token.value <= 31) {
            r->day = (int)token.value;
            r->anything = true;
            i++;
            continue;
        }
        return false;
    }
    return r->anything;
}

time_t make_time(struct tm* tm, bool utc)
{
    if (utc)
        return timegm(tm);
    // With -1 mktime() works out for itself whether daylight saving time applies on that date.
    // Both this and timegm() carry fields that are out of range into the next larger one, which
    // the relative offsets need.
    tm->tm_isdst = -1;
    return mktime(tm);
}

}   // namespace

// Missing parts are taken from the reference time; passing -1 for it means the current time.
time_t parsedate(const char* text, time_t now)
{
    if (text == nullptr)
        return -1;
    if (now == -1)
        now = time(nullptr);
    std::vector<Token> tokens = tokenize(text);
    if (tokens.empty())
        return -1;
    Parsed r;
    if (!parse(tokens, &r))
        return -1;

    // Hour with am/pm.
    if (r.hour >= 0 && r.meridian != 0) {
        if (r.hour < 1 || r.hour > 12)
            return -1;
        // The remainder makes 12 behave as 0: 12 am becomes 0, 12 pm becomes 12 and 8 pm becomes
        // 20.
        r.hour = r.hour % 12 + (r.meridian == 2 ? 12 : 0);
    }
    // A second of 60 is let through for leap seconds and carries into the next minute.
    if (r.hour > 23 || r.minute > 59 || r.second > 60 || r.hour < -1)
        return -1;
    if (r.month != -1 && (r.month < 1 || r.month > 12))
        return -1;
    if (r.day != -1 && (r.day < 1 || r.day > 31))
        return -1;
    if (r.year != -1 && (r.year < 1900 || r.year > 9999))
        return -1;

    // With a zone given, the fields are treated as UTC and the offset is taken off at the end.
    // Without one they are local time.
    bool utc = r.hasZone;
    struct tm base;
    if (utc)
        gmtime_r(&now, &base);
    else
        localtime_r(&now, &base);

    bool hasDate = r.year >= 0 || r.month >= 0 || r.day >= 0;
    struct tm tm = base;
    if (hasDate) {
        if (r.year >= 0)
            tm.tm_year = r.year - 1900;
        if (r.month >= 0)
            tm.tm_mon = r.month - 1;
        // A date without a day means the 1st, and one without a time means midnight: "Nov 1994" is
        // 1 November 1994, 0:00.
        tm.tm_mday = r.day >= 0 ? r.day : 1;
        if (r.hour < 0) {
            tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        }
    }
    // Neither branch applies to "2 hours ago", which keeps the time of day of the reference and
    // counts back from it.
    if (r.hour >= 0) {
        tm.tm_hour = r.hour;
        tm.tm_min = r.minute;
        tm.tm_sec = r.second;
    } else if (!hasDate && (r.relativeDays != 0 || r.weekday >= 0)) {
        // "tomorrow", "next monday": the start of that day
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    }
    if (hasDate && r.day >= 0) {
        // Refuse dates that do not exist (Feb 30).
        struct tm check = tm;
        // timegm() carries 30 February 1995 over to 2 March, and the changed day gives it away.
        // The check works on a copy and comes before the offsets are added, because those may run
        // past the end of a month on purpose.
        check.tm_hour = 12;
        time_t t = timegm(&check);
        gmtime_r(&t, &check);
        if (check.tm_mday != tm.tm_mday)
            return -1;
    }
    tm.tm_mday += (int)r.relativeDays;
    // Overflow is left to the conversion: one month after 31 January 1995 is "31 February", which
    // becomes 3 March.
    tm.tm_mon += (int)r.relativeMonths;
    if (r.weekday >= 0 && !hasDate) {
        // Seen from a Wednesday (3), "friday" is 5 - 3 = 2 days on and "last friday" 2 - 7 = -5.
        // "monday" is 1 - 3 + 7 = 5 days on, and "next wednesday" 0 + 7 = 7, so that it does not
        // mean today.
        int delta = r.weekday - base.tm_wday;
        if (r.weekdayDirection > 0 && delta <= 0)
            delta += 7;
        else if (r.weekdayDirection < 0 && delta >= 0)
            delta -= 7;
        else if (r.weekdayDirection == 0 && delta < 0)
            delta += 7;
        tm.tm_mday += delta;
    }
    time_t result = make_time(&tm, utc);
    if (result == (time_t)-1)
        return -1;
    // The zone counts minutes east of UTC, so it is subtracted: 12:00 EST (-300) adds 18000
    // seconds and gives 17:00 UTC.
    if (utc)
        result -= (time_t)r.zone * 60;
    // Amounts such as "3 days" are added here as plain seconds, 86400 to a day, unlike "tomorrow",
    // which moves the calendar day.
    return result + r.relativeSeconds;
}
