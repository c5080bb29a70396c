// Queries and indexes: the predicate language, results against find, live
// queries, index calls.

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "FsIndex.h"
#include "FsInfo.h"
#include "Node.h"
#include "Query.h"
#include "StorageTestUtil.h"
#include "Volume.h"

#include <AppDefs.h>
#include <YLooper.h>
#include <YMessage.h>
#include <YMessenger.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace storage_test;

namespace {

// Checks queries by comparing sets of host paths: this helper gives what a predicate finds, and
// the expected side comes from the find program or from what the test wrote itself. Files are
// mostly changed with plain system calls between queries, so the results also show whether the
// index notices changes made outside the kit. Live queries are tested with a looper that stores
// update messages for the test thread to wait on. The rest covers the errors of queries that are
// not ready and the calls that manage indexes.
std::set<std::string> run(const char* predicate, const std::string& under)
{
    YVolume boot(1);
    YQuery query;
    EXPECT_EQ(query.SetVolume(&boot), Y_OK);
    EXPECT_EQ(query.SetPredicate(predicate), Y_OK) << predicate;
    EXPECT_EQ(query.Fetch(), Y_OK) << predicate;
    // A set drops order and repeats, so only which paths are found is compared.
    std::set<std::string> out;
    YEntry entry;
    while (query.GetNextEntry(&entry) == Y_OK) {
        std::string path = entry.HostPath();
        // The query covers the whole boot volume, so results are cut down to the test's folder.
        // The added slash matters: for "/b/query" nine characters are compared, which keeps out
        // "/b/query2/f" and the folder itself.
        if (path.compare(0, under.size() + 1, under + "/") == 0)
            out.insert(path);
    }
    return out;
}

std::set<std::string> find(const std::string& args)
{
    std::set<std::string> out;
    // The arguments go through a shell as they are, so callers must quote patterns and escape
    // parentheses. What find prints as errors is thrown away.
    FILE* p = popen(("find " + args + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "find (package findutils) is missing";
        return out;
    }
    char line[4096];
    while (fgets(line, sizeof(line), p) != nullptr) {
        std::string s(line);
        // fgets keeps the newline, which has to go before the line can equal a path from run().
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        out.insert(s);
    }
    pclose(p);
    return out;
}

// A tree of a few thousand files: 40 folders, 60 files each, names by kind.
struct Tree {
    std::string root;
    std::set<std::string> tagged;    // files with "TEST:kind" = "alpha"
    std::set<std::string> numbered;  // files with "TEST:n" >= 50
};

// Writes the tree and notes the expected answers on the way. In a folder, nine files (0, 7, ...
// 56) get attributes; five of them (0, 14, 28, 42, 56) are alpha, and only 56 reaches 50. Over 40
// folders that makes 200 tagged and 40 numbered files.
Tree make_tree(const char* name)
{
    Tree tree;
    tree.root = boot_scratch(name);
    for (int d = 0; d < 40; d++) {
        std::string dir = tree.root + "/d" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        // Folders 0, 10, 20 and 30 get a subfolder, which takes their odd-numbered files, so
        // queries also have to find entries one level down.
        if (d % 10 == 0)
            mkdir((dir + "/deeper").c_str(), 0755);
        for (int f = 0; f < 60; f++) {
            const char* ext = f % 3 == 0 ? ".txt" : f % 3 == 1 ? ".png" : ".cpp";
            std::string path = dir + (d % 10 == 0 && f % 2 ? "/deeper" : "") + "/file" + std::to_string(f) + ext;
            // Sizes grow in steps of ten bytes, from an empty file0 to 590 bytes for file59, which
            // gives the size predicates something to divide.
            write_file(path, std::string((size_t)f * 10, 'x'));
            if (f % 7 == 0) {
                YNode node(path.c_str());
                const char* kind = f % 14 == 0 ? "alpha" : "beta";
                // The length counts the terminating zero byte: 6 for "alpha", 5 for "beta".
                node.WriteAttr("TEST:kind", Y_STRING_TYPE, 0, kind, strlen(kind) + 1);
                if (f % 14 == 0)
                    tree.tagged.insert(path);
                int32 n = f;
                node.WriteAttr("TEST:n", Y_INT32_TYPE, 0, &n, sizeof(n));
                if (n >= 50)
                    tree.numbered.insert(path);
            }
        }
    }
    return tree;
}

} // namespace

TEST(Query, ResultsMatchFind)
{
    Tree tree = make_tree("query");
    EXPECT_EQ(run("name == *.txt", tree.root), find(tree.root + " -type f -name '*.txt'"));
    // Of file10 to file19 only 10, 13, 16 and 19 end in .png, so a folder gives four results.
    EXPECT_EQ(run("name == file1?.png", tree.root), find(tree.root + " -name 'file1?.png'"));
    // "+300c" means more than 300 bytes, the same strict bound as in the predicate. The smallest
    // .cpp file to pass is file32 with 320 bytes.
    EXPECT_EQ(run("name == *.cpp && size > 300", tree.root),
        find(tree.root + " -type f -name '*.cpp' -size +300c"));
    EXPECT_EQ(run("!(name == *.txt) && (name == *5.* || name == *7.*)", tree.root),
        find(tree.root + " -type f ! -name '*.txt' \\( -name '*5.*' -o -name '*7.*' \\)"));
    // Folders are entries too, so a name query returns the four named deeper.
    EXPECT_EQ(run("name == deeper", tree.root), find(tree.root + " -name deeper"));
    EXPECT_EQ(run("TEST:kind == alpha", tree.root), tree.tagged);
    EXPECT_EQ(run("TEST:kind == al*", tree.root), tree.tagged);
    EXPECT_EQ(run("TEST:n >= 50", tree.root), tree.numbered);
    // The expected set is worked out on the spot as the files found in both sets. That is file56
    // of every folder, as 56 is the one number both at least 50 and a multiple of 14.
    EXPECT_EQ(run("TEST:n >= 50 && TEST:kind == alpha", tree.root),
        [&] {
            std::set<std::string> both;
            for (const std::string& p : tree.numbered)
                if (tree.tagged.count(p))
                    both.insert(p);
            return both;
        }());
    // A lone star accepts any value, alpha or beta, so the nine files with the attribute in each
    // folder are counted.
    EXPECT_EQ(run("TEST:kind == *", tree.root).size(), 40u * 9u);

    // Changes made outside the kit are seen by the next query.
    std::string added = tree.root + "/d3/added.txt";
    write_file(added, "new");
    // file0 was one of the alpha files, so its removal must show in attribute queries as well as
    // in name queries.
    unlink((tree.root + "/d4/file0.txt").c_str());
    // Changes the ending, so the file must leave the .txt results and join the .png ones.
    rename((tree.root + "/d5/file3.txt").c_str(), (tree.root + "/d5/moved.png").c_str());
    EXPECT_EQ(run("name == *.txt", tree.root), find(tree.root + " -type f -name '*.txt'"));
    EXPECT_EQ(run("name == *.png", tree.root), find(tree.root + " -type f -name '*.png'"));
    // A file whose data grew in a folder that did not change.
    write_file(tree.root + "/d6/file2.cpp", std::string(5000, 'g'));
    // file2.cpp had 20 bytes and failed the size test before; with 5000 it must now be among the
    // results.
    EXPECT_EQ(run("name == *.cpp && size > 300", tree.root),
        find(tree.root + " -type f -name '*.cpp' -size +300c"));
    // The removed file's attributes went with it.
    EXPECT_EQ(run("TEST:kind == alpha", tree.root).count(tree.root + "/d4/file0.txt"), 0u);
}

TEST(Query, LastModifiedAndRefs)
{
    std::string dir = boot_scratch("mtime");
    write_file(dir + "/old", "o");
    write_file(dir + "/new", "n");
    YEntry old((dir + "/old").c_str());
    // One old file, 1000 seconds after the epoch, and one made just now: the bounds of 100000 and
    // 2000 used below both fall between them.
    ASSERT_EQ(old.SetModificationTime(1000), Y_OK);
    std::set<std::string> recent = run("last_modified > 100000", dir);
    EXPECT_EQ(recent, (std::set<std::string>{dir + "/new"}));

    YVolume boot(1);
    YQuery query;
    ASSERT_EQ(query.SetVolume(&boot), Y_OK);
    ASSERT_EQ(query.SetPredicate("name == old && last_modified < 2000"), Y_OK);
    // The null argument is reported even though the query has not been fetched, a state that has
    // its own error below.
    EXPECT_EQ(query.GetNextRef(nullptr), Y_BAD_VALUE);
    entry_ref ref;
    EXPECT_EQ(query.GetNextRef(&ref), Y_FILE_ERROR);   // not fetched yet
    ASSERT_EQ(query.Fetch(), Y_OK);
    // A query is fetched once; asking again is refused, and the results of the first fetch stay
    // available.
    EXPECT_EQ(query.Fetch(), Y_NOT_ALLOWED);
    EXPECT_EQ(query.CountEntries(), 1);
    ASSERT_EQ(query.GetNextRef(&ref), Y_OK);
    YEntry entry(&ref);
    EXPECT_EQ(entry.HostPath(), dir + "/old");
    // The single result has been read, so the end of the list is reported as no entry found.
    EXPECT_EQ(query.GetNextRef(&ref), Y_ENTRY_NOT_FOUND);
}

// Rewriting an attribute moves it between queries: a new number, the same
// bytes under another type, a number that becomes text.
TEST(Query, RewrittenAttributesAnswerByTheirNewValue)
{
    std::string dir = boot_scratch("rewrite");
    write_file(dir + "/f", "");
    YNode node((dir + "/f").c_str());
    const std::set<std::string> it = {dir + "/f"};
    int32 n = 10;
    ASSERT_EQ(node.WriteAttr("TEST:rw", Y_INT32_TYPE, 0, &n, sizeof(n)), (ssize_t)sizeof(n));
    EXPECT_TRUE(run("TEST:rw >= 50", dir).empty());
    n = 60;
    ASSERT_EQ(node.WriteAttr("TEST:rw", Y_INT32_TYPE, 0, &n, sizeof(n)), (ssize_t)sizeof(n));
    EXPECT_EQ(run("TEST:rw >= 50", dir), it);
    // The same four bytes, still holding 60, but raw data is not compared as a number, so the file
    // must leave the result.
    ASSERT_EQ(node.WriteAttr("TEST:rw", Y_RAW_TYPE, 0, &n, sizeof(n)), (ssize_t)sizeof(n));
    EXPECT_TRUE(run("TEST:rw >= 50", dir).empty());
    ASSERT_EQ(node.WriteAttr("TEST:rw", Y_STRING_TYPE, 0, "text", 5), 5);
    // The number is gone from the index once text replaces it; a leftover value of 60 would match
    // here.
    EXPECT_TRUE(run("TEST:rw == 60", dir).empty());
    EXPECT_EQ(run("TEST:rw == text", dir), it);
    ASSERT_EQ(node.WriteAttr("TEST:rw", Y_STRING_TYPE, 0, "next", 5), 5);
    EXPECT_TRUE(run("TEST:rw == text", dir).empty());
    EXPECT_EQ(run("TEST:rw == next", dir), it);
}

// Files that got their attributes before any query read their folder are
// found by the first query, under the names they have then; a file made
// anew under an old name (perhaps on the old inode) is not.
TEST(Query, TheFirstQueryOfAFolderFindsAttributesWrittenBefore)
{
    std::string dir = boot_scratch("before");
    for (const char* name : {"a", "b", "c", "plain"})
        write_file(dir + "/" + name, name);
    // plain gets no attribute, and c gets a value that the query does not ask for.
    for (const char* name : {"a", "b", "c"}) {
        YNode node((dir + "/" + name).c_str());
        ASSERT_EQ(node.WriteAttrString("TEST:early", std::string(name) == "c" ? "no" : "yes"), Y_OK);
    }
    // Renamed after the attribute was written and before any query here, so the result must carry
    // the name b2.
    ASSERT_EQ(rename((dir + "/b").c_str(), (dir + "/b2").c_str()), 0);
    EXPECT_EQ(run("TEST:early == yes", dir), (std::set<std::string>{dir + "/a", dir + "/b2"}));
    EXPECT_EQ(run("name == plain", dir), (std::set<std::string>{dir + "/plain"}));

    ASSERT_EQ(unlink((dir + "/a").c_str()), 0);
    // The system may give the new file the inode number just freed. What was recorded for the old
    // file must not come back with it.
    write_file(dir + "/a", "new");
    EXPECT_EQ(run("TEST:early == yes", dir), (std::set<std::string>{dir + "/b2"}));
}

// A query that only attributes decide finds the nodes where they are now
// (moved to folders the index knows, or to one it has never read), a node
// with two names once, and leaves the folders it read to the entry index:
// name queries and queries mixing names with attributes still see every
// entry of them.
TEST(Query, AttributeQueriesFindNodesWhereTheyAreNow)
{
    const std::string dir = boot_scratch("located");
    for (const char* sub : {"/x", "/y", "/y/z"})
        ASSERT_EQ(mkdir((dir + sub).c_str(), 0755), 0);
    // A null value stands for a file that gets no attribute.
    const char* const files[][2] = {
        {"/x/a", "yes"}, {"/x/b", "yes"}, {"/x/c", "no"}, {"/x/d", "yes"}, {"/x/h", "yes"}, {"/x/plain", nullptr}};
    for (auto& [name, value] : files) {
        write_file(dir + name, name);
        if (value != nullptr)
            ASSERT_EQ(YNode((dir + name).c_str()).WriteAttrString("TEST:loc", value), Y_OK);
    }
    // The index reads the folders whole first.
    EXPECT_EQ(run("name == plain", dir), (std::set<std::string>{dir + "/x/plain"}));

    // Moves a into a folder that the query above has already read.
    ASSERT_EQ(rename((dir + "/x/a").c_str(), (dir + "/y/z/a2").c_str()), 0);
    // This folder is made after that query, so b moves to a place the index has not read yet.
    ASSERT_EQ(mkdir((dir + "/new").c_str(), 0755), 0);
    write_file(dir + "/new/plain2", "p");
    ASSERT_EQ(rename((dir + "/x/b").c_str(), (dir + "/new/b").c_str()), 0);
    ASSERT_EQ(unlink((dir + "/x/d").c_str()), 0);
    // A hard link gives one node two names in two folders; the query should report it once.
    ASSERT_EQ(link((dir + "/x/h").c_str(), (dir + "/y/h2").c_str()), 0);

    std::set<std::string> yes = run("TEST:loc == yes", dir);
    // Either name of the linked node is acceptable, but exactly one must appear. Both are then
    // erased, so that the other results can be compared exactly.
    EXPECT_EQ(yes.count(dir + "/x/h") + yes.count(dir + "/y/h2"), 1u);
    yes.erase(dir + "/x/h");
    yes.erase(dir + "/y/h2");
    EXPECT_EQ(yes, (std::set<std::string>{dir + "/y/z/a2", dir + "/new/b"}));
    std::set<std::string> any = run("TEST:loc == yes || TEST:loc == no", dir);
    // The four are a2, b in its new folder, c, and the linked node once; d was unlinked and no
    // longer counts.
    EXPECT_EQ(any.size(), 4u);
    EXPECT_EQ(any.count(dir + "/x/c"), 1u);

    // An attribute query has already looked into this folder to find b. The folder must still be
    // read whole, or plain2 would be missing.
    EXPECT_EQ(run("name == plain2", dir), (std::set<std::string>{dir + "/new/plain2"}));
    EXPECT_EQ(run("TEST:loc == yes && name == b", dir), (std::set<std::string>{dir + "/new/b"}));
    // Negation also takes files without the attribute at all: neither of the plain files has one.
    EXPECT_EQ(run("!(TEST:loc == yes) && name == plain*", dir),
        (std::set<std::string>{dir + "/x/plain", dir + "/new/plain2"}));
    EXPECT_TRUE(run("TEST:loc == gone", dir).empty());
}

// Sizes and times change without the folder changing: each query sees the
// changes made since the one before, by this process or another, in folders
// known before and folders that came later.
TEST(Query, SizeAndTimeChangesAreSeenByTheNextQuery)
{
    std::string dir = boot_scratch("changes");
    mkdir((dir + "/a").c_str(), 0755);
    for (int i = 0; i < 20; i++)
        write_file(dir + "/a/f" + std::to_string(i), "small");
    // Reads the folder before anything changes, so that the cases below test changes to files the
    // index has already seen.
    EXPECT_TRUE(run("size == 7777", dir).empty());
    EXPECT_TRUE(run("last_modified < 2000", dir).empty());

    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
    };
    const Case cases[] = {
        {"grown in place", [](const std::string& path) { write_file(path, std::string(7777, 'g')); }},
        {"truncated by another process",
            [](const std::string& path) { ASSERT_EQ(system(("truncate -s 7777 " + path).c_str()), 0); }},
        {"written through an open descriptor",
            [](const std::string& path) {
                int fd = open(path.c_str(), O_WRONLY);
                ASSERT_GE(fd, 0);
                // One byte written at offset 7776 makes the file 7777 bytes long, the size the
                // query asks for.
                ASSERT_EQ(pwrite(fd, "x", 1, 7776), 1);
                close(fd);
            }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own for each case: f0, f1, f2.
        std::string path = dir + "/a/f" + std::to_string(n++);
        c.change(path);
        EXPECT_EQ(run("size == 7777", dir), (std::set<std::string>{path}));
        // Shrinks the file to five bytes again, so the next case starts with no match.
        write_file(path, "small");
        EXPECT_TRUE(run("size == 7777", dir).empty());
    }
    // A time set from outside, in a known folder and in a new one.
    mkdir((dir + "/b").c_str(), 0755);
    write_file(dir + "/b/late", "late");
    EXPECT_TRUE(run("last_modified < 2000", dir).empty());
    for (const std::string& path : {dir + "/a/f9", dir + "/b/late"}) {
        // The time is set to 1000 seconds after the epoch by another process, which changes
        // neither the size nor the folder.
        ASSERT_EQ(system(("touch -d @1000 " + path).c_str()), 0);
        EXPECT_EQ(run("last_modified < 2000", dir), (std::set<std::string>{path}));
        // Brings the time back to now, so the next file is alone in the result.
        ASSERT_EQ(system(("touch " + path).c_str()), 0);
    }
    EXPECT_TRUE(run("last_modified < 2000", dir).empty());
}

TEST(Query, NeedsPredicateVolumeAndQuerySupport)
{
    YQuery query;
    // Neither predicate nor volume is set here; the second try has the predicate and still fails
    // for want of a volume.
    EXPECT_EQ(query.Fetch(), Y_NO_INIT);
    ASSERT_EQ(query.SetPredicate("name == x"), Y_OK);
    EXPECT_EQ(query.Fetch(), Y_NO_INIT);
    // Host file systems outside the root do not know queries.
    std::string outside = host_scratch("noquery");
    YVolume host(dev_for_path(outside.c_str()));
    ASSERT_EQ(host.InitCheck(), Y_OK);
    EXPECT_FALSE(host.KnowsQuery());
    EXPECT_TRUE(host.KnowsAttr());
    ASSERT_EQ(query.SetVolume(&host), Y_OK);
    // Predicate and volume are both set by now, so what remains is that the volume does not
    // support queries. Fetch reports this, while SetVolume accepted the volume.
    EXPECT_EQ(query.Fetch(), Y_UNSUPPORTED);
}

namespace {

// Stores query updates as "opcode:name" text for the test thread to wait on. Events are kept after
// a match, and fLock guards them between the looper's thread and the test's.
class Collector : public YLooper {
public:
    Collector() : YLooper("query collector") {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what != Y_QUERY_UPDATE) {
            YLooper::MessageReceived(message);
            return;
        }
        std::lock_guard<std::mutex> lock(fLock);
        int32 opcode = 0;
        message->FindInt32("opcode", &opcode);
        const char* name = nullptr;
        message->FindString("name", &name);
        // An update without a name ends at the colon: a new file gives "1:second.live", a removed
        // one "2:".
        fEvents.push_back(std::to_string(opcode) + ":" + (name != nullptr ? name : ""));
        fChanged.notify_all();
    }
    bool WaitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> lock(fLock);
        // Checks the stored events before sleeping, so one that has already come is found at once;
        // gives up after ten seconds.
        return fChanged.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const std::string& e : fEvents)
                if (e == event)
                    return true;
            return false;
        });
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::string> fEvents;
};

} // namespace

