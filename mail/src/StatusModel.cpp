// The status window's model.

#include "StatusModel.h"

#include "Query.h"
#include "Volume.h"
#include "VolumeRoster.h"

#include <cstdio>

namespace {

constexpr size_t kMaxLogLines = 5000;

}   // namespace

// The bottom is stored as a value of its own, so each change of the top or of the Log box has to
// adjust it too. With top 50 it starts at 143, or at 244 when the log shows.
StatusModel::StatusModel(float left, float top, bool logShown)
    : fLeft(left), fTop(top), fBottom(top + 93 + (logShown ? 101 : 0)), fLogBox(logShown)
{
}

void StatusModel::Show()
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fHidden = false;
    }
    // Told only after the inner block has let the lock go: the listener reads the model back
    // through getters that take the same non-recursive mutex, so telling it under the lock would
    // deadlock. The other setters keep this order too.
    Tell(kShown);
}

void StatusModel::Hide()
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fHidden = true;
    }
    Tell(kShown);
}

bool StatusModel::IsHidden() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fHidden;
}

void StatusModel::GetFrame(float* left, float* top, float* right, float* bottom) const
{
    std::lock_guard<std::mutex> hold(fLock);
    *left = fLeft;
    *top = fTop;
    *right = fLeft + 224;
    *bottom = fBottom;
}

void StatusModel::MoveTo(float left, float top)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        // An unchanged position tells nobody. The window reports its own moves here, so this also
        // ends the round after a move that the model itself asked for.
        if (left == fLeft && top == fTop)
            return;
        // Needs the old top, so it comes before fTop is overwritten: moving from top 50 to 80
        // takes a bottom of 143 to 173.
        fBottom += top - fTop;
        fLeft = left;
        fTop = top;
    }
    Tell(kFrame);
}

void StatusModel::SetLogBox(bool on)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        // Setting the box to the value it already has must do nothing; otherwise a second "on"
        // would empty the log and add 101 again.
        if (on == fLogBox)
            return;
        fLogBox = on;
        if (on) {
            fLog.clear();
            // Goes with the clearing: a line still marked open would make AppendLogLocked write to
            // the last element of an empty vector.
            fLineOpen = false;
            fBottom += 101;
        } else {
            // The lines stay readable through Log() until the box is next turned on.
            fBottom -= 101;
        }
    }
    Tell(kFrame);
}

bool StatusModel::LogBox() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fLogBox;
}

void StatusModel::SetFetchedCount(int32 count)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fFetched = count;
    }
    Tell(kCounts);
    // Takes the lock itself, so it has to run outside the block above. It sends kCounts a second
    // time only if the unread number differs.
    UpdateUnreadCount();
}

void StatusModel::SetProgress(int32 total, int32 index)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fTotal = total;
        fIndex = index;
    }
    Tell(kStatus);
}

void StatusModel::SetState(int32 state)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fState = state;
    }
    Tell(kStatus);
    UpdateUnreadCount();
}

void StatusModel::SetNextCheck(int32 time)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fNextCheck = time;
    }
    Tell(kStatus);
    UpdateUnreadCount();
}

void StatusModel::SetBarFraction(float fraction)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        // Only the upper end is limited; a negative fraction is stored as it is.
        fFraction = fraction > 1 ? 1 : fraction;
    }
    Tell(kBar);
}

void StatusModel::UpdateUnreadCount()
{
    YVolume boot;
    YVolumeRoster().GetBootVolume(&boot);
    YQuery query;
    char predicate[64];
    snprintf(predicate, sizeof predicate, "%s=New", "MAIL:status");
    query.SetVolume(&boot);
    query.SetPredicate(predicate);
    int32 count = 0;
    // Runs without the lock, so readers of the model don't wait for the query. A failed fetch
    // counts as 0. The count stops at 15, which then stands for 15 or more, so CountText gives no
    // number for it.
    if (query.Fetch() == Y_OK) {
        entry_ref ref;
        while (count < 15 && query.GetNextRef(&ref) == Y_OK)
            count++;
    }
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (fUnread == count)
            return;
        fUnread = count;
    }
    Tell(kCounts);
}

