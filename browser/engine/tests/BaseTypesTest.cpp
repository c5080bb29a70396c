// The engine's base types: strings, lists, linked nodes, buckets, counted
// objects, rectangles, the hash table and the assertion convention.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/CBucket.h"
#include "base/CLinkable.h"
#include "base/CList.h"
#include "base/CString.h"
#include "base/Counted.h"
#include "base/Debug.h"
#include "base/HashTable.h"
#include "base/OrdRect.h"
#include "base/Utils.h"
#include "resource/UResource.h"
#include "store/Store.h"

namespace {

// The tests build their own objects and check results with gtest, so they can run in any order.
// What they share is sMessages, filled by Collect while it is the debug hook; a test that uses it
// clears it first and puts the previous hook back afterwards. Node, Shared and Entry report their
// destruction through a pointer to something outside the object, which shows who deletes what, and
// when, after the object itself is gone.
TEST(CString, EmptyHasNoText)
{
    CString s("abc");
    s = "";
    // Empty text is held as a null pointer, not as "", so code that reads mStr must be ready for
    // null.
    EXPECT_EQ(s.mStr, nullptr);
    EXPECT_EQ(s.Length(), 0);
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.mStr, nullptr);
    CString blanks("   ");
    EXPECT_EQ(blanks.TrimTrailingSpace(), 0);
    EXPECT_EQ(blanks.mStr, nullptr);
}

TEST(CString, CopiesAppendsAndTrims)
{
    CString a("Hello");
    CString b(a);
    a += CString(" World \t\n");
    EXPECT_STREQ(a.mStr, "Hello World \t\n");
    EXPECT_STREQ(b.mStr, "Hello");
    // The copy has its own buffer, which is why appending to a left b alone.
    EXPECT_NE(a.mStr, b.mStr);
    // The result is the length left: 5 + 1 + 5 = 11, with the blank, tab and line end gone.
    EXPECT_EQ(a.TrimTrailingSpace(), 11);
    a.ToLower();
    EXPECT_STREQ(a.mStr, "hello world");
    // Source and target are one string here, so growing the buffer must not lose the text being
    // appended: 11 + 11 = 22 bytes.
    a += a;
    EXPECT_STREQ(a.mStr, "hello worldhello world");
    a += CString();
    EXPECT_EQ(a.Length(), 22);
    a.Set("xyz", 2);
    EXPECT_STREQ(a.mStr, "xy");
    a.Set("xyz", 0);
    EXPECT_EQ(a.mStr, nullptr);
}

TEST(CList, GrowsAndChecksRange)
{
    CList list;
    // Reading out of range gives 0, so a 0 alone does not tell a missing item from a stored 0.
    EXPECT_EQ(list.Get(0), 0);
    list.Add(7);
    EXPECT_EQ(list.Capacity(), 256);
    // Index 0 is taken already, so these 255 items fill the list to exactly 256 without growing
    // it.
    for (int i = 1; i < 256; i++)
        list.Add(i);
    EXPECT_EQ(list.Capacity(), 256);
    list.Add(999); // the 257th item grows the array
    EXPECT_EQ(list.Capacity(), 512);
    EXPECT_EQ(list.Count(), 257);
    EXPECT_EQ(list.Get(0), 7);
    EXPECT_EQ(list.Get(256), 999);
    EXPECT_EQ(list.Get(257), 0);
    EXPECT_EQ(list.Get(-1), 0);
    list.Set(3, 33);
    EXPECT_EQ(list.Get(3), 33);
}

TEST(CList, LargeListsGrowGeometrically)
{
    CList list;
    int growths = 0;
    int32_t capacity = 0;
    for (int i = 0; i < 1000000; i++) {
        list.Add(i);
        if (list.Capacity() != capacity) {
            capacity = list.Capacity();
            growths++;
        }
    }
    EXPECT_EQ(list.Count(), 1000000);
    // Doubling from 256 reaches 1,048,576 at the 13th capacity, within the limit; a fixed step of
    // 256 would need 3907 growths.
    EXPECT_LE(growths, 14);
    EXPECT_EQ(list.Get(999999), 999999);
}

std::vector<std::string> sMessages;
void Collect(const char* message)
{
    sMessages.push_back(message);
}

TEST(Debug, AssertionsReportAndGoOn)
{
    DebugHook previous = SetDebugHook(Collect);
    sMessages.clear();
    CList list;
    list.Set(5, 1); // out of range: reported, nothing changes
    EXPECT_EQ(list.Count(), 0);
    // ASSERT, not EXPECT: the next check reads sMessages[0], which must exist.
    ASSERT_EQ(sMessages.size(), 1u);
    // The line number is cut from the message itself, after its last blank, so edits that move the
    // assertion do not break this test.
    EXPECT_EQ(sMessages[0], "ASSERT FAILED: index >= 0 && index < mCount false in 'UTILS' line " +
            sMessages[0].substr(sMessages[0].rfind(' ') + 1));
    SetDebugHook(previous);
    // Silent without a hook.
    list.Set(5, 1);
    EXPECT_EQ(sMessages.size(), 1u);
}

