// The password dialog in this process: the keys posted to it as a program
// may post them, and what its hidden real fields get.

#include "PWWindow.h"
#include "NetCallbacks.h"

#include "TextView.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class NoAnswer : public PasswordCallback {
public:
    void Done(const char*) override {}
};

YMessage Key(char byte, const char* bytes)
{
    YMessage key(Y_KEY_DOWN);
    key.AddInt8("byte", int8(byte));
    key.AddInt32("modifiers", 0);
    if (bytes != nullptr)
        key.AddString("bytes", bytes);
    return key;
}

}   // namespace

// A key without "bytes" types nothing and the keys after it are masked as
// ever; the dialog stopped the program on the missing text.
TEST(PasswordWindow, AKeyWithoutItsBytesTypesNothing)
{
    NoAnswer callback;
    auto* window = new PWWindow(&callback);
    window->Show();
    for (const YMessage& key : {Key('a', nullptr), Key('b', "b"), Key('\b', nullptr), Key('c', "c")}) {
        YMessage copy(key);
        ASSERT_EQ(window->PostMessage(&copy), Y_OK);
    }
    auto texts = [&] {
        std::string both;
        if (window->Lock()) {
            auto* real = dynamic_cast<YTextView*>(window->FindView("real1"));
            auto* shown = dynamic_cast<YTextView*>(window->CurrentFocus());
            both = std::string(real != nullptr ? real->Text() : "?") + "|" + (shown != nullptr ? shown->Text() : "?");
            window->Unlock();
        }
        return both;
    };
    EXPECT_TRUE(verdan_test::wait_until([&] { return texts() == "bc|**"; }, 10000000)) << texts();
    ASSERT_TRUE(window->Lock());
    window->Quit();
}
