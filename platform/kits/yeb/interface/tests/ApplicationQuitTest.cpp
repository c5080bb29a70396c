// The application's quit and its windows (no display server): a quit request
// asks every window, a window that refuses keeps the application running, and
// Run returns only once every window has quit in its own thread and that
// thread has ended, whatever the window's Quit does meanwhile.

#include "AppDefs.h"
#include "DisplayProtocol.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using verdan_test::wait_until;

namespace {

bool ThreadEnded(thread_id thread)
{
    thread_info info;
    return get_thread_info(thread, &info) != Y_OK;
}

// What a window saw of its end; it outlives the window.
struct WindowRecord {
    std::atomic<int32> asked{0};
    std::atomic<int32> quits{0};
    std::atomic<bool> quitInOwnThread{false};
    std::atomic<bool> quitDone{false};   // the last step of Quit, after a pause
    thread_id thread = -1;
};

// A window that answers QuitRequested with `refusals` noes first, and whose
// Quit lets go of its lock for a while before it ends, as a screen window
// does while it gives the screen back.
class RecordingWindow : public YWindow {
public:
    RecordingWindow(const char* title, WindowRecord* record, int32 refusals = 0)
        : YWindow(YRect(10, 10, 109, 109), title, Y_TITLED_WINDOW, 0),
          fRecord(record),
          fRefusals(refusals)
    {
    }
    bool QuitRequested() override
    {
        fRecord->asked++;
        if (fRefusals > 0) {
            fRefusals--;
            return false;
        }
        return true;
    }
    void Quit() override
    {
        fRecord->quits++;
        fRecord->quitInOwnThread = find_thread(nullptr) == Thread();
        int32 count = CountLocks();
        for (int32 i = 0; i < count; i++)
            Unlock();
        snooze(50000);
        for (int32 i = 0; i < count; i++)
            Lock();
        fRecord->quitDone = true;
        YWindow::Quit();
    }
    void MessageReceived(YMessage* message) override
    {
        // 'CLOS' closes the window from inside, as its close box does.
        if (message->what == 'CLOS') {
            PostMessage(Y_QUIT_REQUESTED);
            return;
        }
        YWindow::MessageReceived(message);
    }

private:
    WindowRecord* fRecord;
    int32 fRefusals;
};

RecordingWindow* StartWindow(const char* title, WindowRecord* record, int32 refusals = 0)
{
    auto* window = new RecordingWindow(title, record, refusals);
    record->thread = window->Run();
    return window;
}

// An application whose ReadyToRun runs `start`, and which quits on 'QUIT'
// (Quit itself, not a request) and counts 'PING's.
class QuitApp : public YApplication {
public:
    QuitApp() : YApplication("application/x-vnd.verdan-test-quit") {}
    void ReadyToRun() override
    {
        if (start)
            start(this);
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what == 'PING') {
            pings++;
            return;
        }
        if (message->what == 'QUIT') {
            Quit();
            return;
        }
        YApplication::MessageReceived(message);
    }
    bool QuitRequested() override
    {
        requests++;
        return YApplication::QuitRequested();
    }
    std::function<void(QuitApp*)> start;
    std::atomic<int32> pings{0};
    std::atomic<int32> requests{0};
};

}   // namespace

TEST(ApplicationQuitTest, AQuitRequestAsksEveryWindowAndRunReturnsAfterTheirThreadsEnded)
{
    WindowRecord first, second;
    QuitApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    app.start = [&](QuitApp* self) {
        StartWindow("First", &first);
        StartWindow("Second", &second);
        self->PostMessage(Y_QUIT_REQUESTED);
    };
    app.Run();
    for (WindowRecord* record : {&first, &second}) {
        EXPECT_EQ(record->asked, 1);
        EXPECT_EQ(record->quits, 1);
        EXPECT_TRUE(record->quitInOwnThread);
        EXPECT_TRUE(record->quitDone);
        ASSERT_GE(record->thread, 0);
        EXPECT_TRUE(ThreadEnded(record->thread));
    }
    EXPECT_EQ(app.CountWindows(), 0);
    app.Unlock();
}