struct Node : CLinkable {
    // A null counter means that the node's deletion is not counted.
    explicit Node(int v, int* deleted = nullptr) : value(v), deletedCounter(deleted) {}
    ~Node() override
    {
        if (deletedCounter)
            (*deletedCounter)++;
    }
    int value;
    int* deletedCounter;
};

// Starts from First(), so any node of a chain gives the whole chain, and null gives an empty list.
// The cast requires every link to be a Node.
std::vector<int> Values(CLinkable* node)
{
    std::vector<int> out;
    for (CLinkable* n = node ? node->First() : nullptr; n; n = n->Next())
        out.push_back(static_cast<Node*>(n)->value);
    return out;
}

TEST(CLinkable, ChainsInsertWhole)
{
    auto* a = new Node(1);
    a->Append(new Node(2));
    a->Append(new Node(3));
    auto* x = new Node(10);
    x->Append(new Node(11));
    // x->Next() is 11, yet 10 goes in ahead of it: any node stands for its whole chain.
    a->Next()->InsertAfter(x->Next()); // the whole chain of 10 and 11
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 10, 11, 3}));
    EXPECT_EQ(a->Count(), 5);
    // Positions count from 0, so 3 is the fourth node, 11, and 5 is one past the end.
    EXPECT_EQ(static_cast<Node*>(a->At(3))->value, 11);
    EXPECT_EQ(a->At(5), nullptr);
    EXPECT_EQ(static_cast<Node*>(a->Last())->value, 3);
    a->InsertAfter(nullptr);
    EXPECT_EQ(a->Count(), 5);
    delete a->At(2); // unlinks itself
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 11, 3}));
    int deleted = 0;
    auto* d = new Node(1, &deleted);
    d->Append(new Node(2, &deleted));
    d->Append(new Node(3, &deleted));
    // Called on the middle node, it still deletes the one before it, so d must not be used
    // afterwards.
    d->Next()->DeleteAll();
    EXPECT_EQ(deleted, 3);
    a->DeleteAll();
}

TEST(CLinkedList, OwnsItsNodes)
{
    int deleted = 0;
    {
        CLinkedList list;
        auto* only = new Node(1, &deleted);
        list.Add(only);
        // Removing the sole node has to clear both ends, or the next Add would link to a deleted
        // node.
        list.Delete(only);
        EXPECT_EQ(list.First(), nullptr);
        EXPECT_EQ(list.Last(), nullptr);
        EXPECT_EQ(deleted, 1);
        auto* a = new Node(1, &deleted);
        auto* c = new Node(3, &deleted);
        list.Add(a);
        list.Add(c);
        list.AddAfter(new Node(2, &deleted), a);
        auto* d = new Node(4, &deleted);
        // Adding after the last node must move the list's end too.
        list.AddAfter(d, c);
        EXPECT_EQ(list.Last(), d);
        EXPECT_EQ(Values(list.First()), (std::vector<int>{1, 2, 3, 4}));
        list.Delete(nullptr);
        list.Delete(d);
        EXPECT_EQ(list.Last(), c);
    }
    // One for only, one for d, and three that the list's destructor deletes: 1, 2 and 3.
    EXPECT_EQ(deleted, 5);
}

TEST(CBucket, GrowsInStepsAndKeepsDataOnFailure)
{
    CBucket bucket;
    EXPECT_TRUE(bucket.AddData("", 0));
    EXPECT_EQ(bucket.GetData(), nullptr);
    std::string big(0x4001, 'x');
    EXPECT_TRUE(bucket.AddData(big.data(), int32_t(big.size())));
    // 0x4001 is one byte past 0x4000, so the capacity lands on 0x8000, not on the exact size.
    EXPECT_EQ(bucket.GetCapacity(), 0x8000);
    EXPECT_EQ(bucket.GetCount(), 0x4001);
    bucket.AddData("y", 1);
    bucket.Compact();
    // Compacting gives up the spare room: 0x4001 + 1 bytes, the last at index 0x4001.
    EXPECT_EQ(bucket.GetCapacity(), 0x4002);
    EXPECT_EQ(static_cast<char*>(bucket.GetData())[0x4001], 'y');
    // A total past 2 GB is refused and changes nothing.
    EXPECT_FALSE(bucket.AddData(big.data(), INT32_MAX));
    // big holds far less than the INT32_MAX bytes named above, so the refusal has to come before
    // any are read.
    EXPECT_EQ(bucket.GetCount(), 0x4002);
}

