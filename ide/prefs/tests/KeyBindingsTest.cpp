#include "VKeyBindingManager.h"
#include "VKeyFilter.h"

#include "AppDefs.h"
#include "View.h"
#include "Window.h"
#include "YMallocIO.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::vector<uint8> Bytes(YMallocIO& io)
{
    off_t size = 0;
    io.GetSize(&size);
    const uint8* data = static_cast<const uint8*>(io.Buffer());
    return std::vector<uint8>(data, data + size);
}

KeyBinding Key(int16 modifiers, int16 key, int16 prefix = 0)
{
    KeyBinding binding{};
    binding.modifiers = modifiers;
    binding.key = key;
    binding.prefix = prefix;
    return binding;
}

std::unique_ptr<VKeyBindingManager> Factory(bool makeCurrent = false)
{
    YMallocIO defaults;
    VKeyBindingManager::FlattenDefaults(&defaults);
    return std::make_unique<VKeyBindingManager>(&defaults, 1, makeCurrent);
}

}  // namespace

TEST(KeyBindings, FactoryStreamSurvivesEveryFormByteForByte)
{
    YMallocIO defaults;
    VKeyBindingManager::FlattenDefaults(&defaults);
    const std::vector<uint8> native = Bytes(defaults);
    EXPECT_EQ(native.size(), 1968u);
    VKeyBindingManager manager(&defaults, 1, false);
    YMallocIO big;
    manager.FlattenBigEndian(&big);
    const std::vector<uint8> bigBytes = Bytes(big);
    ASSERT_EQ(bigBytes.size(), 1968u);
    EXPECT_EQ(bigBytes[0], 0);
    EXPECT_EQ(bigBytes[1], 16);
    EXPECT_EQ(bigBytes[3], 120);   // 2 seconds in ticks
    EXPECT_EQ(bigBytes[39], 2);    // two contexts
    VKeyBindingManager back(&big, 0, false);
    YMallocIO again;
    back.Flatten(&again);
    EXPECT_EQ(Bytes(again), native);
}

TEST(KeyBindings, TimeoutsConvertBetweenTicksAndMicroseconds)
{
    auto manager = Factory();
    EXPECT_EQ(manager->PrefixTimeout(), 2000000);
    YMallocIO io;
    manager->Flatten(&io);
    std::vector<uint8> bytes = Bytes(io);
    bytes[2] = 1;   // one tick, native order
    bytes[3] = 0;
    YMallocIO one;
    one.Write(bytes.data(), bytes.size());
    VKeyBindingManager fast(&one, 1, false);
    EXPECT_EQ(fast.PrefixTimeout(), 16666);
    YMallocIO out;
    fast.Flatten(&out);
    EXPECT_EQ(Bytes(out)[2], 0);
}

TEST(KeyBindings, BrokenStreamsAreRefusedAndTheTablesStay)
{
    auto manager = Factory();
    YMallocIO io;
    manager->Flatten(&io);
    const std::vector<uint8> good = Bytes(io);
    auto tryStream = [&](std::vector<uint8> bytes) {
        YMallocIO stream;
        stream.Write(bytes.data(), bytes.size());
        return manager->Unflatten(&stream);
    };
    std::vector<uint8> shortStream(good.begin(), good.begin() + 100);
    EXPECT_NE(tryStream(shortStream), Y_OK);
    std::vector<uint8> badCount = good;
    badCount[42] = 0xFF;   // context 1 claims far more entries
    badCount[43] = 0x7F;
    EXPECT_NE(tryStream(badCount), Y_OK);
    std::vector<uint8> badId = good;
    badId[40] = 9;
    EXPECT_NE(tryStream(badId), Y_OK);
    EXPECT_EQ(manager->FindCommand(1, Key(kCommandKeyBit, 'S')), 5);
}

TEST(KeyBindings, LookupsFallBackToTheGlobalContextOnly)
{
    auto manager = Factory();
    EXPECT_EQ(manager->FindCommand(1, Key(kCommandKeyBit, 'W')), 4);
    EXPECT_EQ(manager->FindCommand(2, Key(kCommandKeyBit, 'W')), 4);
    EXPECT_EQ(manager->FindCommand(2, Key(0, 0x1C)), 3001);
    EXPECT_EQ(manager->FindCommand(1, Key(0, 0x1C)), 0);
    EXPECT_EQ(manager->FindCommand(1, Key(kCommandKeyBit | kControlKeyBit, 'W')), 1003);
    KeyBinding primary;
    EXPECT_TRUE(manager->GetPrimaryKey(1, 1406, &primary));
    EXPECT_EQ(primary.key, 'M');
    EXPECT_FALSE(manager->GetPrimaryKey(2, 1406, &primary));
    KeyCommandRecord record;
    ASSERT_TRUE(VKeyBindingManager::GetCommandInfo(1406, &record));
    EXPECT_STREQ(record.name, "Make");
}

