// The clipboard without a registrar: the team's own clipboards, shared
// between its threads and objects.

#include "AppTestSupport.h"

#include "YClipboard.h"
#include "YMessage.h"

#include <cstring>
#include <thread>

namespace {

std::string text_of(YClipboard& clipboard)
{
    const void* data;
    ssize_t size;
    if (clipboard.Data()->FindData("text/plain", Y_MIME_TYPE, &data, &size) != Y_OK)
        return "<none>";
    // Built from pointer and size because put_text stores the bytes without a terminating zero.
    return std::string((const char*)data, size);
}

// Replaces the whole contents: Clear empties the working copy and Commit publishes it, both under
// one lock. It returns void because the ASSERT macros need that.
void put_text(YClipboard& clipboard, const std::string& text)
{
    ASSERT_TRUE(clipboard.Lock());
    ASSERT_EQ(clipboard.Clear(), Y_OK);
    clipboard.Data()->AddData("text/plain", Y_MIME_TYPE, text.data(), (ssize_t)text.size());
    ASSERT_EQ(clipboard.Commit(), Y_OK);
    clipboard.Unlock();
}

}   // namespace

TEST(YClipboardLocal, SystemClipboardExistsAndStartsEmpty)
{
    ASSERT_NE(yeb_clipboard, nullptr);
    EXPECT_STREQ(yeb_clipboard->Name(), "system");
    YClipboard fresh("local-empty");
    EXPECT_EQ(fresh.Data(), nullptr);   // not locked
    ASSERT_TRUE(fresh.Lock());
    EXPECT_TRUE(fresh.IsLocked());
    ASSERT_NE(fresh.Data(), nullptr);
    EXPECT_EQ(fresh.Data()->what, (uint32)'clip');
    EXPECT_TRUE(fresh.Data()->IsEmpty());
    EXPECT_EQ(fresh.LocalCount(), 0u);
    fresh.Unlock();
    EXPECT_FALSE(fresh.IsLocked());
}

TEST(YClipboardLocal, CommitIsSeenByAnotherObjectOfTheSameName)
{
    YClipboard writer("local-shared");
    YClipboard reader("local-shared");
    YClipboard other("local-other");
    put_text(writer, "hello");
    EXPECT_EQ(writer.LocalCount(), 1u);
    // The system count shows the writer's commit before this object has been locked; the local
    // count is compared once Lock has been taken.
    EXPECT_EQ(reader.SystemCount(), 1u);
    ASSERT_TRUE(reader.Lock());
    EXPECT_EQ(text_of(reader), "hello");
    EXPECT_EQ(reader.LocalCount(), 1u);
    reader.Unlock();
    ASSERT_TRUE(other.Lock());
    EXPECT_EQ(text_of(other), "<none>");
    other.Unlock();
}

TEST(YClipboardLocal, RevertDropsUncommittedChanges)
{
    YClipboard clipboard("local-revert");
    put_text(clipboard, "kept");
    ASSERT_TRUE(clipboard.Lock());
    // Not committed, so it empties only the working copy, and Revert can still fetch "kept".
    clipboard.Clear();
    EXPECT_EQ(text_of(clipboard), "<none>");
    ASSERT_EQ(clipboard.Revert(), Y_OK);
    EXPECT_EQ(text_of(clipboard), "kept");
    clipboard.Unlock();
}

TEST(YClipboardLocal, CallsThatChangeTheCopyNeedTheLock)
{
    YClipboard clipboard("local-unlocked");
    EXPECT_EQ(clipboard.Clear(), Y_NOT_ALLOWED);
    EXPECT_EQ(clipboard.Commit(), Y_NOT_ALLOWED);
    EXPECT_EQ(clipboard.Revert(), Y_NOT_ALLOWED);
}

TEST(YClipboardLocal, ThreadsShareTheContents)
{
    std::thread writer([] {
        YClipboard clipboard("local-threads");
        put_text(clipboard, "from a thread");
    });
    // By now the writer's clipboard object is destroyed too, so the text must live with the name
    // and not with the object.
    writer.join();
    YClipboard clipboard("local-threads");
    ASSERT_TRUE(clipboard.Lock());
    EXPECT_EQ(text_of(clipboard), "from a thread");
    clipboard.Unlock();
}
