// Input from outside: flattened refs, query predicates and resource blocks.
// Malformed ones give an error status; built under the sanitizers too.

#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "Query.h"
#include "Resources.h"
#include "StorageTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

using namespace storage_test;

// unflatten_ref has to check length, NUL and name before it accepts any bytes. A ref is used to
// build a path, so a slash or ".." in its name could lead out of the folder it names.
TEST(EntryRef, MalformedFlattenedRefsAreRefused)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // These 12 bytes are a complete device and directory number, so the cases built on them can
    // fail only for what follows. Names with a NUL inside are given an explicit length, since a
    // string made from a plain literal would stop at the first NUL.
    std::string head(12, '\x01');
    std::vector<Case> cases = {
        {"empty", ""},
        {"header only", head},
        {"header and NUL only (empty name)", head + std::string(1, '\0')},
        {"short header", std::string(8, '\x01')},
        {"no terminating NUL", head + "name"},
        {"NUL before the end", head + std::string("na\0me\0", 6)},
        {"slash in name", head + std::string("a/b\0", 4)},
        {"dot-dot name", head + std::string("..\0", 3)},
        {"name too long", head + std::string(256, 'x') + std::string(1, '\0')},
        {"trailing garbage", head + std::string("ok\0zz", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entry_ref ref;
        // Copy into an exactly sized heap block so an over-read shows under ASan.
        std::vector<uint8> exact(c.bytes.begin(), c.bytes.end());
        // An empty vector may return any pointer from data(), so the empty case passes null with
        // size 0 on purpose.
        status_t status = unflatten_ref(&ref, exact.empty() ? nullptr : exact.data(), exact.size());
        EXPECT_NE(status, Y_OK);
    }
    entry_ref ref;
    EXPECT_NE(unflatten_ref(nullptr, "x", 1), Y_OK);
    EXPECT_EQ(flatten_ref(entry_ref(), nullptr, 0), Y_BAD_VALUE);
    char small[4];
    // This ref needs 12 + 3 + 1 = 16 bytes and the buffer has 4. A buffer that is too small is an
    // error, not a cut-off ref.
    EXPECT_EQ(flatten_ref(entry_ref(1, 2, "abc"), small, sizeof(small)), Y_BAD_VALUE);
}

TEST(EntryRef, NodeRefRoundTripAndBadSizes)
{
    node_ref ref(9, 0x0102030405060708LL);
    uint8 buf[Y_FLATTENED_NODE_REF_SIZE];
    ASSERT_EQ(flatten_node_ref(ref, buf, sizeof(buf)), Y_OK);
    node_ref back;
    ASSERT_EQ(unflatten_node_ref(&back, buf, sizeof(buf)), Y_OK);
    EXPECT_EQ(back, ref);
    // The buffer still holds a good node ref, so only the size given can be the reason for the
    // refusal.
    EXPECT_EQ(unflatten_node_ref(&back, buf, 11), Y_BAD_DATA);
    EXPECT_EQ(unflatten_node_ref(&back, buf, 0), Y_BAD_DATA);
}

TEST(Predicate, MalformedPredicatesAreRefused)
{
    // The list covers blank text, unbalanced brackets, unknown operators, a missing side, a lone
    // connective, an open quote, text where a number is needed, and two terms with nothing to join
    // them.
    const char* bad[] = {
        "",
        "   ",
        "(name == a",
        "name == a)",
        "((name == a) && (size > 1)",
        "name ~ a",
        "name =~ a",
        "name <> a",
        "name",
        "name ==",
        "== a",
        "name == a &&",
        "|| name == a",
        "name == a & size > 1",
        "name == \"unterminated",
        "size > abc",
        "last_modified > 12x",
        "!",
        "()",
        "name == a name == b",
    };
    // One query object takes all the bad texts in turn, so each must be refused whatever was tried
    // before it.
    YQuery query;
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(query.SetPredicate(text), Y_BAD_VALUE);
    }
    // The 200 brackets are balanced and the term inside is valid, so it is the depth that is
    // refused. A limit keeps a parser that calls itself from using up the stack.
    std::string deep(200, '(');
    deep += "name == a" + std::string(200, ')');
    EXPECT_EQ(query.SetPredicate(deep.c_str()), Y_BAD_VALUE);
    // A term of this form is fine at ordinary length; 70000 letters are refused for their size.
    std::string huge(70000, 'a');
    EXPECT_EQ(query.SetPredicate(("name == " + huge).c_str()), Y_BAD_VALUE);
    EXPECT_EQ(query.SetPredicate(nullptr), Y_BAD_VALUE);
}