TEST(KeyBindings, PrefixedStrokesAreTheirOwnKeys)
{
    auto manager = Factory();
    manager->SetPrefixKey(2, Key(kControlKeyBit, 'X'));
    manager->SetBinding(1, {1004, Key(kCommandKeyBit, 'A', 2), KeyBinding{}});
    EXPECT_EQ(manager->FindCommand(1, Key(kCommandKeyBit, 'A', 2)), 1004);
    EXPECT_EQ(manager->FindCommand(1, Key(kCommandKeyBit, 'A')), 16);
    KeyBinding stroke = Key(kControlKeyBit, 'X');
    EXPECT_TRUE(manager->IsPrefixKey(&stroke));
    EXPECT_EQ(stroke.prefix, 2);
    manager->SetPrefixKey(3, Key(kControlKeyBit, 'X'));
    stroke = Key(kControlKeyBit, 'X');
    manager->IsPrefixKey(&stroke);
    EXPECT_EQ(stroke.prefix, 2);   // the lower index wins
}

TEST(KeyBindings, SetBindingAppendsReplacesAndRemoves)
{
    auto manager = Factory();
    manager->SetBinding(1, {9999, KeyBinding{}, KeyBinding{}});
    KeyBindingInfo info;
    EXPECT_TRUE(manager->GetBinding(1, 9999, &info));
    manager->SetBinding(1, {9999, KeyBinding{}, KeyBinding{}});
    EXPECT_FALSE(manager->GetBinding(1, 9999, &info));
    manager->SetBinding(1, {5, Key(kCommandKeyBit, 'J'), KeyBinding{}});
    EXPECT_EQ(manager->FindCommand(1, Key(kCommandKeyBit, 'J')), 5);
    EXPECT_EQ(manager->FindCommand(1, Key(kCommandKeyBit, 'S')), 0);
}

TEST(KeyBindings, ConflictsCrossContextsTheWayTheyAreLookedUp)
{
    auto manager = Factory();
    int32 other = 0;
    // Context 1 compares with every context.
    EXPECT_TRUE(manager->FindConflict(1, {42, Key(0, 0x1C), KeyBinding{}}, &other));
    EXPECT_EQ(other, 3001);
    // Context 2 falls back to context 1.
    EXPECT_TRUE(manager->FindConflict(2, {42, Key(kCommandKeyBit, 'Q'), KeyBinding{}}, &other));
    EXPECT_EQ(other, 10);
    EXPECT_FALSE(manager->FindConflict(1, {10, Key(kCommandKeyBit, 'Q'), KeyBinding{}}, &other));
}

TEST(KeyBindings, CommandTable)
{
    KeyCommandRecord record;
    ASSERT_TRUE(VKeyBindingManager::GetCommandInfo(0, &record));
    EXPECT_STREQ(record.name, "Quote key");
    ASSERT_TRUE(VKeyBindingManager::GetCommandInfo(3, &record));
    EXPECT_STREQ(record.name, "Prefix Key 3");
    ASSERT_TRUE(VKeyBindingManager::GetCommandInfo(1, &record));
    EXPECT_STREQ(record.name, "About Tavik");
    EXPECT_FALSE(VKeyBindingManager::GetCommandInfo(3017, &record));
    EXPECT_FALSE(VKeyBindingManager::GetCommandInfo(3019, &record));
    KeyCommandGroup group;
    EXPECT_FALSE(VKeyBindingManager::GetCommandGroup(8, &group));
    EXPECT_FALSE(VKeyBindingManager::GetCommandGroup(-1, &group));
    const int32 counts[8] = {15, 10, 16, 18, 16, 4, 38, 4};
    for (int32 i = 0; i < 8; i++) {
        ASSERT_TRUE(VKeyBindingManager::GetCommandGroup(i, &group));
        EXPECT_EQ(group.count, counts[i]) << group.name;
    }
}

namespace {

// A hidden window whose focus view records plain keys and whose window
// records commands.
class KeyWindow : public YWindow {
public:
    KeyWindow() : YWindow(YRect(0, 0, 99, 99), "keys", Y_TITLED_WINDOW, 0)
    {
        fView = new RecordingView(this);
        AddChild(fView);
        fView->MakeFocus();
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what < 10000) {
            Record("command " + std::to_string(message->what));
            return;
        }
        YWindow::MessageReceived(message);
    }
    void Record(const std::string& what)
    {
        std::lock_guard lock(fLock);
        fSeen.push_back(what);
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard lock(fLock);
        return fSeen;
    }