TEST(CBucket, LargeBodiesGrowGeometrically)
{
    CBucket bucket;
    std::string piece(1000, 'z');
    int growths = 0;
    int32_t capacity = 0;
    for (int i = 0; i < 20000; i++) {
        ASSERT_TRUE(bucket.AddData(piece.data(), 1000));
        if (bucket.GetCapacity() != capacity) {
            capacity = bucket.GetCapacity();
            growths++;
        }
    }
    EXPECT_EQ(bucket.GetCount(), 20000000);
    // Doubling from 0x4000 passes 20,000,000 at the 12th capacity, 33,554,432.
    EXPECT_LE(growths, 12);
    EXPECT_EQ(bucket.GetCapacity() % CBucket::kStep, 0);
}

TEST(CBucket, ReserveTakesOneBlockAndKeepsTheBytes)
{
    CBucket bucket;
    ASSERT_TRUE(bucket.AddData("ab", 2));
    ASSERT_TRUE(bucket.Reserve(3000000));
    // Reserve takes exactly the size asked for, and the two bytes already held survive it.
    EXPECT_EQ(bucket.GetCapacity(), 3000000);
    EXPECT_EQ(bucket.GetCount(), 2);
    EXPECT_EQ(memcmp(bucket.GetData(), "ab", 2), 0);
    EXPECT_TRUE(bucket.Reserve(10)); // less than held: nothing changes
    EXPECT_EQ(bucket.GetCapacity(), 3000000);
    void* block = bucket.GetData();
    std::string piece(1000, 'q');
    // 2 + 2999 * 1000 = 2,999,002 bytes still fit; one more piece would pass 3,000,000 and force a
    // regrowth.
    for (int i = 0; i < 2999; i++)
        ASSERT_TRUE(bucket.AddData(piece.data(), 1000));
    EXPECT_EQ(bucket.GetData(), block); // filled in place, never regrown
    EXPECT_EQ(bucket.GetCapacity(), 3000000);
    bucket.Compact();
    EXPECT_EQ(bucket.GetCount(), 2999002);
    EXPECT_EQ(static_cast<char*>(bucket.GetData())[2999001], 'q');
}

TEST(BucketStore, AnnouncedLengthIsReservedWhenTheStoreIsMade)
{
    UResourceImp imp;
    // The length has to be known before CreateStore, which is where the room is reserved.
    imp.SetContentLength(500000);
    ASSERT_EQ(imp.CreateStore(), 0);
    auto* store = dynamic_cast<BucketStore*>(imp.GetStore());
    ASSERT_NE(store, nullptr);
    std::string piece(100000, 'r');
    imp.Write(piece.data(), 100000);
    // Taken after the first piece; the same address after all five shows that the block never
    // moved.
    const void* first = store->GetData(0, 100000);
    for (int i = 0; i < 4; i++)
        imp.Write(piece.data(), 100000);
    EXPECT_EQ(store->GetData(0, 500000), first);
    // A length past the largest body is not taken on trust.
    UResourceImp huge;
    huge.SetContentLength(UResourceImp::kMaxReserve + 1);
    ASSERT_EQ(huge.CreateStore(), 0);
    huge.Write("x", 1);
    // The length counts the byte written, not the one announced.
    EXPECT_EQ(huge.GetLength(), 1);
}

struct Shared : Counted {
    explicit Shared(bool* gone) : fGone(gone) {}
    ~Shared() override { *fGone = true; }
    bool* fGone;
};

TEST(Counted, DeletesAtZero)
{
    bool gone = false;
    auto* shared = new Shared(&gone);
    // A new object starts with one reference, its creator's. This makes two, so only the second
    // Dereference deletes it.
    shared->Reference();
    shared->Dereference();
    EXPECT_FALSE(gone);
    shared->Dereference();
    EXPECT_TRUE(gone);
}

TEST(OrdRect, Geometry)
{
    OrdRect r(0, 0, 0, 5);
    // One side is enough: width 0 with height 5 is not empty.
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.Width(), 0);
    EXPECT_EQ(r.Height(), 5);
    EXPECT_TRUE(OrdRect(0, 0, 0, 0).IsEmpty());
    OrdRect a(0, 0, 10, 10);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.right, 10);
    EXPECT_TRUE(a.Intersects(OrdRect(10, 10, 20, 20))); // touching counts
    EXPECT_FALSE(a.Intersects(OrdRect(11, 0, 20, 5)));
    a.Offset(5, -2);
    EXPECT_EQ(a.left, 5);
    EXPECT_EQ(a.bottom, 8);
    // Each amount comes off both sides: 10 - 2 * 1 = 8 wide and 10 - 2 * 2 = 6 high.
    a.Inset(1, 2);
    EXPECT_EQ(a.Width(), 8);
    EXPECT_EQ(a.Height(), 6);
    a.Union(OrdRect(-3, 0, 4, 50));
    EXPECT_EQ(a.left, -3);
    EXPECT_EQ(a.bottom, 50);
}

