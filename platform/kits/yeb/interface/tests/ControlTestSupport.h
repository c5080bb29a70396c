#pragma once
// What the control tests share: a looper that records what it gets, and
// input posted to a window as the display server would send it (the fresh
// system root of the process has no display server unless a test starts
// one: windows work on their own).

#include "YMessenger.h"
#include "Window.h"
#include "YLooper.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The test library's wait_until with the control tests' time-out.
bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 10000000);

// Keeps a copy of every message it receives.
class RecordingLooper : public YLooper {
public:
    RecordingLooper();
    void MessageReceived(YMessage* message) override;
    int32 Count(uint32 what) const;
    // The last message of that code (an empty one if none).
    YMessage Last(uint32 what) const;
    std::vector<YMessage> All() const;
    // Waits until `count` messages of that code have come.
    bool WaitForCount(uint32 what, int32 count) const;

private:
    mutable std::mutex fLock;
    std::vector<YMessage> fMessages;
};

class ControlTestBase : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A shown window of that size at (100, 100); quit at the end of the test.
    YWindow* MakeWindow(float width, float height, const char* title = "Controls");
    RecordingLooper* Target() const { return fTarget; }

    // Posts input as the display server sends it and waits until the window
    // has handled it.
    void Mouse(YWindow* window, uint32 what, YPoint where, int32 buttons = 1, int32 clicks = 1);
    void Click(YWindow* window, YPoint where, int32 clicks = 1);
    void Key(YWindow* window, const char* bytes, uint32 modifiers = 0, int32 rawChar = -1);
    // Waits until the window's queue is empty and the message before ran.
    void Settle(YLooper* looper);

    RecordingLooper* fTarget = nullptr;
    // The windows a test made, each with a messenger that tells whether it
    // still exists (a test may have quit it).
    std::vector<std::pair<YWindow*, YMessenger>> fWindows;
};