    class RecordingView : public YView {
    public:
        RecordingView(KeyWindow* window)
            : YView(YRect(0, 0, 9, 9), "focus", Y_FOLLOW_NONE, 0), fWindow(window) {}
        void KeyDown(const char* bytes, int32) override { fWindow->Record(std::string("key ") + bytes); }
        KeyWindow* fWindow;
    };

    RecordingView* fView;
    std::mutex fLock;
    std::vector<std::string> fSeen;
};

YMessage* KeyDown(int32 rawChar, int32 modifiers, bigtime_t when)
{
    YMessage* message = new YMessage(Y_KEY_DOWN);
    message->AddInt32("raw_char", rawChar);
    message->AddInt32("modifiers", modifiers);
    message->AddInt32("key", 0x3C);
    message->AddInt64("when", when);
    const char bytes[2] = {char(rawChar), 0};
    message->AddString("bytes", bytes);
    return message;
}

class KeyFilterTest : public testing::Test {
protected:
    void SetUp() override
    {
        fManager = Factory(true);
        fManager->SetPrefixKey(2, Key(kControlKeyBit, 'X'));
        fManager->SetPrefixKey(1, Key(kControlKeyBit, 'Q'));
        fManager->SetBinding(1, {1004, Key(kCommandKeyBit, 'S', 2), KeyBinding{}});
        fWindow = new KeyWindow;
        fWindow->Show();
        fWindow->Hide();
    }
    void TearDown() override
    {
        fWindow->Lock();
        fWindow->Quit();
    }
    void Send(int32 rawChar, int32 modifiers, bigtime_t when)
    {
        fWindow->PostMessage(KeyDown(rawChar, modifiers, when));
    }
    std::vector<std::string> WaitFor(size_t count)
    {
        verdan_test::wait_until([&] { return fWindow->Seen().size() >= count; }, 10'000'000);
        return fWindow->Seen();
    }
    std::unique_ptr<VKeyBindingManager> fManager;
    KeyWindow* fWindow = nullptr;
};

}  // namespace

TEST_F(KeyFilterTest, PrefixKeyWithinTheTimeoutChangesTheCommand)
{
    auto* filter = new VKeyFilter(fWindow, 2);
    fWindow->Lock();
    fWindow->AddCommonFilter(filter);
    fWindow->Unlock();
    Send('x', kControlKeyBit, 1'000'000);
    Send('s', kCommandKeyBit, 2'500'000);   // 1.5 s later: Save All
    Send('s', kCommandKeyBit, 3'100'000);   // 2.1 s after the prefix: Save
    Send(0x1C, 0, 3'200'000);               // context 2's own binding
    Send('k', 0, 3'300'000);                // unbound: a plain key
    const auto seen = WaitFor(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], "command 1004");
    EXPECT_EQ(seen[1], "command 5");
    EXPECT_EQ(seen[2], "command 3001");
    EXPECT_EQ(seen[3], "key k");
}

TEST_F(KeyFilterTest, QuoteKeyPassesTheNextStrokeUnbound)
{
    auto* filter = new VKeyFilter(fWindow, 1);
    filter->SetMenuStateHook([](int32 command) {
        return command == 1406 ? VKeyFilter::MenuState::Disabled : VKeyFilter::MenuState::NoItem;
    });
    fWindow->Lock();
    fWindow->AddCommonFilter(filter);
    fWindow->Unlock();
    Send('q', kControlKeyBit, 1'000'000);
    Send('j', 0, 1'100'000);                 // quoted: the plain key
    Send('m', kCommandKeyBit, 1'200'000);    // Make is disabled: swallowed
    Send('w', kCommandKeyBit, 1'300'000);    // Close has no item: sent
    const auto seen = WaitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "key j");
    EXPECT_EQ(seen[1], "command 4");
}

TEST_F(KeyFilterTest, DialogAndProjectFiltersLeaveTheirKeysAlone)
{
    VTextKeyFilter text(fWindow, 1);
    YMessage* copy = KeyDown('c', kCommandKeyBit, 1);
    YHandler* target = nullptr;
    EXPECT_EQ(text.Filter(copy, &target), Y_DISPATCH_MESSAGE);
    EXPECT_EQ(copy->what, uint32(Y_KEY_DOWN));
    YMessage* close = KeyDown('w', kCommandKeyBit, 2);
    text.Filter(close, &target);
    EXPECT_EQ(close->what, 4u);
    VProjectKeyFilter project(fWindow, 1);
    YMessage* arrow = KeyDown(0x1E, kCommandKeyBit, 3);
    EXPECT_EQ(project.Filter(arrow, &target), Y_DISPATCH_MESSAGE);
    EXPECT_EQ(arrow->what, uint32(Y_KEY_DOWN));
    delete copy;
    delete close;
    delete arrow;
}
