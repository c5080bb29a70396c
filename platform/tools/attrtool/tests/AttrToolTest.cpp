// attrtool: listing, reading and editing attributes and resources, with its
// output compared to the expected text.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Callback for nftw. A result other than 0 ends the walk, so the first entry that cannot be
// removed stops the clean-up.
int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

// Gives each test a new root with one small file in it, so attributes written by one test are not
// seen by another.
class AttrTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/verdan-attrtool-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fRoot = tmpl;
        mkdir((fRoot + "/boot").c_str(), 0755);
        fFile = fRoot + "/boot/subject";
        // The stream is a temporary that closes at the end of the statement, so the data is in the
        // file before the tool runs.
        std::ofstream(fFile) << "data";
    }
    // FTW_DEPTH hands over a directory's contents before the directory itself, which can only be
    // removed once empty. FTW_PHYS keeps the walk from following symbolic links out of the root.
    void TearDown() override { nftw(fRoot.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS); }

    // Runs the tool; answers its standard output and sets the exit status.
    std::string run(const std::string& args, int* status = nullptr)
    {
        std::string tool = std::string(VERDAN_BINARY_DIR) + "/bin/attrtool";
        // args is shell text, so tests must quote blanks and special characters themselves. Error
        // messages are dropped, which keeps them out of the compared output.
        std::string cmd = "VERDAN_ROOT='" + fRoot + "' '" + tool + "' " + args + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
            out.append(buf, n);
        int rc = pclose(p);
        if (status != nullptr)
            *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return out;
    }

    std::string fRoot;
    std::string fFile;
};

} // namespace

TEST_F(AttrTool, WritesListsReadsAndRemovesAttributes)
{
    int status;
    // Stored with its NUL, so the 10 letters are listed as 11 bytes.
    run("write " + fFile + " VERDAN:TYPE MIMS text/plain", &status);
    EXPECT_EQ(status, 0);
    run("write " + fFile + " count LONG -42", &status);
    EXPECT_EQ(status, 0);
    // The double quotes are for the shell; the tool receives 'ZQPr' with its single quotes, which
    // parse_type strips.
    run("write " + fFile + " blob \"'ZQPr'\" --hex '00 01 02 41 42'", &status);
    EXPECT_EQ(status, 0);
    // Names in byte order.
    EXPECT_EQ(run("list " + fFile),
        "'MIMS'\tVERDAN:TYPE\t11\n"
        "'ZQPr'\tblob\t5\n"
        "'LONG'\tcount\t4\n");
    EXPECT_EQ(run("read " + fFile + " VERDAN:TYPE"), "text/plain\n");
    EXPECT_EQ(run("read " + fFile + " count"), "-42\n");
    // Five bytes fill part of the row; the blanks stand for the other eleven.
    EXPECT_EQ(run("read " + fFile + " blob"),
        "00000000  00 01 02 41 42                                   |...AB|\n");
    // The length is needed because the text starts with a NUL, at which a plain C string would
    // end.
    EXPECT_EQ(run("read " + fFile + " blob --raw"), std::string("\0\1\2AB", 5));
    // A shorter value replaces the whole old one.
    run("write " + fFile + " VERDAN:TYPE MIMS a/b", &status);
    // The 4 new bytes replace 11, the case in which the tool removes the old attribute first.
    EXPECT_EQ(run("read " + fFile + " VERDAN:TYPE"), "a/b\n");
    run("remove " + fFile + " count", &status);
    EXPECT_EQ(status, 0);
    run("read " + fFile + " count", &status);
    EXPECT_EQ(status, 1);
}

