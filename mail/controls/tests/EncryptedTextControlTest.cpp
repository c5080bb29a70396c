// The password field's keys: what the real text gets from each key the
// window's filter hands it.

#include "TEncryptedTextControl.h"

#include "Window.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A key message with its "byte" and, unless null, its "bytes".
YMessage Key(char byte, const char* bytes)
{
    YMessage key(Y_KEY_DOWN);
    key.AddInt8("byte", int8(byte));
    if (bytes != nullptr)
        key.AddString("bytes", bytes);
    return key;
}

}   // namespace

// A key without "bytes" (a program's own message) types nothing into the
// real text; the field stopped the program on the missing text.
TEST(EncryptedTextControl, AKeyTypesItsBytesIntoTheRealText)
{
    struct Case {
        const char* what;
        char byte;
        const char* bytes;   // null: absent
        const char* real;
    };
    const Case cases[] = {
        {"a letter", 'a', "a", "a"},
        {"a letter without its bytes", 'a', nullptr, ""},
        {"a backspace without its bytes", '\b', nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* window = new YWindow(YRect(100, 100, 399, 199), "Password", Y_TITLED_WINDOW, 0);
        auto* field = new TEncryptedTextControl(YRect(10, 10, 250, 30), "Password:", 64, "", nullptr, nullptr);
        ASSERT_TRUE(window->Lock());
        window->AddChild(field);
        YMessage key = Key(c.byte, c.bytes);
        EXPECT_TRUE(field->KeyTyped(&key));
        EXPECT_EQ(std::string(field->RealText()), c.real);
        window->Quit();
    }
}
