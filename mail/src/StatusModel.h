#pragma once
// The model of Postwick's "E-mail Status" window: whether it shows, its
// frame, the state and what it says, the counts, the progress, the next
// check and the log (lines with a prefix and a colour choice, at most 5000,
// kept only while the Log box is on). The application changes it only
// through these calls; each takes the model's lock. The window that shows it
// (TStatusWindow) listens: it is told each change after the lock is let go.

#include "ground/Types.h"

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

class StatusModel {
public:
    enum Change { kShown, kFrame, kCounts, kStatus, kBar };
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void StatusChanged(Change change) = 0;
        virtual void LogAppended(const char* prefix, int32 colour, const char* text, int32 length,
            bool lineEnd) = 0;
    };

    struct LogLine {
        std::string prefix;
        int32 colour;   // 1 POP3 (green prefix), 2 SMTP
        std::string text;
    };

    StatusModel(float left, float top, bool logShown);
    // At most one; nullptr for none. Set before the model is changed by
    // other threads.
    void SetListener(Listener* listener) { fListener = listener; }

    void Show();
    void Hide();
    bool IsHidden() const;
    // The window's frame: (left, top, left + 224, top + 93, plus 101 while
    // the log shows).
    void GetFrame(float* left, float* top, float* right, float* bottom) const;
    void MoveTo(float left, float top);
    // The Log box: on empties the log and grows the window by 101, off
    // shrinks it again.
    void SetLogBox(bool on);
    bool LogBox() const;

    void SetFetchedCount(int32 count);
    void SetProgress(int32 total, int32 index);
    void SetState(int32 state);
    void SetNextCheck(int32 time);
    void SetBarFraction(float fraction);
    // Counts the files with MAIL:status "New" on the boot volume, up to 15.
    void UpdateUnreadCount();
    void AppendLog(const char* prefix, int32 colour, const char* text, int32 length, bool lineEnd);

    int32 State() const;
    int32 FetchedCount() const;
    int32 UnreadCount() const;
    int32 NextCheck() const;
    float BarFraction() const;
    void GetProgress(int32* total, int32* index) const;
    std::vector<LogLine> Log() const;

    // What the window says: the status line for the state (the next check
    // told against `now`) and the count text.
    std::string StatusText(time_t now) const;
    std::string CountText() const;

private:
    void Tell(Change change) const
    {
        if (fListener)
            fListener->StatusChanged(change);
    }

    void AppendLogLocked(const char* prefix, int32 colour, const char* text, int32 length, bool lineEnd);

    Listener* fListener = nullptr;
    mutable std::mutex fLock;
    bool fHidden = true;
    float fLeft, fTop, fBottom;
    bool fLogBox;
    int32 fFetched = 0;
    int32 fUnread = 0;
    int32 fTotal = 0;
    int32 fIndex = 0;
    int32 fState = 0;
    float fFraction = 0;
    int32 fNextCheck = 0;
    std::vector<LogLine> fLog;
    bool fLineOpen = false;   // the last line still takes pieces
};
