/*
 * Exercises YMessage by building messages, flattening them to bytes or a stream, reading them back
 * and comparing both the bytes and the typed values. Most round trips go through two helpers:
 * every_type() builds a message with a wide mix of fields, and flatten() turns a message into an
 * exactly sized buffer. Other tests damage such buffers, byte by byte or through a parameterized
 * table, and expect Unflatten() to refuse them with a given status. The rest cover look-up errors,
 * replacing, removing and renaming fields, the stamp that tells field contents apart, and drop
 * points. The last test is compiled only where the Entry.h and Node.h headers can be found.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MessageFormat.h"
#include "YByteOrder.h"
#include "YMallocIO.h"
#include "YMemoryIO.h"
#include "YMessage.h"

namespace {

// Callers compare the returned buffers with ==, so a length or content difference anywhere in the
// flat form shows up as a failure.
std::vector<char> flatten(const YMessage& message)
{
    // The buffer has exactly FlattenedSize() bytes, so a size reported too small makes Flatten()
    // fail here and is not hidden by spare room.
    std::vector<char> buffer(message.FlattenedSize());
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not
    // compile in a function that returns a vector.
    EXPECT_EQ(message.Flatten(buffer.data(), buffer.size()), Y_OK);
    return buffer;
}

// One message with every field type the system uses, several values for
// some names, an empty name and a nested message.
YMessage every_type()
{
    // The order of the calls below matters: another test expects "bool" to be the first field,
    // with two values, and "int32" to be the only field of its type, with three.
    YMessage message('Evry');
    message.AddBool("bool", true);
    message.AddBool("bool", false);
    message.AddInt8("int8", -8);
    message.AddUInt8("", 200);   // an empty name is allowed
    message.AddInt16("int16", -1600);
    message.AddUInt16("uint16", 61000);
    message.AddInt32("int32", -320000);
    message.AddInt32("int32", 7);
    message.AddInt32("int32", 0x7fffffff);
    message.AddUInt32("uint32", 0xfedcba98);
    message.AddInt64("int64", -6400000000000LL);
    message.AddUInt64("uint64", 0xfedcba9876543210ULL);
    message.AddFloat("float", 3.25f);
    message.AddDouble("double", -2.5e300);
    message.AddString("string", "first");
    // The empty string sits between two others, so that reading index 1 proves a value without
    // text keeps its own place and does not merge with a neighbour.
    message.AddString("string", "");
    message.AddString("string", std::string("third value"));
    char ch = 'x';
    message.AddData("char", Y_CHAR_TYPE, &ch, 1);
    // The last argument says whether the values share one fixed size. With false, each value keeps
    // its own length, here 10 bytes of text without a NUL.
    message.AddData("ascii", Y_ASCII_TYPE, "plain text", 10, false);
    float rect[4] = {1, 2, 30.5f, 40};
    message.AddData("rect", Y_RECT_TYPE, rect, sizeof(rect));
    float point[2] = {-1.5f, 9};
    message.AddData("point", Y_POINT_TYPE, point, sizeof(point));
    uint8 color[4] = {255, 128, 0, 255};
    message.AddData("color", Y_RGB_COLOR_TYPE, color, sizeof(color));
    // Two refs under one name, with leaf names of different lengths, so the values of this field
    // differ in size.
    message.AddFlatRef("refs", 3, 123456789012LL, "file name");
    message.AddFlatRef("refs", 4, 2, "other");
    message.AddFlatNodeRef("node", 5, 77);
    message.AddPointer("pointer", &message);
    // The 11 bytes are the 10 characters of the text and its NUL; the next line counts 9 + 1 = 10
    // in the same way.
    message.AddData("mime", Y_MIME_TYPE, "text/plain", 11, false);
    message.AddData("mims", Y_MIME_STRING_TYPE, "image/png", 10, false);
    uint8 raw[5] = {0, 1, 2, 3, 0xff};
    message.AddData("raw", Y_RAW_TYPE, raw, sizeof(raw), false);
    int64 when = 1234567890;
    message.AddData("time", Y_TIME_TYPE, &when, sizeof(when));
    int32 shortTime = 12345;   // a 4-byte time, as some records keep it
    message.AddData("time32", Y_TIME_TYPE, &shortTime, sizeof(shortTime));
    uint64 size = 99;
    message.AddData("size_t", Y_SIZE_T_TYPE, &size, 8);
    message.AddData("ssize_t", Y_SSIZE_T_TYPE, &size, 8);
    message.AddData("off_t", Y_OFF_T_TYPE, &size, 8);
    message.AddData("pict", Y_PICTURE_TYPE, raw, 3, false);
    message.AddData("data", Y_DATA_TYPE, raw, 4, false);
    message.AddData("anyt", Y_ANY_IMAGE_TYPE, raw, 4, true);
    // A type code the class has no typed call for. Both values are 2 bytes, {0, 1} and then {2,
    // 3}, as a fixed-size field needs values of one size.
    message.AddData("fixed own type", 'ZQPr', raw, 2, true);
    message.AddData("fixed own type", 'ZQPr', raw + 2, 2, true);
    uint8 messenger[12] = {1, 0, 0, 0, 2, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff};
    message.AddData("messenger", Y_MESSENGER_TYPE, messenger, sizeof(messenger));
    // The nested message has its own command and field, so a reader can check that both survive
    // inside the outer one.
    YMessage inner('Innr');
    inner.AddString("nested", "deep");
    message.AddMessage("message", &inner);
    return message;
}

TEST(YMessageTest, EveryFieldTypeRoundTripsByteForByte)
{
    // Compares the bytes first and then a sample of typed values. The byte comparison also covers
    // the fields that are not looked up by name below, such as "raw" or "pict".
    YMessage original = every_type();
    std::vector<char> first = flatten(original);
    ASSERT_EQ((ssize_t)first.size(), original.FlattenedSize());

    YMessage copy;
    ASSERT_EQ(copy.Unflatten(first.data(), first.size()), Y_OK);
    // Flattening the copy again must give the same bytes, which holds only if field order, types,
    // fixed-size flags and counts were all restored.
    std::vector<char> second = flatten(copy);
    EXPECT_EQ(first, second);
    // A multi-character literal has type int in C++, so it is cast to the unsigned type before the
    // comparison.
    EXPECT_EQ(copy.what, (uint32)'Evry');
    EXPECT_EQ(copy.CountNames(Y_ANY_TYPE), original.CountNames(Y_ANY_TYPE));

    // Values come back as they went in.
    bool flag;
    // Index 1 is the second value, false. The first is true, so a look-up that ignored the index
    // would fail the next check.
    ASSERT_EQ(copy.FindBool("bool", 1, &flag), Y_OK);
    EXPECT_FALSE(flag);
    uint8 byte;
    // The empty name is an ordinary key: it is looked up like any other and finds the one field
    // stored under it.
    ASSERT_EQ(copy.FindUInt8("", &byte), Y_OK);
    EXPECT_EQ(byte, 200);
    int32 value;
    // Index 2 is the last of -320000, 7 and 0x7fffffff, the largest int32.
    ASSERT_EQ(copy.FindInt32("int32", 2, &value), Y_OK);
    EXPECT_EQ(value, 0x7fffffff);
    int64 big;
    ASSERT_EQ(copy.FindInt64("int64", &big), Y_OK);
    EXPECT_EQ(big, -6400000000000LL);
    double d;
    ASSERT_EQ(copy.FindDouble("double", &d), Y_OK);
    EXPECT_EQ(d, -2.5e300);
    const char* text;
    ASSERT_EQ(copy.FindString("string", 2, &text), Y_OK);
    EXPECT_STREQ(text, "third value");
    ASSERT_EQ(copy.FindString("string", 1, &text), Y_OK);
    EXPECT_STREQ(text, "");
    int32 device;
    int64 directory;
    std::string leaf;
    ASSERT_EQ(copy.FindFlatRef("refs", 0, &device, &directory, &leaf), Y_OK);
    EXPECT_EQ(device, 3);
    // 123456789012 does not fit in 32 bits, so a directory cut to an int32 on the way would be
    // noticed.
    EXPECT_EQ(directory, 123456789012LL);
    EXPECT_EQ(leaf, "file name");
    void* pointer;
    ASSERT_EQ(copy.FindPointer("pointer", &pointer), Y_OK);
    EXPECT_EQ(pointer, &original);
    YMessage inner;
    ASSERT_EQ(copy.FindMessage("message", &inner), Y_OK);
    EXPECT_EQ(inner.what, (uint32)'Innr');
    EXPECT_STREQ(inner.GetString("nested"), "deep");
}

TEST(YMessageTest, FieldsKeepInsertionOrderAndInfo)
{
    YMessage message = every_type();
    const char* name;
    type_code type;
    int32 count;
    // With Y_ANY_TYPE the index runs over all fields; with a specific type, as below, it runs over
    // the fields of that type alone.
    ASSERT_EQ(message.GetInfo(Y_ANY_TYPE, 0, &name, &type, &count), Y_OK);
    EXPECT_STREQ(name, "bool");
    EXPECT_EQ(type, (type_code)Y_BOOL_TYPE);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(message.GetInfo(Y_INT32_TYPE, 0, &name, &type, &count), Y_OK);
    EXPECT_STREQ(name, "int32");
    EXPECT_EQ(count, 3);
    // Two different errors: a type that is present but has no field at this index gives
    // Y_BAD_INDEX, while a type that no field has gives Y_BAD_TYPE.
    EXPECT_EQ(message.GetInfo(Y_INT32_TYPE, 1, &name, &type, &count), Y_BAD_INDEX);
    EXPECT_EQ(message.GetInfo('None', 0, &name, &type, &count), Y_BAD_TYPE);
    bool fixed;
    ASSERT_EQ(message.GetInfo("string", &type, &fixed), Y_OK);
    // Strings vary in length and so are not fixed-size, while "rect" was added without the last
    // argument and comes out as fixed.
    EXPECT_FALSE(fixed);
    ASSERT_EQ(message.GetInfo("rect", &type, &fixed), Y_OK);
    EXPECT_TRUE(fixed);
    EXPECT_EQ(message.GetInfo("missing", &type, &count), Y_NAME_NOT_FOUND);
}

TEST(YMessageTest, FindErrors)
{
    YMessage message;
    message.AddInt32("value", 5);
    int32 value;
    float f;
    // The three failures are told apart: no such name, a name that holds another type, and an
    // index outside the values. A negative index counts as outside too.
    EXPECT_EQ(message.FindInt32("missing", &value), Y_NAME_NOT_FOUND);
    EXPECT_EQ(message.FindFloat("value", &f), Y_BAD_TYPE);
    EXPECT_EQ(message.FindInt32("value", 1, &value), Y_BAD_INDEX);
    EXPECT_EQ(message.FindInt32("value", -1, &value), Y_BAD_INDEX);
    // A name holds values of one type. Adding a float to the int32 field is refused, and the last
    // line shows the old value 5 is still there.
    EXPECT_EQ(message.AddFloat("value", 1.0f), Y_BAD_TYPE);
    // The Get calls return the caller's default when the name is missing, and the stored value
    // when it is found.
    EXPECT_EQ(message.GetInt32("missing", 42), 42);
    EXPECT_EQ(message.GetInt32("value", 42), 5);
}

// A field of one value and of several, fixed-size and not: each value is
// found at its index with its own size, and none past the last.
TEST(YMessageTest, ValuesFoundWithTheirSizesAtEveryIndex)
{
    YMessage message;
    message.AddInt64("one", 7);
    for (int64 v : {10, 20, 30})
        message.AddInt64("three", v);
    message.AddString("text", "a");
    message.AddString("texts", "");
    message.AddString("texts", "bcd");
    message.AddString("texts", "efghij");
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(message.FindData("one", Y_INT64_TYPE, 0, &data, &size), Y_OK);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(*static_cast<const int64*>(data), 7);
    EXPECT_EQ(message.FindData("one", Y_INT64_TYPE, 1, &data, &size), Y_BAD_INDEX);
    for (int32 i = 0; i < 3; i++) {
        // The index is streamed into the message of the fatal check, so a failure inside the loop
        // says which value it was.
        ASSERT_EQ(message.FindData("three", Y_INT64_TYPE, i, &data, &size), Y_OK) << i;
        EXPECT_EQ(size, 8);
        // The values were added as 10, 20, 30, so index i holds 10 * (i + 1); index 2, for
        // example, holds 30.
        EXPECT_EQ(*static_cast<const int64*>(data), 10 * (i + 1));
    }
    EXPECT_EQ(message.FindData("three", Y_INT64_TYPE, 3, &data, &size), Y_BAD_INDEX);
    ASSERT_EQ(message.FindData("text", Y_STRING_TYPE, 0, &data, &size), Y_OK);
    // A string's size includes its NUL: "a" takes 2 bytes, and the empty string further down takes
    // 1.
    EXPECT_EQ(size, 2);
    EXPECT_STREQ(static_cast<const char*>(data), "a");
    const char* texts[] = {"", "bcd", "efghij"};
    for (int32 i = 0; i < 3; i++) {
        ASSERT_EQ(message.FindData("texts", Y_STRING_TYPE, i, &data, &size), Y_OK) << i;
        EXPECT_EQ(size, ssize_t(strlen(texts[i]) + 1));
        EXPECT_STREQ(static_cast<const char*>(data), texts[i]);
    }
    EXPECT_EQ(message.FindData("texts", Y_STRING_TYPE, 3, &data, &size), Y_BAD_INDEX);
    // A value replaced, and a field taken down to its last value, keep their sizes.
    ASSERT_EQ(message.ReplaceString("text", "longer"), Y_OK);
    ASSERT_EQ(message.FindData("text", Y_STRING_TYPE, 0, &data, &size), Y_OK);
    // "longer" has 6 characters and a NUL, so the size must grow from 2 to 7 with the replacement.
    EXPECT_EQ(size, 7);
    EXPECT_STREQ(static_cast<const char*>(data), "longer");
    // Removing index 0 moves the later values down, so the same call twice drops "" and then "bcd"
    // and leaves "efghij" alone at index 0.
    ASSERT_EQ(message.RemoveData("texts", 0), Y_OK);
    ASSERT_EQ(message.RemoveData("texts", 0), Y_OK);
    ASSERT_EQ(message.FindData("texts", Y_STRING_TYPE, 0, &data, &size), Y_OK);
    EXPECT_EQ(size, 7);
    EXPECT_STREQ(static_cast<const char*>(data), "efghij");
    EXPECT_EQ(message.FindData("texts", Y_STRING_TYPE, 1, &data, &size), Y_BAD_INDEX);
    // Names of one length and first letter are still told apart.
    message.AddInt32("installsize", 1);
    message.AddInt32("installdate", 2);
    // Both names have 11 characters and begin with "install". The third look-up differs from
    // "installsize" in its last letter alone and must find nothing, so it returns its default of
    // -1.
    EXPECT_EQ(message.GetInt32("installdate", 0), 2);
    EXPECT_EQ(message.GetInt32("installsize", 0), 1);
    EXPECT_EQ(message.GetInt32("installsizf", -1), -1);
}

TEST(YMessageTest, ReplaceAndRemove)
{
    YMessage message;
    message.AddString("s", "one");
    message.AddString("s", "two");
    message.AddString("s", "three");
    // The new value is longer than "two" and lies between two others. The checks at 0 and 2 make
    // sure neither neighbour is overwritten or lost when the data grows.
    ASSERT_EQ(message.ReplaceString("s", 1, "a much longer second value"), Y_OK);
    EXPECT_STREQ(message.GetString("s"), "one");
    const char* text;
    ASSERT_EQ(message.FindString("s", 1, &text), Y_OK);
    EXPECT_STREQ(text, "a much longer second value");
    ASSERT_EQ(message.FindString("s", 2, &text), Y_OK);
    EXPECT_STREQ(text, "three");
    ASSERT_EQ(message.RemoveData("s", 0), Y_OK);
    ASSERT_EQ(message.FindString("s", 0, &text), Y_OK);
    EXPECT_STREQ(text, "a much longer second value");
    ASSERT_EQ(message.FindString("s", 1, &text), Y_OK);
    EXPECT_STREQ(text, "three");
    // After the removal two values are left, so index 5 is out of range. The two calls after it
    // fail on the type and on the name.
    EXPECT_EQ(message.ReplaceString("s", 5, "x"), Y_BAD_INDEX);
    EXPECT_EQ(message.ReplaceInt32("s", 0), Y_BAD_TYPE);
    EXPECT_EQ(message.ReplaceInt32("none", 0), Y_NAME_NOT_FOUND);

    message.AddInt32("n", 1);
    message.AddInt32("n", 2);
    // The same steps on fixed-size values: {1, 2} becomes {1, 20}, and removing index 0 leaves 20
    // as the first value.
    ASSERT_EQ(message.ReplaceInt32("n", 1, 20), Y_OK);
    ASSERT_EQ(message.RemoveData("n", 0), Y_OK);
    EXPECT_EQ(message.GetInt32("n", 0), 20);
    ASSERT_EQ(message.RemoveData("n", 0), Y_OK);
    // Removing the last value removes the field itself; no field with zero values stays behind.
    EXPECT_FALSE(message.HasData("n"));
    ASSERT_EQ(message.RemoveName("s"), Y_OK);
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(message.RemoveName("s"), Y_NAME_NOT_FOUND);
}

// Look-ups walk a few fields and index many: on either side of the change,
// and after removals, renames and a round trip, every name finds its own
// field and no other.
TEST(YMessageTest, FieldsFoundByNameAtEveryCount)
{
    // The counts lie close together around 16 and 20 and reach to 40, with a single field as the
    // smallest case.
    for (int count : {1, 15, 16, 19, 20, 21, 22, 40}) {
        SCOPED_TRACE(count);
        YMessage message;
        for (int i = 0; i < count; i++)
            message.AddInt32(("field" + std::to_string(i)).c_str(), i);
        // Looks up each original name. "removed" is the number of the field taken out, or -1 for
        // none; "renamed" says that field0 now goes by "first", so its old name must be gone.
        auto check = [&](const YMessage& m, int removed, bool renamed) {
            for (int i = 0; i < count; i++) {
                std::string name = "field" + std::to_string(i);
                int32 value = -1;
                status_t status = m.FindInt32(name.c_str(), &value);
                // These two old names must fail. The others must still return their own number,
                // which catches a look-up that lands on a neighbouring field after the removal.
                if (i == removed || (renamed && i == 0)) {
                    EXPECT_EQ(status, Y_NAME_NOT_FOUND) << name;
                } else {
                    EXPECT_EQ(status, Y_OK) << name;
                    EXPECT_EQ(value, i) << name;
                }
            }
            int32 value = -1;
            // Near misses: a prefix shared by the names, a name with one digit too many, and the
            // number right after the last field added.
            EXPECT_EQ(m.FindInt32("field", &value), Y_NAME_NOT_FOUND);
            EXPECT_EQ(m.FindInt32("field00", &value), Y_NAME_NOT_FOUND);
            EXPECT_EQ(m.FindInt32(("field" + std::to_string(count)).c_str(), &value),
                Y_NAME_NOT_FOUND);
            if (renamed) {
                ASSERT_EQ(m.FindInt32("first", &value), Y_OK);
                EXPECT_EQ(value, 0);
            }
        };
        check(message, -1, false);
        // For the counts above 1 this is at least 7, as with 15 / 2, so the removed field is never
        // field0, which the rename below needs.
        int removed = count / 2;
        if (count > 1) {
            ASSERT_EQ(message.RemoveName(("field" + std::to_string(removed)).c_str()), Y_OK);
            check(message, removed, false);
            ASSERT_EQ(message.Rename("field0", "first"), Y_OK);
            check(message, removed, true);
        }
        std::vector<char> flat = flatten(message);
        YMessage copy;
        ASSERT_EQ(copy.Unflatten(flat.data(), flat.size()), Y_OK);
        // With a count of 1 nothing was removed or renamed, so the copy is checked against the
        // untouched state.
        check(copy, count > 1 ? removed : -1, count > 1);
    }
}

TEST(YMessageTest, RenameAndMakeEmpty)
{
    YMessage message('abcd');
    message.AddInt32("a", 1);
    message.AddInt32("b", 2);
    // A rename onto a name already in use fails and changes nothing: the next rename still finds
    // "a", and its value 1 then appears under "c".
    EXPECT_EQ(message.Rename("a", "b"), Y_NAME_IN_USE);
    ASSERT_EQ(message.Rename("a", "c"), Y_OK);
    EXPECT_EQ(message.GetInt32("c", 0), 1);
    message.MakeEmpty();
    EXPECT_TRUE(message.IsEmpty());
    // MakeEmpty() drops the fields but keeps the command.
    EXPECT_EQ(message.what, (uint32)'abcd');
}

TEST(YMessageTest, StreamsRoundTrip)
{
    YMessage original = every_type();
    YMallocIO stream;
    ssize_t written;
    ASSERT_EQ(original.Flatten(&stream, &written), Y_OK);
    EXPECT_EQ(written, original.FlattenedSize());
    // A second message after the first: reading stops at each one's end.
    YMessage second('2nd ');
    second.AddInt32("x", 9);
    ASSERT_EQ(second.Flatten(&stream), Y_OK);
    // Writing left the position at the end of the second message, so it goes back to the start
    // before reading.
    stream.Seek(0, Y_SEEK_SET);
    YMessage a, b;
    // The first read must consume exactly the bytes of its own message. One byte more or less and
    // the second read would not start on a message header.
    ASSERT_EQ(a.Unflatten(&stream), Y_OK);
    ASSERT_EQ(b.Unflatten(&stream), Y_OK);
    EXPECT_EQ(flatten(a), flatten(original));
    EXPECT_EQ(b.GetInt32("x", 0), 9);

    // A stream that ends early.
    std::vector<char> bytes = flatten(original);
    // One byte short of what the header announces, so the read runs out of data before the message
    // is complete.
    YMemoryIO truncated(bytes.data(), (size_t)bytes.size() - 1);
    YMessage c;
    EXPECT_EQ(c.Unflatten(&truncated), Y_BAD_DATA);
}

TEST(YMessageTest, HeaderLayoutIsLittleEndianAndVersioned)
{
    YMessage message('WHAT');
    message.AddInt32("n", 0x01020304);
    std::vector<char> bytes = flatten(message);
    // One field with a name of 2 bytes ("n" and its NUL) and a value of 4 bytes; nothing is added
    // as padding.
    ASSERT_EQ(bytes.size(), message_format::kMessageHeaderSize + message_format::kFieldHeaderSize
            + 2 + 4);
    EXPECT_EQ(std::string(bytes.data(), 4), "YMsg");
    // The format version. The reads up to offset 16 then check the total size, the command and the
    // number of fields.
    EXPECT_EQ(read_le16(bytes.data() + 4), 1);
    EXPECT_EQ(read_le32(bytes.data() + 8), bytes.size());
    EXPECT_EQ(read_le32(bytes.data() + 12), (uint32)'WHAT');
    EXPECT_EQ(read_le32(bytes.data() + 16), 1u);
    const char* field = bytes.data() + message_format::kMessageHeaderSize;
    // Within a field header the type is at 0, the name length at 4, the flags at 8, the value
    // count at 9 and the data size at 13. These 17 bytes are followed by the name and then the
    // values.
    EXPECT_EQ(read_le32(field), (uint32)Y_INT32_TYPE);
    // The stored name length includes the NUL, so a name of one letter gives 2.
    EXPECT_EQ(read_le32(field + 4), 2u);
    // The flags byte is 1 for this field, whose values have a fixed size.
    EXPECT_EQ(field[8], 1);
    EXPECT_EQ(read_le32(field + 9), 1u);
    EXPECT_EQ(read_le32(field + 13), 4u);
    EXPECT_STREQ(field + 17, "n");
    // The value follows the name directly: 17 bytes of header and 2 of name put it at 19.
    EXPECT_EQ(read_le32(field + 19), 0x01020304u);
}

// Corruptions of a valid buffer, each of which must be refused.
struct Corruption {
    // Also becomes part of the test's name, so the names in the table must stay distinct after
    // their other characters turn into underscores.
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing. Each one
    // changes the buffer in place.
    void (*apply)(std::vector<char>& bytes);
    status_t expected;
};

// Fields start right after the message header, so the table's offsets are this plus a place in the
// first field's header, such as + 4 for the name length or + 9 for the count.
size_t first_field()
{
    return message_format::kMessageHeaderSize;
}

// The entries depend on the message built in IsRefused: its first field is "int32" with one 4-byte
// value. The name starts at 17 and has 5 letters, so 17 + 5 is its NUL.
const Corruption kCorruptions[] = {
    {"bad magic", [](std::vector<char>& b) { b[0] = 'X'; }, Y_NOT_A_MESSAGE},
    {"unknown version", [](std::vector<char>& b) { write_le16(b.data() + 4, 9); }, Y_BAD_DATA},
    {"header size too small", [](std::vector<char>& b) { write_le16(b.data() + 6, 8); }, Y_BAD_DATA},
    {"total size past buffer",
        [](std::vector<char>& b) { write_le32(b.data() + 8, (uint32)b.size() + 1); }, Y_BAD_DATA},
    {"total size smaller than fields",
        [](std::vector<char>& b) { write_le32(b.data() + 8, (uint32)b.size() - 1); }, Y_BAD_DATA},
    {"field count too big", [](std::vector<char>& b) { write_le32(b.data() + 16, 1000000); },
        Y_BAD_DATA},
    {"field count one more", [](std::vector<char>& b) {
         // The message has three fields. With 4 announced, the reader looks for a field where the
         // data has already ended.
         write_le32(b.data() + 16, read_le32(b.data() + 16) + 1); }, Y_BAD_DATA},
    {"field count one less", [](std::vector<char>& b) {
         // With 2 announced, the bytes of the third field are left over. The count and the total
         // size must agree exactly.
         write_le32(b.data() + 16, read_le32(b.data() + 16) - 1); }, Y_BAD_DATA},
    {"name length zero", [](std::vector<char>& b) { write_le32(b.data() + first_field() + 4, 0); },
        Y_BAD_DATA},
    {"name length huge",
        [](std::vector<char>& b) { write_le32(b.data() + first_field() + 4, 0xfffffff0); },
        Y_BAD_DATA},
    {"name not terminated", [](std::vector<char>& b) { b[first_field() + 17 + 5] = 'x'; },
        Y_BAD_DATA},
    {"unknown field flags", [](std::vector<char>& b) { b[first_field() + 8] = 0x40; }, Y_BAD_DATA},
    {"count zero", [](std::vector<char>& b) { write_le32(b.data() + first_field() + 9, 0); },
        Y_BAD_DATA},
    {"count huge", [](std::vector<char>& b) { write_le32(b.data() + first_field() + 9, 0x7fffffff); },
        Y_BAD_DATA},
    {"data size huge",
        [](std::vector<char>& b) { write_le32(b.data() + first_field() + 13, 0xffffffff); },
        Y_BAD_DATA},
    {"data size not a multiple of the count",
        [](std::vector<char>& b) { write_le32(b.data() + first_field() + 13, 3); }, Y_BAD_DATA},
    {"fixed type with wrong size", [](std::vector<char>& b) {
         // "int32" holds 4-byte values: claim 2-byte ones.
         write_le32(b.data() + first_field() + 9, 2); }, Y_BAD_DATA},
    {"any type as field type",
        [](std::vector<char>& b) { write_le32(b.data() + first_field(), Y_ANY_TYPE); }, Y_BAD_DATA},
};

class YMessageCorruptTest : public testing::TestWithParam<Corruption> {};

TEST_P(YMessageCorruptTest, IsRefused)
{
    YMessage message('Good');
    // Changing this field's name, type or number of values breaks the offsets used in the table.
    message.AddInt32("int32", 12);   // the first field, which the table corrupts
    message.AddString("text", "hello");
    message.AddString("text", "world");
    message.AddInt64("big", 5);
    std::vector<char> bytes = flatten(message);
    GetParam().apply(bytes);
    // The target already holds a field, so the check for emptiness below shows that the old
    // contents are dropped as well.
    YMessage target('Prev');
    target.AddInt32("old", 1);
    EXPECT_EQ(target.Unflatten(bytes.data(), bytes.size()), GetParam().expected);
    // A refused buffer leaves an empty message, not a half-read one.
    EXPECT_TRUE(target.IsEmpty());
}

// gtest allows only letters, digits and underscores in these names, so "bad magic" becomes
// "bad_magic".
INSTANTIATE_TEST_SUITE_P(Table, YMessageCorruptTest, testing::ValuesIn(kCorruptions),
    [](const testing::TestParamInfo<Corruption>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast is needed because isalnum() is undefined for negative values, which a plain
            // char can have.
            if (!isalnum((unsigned char)c))
                c = '_';
        }
        return name;
    });

TEST(YMessageTest, EveryTruncationIsRefused)
{
    std::vector<char> bytes = flatten(every_type());
    // Starts at 0, so an empty buffer is refused too, and stops one byte before the full length,
    // which would be valid.
    for (size_t length = 0; length < bytes.size(); length++) {
        SCOPED_TRACE(length);
        // A copy of exactly `length` bytes, so a sanitizer sees any over-read.
        std::vector<char> cut(bytes.begin(), bytes.begin() + length);
        YMessage message;
        status_t status = message.Unflatten(cut.data(), cut.size());
        EXPECT_NE(status, Y_OK);
    }
}

TEST(YMessageTest, StringsMustBeTerminated)
{
    YMessage message;
    message.AddString("s", "abc");
    std::vector<char> bytes = flatten(message);
    // The string's NUL is the last byte.
    bytes.back() = 'x';
    YMessage target;
    EXPECT_EQ(target.Unflatten(bytes.data(), bytes.size()), Y_BAD_DATA);
    // The same rule holds when adding: the 3 bytes given leave out the NUL, so the value is
    // refused before it can enter a message.
    EXPECT_EQ(target.AddData("raw string", Y_STRING_TYPE, "abc", 3, false), Y_BAD_VALUE);
}

TEST(YMessageTest, DuplicateNamesAreRefused)
{
    YMessage message;
    message.AddInt32("aa", 1);
    message.AddInt32("ab", 2);
    std::vector<char> bytes = flatten(message);
    // Rename the second field to the first's name.
    size_t second = message_format::kMessageHeaderSize + message_format::kFieldHeaderSize + 3 + 4;
    // The first field takes its header, 3 bytes of name and 4 of data, so the second starts right
    // after. The byte changed is the second letter of its name, turning "ab" into "aa" without
    // altering any length.
    bytes[second + message_format::kFieldHeaderSize + 1] = 'a';
    YMessage target;
    EXPECT_EQ(target.Unflatten(bytes.data(), bytes.size()), Y_BAD_DATA);
}

TEST(YMessageTest, NestedGarbageIsRefusedWhenFound)
{
    YMessage message;
    // AddData() takes the 7 bytes without looking inside them. The contents are checked when
    // FindMessage() tries to read them as a message.
    message.AddData("message", Y_MESSAGE_TYPE, "garbage", 7, false);
    YMessage inner;
    EXPECT_EQ(message.FindMessage("message", &inner), Y_NOT_A_MESSAGE);
    message.AddData("refs", Y_REF_TYPE, "short", 5, false);
    // Five bytes cannot hold the device and directory numbers of a ref, so the look-up fails with
    // Y_BAD_DATA.
    EXPECT_EQ(message.FindFlatRef("refs", 0, nullptr, nullptr, nullptr), Y_BAD_DATA);
}

TEST(YMessageTest, AddRefusesBadArguments)
{
    YMessage message;
    int32 value = 1;
    EXPECT_EQ(message.AddData(nullptr, Y_INT32_TYPE, &value, 4), Y_BAD_VALUE);
    // An int32 must be 4 bytes. The failed call creates no field, and the name "n" remains unused.
    EXPECT_EQ(message.AddData("n", Y_INT32_TYPE, &value, 2), Y_BAD_VALUE);
    // Y_ANY_TYPE is a wildcard for look-ups and cannot be the type of a stored value.
    EXPECT_EQ(message.AddData("n", Y_ANY_TYPE, &value, 4), Y_BAD_TYPE);
    // The cast selects the overload for C strings; AddString() also accepts a std::string.
    EXPECT_EQ(message.AddString("s", (const char*)nullptr), Y_BAD_VALUE);
    std::string longName(300, 'n');
    EXPECT_EQ(message.AddInt32(longName.c_str(), 1), Y_BAD_VALUE);
    // The first value sets the size of a fixed-size field to 4 bytes, so the 3-byte value after it
    // is refused even though the type is not a built-in one.
    message.AddData("fixed", 'ABCD', &value, 4, true);
    EXPECT_EQ(message.AddData("fixed", 'ABCD', &value, 3, true), Y_BAD_VALUE);
    // One of the calls above succeeded, the one that added "fixed", so the message is not empty.
    EXPECT_TRUE(message.IsEmpty() == false);
}

// 'UBYT' carries strings of bytes too, as the terminal's data messages do
// in their unnamed field: fixed or variable, through a flatten.
TEST(YMessageTest, ByteStringsTravelAsUnsignedBytes)
{
    YMessage message(uint32(0));
    const uint8 typed[5] = {'l', 's', 0xc3, 0xa9, '\n'};
    // Added as fixed-size, so its 5 bytes count as one value, not as five values of a byte each.
    ASSERT_EQ(message.AddData("", Y_UINT8_TYPE, typed, sizeof(typed)), Y_OK);
    const uint8 record[8] = {24, 0, 80, 0, 0x80, 2, 0x80, 1};
    // Passing false lets "pref" hold values of 4 and then 3 bytes, though the type is the same as
    // in the unnamed field.
    ASSERT_EQ(message.AddData("pref", Y_UINT8_TYPE, record, 4, false), Y_OK);
    ASSERT_EQ(message.AddData("pref", Y_UINT8_TYPE, record + 4, 3, false), Y_OK);
    ASSERT_EQ(message.AddUInt8("one", 7), Y_OK);
    // A fixed field keeps its size; a byte is still a byte.
    EXPECT_EQ(message.AddData("", Y_UINT8_TYPE, typed, 2), Y_BAD_VALUE);
    // "one" was made by AddUInt8(), which fixed its value size at 1 byte.
    EXPECT_EQ(message.AddData("one", Y_UINT8_TYPE, typed, 2), Y_BAD_VALUE);

    std::vector<char> bytes = flatten(message);
    YMessage copy;
    ASSERT_EQ(copy.Unflatten(bytes.data(), bytes.size()), Y_OK);
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(copy.FindData("", Y_UINT8_TYPE, &data, &size), Y_OK);
    // Both sides are built with an explicit length, so the comparison covers exactly the stored
    // bytes and does not stop at a NUL.
    EXPECT_EQ(std::string((const char*)data, size), std::string((const char*)typed, sizeof(typed)));
    ASSERT_EQ(copy.FindData("pref", Y_UINT8_TYPE, 1, &data, &size), Y_OK);
    EXPECT_EQ(std::string((const char*)data, size), std::string((const char*)record + 4, 3));
    uint8 byte = 0;
    EXPECT_EQ(copy.FindUInt8("one", &byte), Y_OK);
    EXPECT_EQ(byte, 7);
    // A string of bytes is not one byte.
    EXPECT_EQ(copy.FindUInt8("", &byte), Y_BAD_DATA);
    EXPECT_EQ(copy.ReplaceUInt8("one", 9), Y_OK);
    // In a field of variable size a replacement may have another length: here 4 bytes become 5.
    EXPECT_EQ(copy.ReplaceData("pref", Y_UINT8_TYPE, 0, typed, sizeof(typed)), Y_OK);
    ASSERT_EQ(copy.FindData("pref", Y_UINT8_TYPE, 0, &data, &size), Y_OK);
    EXPECT_EQ(size, (ssize_t)sizeof(typed));
}

TEST(YMessageTest, BufferTooSmallForFlatten)
{
    YMessage message = every_type();
    // A single missing byte is enough for Flatten() to refuse the buffer.
    std::vector<char> buffer(message.FlattenedSize() - 1);
    EXPECT_EQ(message.Flatten(buffer.data(), buffer.size()), Y_BAD_VALUE);
}

TEST(YMessageTest, CopyKeepsFieldsAndWhat)
{
    YMessage original = every_type();
    YMessage copy(original);
    EXPECT_EQ(flatten(copy), flatten(original));
    // The assignment goes through its own operator, so it is checked apart from the copy
    // constructor above.
    YMessage assigned;
    assigned = original;
    EXPECT_EQ(flatten(assigned), flatten(original));
}

TEST(YMessageTest, EveryChangeOfTheFieldsGivesANewStamp)
{
    // Each change, made to a message of three fields, and what it returns;
    // failed changes (and the command, not a field) leave the stamp as it
    // was.
    struct Change {
        const char* what;
        // A std::function and not a function pointer, because two of the changes capture the local
        // message and buffer by reference.
        std::function<status_t(YMessage&)> make;
        status_t result;
        // Whether the stamp must differ afterwards. This is separate from the result, as setting
        // the command succeeds and still leaves the stamp alone.
        bool changes;
    };
    YMessage other('Othr');
    other.AddString("name", "other");
    // The table's lambdas refer to this buffer and to the message above, so both have to outlive
    // the loop.
    std::vector<char> flat = flatten(other);
    const Change changes[] = {
        {"an added value", [](YMessage& m) { return m.AddInt32("count", 2); }, Y_OK, true},
        {"an added name", [](YMessage& m) { return m.AddBool("new", true); }, Y_OK, true},
        {"a replaced fixed-size value", [](YMessage& m) { return m.ReplaceInt32("count", 5); }, Y_OK, true},
        {"a replaced string", [](YMessage& m) { return m.ReplaceString("name", "a longer name"); }, Y_OK, true},
        {"a removed value", [](YMessage& m) { return m.RemoveData("name"); }, Y_OK, true},
        {"a removed name", [](YMessage& m) { return m.RemoveName("count"); }, Y_OK, true},
        {"a rename", [](YMessage& m) { return m.Rename("count", "total"); }, Y_OK, true},
        {"emptied", [](YMessage& m) { return m.MakeEmpty(); }, Y_OK, true},
        {"assigned", [&](YMessage& m) { m = other; return Y_OK; }, Y_OK, true},
        {"unflattened", [&](YMessage& m) { return m.Unflatten(flat.data(), (ssize_t)flat.size()); }, Y_OK, true},
        {"a replace of a missing name", [](YMessage& m) { return m.ReplaceInt32("none", 1); }, Y_NAME_NOT_FOUND, false},
        {"an add of the wrong type", [](YMessage& m) { return m.AddString("count", "x"); }, Y_BAD_TYPE, false},
        {"a remove of a missing name", [](YMessage& m) { return m.RemoveName("none"); }, Y_NAME_NOT_FOUND, false},
        {"the command changed", [](YMessage& m) { m.what = 'Else'; return Y_OK; }, Y_OK, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // A new message for each change, so that no entry depends on what an earlier one did.
        YMessage message('Stmp');
        message.AddString("name", "first");
        message.AddInt32("count", 1);
        message.AddFloat("size", 1.5f);
        // Taken before the change, so there is a value to compare with. A stamp is never 0, as the
        // next line checks.
        uint64 before = message.FieldsStamp();
        EXPECT_NE(before, 0u);
        EXPECT_EQ(message.FieldsStamp(), before);   // asked again: the same
        EXPECT_EQ(change.make(message), change.result);
        uint64 after = message.FieldsStamp();
        if (change.changes)
            EXPECT_NE(after, before);
        else
            EXPECT_EQ(after, before);
    }
    // An assigned message holds what the other holds: the other's stamp.
    uint64 otherStamp = other.FieldsStamp();
    YMessage assigned('Stmp');
    assigned.AddInt32("count", 1);
    // The target has a field of its own, and therefore other contents, before the assignment
    // replaces them.
    assigned = other;
    EXPECT_EQ(assigned.FieldsStamp(), otherStamp);
    // Unflattened, it is a message of its own.
    YMessage read;
    ASSERT_EQ(read.Unflatten(flat.data(), (ssize_t)flat.size()), Y_OK);
    // The contents are equal, but the stamp follows copying and assignment, not a comparison of
    // values. Equal stamps mean equal fields; different stamps do not prove a difference.
    EXPECT_NE(read.FieldsStamp(), other.FieldsStamp());
}

TEST(YMessageTest, CopiesShareAStampUntilEitherChanges)
{
    YMessage message('Stmp');
    message.AddString("name", "first");
    // The stamp is asked for before copying, so that there is one for the copies to share.
    uint64 shared = message.FieldsStamp();
    YMessage copy(message);
    EXPECT_EQ(copy.FieldsStamp(), shared);
    YMessage assigned;
    assigned = message;
    EXPECT_EQ(assigned.FieldsStamp(), shared);
    copy.ReplaceString("name", "second");
    // A change to the copy gives the copy a new stamp and leaves the original's as it was, which
    // the next line checks.
    EXPECT_NE(copy.FieldsStamp(), shared);
    EXPECT_EQ(message.FieldsStamp(), shared);
    // Two messages made alike, by the same steps, are still told apart: the
    // stamp is never one that other contents had.
    YMessage a('Same'), b('Same');
    a.AddInt32("value", 1);
    b.AddInt32("value", 1);
    EXPECT_NE(a.FieldsStamp(), b.FieldsStamp());
    // A copy of a message not yet asked for its stamp: each gets its own,
    // and both stay apart from the message's later contents.
    YMessage fresh('Frsh');
    fresh.AddInt32("value", 1);
    // Copied before either message was asked for a stamp, so there is none yet to share.
    YMessage freshCopy(fresh);
    uint64 stamp = fresh.FieldsStamp();
    EXPECT_NE(freshCopy.FieldsStamp(), 0u);
    fresh.ReplaceInt32("value", 2);
    EXPECT_NE(fresh.FieldsStamp(), stamp);
    // The copy still holds the value 1 while the message now holds 2, so their stamps must not
    // meet.
    EXPECT_NE(fresh.FieldsStamp(), freshCopy.FieldsStamp());
}

TEST(YMessageTest, DropPointTravels)
{
    YMessage message('DATA');
    // A new message counts as not dropped until a drop point has been set.
    EXPECT_FALSE(message.WasDropped());
    message.SetDropPoint(10, 20, 1, 2);
    std::vector<char> bytes = flatten(message);
    YMessage copy;
    ASSERT_EQ(copy.Unflatten(bytes.data(), bytes.size()), Y_OK);
    // The drop point belongs to the flattened bytes, so a message read from them also knows that
    // it was dropped.
    EXPECT_TRUE(copy.WasDropped());
    float x, y, ox, oy;
    ASSERT_EQ(copy.GetDropPoint(&x, &y, &ox, &oy), Y_OK);
    // Exact comparison works here because small whole numbers are represented exactly in a float.
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(ox, 1);
    EXPECT_EQ(oy, 2);
}

}   // namespace

#if __has_include("Entry.h") && __has_include("Node.h")
#include "Entry.h"
#include "Node.h"

namespace {

TEST(YMessageTest, EntryAndNodeRefsUseTheFlatForms)
{
    YMessage message;
    entry_ref ref(3, 77, "letter.txt");
    ASSERT_EQ(message.AddRef("refs", &ref), Y_OK);
    node_ref node(4, 99);
    ASSERT_EQ(message.AddNodeRef("node", &node), Y_OK);
    int32 device;
    int64 directory;
    std::string leaf;
    // Reads through the flat call what AddRef() stored, which shows that both use the same form
    // and can be mixed on one field.
    ASSERT_EQ(message.FindFlatRef("refs", 0, &device, &directory, &leaf), Y_OK);
    EXPECT_EQ(device, 3);
    EXPECT_EQ(directory, 77);
    EXPECT_EQ(leaf, "letter.txt");
    entry_ref found;
    ASSERT_EQ(message.FindRef("refs", &found), Y_OK);
    EXPECT_EQ(found, ref);
    entry_ref other(3, 78, "other");
    // No index is given, and the field's only value is replaced: the next look-up finds the new
    // ref.
    ASSERT_EQ(message.ReplaceRef("refs", &other), Y_OK);
    ASSERT_EQ(message.FindRef("refs", &found), Y_OK);
    EXPECT_EQ(found, other);
    node_ref foundNode;
    ASSERT_EQ(message.FindNodeRef("node", &foundNode), Y_OK);
    EXPECT_EQ(foundNode, node);
}

}   // namespace
#endif
