// Common actions repeated as a person repeats them over hours of use:
// after many rounds, this team and the display server hold exactly the
// kernel objects (and this process the descriptors) they held after the
// first rounds.

#include "Alert.h"
#include "Bitmap.h"
#include "DisplayControl.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "View.h"
#include "Window.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessageRunner.h"
#include "YMessenger.h"

#include <testing/KernelObjects.h>
#include <testing/TestRoot.h>

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <functional>
#include <thread>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 10000000;
constexpr int kRounds = 100;

int open_descriptors()
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(folder))
        count += entry->d_name[0] != '.';
    closedir(folder);
    return count - 1;   // the listing's own
}

struct Held {
    TeamObjects team;
    TeamObjects server;
    int descriptors = 0;
    bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Held& held)
{
    return out << "this team: " << held.team << ", descriptors " << held.descriptors
               << "; the display server: " << held.server;
}

class DrawingView : public YView {
public:
    explicit DrawingView(YRect frame) : YView(frame, "drawing", Y_FOLLOW_ALL, Y_WILL_DRAW) {}
    void Draw(YRect) override
    {
        SetHighColor(10, 20, 30);
        FillRect(Bounds());
        DrawString("hello", YPoint(5, 15));
    }
};

// Answers 'ping'.
class Echo : public YLooper {
public:
    Echo() : YLooper("echo") {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what != 'ping') {
            YLooper::MessageReceived(message);
            return;
        }
        YMessage pong('pong');
        message->SendReply(&pong);
    }
};

class RepeatedUseTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fServices.StartDisplay("400x300"), Y_OK); }
    void TearDown() override { fServices.StopAll(); }

    Held Now() const { return {team_objects(current_team()), team_objects(fServices.DisplayTeam()), open_descriptors()}; }

    // A few rounds first (caches and threads that stay fill), then many:
    // what is held comes back to what was held after the first.
    void Repeat(const std::function<void()>& round)
    {
        for (int i = 0; i < 3; i++)
            round();
        if (HasFatalFailure())
            return;
        // What ended in the last round may still go (a window's thread, the
        // server's tick that looks for windows of ended teams, which stops
        // within half a second once no window is left): what is held
        // counts once it stayed the same for longer than that.
        Held before = Now();
        for (bigtime_t deadline = system_time() + kWait; system_time() < deadline;) {
            snooze(700000);
            Held now = Now();
            if (now == before)
                break;
            before = now;
        }
        for (int i = 0; i < kRounds && !HasFatalFailure(); i++)
            round();
        EXPECT_TRUE(wait_until([&] { return Now() == before; }, kWait))
            << "before: " << before << "\nafter " << kRounds << " rounds: " << Now();
    }

    Services fServices;
    DisplayControl fControl;
};

TEST_F(RepeatedUseTest, WindowsOpenedAndClosed)
{
    Repeat([&] {
        auto* window = new YWindow(YRect(50, 50, 249, 199), "Repeated", Y_TITLED_WINDOW, 0);
        window->AddChild(new DrawingView(window->Bounds()));
        window->Show();
        ASSERT_EQ(fControl.WaitForWindow("Repeated", kWait, nullptr), Y_OK);
        ASSERT_TRUE(window->Lock());
        window->Quit();
        ASSERT_TRUE(wait_until([&] {
            WindowInfo info;
            return fControl.WaitForWindow("Repeated", 0, &info) != Y_OK;
        }, kWait));
    });
}

TEST_F(RepeatedUseTest, PopUpMenusOpenedAndClosed)
{
    auto* target = new YWindow(YRect(200, 200, 299, 259), "Target", Y_TITLED_WINDOW, 0);
    target->Show();
    ASSERT_EQ(fControl.WaitForWindow("Target", kWait, nullptr), Y_OK);
    Repeat([&] {
        YPopUpMenu menu("popup", false, false);
        menu.AddItem(new YMenuItem("First", new YMessage('frst')));
        menu.AddItem(new YMenuItem("Second", new YMessage('scnd')));
        menu.SetTargetForItems(target);
        std::atomic<bool> done{false};
        std::thread go([&] {
            menu.Go(YPoint(50, 60), true);
            done = true;
        });
        EXPECT_EQ(fControl.WaitForWindow("popup", kWait, nullptr), Y_OK);
        fControl.PressKey(Y_ESCAPE_KEY);
        EXPECT_TRUE(wait_until([&] { return done.load(); }, kWait));
        go.join();
    });
    if (target->Lock())
        target->Quit();
}

TEST_F(RepeatedUseTest, AlertsAnswered)
{
    Repeat([&] {
        auto* alert = new YAlert("Repeated", "Some text", "OK");
        YMessenger messenger(alert);
        // What is sent before Go shows the alert waits in its queue.
        std::thread press([messenger] {
            YMessage key(Y_KEY_DOWN);
            key.AddString("bytes", "\n");
            key.AddInt32("raw_char", '\n');
            key.AddInt32("modifiers", 0);
            messenger.SendMessage(&key);
        });
        EXPECT_EQ(alert->Go(), 0);
        press.join();
    });
}

TEST_F(RepeatedUseTest, BitmapsWithViewsDrawnAndDeleted)
{
    Repeat([&] {
        auto* bitmap = new YBitmap(YRect(0, 0, 99, 99), Y_RGB32, true);
        auto* view = new DrawingView(bitmap->Bounds());
        bitmap->AddChild(view);
        ASSERT_TRUE(bitmap->Lock());
        view->Draw(bitmap->Bounds());
        view->Sync();
        bitmap->Unlock();
        delete bitmap;
    });
}

// Synchronous sends from this thread and another, a message runner, and a
// send to the looper once it is gone.
TEST_F(RepeatedUseTest, RepliesRunnersAndDeadTargets)
{
    Repeat([&] {
        auto* echo = new Echo;
        echo->Run();
        YMessenger messenger(echo);
        YMessage reply;
        EXPECT_EQ(messenger.SendMessage('ping', &reply), Y_OK);
        {
            YMessage tick('tick');
            YMessageRunner runner(messenger, &tick, 1000, 3);
        }
        std::thread other([messenger] {
            YMessage answer;
            EXPECT_EQ(messenger.SendMessage('ping', &answer), Y_OK);
        });
        other.join();
        ASSERT_TRUE(echo->Lock());
        echo->Quit();
        YMessage ping('ping');
        EXPECT_NE(messenger.SendMessage(&ping, &reply, 100000, 100000), Y_OK);
    });
}

}   // namespace