TEST(Query, LiveQuerySeesNewAndRemovedFiles)
{
    std::string dir = boot_scratch("live");
    write_file(dir + "/first.live", "1");
    Collector* looper = new Collector;
    looper->Run();
    {
        // The inner block ends the query before its target looper is told to quit.
        YVolume boot(1);
        YQuery query;
        ASSERT_EQ(query.SetVolume(&boot), Y_OK);
        ASSERT_EQ(query.SetPredicate("name == *.live"), Y_OK);
        // The target is set before the fetch and is what makes the query live.
        ASSERT_EQ(query.SetTarget(YMessenger(looper)), Y_OK);
        EXPECT_TRUE(query.IsLive());
        ASSERT_EQ(query.Fetch(), Y_OK);
        // The query covers the whole volume, so this count relies on no other .live file being
        // there.
        EXPECT_EQ(query.CountEntries(), 1);

        write_file(dir + "/second.live", "2");
        EXPECT_TRUE(looper->WaitFor("1:second.live"));
        write_file(dir + "/ignored.txt", "3");
        unlink((dir + "/first.live").c_str());
        EXPECT_TRUE(looper->WaitFor("2:"));
    }
    looper->Lock();
    looper->Quit();
}

TEST(Query, AttributesWrittenTogetherAreFoundAndSeenLive)
{
    std::string dir = boot_scratch("batchquery");
    write_file(dir + "/old.batch", "");
    {
        YNode node((dir + "/old.batch").c_str());
        int32 n = 60;
        const attr_value attrs[] = {
            {"TEST:bn", Y_INT32_TYPE, &n, sizeof n},
            {"TEST:bk", Y_STRING_TYPE, "kept", 5},
        };
        ASSERT_EQ(node.WriteAttrs(attrs, 2), Y_OK);
    }
    const std::set<std::string> it = {dir + "/old.batch"};
    // Both attributes came from one WriteAttrs call, and a query that joins them must see both.
    EXPECT_EQ(run("TEST:bn >= 50 && TEST:bk == kept", dir), it);
    EXPECT_TRUE(run("TEST:bn < 50", dir).empty());

    Collector* looper = new Collector;
    looper->Run();
    {
        YVolume boot(1);
        YQuery query;
        ASSERT_EQ(query.SetVolume(&boot), Y_OK);
        ASSERT_EQ(query.SetPredicate("TEST:bk == kept"), Y_OK);
        ASSERT_EQ(query.SetTarget(YMessenger(looper)), Y_OK);
        ASSERT_EQ(query.Fetch(), Y_OK);
        // The file exists without attributes at first, so it does not match when it is made; it
        // enters the result through the attributes written next.
        write_file(dir + "/new.batch", "");
        YNode node((dir + "/new.batch").c_str());
        int32 n = 1;
        const attr_value attrs[] = {
            {"TEST:bn", Y_INT32_TYPE, &n, sizeof n},
            {"TEST:bk", Y_STRING_TYPE, "kept", 5},
        };
        ASSERT_EQ(node.WriteAttrs(attrs, 2), Y_OK);
        EXPECT_TRUE(looper->WaitFor("1:new.batch"));
    }
    looper->Lock();
    looper->Quit();
}