struct Entry : HashEntry {
    Entry(const std::string& k, int* deleted = nullptr) : key(k), deletedCounter(deleted) {}
    ~Entry() override
    {
        if (deletedCounter)
            (*deletedCounter)++;
    }
    // The pointer leads into key itself, so it holds only while key is neither changed nor
    // destroyed.
    const void* GetKey(int32_t* length) const override
    {
        *length = int32_t(key.size());
        return key.data();
    }
    std::string key;
    int* deletedCounter;
};

TEST(HashTable, FindsAddsRemovesAndIterates)
{
    int deleted = 0;
    {
        HashTable table;
        auto* ab = new Entry("ab", &deleted);
        auto* abc = new Entry("abc", &deleted);
        table.Add(ab);
        table.Add(abc);
        table.Add(new Entry("http://h/x", &deleted));
        EXPECT_EQ(table.Count(), 3);
        EXPECT_EQ(table.Find("ab", 2), ab);
        EXPECT_EQ(table.Find("abc", 3), abc);
        EXPECT_EQ(table.Find("abc", 2), ab); // equal bytes, length decides
        EXPECT_EQ(table.Find("abd", 3), nullptr);
        // Iteration follows bucket order.
        std::vector<uint32_t> buckets;
        for (int32_t i = 0; i < table.Count(); i++) {
            auto* e = static_cast<Entry*>(table.EntryAt(i));
            // The bucket is worked out here again, so 997 must match the table's own divisor.
            buckets.push_back(HashKey(e->key.data(), int32_t(e->key.size())) % 997);
        }
        EXPECT_TRUE(std::is_sorted(buckets.begin(), buckets.end()));
        EXPECT_EQ(table.EntryAt(3), nullptr);
        EXPECT_EQ(table.EntryAt(-1), nullptr);
        // Remove also deletes the entry; ab is only a stale pointer from here on.
        table.Remove(ab);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(table.Count(), 2);
        EXPECT_EQ(table.Find("ab", 2), nullptr);
        // On the stack and never added, so Remove must report it and not delete it.
        Entry stranger("zz");
        DebugHook previous = SetDebugHook(Collect);
        sMessages.clear();
        table.Remove(&stranger);
        SetDebugHook(previous);
        EXPECT_EQ(table.Count(), 2);
        ASSERT_EQ(sMessages.size(), 1u);
        EXPECT_NE(sMessages[0].find("false"), std::string::npos);
        table.Add(new Entry("new", &deleted));
        EXPECT_EQ(table.Count(), 3);
        EXPECT_NE(table.EntryAt(2), nullptr); // the index is rebuilt after Add
    }
    // Remove deleted ab; the table's destructor deletes the other three.
    EXPECT_EQ(deleted, 4);
}

TEST(HashTable, KeyFunction)
{
    // h = h * 2 + signed byte, from the last byte to the first.
    EXPECT_EQ(HashKey("a", 1), 97u);
    // 'b' comes first: 98, then 98 * 2 + 97 = 293.
    EXPECT_EQ(HashKey("ab", 2), 98u * 2 + 97);
    const char high[] = {'\xFF'};
    // As a signed byte 0xFF is -1, which wraps to all ones; unsigned it would give 255.
    EXPECT_EQ(HashKey(high, 1), 0xFFFFFFFFu);
}

TEST(Utils, StringHelpers)
{
    EXPECT_STREQ(SkipChars("  \tx y", " \t"), "x y");
    // The result points just past the prefix; with true as the last argument case counts, and a
    // mismatch gives null.
    EXPECT_STREQ(MatchPrefix("HTTP://x", "http://", false), "x");
    EXPECT_EQ(MatchPrefix("HTTP://x", "http://", true), nullptr);
    char text[] = "MiXed";
    UpperCaseString(text);
    EXPECT_STREQ(text, "MIXED");
    LowerCaseString(text);
    EXPECT_STREQ(text, "mixed");
    // Null as the old string starts the chain and null as the new text ends it, so the caller must
    // keep the returned pointer each time.
    char* s = ReplaceString(nullptr, "one");
    s = ReplaceString(s, "two");
    EXPECT_STREQ(s, "two");
    EXPECT_EQ(ReplaceString(s, nullptr), nullptr);
    EXPECT_TRUE(IsAlnumChar('z'));
    EXPECT_FALSE(IsAlnumChar('-'));
}

} // namespace