void StatusModel::AppendLog(const char* prefix, int32 colour, const char* text, int32 length, bool lineEnd)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (!fLogBox)
            return;
        AppendLogLocked(prefix, colour, text, length, lineEnd);
    }
    if (fListener)
        fListener->LogAppended(prefix, colour, text, length, lineEnd);
}

void StatusModel::AppendLogLocked(const char* prefix, int32 colour, const char* text, int32 length, bool lineEnd)
{
    if (lineEnd && fLog.size() > kMaxLogLines)
        fLog.erase(fLog.begin());
    // Pieces build up one line. The first sets prefix and colour; a later prefix joins the text
    // and its colour is dropped. So prefix "A", colour 1, text "x" left open, then "B", 2, "y"
    // with a line end, give one line with prefix "A", colour 1 and text "xBy".
    if (!fLineOpen)
        fLog.push_back({prefix ? prefix : "", colour, ""});
    else if (prefix)
        fLog.back().text += prefix;
    LogLine& line = fLog.back();
    if (text && length > 0)
        line.text.append(text, (size_t)length);
    fLineOpen = !lineEnd;
}

int32 StatusModel::State() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fState;
}

int32 StatusModel::FetchedCount() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fFetched;
}

int32 StatusModel::UnreadCount() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fUnread;
}

int32 StatusModel::NextCheck() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fNextCheck;
}

float StatusModel::BarFraction() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fFraction;
}

void StatusModel::GetProgress(int32* total, int32* index) const
{
    // One lock for both, so the pair comes from the same SetProgress call.
    std::lock_guard<std::mutex> hold(fLock);
    *total = fTotal;
    *index = fIndex;
}

std::vector<StatusModel::LogLine> StatusModel::Log() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fLog;
}

std::string StatusModel::StatusText(time_t now) const
{
    std::lock_guard<std::mutex> hold(fLock);
    char text[128];
    switch (fState) {
    case 1:
        return "Checking for new messages...";
    case 2:
        snprintf(text, sizeof text, "Receiving %d of %d\xE2\x80\xA6", (int)fIndex, (int)fTotal);
        return text;
    case 3:
        snprintf(text, sizeof text, "Sending %d of %d\xE2\x80\xA6", (int)fIndex, (int)fTotal);
        return text;
    case 4:
        return "An error occurred accessing POP host.";
    case 5:
        return "An error occurred accessing SMTP host.";
    case 6:
        return "Some messages failed to be sent.";
    case 7:
        return "An error occurred reading mail";
    case 8: {
        if (fNextCheck == -1)
            return "";
        time_t when = fNextCheck;
        struct tm at, today;
        localtime_r(&when, &at);
        localtime_r(&now, &today);
        // The weekday form is the fallback. Weekdays count from Sunday as 0, so the modulo below
        // turns the day after Saturday, 6 + 1, into 0.
        const char* format = "%A at %I:%M %p";
        if (at.tm_mday == today.tm_mday)
            format = "%I:%M %p";
        else if (at.tm_wday == (today.tm_wday + 1) % 7)
            format = "Tomorrow at %I:%M %p";
        char time[64];
        strftime(time, sizeof time, format, &at);
        return std::string("Next check: ") + time;
    }
    default:
        return "";
    }
}

std::string StatusModel::CountText() const
{
    std::lock_guard<std::mutex> hold(fLock);
    char text[128];
    std::string result;
    if (fFetched == 0)
        result = "You have no new messages";
    else if (fFetched == 1)
        result = "You have 1 new message";
    else {
        snprintf(text, sizeof text, "You have %d new messages", (int)fFetched);
        result = text;
    }
    if (fUnread == 0)
        result += " (there are no unread messages).";
    else if (fUnread == 1)
        result += " (there is 1 unread message).";
    else if (fUnread < 15) {
        snprintf(text, sizeof text, " (there are %d unread messages).", (int)fUnread);
        result += text;
    } else
        result += " (there are quite a few unread messages).";
    return result;
}