TEST(ApplicationQuitTest, AWindowThatRefusesKeepsTheApplicationRunning)
{
    // The window made first agrees and quits; the second refuses, so the
    // request ends there and the application goes on. Its own Quit later
    // ends the refusing window without asking it again.
    WindowRecord agreeing, refusing;
    QuitApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    app.start = [&](QuitApp* self) {
        StartWindow("Agreeing", &agreeing);
        StartWindow("Refusing", &refusing, 1);
        self->PostMessage(Y_QUIT_REQUESTED);
        self->PostMessage('PING');
        self->PostMessage('QUIT');
    };
    app.Run();
    EXPECT_EQ(app.requests, 1);
    EXPECT_EQ(app.pings, 1);
    EXPECT_EQ(agreeing.asked, 1);
    EXPECT_EQ(agreeing.quits, 1);
    EXPECT_EQ(refusing.asked, 1);
    EXPECT_EQ(refusing.quits, 1);
    EXPECT_TRUE(refusing.quitDone);
    EXPECT_TRUE(refusing.quitInOwnThread);
    EXPECT_TRUE(ThreadEnded(agreeing.thread));
    EXPECT_TRUE(ThreadEnded(refusing.thread));
    app.Unlock();
}

TEST(ApplicationQuitTest, RefusedTwiceThenAgreeing)
{
    // Each request asks again; the third finds the window willing.
    WindowRecord record;
    QuitApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    app.start = [&](QuitApp* self) {
        StartWindow("Stubborn", &record, 2);
        for (int32 i = 0; i < 3; i++) {
            self->PostMessage(Y_QUIT_REQUESTED);
            self->PostMessage('PING');
        }
    };
    app.Run();
    EXPECT_EQ(app.requests, 3);
    // The pings before the third request were handled; the last one came
    // after the quit and was not.
    EXPECT_EQ(app.pings, 2);
    EXPECT_EQ(record.asked, 3);
    EXPECT_EQ(record.quits, 1);
    EXPECT_TRUE(ThreadEnded(record.thread));
    app.Unlock();
}

TEST(ApplicationQuitTest, QuitWithoutARequestQuitsWindowsUnasked)
{
    WindowRecord record;
    QuitApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    app.start = [&](QuitApp* self) {
        StartWindow("Unasked", &record, 5);
        self->Quit();
    };
    app.Run();
    EXPECT_EQ(record.asked, 0);
    EXPECT_EQ(record.quits, 1);
    EXPECT_TRUE(record.quitDone);
    EXPECT_TRUE(ThreadEnded(record.thread));
    app.Unlock();
}

TEST(ApplicationQuitTest, AWindowAlreadyQuittingIsWaitedFor)
{
    // The window closes itself, and the application quits while the
    // window's Quit is still under way: Run waits for the window's end.
    WindowRecord record;
    QuitApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    app.start = [&](QuitApp* self) {
        YWindow* window = StartWindow("Closing", &record);
        window->PostMessage('CLOS');
        ASSERT_TRUE(wait_until([&] { return record.quits.load() == 1; }, 20000000));
        self->Quit();
    };
    app.Run();
    EXPECT_EQ(record.quits, 1);
    EXPECT_TRUE(record.quitDone);
    EXPECT_TRUE(ThreadEnded(record.thread));
    app.Unlock();
}

TEST(ApplicationQuitTest, AWindowClosingItselfAsTheApplicationQuitsQuitsOnce)
{
    // The race that left a screen in its full-screen mode: a window asked to
    // close posts itself a quit request just as the application ends. Each
    // round the window's Quit runs once and to its end before Run returns;
    // nothing freed is touched (the sanitized build checks).
    for (int32 round = 0; round < 60; round++) {
        WindowRecord record;
        QuitApp app;
        ASSERT_EQ(app.InitCheck(), Y_OK);
        app.start = [&](QuitApp* self) {
            YWindow* window = StartWindow("Racing", &record);
            window->PostMessage('CLOS');
            for (int32 i = 0; i < round % 5; i++)
                snooze(200 * i);
            self->Quit();
        };
        app.Run();
        EXPECT_EQ(record.quits, 1) << "round " << round;
        EXPECT_TRUE(record.quitDone) << "round " << round;
        EXPECT_TRUE(record.quitInOwnThread) << "round " << round;
        EXPECT_TRUE(ThreadEnded(record.thread)) << "round " << round;
        app.Unlock();
    }
}

