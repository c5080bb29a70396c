// The status window's status lines, and the masked password field's text
// as keys edit it.

#include "MaskedText.h"
#include "PPPWindow.h"

#include "TextView.h"
#include "YMessage.h"

#include <gtest/gtest.h>

// Compares the status lines with fixed strings, then drives a masked field key by key. The second
// test keeps one MaskedText through its whole table, so the order of the rows matters: each
// expected text builds on the one before.
TEST(PppWindowTextsTest, ConnectionTimeAndCountdown)
{
    // Hours appear from 3600 seconds on and don't roll over into days: 360000 / 3600 gives
    // 100:00:00.
    const struct {
        int32 seconds;
        const char* text;
    } cases[] = {
        {0, "Connected: 00:00"},
        {5, "Connected: 00:05"},
        {125, "Connected: 02:05"},
        {3599, "Connected: 59:59"},
        {3600, "Connected: 01:00:00"},
        {3725, "Connected: 01:02:05"},
        {360000, "Connected: 100:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ppp_connected_text(c.seconds), c.text);
    }
    EXPECT_EQ(ppp_countdown_text(10), "PPP will auto-connect in 10 seconds");
    EXPECT_EQ(ppp_countdown_text(1), "PPP will auto-connect in 1 seconds");
}

namespace {

YMessage Key(const char* bytes)
{
    YMessage key(Y_KEY_DOWN);
    // Just the first byte: 0xc3 for the two-byte \xc3\xbc, whose whole sequence is in "bytes".
    key.AddInt8("byte", (int8)bytes[0]);
    key.AddString("bytes", bytes);
    return key;
}

}   // namespace

TEST(PppWindowTextsTest, MaskedTextFollowsTheFieldsSelection)
{
    YTextView field(YRect(0, 0, 100, 20), "field", YRect(0, 0, 100, 20), Y_FOLLOW_NONE, Y_WILL_DRAW);
    MaskedText real;
    real.Set(&field, "s\xc3\xa9same");
    EXPECT_STREQ(field.Text(), "******") << "one asterisk a character";
    EXPECT_EQ(real.Text(), "s\xc3\xa9same");

    // Each key at the field's selection, then the field takes it as the
    // window would (the masked character).
    const struct {
        // Offsets in characters, not bytes: 1 to 3 in the third row covers s and \xc3\xa9, three
        // bytes that x replaces.
        int32 start, end;
        const char* bytes;
        const char* text;
        bool masked;
    } steps[] = {
        {6, 6, "!", "s\xc3\xa9same!", true},
        {0, 0, "\xc3\xbc", "\xc3\xbcs\xc3\xa9same!", true},
        {1, 3, "x", "\xc3\xbcxsame!", true},
        {2, 2, "\x08", "\xc3\xbcsame!", false},
        {0, 0, "\x7f", "same!", false},
        {5, 5, "\x7f", "same!", false},
        {0, 0, "\x08", "same!", false},
        {1, 1, "\x1c", "same!", false},
        {0, 5, "\x08", "", false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        // The key never reaches the field here, so its asterisks are rebuilt from the real text
        // before selecting.
        field.SetText(std::string(real.Length(), '*').c_str());
        field.Select(s.start, s.end);
        YMessage key = Key(s.bytes);
        real.Key(&field, &key);
        EXPECT_EQ(real.Text(), s.text);
        const char* shown = nullptr;
        key.FindString("bytes", &shown);
        // Key() rewrites the message itself: typed characters become an asterisk, while editing
        // keys stay as they were, even where they delete nothing.
        EXPECT_STREQ(shown, s.masked ? "*" : s.bytes);
    }
}