TEST(Index, CreateStatListRemove)
{
    EXPECT_EQ(fs_create_index(1, "TEST:idx", Y_STRING_TYPE, 0), Y_OK);
    EXPECT_EQ(fs_create_index(1, "TEST:idx", Y_STRING_TYPE, 0), Y_FILE_EXISTS);
    // The name index is there from the start, so creating it fails like a second TEST:idx, and
    // removing it further down is not allowed.
    EXPECT_EQ(fs_create_index(1, "name", Y_STRING_TYPE, 0), Y_FILE_EXISTS);
    EXPECT_EQ(fs_create_index(1, "", Y_STRING_TYPE, 0), Y_BAD_VALUE);
    index_info info;
    ASSERT_EQ(fs_stat_index(1, "TEST:idx", &info), Y_OK);
    EXPECT_EQ(info.type, (uint32)Y_STRING_TYPE);
    ASSERT_EQ(fs_stat_index(1, "size", &info), Y_OK);
    EXPECT_EQ(fs_stat_index(1, "TEST:none", &info), Y_ENTRY_NOT_FOUND);

    index_dir* dir = fs_open_index_dir(1);
    ASSERT_NE(dir, nullptr);
    std::set<std::string> names;
    // The reader returns null at the end of the list. The built-in indexes appear in it beside the
    // one made here.
    while (struct dirent* de = fs_read_index_dir(dir))
        names.insert(de->d_name);
    EXPECT_TRUE(names.count("name") && names.count("size") && names.count("last_modified"));
    EXPECT_TRUE(names.count("TEST:idx"));
    EXPECT_EQ(fs_close_index_dir(dir), Y_OK);

    EXPECT_EQ(fs_remove_index(1, "TEST:idx"), Y_OK);
    EXPECT_EQ(fs_remove_index(1, "TEST:idx"), Y_ENTRY_NOT_FOUND);
    EXPECT_EQ(fs_remove_index(1, "name"), Y_NOT_ALLOWED);
    // No volume has this device number, which is a bad value, unlike a missing index on a known
    // volume.
    EXPECT_EQ(fs_stat_index(9999, "name", &info), Y_BAD_VALUE);
}