TEST(ApplicationQuitTest, WindowsMadeWhileOthersQuitAreQuitToo)
{
    // A window whose Quit opens another window: the new one is quit too.
    struct OpeningWindow : RecordingWindow {
        OpeningWindow(WindowRecord* record, WindowRecord* opened)
            : RecordingWindow("Opening", record), fOpened(opened) {}
        void Quit() override
        {
            StartWindow("Opened", fOpened);
            RecordingWindow::Quit();
        }
        WindowRecord* fOpened;
    };
    WindowRecord record, opened;
    QuitApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    app.start = [&](QuitApp* self) {
        auto* window = new OpeningWindow(&record, &opened);
        record.thread = window->Run();
        self->PostMessage(Y_QUIT_REQUESTED);
    };
    app.Run();
    EXPECT_EQ(record.quits, 1);
    EXPECT_EQ(opened.quits, 1);
    EXPECT_TRUE(opened.quitDone);
    ASSERT_GE(opened.thread, 0);
    EXPECT_TRUE(ThreadEnded(opened.thread));
    app.Unlock();
}

TEST(ApplicationQuitTest, AWindowWhoseQuitLocksTheApplicationIsNotStuck)
{
    // Asked on a quit request, the window quits while the application
    // waits for it: the application's lock is free meanwhile.
    struct LockingWindow : RecordingWindow {
        LockingWindow(WindowRecord* record, std::atomic<bool>* locked)
            : RecordingWindow("Locking", record), fLocked(locked) {}
        void Quit() override
        {
            // Bounded, so that a held lock fails the test instead of
            // hanging it.
            if (yeb_app->LockWithTimeout(20000000) == Y_OK) {
                *fLocked = true;
                yeb_app->Unlock();
            }
            RecordingWindow::Quit();
        }
        std::atomic<bool>* fLocked;
    };
    WindowRecord record;
    std::atomic<bool> locked{false};
    QuitApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    app.start = [&](QuitApp* self) {
        auto* window = new LockingWindow(&record, &locked);
        record.thread = window->Run();
        self->PostMessage(Y_QUIT_REQUESTED);
    };
    app.Run();
    EXPECT_EQ(record.quits, 1);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(ThreadEnded(record.thread));
    app.Unlock();
}

TEST(ApplicationQuitTest, AWindowClosingItselfWhoseDestructorLocksTheApplicationIsNotStuck)
{
    // The window closes itself, holding its lock, and in its destructor
    // locks the application, while the application's quit request reaches
    // for that window: neither waits for the other.
    struct ClosingWindow : YWindow {
        explicit ClosingWindow(std::atomic<bool>* locked)
            : YWindow(YRect(10, 10, 109, 109), "Closing", Y_TITLED_WINDOW, 0), fLocked(locked) {}
        ~ClosingWindow() override
        {
            if (yeb_app->LockWithTimeout(20000000) == Y_OK) {
                *fLocked = true;
                yeb_app->Unlock();
            }
        }
        void Quit() override
        {
            yeb_app->PostMessage(Y_QUIT_REQUESTED);
            snooze(200000);   // the quit request reaches for this window meanwhile
            YWindow::Quit();
        }
        std::atomic<bool>* fLocked;
    };
    std::atomic<bool> locked{false};
    thread_id thread = -1;
    QuitApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    app.start = [&](QuitApp*) {
        auto* window = new ClosingWindow(&locked);
        thread = window->Run();
        window->PostMessage(Y_QUIT_REQUESTED);
    };
    app.Run();
    EXPECT_TRUE(locked);
    ASSERT_GE(thread, 0);
    EXPECT_TRUE(ThreadEnded(thread));
    app.Unlock();
}

TEST(ApplicationQuitTest, AMenusWindowIsNoneOfTheApplicationsWindows)
{
    // A program that quits with its last window counts its windows while a
    // menu it just closed may still have its window: that one is not counted.
    WindowRecord record;
    QuitApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    int32 counted = -1;
    YWindow* first = nullptr;
    YWindow* second = reinterpret_cast<YWindow*>(1);
    YWindow* document = nullptr;
    app.start = [&](QuitApp* self) {
        auto* menu = new YWindow(YRect(0, 0, 49, 49), "menu", Y_NO_BORDER_WINDOW_LOOK,
            static_cast<window_feel>(yeb::display::kMenuWindowFeel), Y_AVOID_FOCUS);
        menu->Run();
        document = StartWindow("Document", &record);
        counted = self->CountWindows();
        first = self->WindowAt(0);
        second = self->WindowAt(1);
        self->PostMessage(Y_QUIT_REQUESTED);
    };
    app.Run();
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(first, document);
    EXPECT_EQ(second, nullptr);
    // The quit still ends the menu's window with the others.
    EXPECT_EQ(record.quits, 1);
    app.Unlock();
}
