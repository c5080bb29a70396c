// The clipboards through the registrar: shared by teams, named ones, the
// count rules of reading, all-or-nothing writes and large contents.

#include "RegistrarTestSupport.h"

#include "YClipboard.h"

using namespace registrar_test;

namespace {

class ClipboardTest : public RegistrarTest {
protected:
    // Gives the tests a direct line to one clipboard, for requests built by hand. The checks are
    // EXPECT ones because gtest's ASSERT macros need a function that returns void.
    YMessenger ClipboardMessenger(const char* name)
    {
        YMessage find(CLIPBOARD_FIND);
        find.AddString("name", name);
        YMessage reply;
        EXPECT_EQ(Ask(&find, &reply), Y_OK);
        EXPECT_EQ(reply.what, (uint32)CLIPBOARD_REPLY);
        YMessenger messenger;
        EXPECT_EQ(reply.FindMessenger("messenger", &messenger), Y_OK);
        return messenger;
    }
};

// Call it with the clipboard locked. Missing text and empty text both give an empty string.
std::string text_of(YClipboard& clipboard)
{
    const void* data;
    ssize_t size;
    if (clipboard.Data()->FindData("text/plain", Y_MIME_TYPE, &data, &size) != Y_OK)
        return std::string();
    return std::string((const char*)data, size);
}

// A failed ASSERT leaves only this function; the calling test runs on.
void put(YClipboard& clipboard, const std::string& text)
{
    ASSERT_TRUE(clipboard.Lock());
    // Without this, data already in the clipboard's message would stay beside the new text.
    clipboard.Clear();
    clipboard.Data()->AddData("text/plain", Y_MIME_TYPE, text.data(), (ssize_t)text.size());
    ASSERT_EQ(clipboard.Commit(), Y_OK);
    clipboard.Unlock();
}

// The request has no "owner" yet: callers add one, or leave it out to have the write refused.
YMessage flat_data(const YMessage& contents)
{
    std::string flat(contents.FlattenedSize(), '\0');
    contents.Flatten(flat.data(), (ssize_t)flat.size());
    YMessage write(CLIPBOARD_WRITE);
    write.AddData("data", Y_RAW_TYPE, flat.data(), (ssize_t)flat.size(), false);
    return write;
}

}   // namespace