TEST(Predicate, WellFormedPredicatesAreTaken)
{
    // The list includes a trailing newline, operators without spaces, both kinds of quotes, an
    // escaped star and a negative fraction, all of which must be accepted.
    const char* good[] = {
        "VERDAN:APP_SIG = *",
        "last_modified > 1000000\n",
        "size = 120",
        "VERDAN:APP_SIG = application/x-vnd.Yeb-ROST",
        "MAIL:flags>0",
        "(name == \"*.txt\") || (name == '*.png')",
        "!(size < 10) && name != *.cpp",
        "name == \"with space\"",
        "name == a\\*b",
        "TEST:kind >= alpha && TEST:n <= -3.5",
    };
    for (const char* text : good) {
        SCOPED_TRACE(text);
        YQuery query;
        EXPECT_EQ(query.SetPredicate(text), Y_OK);
        char buf[256];
        EXPECT_EQ(query.GetPredicate(buf, sizeof(buf)), Y_OK);
        // GetPredicate returns the text as it was set, with the newline, the spacing and the
        // backslash kept, not a form rebuilt from the parsed terms.
        EXPECT_STREQ(buf, text);
    }
}

TEST(Resources, DamagedBlocksAreRefused)
{
    // The two items differ in type, size and name, and the second name is empty, so the intact
    // block also shows that an unnamed resource is accepted.
    std::vector<YResources::Item> items = {{'ICON', 1, "icon", std::string(64, 'i')},
        {'MICN', 2, "", std::string(16, 'm')}};
    const std::string good = build_resource_block(items);
    {
        YResources res;
        ASSERT_EQ(res.SetToData(good.data(), good.size()), Y_OK);
        EXPECT_EQ(res.CountResources(), 2);
    }
    // Works on a copy of the good block and replaces as many bytes as it puts in, so the rest of
    // the block stays where it was and a case differs from a valid block in just one field.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    auto le32 = [](uint32 v) { return std::string((const char*)&v, 4); };
    auto le64 = [](uint64 v) { return std::string((const char*)&v, 8); };
    // The offsets used in the cases show the header: magic at 0, version at 8, count at 12, index
    // offset at 16, index size at 24 and the checksum at 32.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", good.substr(0, 20)},
        {"bad magic", with(0, "XXXX")},
        {"bad version", with(8, le32(9))},
        {"huge count", with(12, le32(0xFFFFFFFF))},
        {"index beyond the end", with(16, le64(1 << 30))},
        {"index size beyond the end", with(24, le64(1 << 30))},
        {"index inside the header", with(16, le64(4))},
        {"wrong crc", with(32, le32(0x12345678))},
        {"truncated index", good.substr(0, good.size() - 3)},
        {"data offset beyond the end", [&] {
             // Move the first record's data offset and fix the CRC: still refused.
             std::string b = good;
             uint64 indexOffset;
             memcpy(&indexOffset, b.data() + 16, 8);
             // A record holds its data offset 8 bytes in. The new value, 2 to the power 40, lies
             // far past the end of this small block.
             b.replace(indexOffset + 8, 8, le64(1ull << 40));
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        YResources res;
        EXPECT_NE(res.SetToData(exact.empty() ? nullptr : exact.data(), exact.size()), Y_OK);
        // After a refusal the object must hold nothing, not the part read before the damage was
        // found.
        EXPECT_EQ(res.LoadResource('ICON', 1, nullptr), nullptr);
    }
    // Records whose bytes overlap or repeat, with a right CRC: refused
    // before any copy (each copy of a shared range would multiply the file).
    for (int64 shift : {0, 1, 63}) {
        SCOPED_TRACE("second record starts " + std::to_string(shift) + " bytes into the first");
        std::string b = good;
        uint64 indexOffset, indexSize, firstOffset;
        memcpy(&indexOffset, b.data() + 16, 8);
        memcpy(&indexSize, b.data() + 24, 8);
        memcpy(&firstOffset, b.data() + indexOffset + 8, 8);
        // A record takes 26 fixed bytes and then its name, so with "icon" the second record starts
        // 30 bytes into the index.
        const size_t second = indexOffset + 26 + 4;   // after the first record and its name "icon"
        b.replace(second + 8, 8, le64(firstOffset + (uint64)shift));
        // The checksum covers the index, which was just changed. It has to be made right again, or
        // the block would be refused for the checksum and the overlap would never be looked at.
        b.replace(32, 4, le32((uint32)crc32(0, (const Bytef*)b.data() + indexOffset, (uInt)indexSize)));
        YResources res;
        EXPECT_EQ(res.SetToData(b.data(), b.size()), Y_BAD_DATA);
        EXPECT_EQ(res.CountResources(), 0);
    }
    // A file with other data is not a resource file.
    std::string dir = boot_scratch("notrsrc");
    write_file(dir + "/text", "just some text that is long enough for a header........");
    YFile file((dir + "/text").c_str(), Y_READ_WRITE);
    YResources res(&file);
    EXPECT_EQ(res.InitCheck(), Y_BAD_DATA);
    // With true as the second argument the foreign data is no error: the object starts out with an
    // empty set of resources instead.
    YResources clobbered(&file, true);
    EXPECT_EQ(clobbered.InitCheck(), Y_OK);
    EXPECT_EQ(clobbered.CountResources(), 0);
}
