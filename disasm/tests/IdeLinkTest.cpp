// The IDE link across two processes: this test plays the IDE (its two
// ports, reading the tool's records, cloning "zqcc area" and answering) and
// zqdisx86 runs as a separate team started with -tavik.
#include <testing/TestRoot.h>
#include "IdeLink.h"
#include "TestSupport.h"

#include "ground/Kernel.h"
#include "ground/Status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace zqdis::test {
namespace {


struct Record {
    int32 code;
    std::vector<uint8> bytes;
};

// Record fields are little-endian. Widening each byte to uint32 before the shift keeps a top byte
// of 0x80 or more from overflowing a signed int: FF FF FF FF becomes 0xFFFFFFFF and then -1.
int32 Get32(const uint8* p)
{
    return int32(uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24);
}

// The IDE's side of one tool run.
class FakeIde {
public:
    FakeIde()
    {
        fFromTool = create_port(4, "From Compiler");
        fToTool = create_port(1, "To Compiler");
    }
    ~FakeIde()
    {
        delete_port(fFromTool);
        delete_port(fToTool);
    }

    // The tool writes to the first port and waits for the answer on the second, so the order must
    // not change.
    std::string PortParameter() const { return std::to_string(fFromTool) + "," + std::to_string(fToTool); }

    // Starts the tool with stdout and stderr collected in files.
    void Start(const std::vector<std::string>& args, const TempDir& dir)
    {
        fOutPath = dir.File("tool.out");
        fErrPath = dir.File("tool.err");
        fPid = fork();
        // Only the child enters this block. The streams and argv must be ready before execv, which
        // replaces the process; argv points into tool and args, so both must live until then. If
        // execv fails, _exit ends the child with 127 without running the test program's exit
        // handlers or destructors.
        if (fPid == 0) {
            const int out = open(fOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(fErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            const std::string tool = ToolBinary();
            argv.push_back(const_cast<char*>(tool.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    // Reads records until the end status record; answers a hand-over after
    // copying the text out of the area.
    std::vector<Record> Serve(bool answer = true)
    {
        std::vector<Record> records;
        for (;;) {
            // The 16 spare bytes let a record longer than the layout allows show up with a wrong
            // size instead of being cut to the expected one.
            uint8 buffer[kMessageRecordSize + 16];
            int32 code = 0;
            // The timeout turns a silent tool into a test failure rather than a hang.
            const ssize_t n = read_port_etc(fFromTool, &code, buffer, sizeof buffer, Y_RELATIVE_TIMEOUT, 20'000'000);
            if (n < 0) {
                ADD_FAILURE() << "no record from the tool: " << n;
                break;
            }
            records.push_back({code, std::vector<uint8>(buffer, buffer + n)});
            // Bytes 0 to 3 of a hand-over hold the area's id, bytes 4 to 7 the size of the text
            // with its NUL. The text must be copied before the clone is deleted, and the answer
            // must follow the copy, because the tool deletes its area once it is answered.
            if (code == kOutputCode && n == 8) {
                const area_id source = Get32(buffer);
                fOutputSize = size_t(Get32(buffer + 4));
                void* address = nullptr;
                const area_id clone = clone_area("idearea", &address, Y_ANY_ADDRESS, Y_READ_AREA, source);
                EXPECT_GE(clone, 0);
                if (clone >= 0) {
                    area_info info;
                    EXPECT_EQ(get_area_info(source, &info), Y_OK);
                    fAreaName = info.name;
                    fAreaSize = info.size;
                    fOutput.assign(static_cast<const char*>(address), fOutputSize);
                    delete_area(clone);
                }
                fAreaId = source;
                if (answer) {
                    uint8 body[4] = {};
                    EXPECT_EQ(write_port(fToTool, 6, body, sizeof body), Y_OK);
                }
            }
            if (code == kStatusCode)
                break;
        }
        return records;
    }

    int Wait()
    {
        int status = 0;
        waitpid(fPid, &status, 0);
        // A run ended by a signal returns 128 plus the signal's number, for instance 137 for
        // signal 9, so it cannot pass for the exit codes 0 and 1 that the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Call this after Wait: the file is read anew at each call, and the tool may still be writing
    // to it before it ends.
    std::string Out() const { return Text(fOutPath); }
    std::string Err() const { return Text(fErrPath); }

    port_id fFromTool = -1;
    port_id fToTool = -1;
    std::string fOutput;
    size_t fOutputSize = 0;
    size_t fAreaSize = 0;
    std::string fAreaName;
    area_id fAreaId = -1;

private:
    static std::string Text(const std::string& path)
    {
        const std::vector<uint8_t> b = ReadFile(path);
        return std::string(b.begin(), b.end());
    }
    pid_t fPid = -1;
    std::string fOutPath, fErrPath;
};

std::string MessageText(const Record& r)
{
    // The string ends at the first NUL, so the record must carry its terminator.
    return std::string(reinterpret_cast<const char*>(r.bytes.data()) + kMessageTextOffset);
}

class IdeLinkAcrossProcesses : public testing::Test {
protected:
    // The assertions keep a test body from running without an object or ports. Directory, object
    // and ports are made anew for each test.
    void SetUp() override
    {
        fObject = AssembleNasm(fDir, "a", "section .text\nglobal _f\n_f:\n push ebp\n ret\nsection .data\n dd 5\n");
        ASSERT_FALSE(fObject.empty());
        ASSERT_GT(fIde.fFromTool, 0) << "ports are not available";
    }
    TempDir fDir;
    std::string fObject;
    FakeIde fIde;
};

TEST_F(IdeLinkAcrossProcesses, SuccessfulRunHandsTheDumpOverThenEnds)
{
    fIde.Start({"-tavik", fIde.PortParameter(), fObject}, fDir);
    const std::vector<Record> records = fIde.Serve();
    EXPECT_EQ(fIde.Wait(), 0);
    // One hand-over and one status record, in this order, make up a good run. In the status record
    // bytes 0 to 3 hold the status and byte 4 is 1 on success.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].code, kOutputCode);
    EXPECT_EQ(records[1].code, kStatusCode);
    ASSERT_EQ(records[1].bytes.size(), 8u);
    EXPECT_EQ(Get32(records[1].bytes.data()), 0);
    EXPECT_EQ(records[1].bytes[4], 1);

    const std::string dump = DumpText(ReadFile(fObject));
    // Both the size and the text include the closing NUL, hence one more than dump.size().
    EXPECT_EQ(fIde.fOutputSize, dump.size() + 1);
    EXPECT_EQ(fIde.fOutput, dump + std::string(1, '\0'));
    EXPECT_EQ(fIde.fAreaName, "zqcc area");
    EXPECT_EQ(fIde.fAreaSize, OutputAreaSize(dump.size() + 1));
    // The tool deleted the area after the answer; nothing went to its streams.
    area_info info;
    EXPECT_NE(get_area_info(fIde.fAreaId, &info), Y_OK);
    EXPECT_EQ(fIde.Out(), "");
    EXPECT_EQ(fIde.Err(), "");
}

TEST_F(IdeLinkAcrossProcesses, AreaOfAFullPageOutputHasAnExtraPage)
{
    // Find a name length that makes the dump 4095 bytes, so 4096 with its
    // NUL (an undefined symbol's name appears once, in the name list).
    std::vector<uint8_t> object;
    // The search stops at the first length that gives exactly 4095 characters, since object is
    // then no longer empty. With the NUL the text fills one page of 4096, and the area must still
    // take 8192.
    for (size_t length = 1; length < 2000 && object.empty(); length++) {
        CoffBuilder b;
        b.sections.push_back({".data", std::vector<uint8_t>(600, 'z'), {}});
        CoffBuilder::Symbol undefinedSymbol;
        undefinedSymbol.name = std::string(length, 'u');
        b.symbols.push_back(undefinedSymbol);
        std::vector<uint8_t> candidate = b.Build();
        if (DumpText(candidate).size() == 4095)
            object = candidate;
    }
    ASSERT_FALSE(object.empty());
    const std::string path = fDir.File("page.o");
    WriteFile(path, object);
    fIde.Start({"-tavik", fIde.PortParameter(), path}, fDir);
    fIde.Serve();
    EXPECT_EQ(fIde.Wait(), 0);
    EXPECT_EQ(fIde.fOutputSize, 4096u);
    EXPECT_EQ(fIde.fAreaSize, 8192u);
}

TEST_F(IdeLinkAcrossProcesses, ProgressBannerStaysOutOfIdeMode)
{
    fIde.Start({"-tavik", fIde.PortParameter(), "-p", fObject}, fDir);
    const std::vector<Record> records = fIde.Serve();
    EXPECT_EQ(fIde.Wait(), 0);
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(fIde.Err().find("Runtime built"), std::string::npos);
}

TEST_F(IdeLinkAcrossProcesses, UsageErrorSendsOneMessageAndAFailureStatus)
{
    struct Case {
        std::vector<std::string> after;
        std::string text;
    };
    const std::string tool = ToolBinary();
    const Case cases[] = {
        {{"-h"}, "### " + tool + " Usage Error:\n# unexpected parameter: -h\n"},
        {{fObject, "b.o"}, "### " + tool + " Usage Error:\n# only one object file allowed ('b.o' unexpected)\n"},
        {{}, "### " + tool + " Usage Error:\n# an object file is required\n"},
        {{fDir.Path()}, "### " + tool + " Usage Error:\n# directory found instead of file;\n# '" + fDir.Path()
                            + "' not accepted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The port option comes first so that diagnostics found after it go through the port. The
        // same two ports serve all four cases; Serve reads each run up to its status record, which
        // leaves nothing behind for the next.
        std::vector<std::string> args = {"-tavik", fIde.PortParameter()};
        args.insert(args.end(), c.after.begin(), c.after.end());
        fIde.Start(args, fDir);
        const std::vector<Record> records = fIde.Serve();
        EXPECT_EQ(fIde.Wait(), 1);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].code, kMessageCode);
        // The text starts at byte 316 and ends with a NUL, so a text of n characters makes 316 + n
        // + 1 bytes.
        EXPECT_EQ(records[0].bytes.size(), 317 + c.text.size());
        EXPECT_EQ(records[0].bytes[314], 0);   // no location
        EXPECT_EQ(records[0].bytes[315], 0);   // an error
        EXPECT_EQ(MessageText(records[0]), c.text);
        EXPECT_EQ(records[1].code, kStatusCode);
        EXPECT_EQ(Get32(records[1].bytes.data()), -1);
        EXPECT_EQ(records[1].bytes[4], 0);
        EXPECT_EQ(fIde.Err(), "");   // never "errors caused tool to abort"
    }
}

TEST_F(IdeLinkAcrossProcesses, LongDiagnosticIsCutTo2047Characters)
{
    const std::string second(3000, 'b');
    fIde.Start({"-tavik", fIde.PortParameter(), fObject, second}, fDir);
    const std::vector<Record> records = fIde.Serve();
    EXPECT_EQ(fIde.Wait(), 1);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[0].bytes.size(), kMessageRecordSize);
    // The expected text holds the name of 3000 letters without shortening. Only the record's limit
    // cuts it, leaving 2047 characters and a NUL in the last byte.
    const std::string full = "### " + ToolBinary() + " Usage Error:\n# only one object file allowed ('" + second
        + "' unexpected)\n";
    EXPECT_EQ(MessageText(records[0]), full.substr(0, 2047));
    EXPECT_EQ(records[0].bytes[kMessageRecordSize - 1], 0);
}

TEST_F(IdeLinkAcrossProcesses, UnknownFileTypeIsReportedToTheIde)
{
    const std::string archive = fDir.File("lib.a");
    WriteFile(archive, "!<arch>\n");
    fIde.Start({"-tavik", fIde.PortParameter(), archive}, fDir);
    const std::vector<Record> records = fIde.Serve();
    EXPECT_EQ(fIde.Wait(), 1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(MessageText(records[0]), "### " + ToolBinary() + " Disassembler Error:\n# Unknown file type\n");
    EXPECT_EQ(Get32(records[1].bytes.data()), -1);
}

TEST_F(IdeLinkAcrossProcesses, DiagnosticsBeforeTavikGoToStandardError)
{
    // The bad option stops the run before -tavik is read: no records.
    fIde.Start({"-h", "-tavik", fIde.PortParameter(), fObject}, fDir);
    // Wait is called without Serve, which would wait for a record that never comes.
    EXPECT_EQ(fIde.Wait(), 1);
    EXPECT_EQ(port_count(fIde.fFromTool), 0);
    EXPECT_EQ(fIde.Err(), "### " + ToolBinary() + " Usage Error:\n# unexpected parameter: -h\n"
                          "# errors caused tool to abort\n");
}

TEST_F(IdeLinkAcrossProcesses, IdeThatGoesAwayEndsTheWait)
{
    // The IDE deletes its answer port instead of answering: the tool's wait
    // ends at once with an error and the run fails.
    fIde.Start({"-tavik", fIde.PortParameter(), fObject}, fDir);
    std::vector<Record> records;
    uint8 buffer[64];
    int32 code = 0;
    ASSERT_EQ(read_port_etc(fIde.fFromTool, &code, buffer, sizeof buffer, Y_RELATIVE_TIMEOUT, 20'000'000), 8);
    EXPECT_EQ(code, kOutputCode);
    // The read above shows that the hand-over has been sent, so the port disappears while the tool
    // waits or just before it begins to. Either way the tool must send a failing status and delete
    // its area.
    delete_port(fIde.fToTool);
    // The destructor then does not delete the old port number a second time.
    fIde.fToTool = -1;
    ASSERT_EQ(read_port_etc(fIde.fFromTool, &code, buffer, sizeof buffer, Y_RELATIVE_TIMEOUT, 20'000'000), 8);
    EXPECT_EQ(code, kStatusCode);
    EXPECT_EQ(Get32(buffer), -1);
    EXPECT_EQ(fIde.Wait(), 1);
    EXPECT_EQ(find_area("zqcc area"), Y_NAME_NOT_FOUND);
}

TEST(IdeLink, UnansweredHandOverTimesOutAndDeletesTheArea)
{
    const port_id ide = create_port(4, "ide");
    const port_id reply = create_port(1, "reply");
    ASSERT_GT(ide, 0);
    const IdeLink link(ide, reply, 200'000);
    const char text[] = "dump";
    const bigtime_t start = system_time();
    // The size counts the NUL, so five bytes are handed over. Nobody writes to the reply port, and
    // the call must return after its timeout with the area gone.
    EXPECT_EQ(link.SendOutput(text, sizeof text), Y_TIMED_OUT);
    // The bound is lower than the link's 200'000, which leaves room for timer inaccuracy.
    EXPECT_GE(system_time() - start, 150'000);
    EXPECT_EQ(find_area("zqcc area"), Y_NAME_NOT_FOUND);
    // The hand-over record was sent before the wait.
    int32 code = 0;
    uint8 record[8];
    EXPECT_EQ(read_port_etc(ide, &code, record, sizeof record, Y_RELATIVE_TIMEOUT, 0), 8);
    EXPECT_EQ(code, kOutputCode);
    EXPECT_EQ(Get32(record + 4), int32(sizeof text));
    delete_port(ide);
    delete_port(reply);
}

TEST(IdeLink, FullIdePortTimesOutInsteadOfHanging)
{
    const port_id ide = create_port(1, "full ide");
    const port_id reply = create_port(1, "reply");
    ASSERT_EQ(write_port(ide, 1, nullptr, 0), Y_OK);   // now full
    const IdeLink link(ide, reply, 100'000);
    // No one reads the port, so its single place stays taken and the send itself times out, before
    // any wait for an answer.
    EXPECT_EQ(link.SendOutput("x", 2), Y_TIMED_OUT);
    EXPECT_EQ(find_area("zqcc area"), Y_NAME_NOT_FOUND);
    link.SendMessage("still goes on", false);   // not detected, does not hang
    delete_port(ide);
    delete_port(reply);
}

TEST(IdeLink, BadIdePortIsTheHandOverStatus)
{
    const IdeLink link(999999, 999998, 100'000);
    EXPECT_LT(link.SendOutput("x", 2), 0);
    EXPECT_EQ(find_area("zqcc area"), Y_NAME_NOT_FOUND);
}

TEST(IdeRecords, MessageRecordLayout)
{
    uint8 record[kMessageRecordSize];
    // The header of 316 bytes, three letters and the NUL make 320.
    EXPECT_EQ(BuildMessageRecord("abc", true, record), 320u);
    EXPECT_EQ(record[314], 0);
    EXPECT_EQ(record[315], 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 316)), "abc");
    for (int i = 0; i < 314; i++)
        ASSERT_EQ(record[i], 0);

    const std::string longText(3000, 'q');
    EXPECT_EQ(BuildMessageRecord(longText, false, record), kMessageRecordSize);
    EXPECT_EQ(record[315], 0);
    // Of the 3000 letters 2047 remain, at bytes 316 to 2362, and the NUL takes byte 2363, the last
    // of the record.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 316)), std::string(2047, 'q'));
    EXPECT_EQ(record[2363], 0);
}

TEST(IdeRecords, StatusRecordAndAreaSizes)
{
    uint8 record[8];
    BuildStatusRecord(-1, false, record);
    EXPECT_EQ(Get32(record), -1);
    EXPECT_EQ(record[4], 0);
    BuildStatusRecord(0, true, record);
    EXPECT_EQ(Get32(record), 0);
    EXPECT_EQ(record[4], 1);
    // The four sizes fit size / 4096 + 1 pages: 4095 gives one page and 4096 gives two, so an
    // exact fit still gets an extra page.
    EXPECT_EQ(OutputAreaSize(4096), 8192u);
    EXPECT_EQ(OutputAreaSize(100), 4096u);
    EXPECT_EQ(OutputAreaSize(4095), 4096u);
    EXPECT_EQ(OutputAreaSize(1), 4096u);
}

}  // namespace
}  // namespace zqdis::test