TEST_F(ClipboardTest, TwoTeamsShareTheSystemClipboardAndNamedOnesStayApart)
{
    put(*yeb_clipboard, "from the test");
    EXPECT_EQ(Tool({"clip", "get", "system"}), "from the test\n");
    int status = -1;
    Tool({"clip", "set", "system", "from rosterctl"}, &status);
    EXPECT_EQ(status, 0);
    Tool({"clip", "set", "notes", "a named one"}, &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(yeb_clipboard->Lock());
    EXPECT_EQ(text_of(*yeb_clipboard), "from rosterctl");
    // One commit by put() and one by the tool make 2; the write to "notes" is not counted here, as
    // each clipboard has its own count.
    EXPECT_EQ(yeb_clipboard->LocalCount(), 2u);
    yeb_clipboard->Unlock();
    YClipboard notes("notes");
    ASSERT_TRUE(notes.Lock());
    EXPECT_EQ(text_of(notes), "a named one");
    notes.Unlock();
    // Nothing was written to this clipboard, so only the newline that the tool puts after the text
    // is left.
    EXPECT_EQ(Tool({"clip", "get", "other"}), "\n");
}

TEST_F(ClipboardTest, LookupsAndTheCountRulesOfReading)
{
    YMessenger system = ClipboardMessenger("system");
    YMessenger first = ClipboardMessenger("counted");
    YMessenger second = ClipboardMessenger("counted");
    EXPECT_EQ(first, second);
    EXPECT_NE(first, system);
    EXPECT_EQ(ClipboardMessenger("system"), system);

    // A read names the count the caller already has, and the contents come back only if the
    // clipboard's count differs. This one has not been written, so 0 is current.
    YMessage read(CLIPBOARD_READ);
    read.AddInt32("count", 0);
    YMessage reply;
    ASSERT_EQ(first.SendMessage(&read, &reply), Y_OK);
    // The default of 1 makes a reply without the field fail too.
    EXPECT_EQ(reply.GetInt32("error", 1), 0);
    EXPECT_FALSE(reply.HasData("data"));   // current: nothing more

    YMessage contents('clip');
    contents.AddString("text/plain", "x");
    YMessage write = flat_data(contents);
    // The field has to be present, but a messenger without a target will do.
    write.AddMessenger("owner", YMessenger());
    ASSERT_EQ(first.SendMessage(&write, &reply), Y_OK);
    EXPECT_EQ(reply.GetInt32("count", 0), 1);

    // The request still says 0 while the clipboard is at 1, so contents and owner are sent.
    ASSERT_EQ(first.SendMessage(&read, &reply), Y_OK);   // the old count
    EXPECT_EQ(reply.GetInt32("count", 0), 1);
    EXPECT_TRUE(reply.HasData("data"));
    EXPECT_TRUE(reply.HasData("owner"));
    read.ReplaceInt32("count", 1);
    ASSERT_EQ(first.SendMessage(&read, &reply), Y_OK);
    EXPECT_FALSE(reply.HasData("data"));

    // An unknown request is answered as well, with -1 as the error, so the sender is not left
    // waiting.
    YMessage other(77);
    ASSERT_EQ(first.SendMessage(&other, &reply), Y_OK);
    EXPECT_EQ(reply.GetInt32("error", 0), -1);
    YMessage noCount(CLIPBOARD_READ);
    ASSERT_EQ(first.SendMessage(&noCount, &reply), Y_OK);
    EXPECT_EQ(reply.GetInt32("error", 0), Y_NAME_NOT_FOUND);
}

TEST_F(ClipboardTest, AWriteIsAllOrNothing)
{
    YMessenger clip = ClipboardMessenger("strict");
    YMessage contents('clip');
    contents.AddString("text/plain", "kept");
    YMessage good = flat_data(contents);
    good.AddMessenger("owner", YMessenger());
    YMessage reply;
    ASSERT_EQ(clip.SendMessage(&good, &reply), Y_OK);
    ASSERT_EQ(reply.GetInt32("count", 0), 1);

    struct Case {
        const char* name;
        YMessage request;
    };
    // Each request has one thing missing or spoilt and is otherwise in order, so a refusal can be
    // put down to that.
    YMessage noOwner = flat_data(YMessage('clip'));
    YMessage badData(CLIPBOARD_WRITE);
    badData.AddData("data", Y_RAW_TYPE, "garbage!", 8, false);
    badData.AddMessenger("owner", YMessenger());
    YMessage noData(CLIPBOARD_WRITE);
    noData.AddMessenger("owner", YMessenger());
    Case cases[] = {{"without owner", noOwner}, {"with data that is no message", badData}, {"without data", noData}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(clip.SendMessage(&c.request, &reply), Y_OK);
        EXPECT_NE(reply.GetInt32("error", 0), 0);
        EXPECT_FALSE(reply.HasData("count"));
    }
    YClipboard clipboard("strict");
    ASSERT_TRUE(clipboard.Lock());
    // Still 1 after three refused writes: none of them was counted, and the first text must be
    // there unchanged.
    EXPECT_EQ(clipboard.LocalCount(), 1u);
    EXPECT_STREQ(clipboard.Data()->GetString("text/plain", ""), "kept");
    clipboard.Unlock();
}

TEST_F(ClipboardTest, TwentyMegabytesGoThroughWhole)
{
    std::string big(20 * 1024 * 1024, '\0');
    // 7919 % 26 is 15, so the letters run a, p, e and so on, and repeat only after 26. Swapped or
    // shifted pieces would therefore show, unless shifted by a multiple of 26.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)('a' + (i * 7919) % 26);
    YClipboard writer("big");
    put(writer, big);
    YClipboard reader("big");
    ASSERT_TRUE(reader.Lock());
    EXPECT_EQ(reader.LocalCount(), 1u);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both huge strings on a failure.
    EXPECT_TRUE(text_of(reader) == big);
    reader.Unlock();
    EXPECT_EQ(reader.SystemCount(), 1u);
}
