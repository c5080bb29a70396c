#pragma once
// The maintenance windows, opened from the job dialog: WUtils leads to the
// nozzle check (WNozzleCheck), head cleaning (WNozzleClean) and head
// alignment (WSetAlignment, then WSetPattern for each chosen row). Every
// printer action opens a new stream on the current printer's output, runs
// its maintenance operations on a generator without a job, and ends.

#include "DialogBase.h"

#include <functional>

class YTextControl;

namespace inkara {

class MPrinter;

// Runs `work` on a generator over a new stream to the current driver's
// printer; nothing when no driver runs.
void run_maintenance(const std::function<void(MPrinter&)>& work);

class WUtils : public XIEWindow {
public:
    WUtils();
    void MessageReceived(YMessage* message) override;

private:
    struct Tool {
        YMessenger messenger;
        YWindow* window = nullptr;
    };
    // Activates the tool's window when it is open; false when it is not.
    bool Activate(Tool& tool);
    void Opened(Tool& tool, YWindow* window);

    Tool fNozzleCheck;
    Tool fNozzleClean;
    Tool fAlignment;
};

class WNozzleCheck : public XIEWindow {
public:
    explicit WNozzleCheck(YMessenger utils);
    void MessageReceived(YMessage* message) override;

private:
    YMessenger fUtils;
};

class WNozzleClean : public XIEWindow {
public:
    explicit WNozzleClean(YMessenger utils);
    void MessageReceived(YMessage* message) override;

private:
    YMessenger fUtils;
    int32 fHeads = 0;
};

class WSetPattern;

class WSetAlignment : public XIEWindow {
public:
    WSetAlignment();
    void MessageReceived(YMessage* message) override;

private:
    int32 fRows = 0;
    WSetPattern* fPattern = nullptr;
    YMessenger fPatternMessenger;
};

class WSetPattern : public XIEWindow {
public:
    explicit WSetPattern(int32 rows);
    void MessageReceived(YMessage* message) override;
    int32 CurrentRow() const { return fRow; }

private:
    void NextRow();

    int32 fPending;
    int32 fRow = 4;
    YTextControl* fValue = nullptr;
};

// The window codes.
enum : uint32 {
    kUtilsStatus = 214,
    kUtilsNozzleCheck = 218,
    kUtilsCleaning = 230,
    kUtilsAlignment = 250,
    kActionPrint = 9,
    kCheckToCleaning = 32,
    kCheckToCheck = 33,
    kActionClose = 16,
    kCleanHead1 = 1,
    kCleanHead2 = 6,
    kAlignmentNext = 1,
    kAlignmentClose = 7,
    kPatternSend = 28,
    kPatternClose = 31,
};

}   // namespace inkara
