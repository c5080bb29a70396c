/*
 * Checks how message items are converted from their stored type to a requested one, through the
 * general Coerce call and through typed getters. Two helpers run Coerce on item 0 of the field
 * "data" and turn the untyped buffer into a value or a string. The cases share one registry but
 * build their own messages. Some failing cases also check that the caller's variable keeps its old
 * value.
 */
#include "Coercions.h"
#include "ScriptHandler.h"

#include "Entry.h"
#include "GraphicsDefs.h"
#include "Path.h"
#include "Rect.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// The registry belongs to a static handler built on the first call, so the pointer stays good for
// the later tests and callers must not delete it.
Coercions* Registry()
{
    static ScriptHandler owner(NewScriptHandlerID(), "coercions", nullptr);
    return owner.GetCoercions();
}

// On success Coerce hands over a buffer that the caller must free. The copy takes the smaller of
// the two sizes, so a short result leaves the rest of the value zero and a long one can't overrun
// it. A failure returns zero too, so callers need ok to tell them apart.
template <typename T>
T As(const YMessage& message, uint32 to, bool* ok)
{
    void* data = nullptr;
    int32 size = 0;
    T value{};
    *ok = Registry()->Coerce(&data, &size, int32(to), &message, "data", 0);
    if (*ok) {
        std::memcpy(&value, data, sizeof value < size_t(size) ? sizeof value : size_t(size));
        std::free(data);
    }
    return value;
}

// Reads up to the first zero byte, so it relies on a terminator after the text even for 'TEXT',
// whose size doesn't count one. The "<failed>" text makes a refused conversion show up in the
// comparison.
std::string Text(const YMessage& message, uint32 to, int32* size)
{
    void* data = nullptr;
    if (!Registry()->Coerce(&data, size, int32(to), &message, "data", 0))
        return "<failed>";
    std::string text(static_cast<const char*>(data));
    std::free(data);
    return text;
}

}  // namespace

TEST(Coercions, NumbersConvertThroughTruncationAndLowBits)
{
    bool ok;
    YMessage big;
    big.AddInt32("data", 70000);
    // Only the low 16 bits are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(As<int16>(big, 'SHRT', &ok), 4464);
    EXPECT_TRUE(ok);
    EXPECT_EQ(As<int32>(big, 'LONG', &ok), 70000);   // the identity copy
    YMessage negative;
    negative.AddFloat("data", -2.9f);
    // Truncation goes towards zero; rounding down would give -3.
    EXPECT_EQ(As<int32>(negative, 'LONG', &ok), -2);
    YMessage byte;
    byte.AddData("data", 'UBYT', "\xC8", 1, true);
    // The byte 0xC8 is taken as signed in spite of its type code: 200 - 256 = -56.
    EXPECT_EQ(As<int32>(byte, 'LONG', &ok), -56);
    YMessage huge;
    huge.AddDouble("data", 1e300);
    As<int32>(huge, 'LONG', &ok);   // defined, whatever it gives
    EXPECT_TRUE(ok);
}

TEST(Coercions, ValuesBecomeText)
{
    int32 size;
    YMessage number;
    number.AddDouble("data", 2.6);
    // Text is rounded where the integer conversions truncate, so 2.6 becomes "3". The size counts
    // the terminator for 'CSTR' but not for 'TEXT', hence 2 against 1.
    EXPECT_EQ(Text(number, 'TEXT', &size), "3");
    EXPECT_EQ(size, 1);
    EXPECT_EQ(Text(number, 'CSTR', &size), "3");
    EXPECT_EQ(size, 2);
    YMessage flag;
    flag.AddBool("data", true);
    EXPECT_EQ(Text(flag, 'TEXT', &size), "true");
    YMessage unsignedLong;
    unsignedLong.AddData("data", 'ULNG', "\xFF\xFF\xFF\xFF", 4, true);
    EXPECT_EQ(Text(unsignedLong, 'CSTR', &size), "4294967295");
    YMessage text;
    text.AddData("data", 'TEXT', "abc", 3, true);
    EXPECT_EQ(Text(text, 'CSTR', &size), "abc");
    EXPECT_EQ(size, 4);
}

TEST(Coercions, PointsRectanglesAndColours)
{
    YMessage two;
    two.AddFloat("data", 1);
    two.AddFloat("data", 2);
    YPoint point;
    ASSERT_TRUE(Registry()->GetPoint(&point, &two, "data", 0));
    EXPECT_EQ(point, YPoint(1, 2));
    YRect rect(9, 9, 9, 9);
    // A rectangle needs four numbers or two points; two floats are too few.
    EXPECT_FALSE(Registry()->GetRect(&rect, &two, "data", 0));
    EXPECT_EQ(rect.left, 9);   // unchanged on failure
    YMessage four;
    for (int32 v : {0, 0, 10, 20})
        four.AddInt32("data", v);
    ASSERT_TRUE(Registry()->GetRect(&rect, &four, "data", 0));
    EXPECT_EQ(rect, YRect(0, 0, 10, 20));
    YMessage points;
    points.AddPoint("data", YPoint(1, 2));
    points.AddPoint("data", YPoint(3, 4));
    ASSERT_TRUE(Registry()->GetRect(&rect, &points, "data", 0));
    EXPECT_EQ(rect, YRect(1, 2, 3, 4));
    YMessage three;
    for (int32 v : {255, 128, 0})
        three.AddInt32("data", v);
    rgb_color color;
    ASSERT_TRUE(Registry()->GetColor(&color, &three, "data", 0));
    EXPECT_EQ(color.red, 255);
    EXPECT_EQ(color.green, 128);
    EXPECT_EQ(color.blue, 0);
    // The colour was declared without a value, so this 0 was written by GetColor: three numbers
    // give alpha 0, not 255.
    EXPECT_EQ(color.alpha, 0);
}

TEST(Coercions, PathsBecomeRefsAndMissingItemsFail)
{
    const std::string path = verdan_test::system_path("/boot/home/target.txt");
    std::ofstream(path) << "x";
    YMessage message;
    // The path goes in without a terminator, so the conversion has to respect the given length.
    message.AddData("data", 'TEXT', path.data(), ssize_t(path.size()), true);
    entry_ref ref;
    ASSERT_TRUE(Registry()->GetRef(&ref, &message, "data", 0));
    EXPECT_EQ(std::string(YPath(&ref).Path()), path);
    YMessage bad;
    bad.AddString("data", "/no/such/folder/at/all/x");
    EXPECT_FALSE(Registry()->GetRef(&ref, &bad, "data", 0));
    YMessage one;
    one.AddInt32("data", 5);
    int32 value = 77;
    // The message has one item, so index 1 is missing. The loop below asks the same of several
    // target types, since each must refuse a missing item.
    EXPECT_FALSE(Registry()->GetLong(&value, &one, "data", 1));
    EXPECT_EQ(value, 77);
    void* data = nullptr;
    int32 size;
    for (uint32 to : {'LONG', 'TEXT', 'RECT', 'BPNT', 'RGBC', 'CSTR'})
        EXPECT_FALSE(Registry()->Coerce(&data, &size, int32(to), &one, "data", 1)) << to;
}
