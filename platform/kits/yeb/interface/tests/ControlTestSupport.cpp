/*
 * Gives control tests a looper that records what reaches it, windows that are cleaned up after
 * each test, and made-up mouse and key input. Input is posted to the window as messages, then a
 * synchronous ping waits until the window has handled it. What controls send is recorded on
 * another thread, so tests wait for a count before reading the copies.
 */
#include "ControlTestSupport.h"

#include "AppDefs.h"
#include "InterfaceDefs.h"

#include <ground/Kernel.h>


bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout)
{
    return verdan_test::wait_until(condition, timeout);
}

RecordingLooper::RecordingLooper() : YLooper("recorder") {}

void RecordingLooper::MessageReceived(YMessage* message)
{
    // The looper's thread writes the list while the test's thread reads it.
    std::lock_guard<std::mutex> guard(fLock);
    fMessages.push_back(*message);
}

int32 RecordingLooper::Count(uint32 what) const
{
    std::lock_guard<std::mutex> guard(fLock);
    int32 count = 0;
    for (const YMessage& message : fMessages)
        count += message.what == what;
    return count;
}

// Searches from the newest back; with no match it returns an empty message, so wait for a count
// first.
YMessage RecordingLooper::Last(uint32 what) const
{
    std::lock_guard<std::mutex> guard(fLock);
    for (auto it = fMessages.rbegin(); it != fMessages.rend(); ++it) {
        if (it->what == what)
            return *it;
    }
    return YMessage();
}

std::vector<YMessage> RecordingLooper::All() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fMessages;
}

// More than the asked count also passes; check Count() after Settle() for an exact number.
bool RecordingLooper::WaitForCount(uint32 what, int32 count) const
{
    return WaitFor([&] { return Count(what) >= count; });
}

void ControlTestBase::SetUp()
{
    fTarget = new RecordingLooper;
    fTarget->Run();
}

void ControlTestBase::TearDown()
{
    // Windows go before the target, since their controls may still send to it.
    for (auto& [window, messenger] : fWindows) {
        // Lock through the messenger: a window the test quit is gone.
        if (messenger.LockTarget())
            window->Quit();
    }
    fWindows.clear();
    if (fTarget->Lock())
        fTarget->Quit();
}

YWindow* ControlTestBase::MakeWindow(float width, float height, const char* title)
{
    // Edges are inclusive: a width of 200 gives 100 to 299.
    auto* window = new YWindow(YRect(100, 100, 100 + width - 1, 100 + height - 1), title,
        Y_TITLED_WINDOW, 0);
    fWindows.push_back({window, YMessenger(nullptr, window)});
    return window;
}

// Don't call this, Mouse() or Key() with the looper locked: it could not answer, and the wait
// would run into its timeout.
void ControlTestBase::Settle(YLooper* looper)
{
    // A synchronous message to the looper comes back after everything
    // posted before it has been handled.
    YMessenger messenger(looper);
    YMessage ping('PING');
    YMessage reply;
    messenger.SendMessage(&ping, &reply, 10000000, 10000000);
}

void ControlTestBase::Mouse(YWindow* window, uint32 what, YPoint where, int32 buttons, int32 clicks)
{
    YMessage message(what);
    message.AddPoint("where", where);
    message.AddPoint("screen_where", window->ConvertToScreen(where));
    message.AddInt32("buttons", what == Y_MOUSE_UP ? 0 : buttons);
    message.AddInt32("modifiers", 0);
    if (what == Y_MOUSE_DOWN)
        message.AddInt32("clicks", clicks);
    message.AddInt64("when", system_time());
    window->PostMessage(&message);
    Settle(window);
}

void ControlTestBase::Click(YWindow* window, YPoint where, int32 clicks)
{
    Mouse(window, Y_MOUSE_DOWN, where, 1, clicks);
    Mouse(window, Y_MOUSE_UP, where);
}

void ControlTestBase::Key(YWindow* window, const char* bytes, uint32 modifiers, int32 rawChar)
{
    YMessage message(Y_KEY_DOWN);
    message.AddString("bytes", bytes);
    // The cast keeps a byte above 127 positive: 0xC3 becomes 195.
    message.AddInt32("raw_char", rawChar >= 0 ? rawChar : static_cast<uint8>(bytes[0]));
    message.AddInt32("modifiers", static_cast<int32>(modifiers));
    message.AddInt64("when", system_time());
    window->PostMessage(&message);
    YMessage up(Y_KEY_UP);
    up.AddString("bytes", bytes);
    up.AddInt32("modifiers", static_cast<int32>(modifiers));
    window->PostMessage(&up);
    Settle(window);
}