TEST_F(AttrTool, EditsResources)
{
    // Does not exist yet: the first res add creates it.
    std::string rsrc = fRoot + "/boot/app.rsrc";
    int status;
    run("res add " + rsrc + " ICON 1 --name large --hex ffee", &status);
    EXPECT_EQ(status, 0);
    run("res add " + rsrc + " CSTR 2 'hello there'", &status);
    EXPECT_EQ(status, 0);
    // ffee is 2 bytes, and "hello there" is 11 letters and a NUL. The second resource was given no
    // name, so its line ends with an empty column.
    EXPECT_EQ(run("res list " + rsrc), "'ICON'\t1\t2\tlarge\n'CSTR'\t2\t12\t\n");
    EXPECT_EQ(run("res read " + rsrc + " CSTR 2"), "hello there\n");
    run("res remove " + rsrc + " ICON 1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("res list " + rsrc), "'CSTR'\t2\t12\t\n");
}

TEST_F(AttrTool, RefusesBadInput)
{
    // SUBJECT stands for the test's file and is replaced below. Some lines are refused for their
    // words, with status 2, others for a value, type or file, with status 1, so the test only asks
    // for a status other than 0. In --hex 123 the last digit has no partner.
    const char* bad[] = {
        "",
        "list",
        "frobnicate /nonexistent/file",
        "read /nonexistent/file name",
        "write SUBJECT n LONG notanumber",
        "write SUBJECT n TOOLONG 5",
        "write SUBJECT n LONG",
        "write SUBJECT n RAWT --hex 123",
        "res read SUBJECT CSTR 1",
        "res add SUBJECT CSTR notanid x",
    };
    for (const char* args : bad) {
        SCOPED_TRACE(args);
        std::string a = args;
        size_t at = a.find("SUBJECT");
        if (at != std::string::npos)
            a.replace(at, 7, fFile);
        int status = 0;
        run(a, &status);
        EXPECT_NE(status, 0);
    }
}

TEST_F(AttrTool, AttributesNeedTheRightsTheFileNeeds)
{
    // Root is needed for chown and to change user with setpriv, and the tool must not run as root,
    // who is not held back by a file's mode.
    if (geteuid() != 0 || system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "needs to run attrtool as another user (setpriv, package util-linux)";
    // A root of user nobody's, who owns the files too: only the mode stands
    // in the way.
    ASSERT_EQ(system(("chown -R 65534:65534 '" + fRoot + "'").c_str()), 0);
    // Like run(), but as user nobody and with the error output included, because the cases look
    // for its message.
    auto asNobody = [&](const std::string& args, int* status) {
        std::string tool = std::string(VERDAN_BINARY_DIR) + "/bin/attrtool";
        std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups env VERDAN_ROOT='" + fRoot + "' '"
            + tool + "' " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
            out.append(buf, n);
        int rc = pclose(p);
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return out;
    };
    int status = -1;
    // Written while the file still has its first mode, so the read and remove cases below have an
    // attribute to work on.
    std::string out = asNobody("write /boot/subject kept CSTR before", &status);
    ASSERT_EQ(status, 0) << out;
    // 0400 lets the owner only read, 0200 only write. Listing and reading need the first right;
    // writing and removing need the second.
    struct Case {
        mode_t mode;
        const char* args;
        bool allowed;
    } cases[] = {
        {0400, "write /boot/subject name CSTR value", false},
        {0400, "remove /boot/subject kept", false},
        {0400, "read /boot/subject kept", true},
        {0200, "read /boot/subject kept", false},
        {0200, "list /boot/subject", false},
        {0200, "write /boot/subject name CSTR value", true},
        {0600, "list /boot/subject", true},
    };
    for (const Case& c : cases) {
        // to_string prints the mode in decimal: 0400 appears as 256 and 0200 as 128.
        SCOPED_TRACE(std::string(c.args) + " on mode " + std::to_string(c.mode));
        ASSERT_EQ(chmod(fFile.c_str(), c.mode), 0);
        out = asNobody(c.args, &status);
        if (c.allowed) {
            EXPECT_EQ(status, 0) << out;
        } else {
            // Exactly 1, the status of a failed operation; a wrong command line would give 2 and
            // must not pass for a refusal.
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find("Permission denied"), std::string::npos) << out;
        }
    }
    // The last case already leaves this mode; setting it again keeps the final read independent of
    // the table's order.
    chmod(fFile.c_str(), 0600);
    out = asNobody("read /boot/subject kept", &status);
    EXPECT_EQ(status, 0) << out;
    // The old text shows that the refused remove left the attribute whole.
    EXPECT_EQ(out, "before\n");
}
