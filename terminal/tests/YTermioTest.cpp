// The tty layer between recorders standing in for the view and the shell.

#include <testing/TestRoot.h>
#include "NodeRecorder.h"
#include "PseudoTerminal.h"
#include "TermData.h"
#include "YTermio.h"
#include "ground/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace termtest;

namespace {

// Puts a YTermio between two recorded neighbours and checks what it lets through. Data, requests
// and control messages run past it, each kind in both directions. A test posts into a sending end
// such as keys or output, the tty handles the message on its middle node, and a recorder at the
// far end shows what came out. Messages arrive asynchronously, so tests wait for a message count
// before they compare. SetAttributes plays the shell's request that switches the tty's mode, and
// the acks and written ends release what the tty holds back.
struct Rings {
    // The view's and the shell's ends.
    RNode viewData, viewAck, viewControl, shellData, shellReq, shellCtl;
    RNode dataIn, dataOut, reqIn, reqOut, ctlIn, ctlOut;
    std::unique_ptr<NodeRecorder> view, viewAcks, viewCtl, shell, shellRequests, shellControl;
    std::unique_ptr<YTermio> termio;
    // The view's sending ends.
    RNode keys, acks, controls;
    // The shell's sending ends.
    RNode output, written, shellControlOut;

    Rings()
    {
        view = std::make_unique<NodeRecorder>(viewData);
        viewCtl = std::make_unique<NodeRecorder>(viewControl);
        shell = std::make_unique<NodeRecorder>(shellData);
        shellRequests = std::make_unique<NodeRecorder>(shellReq);
        shellControl = std::make_unique<NodeRecorder>(shellCtl);
        keys.Connect(dataIn);
        dataIn.Connect(shellData);
        output.Connect(dataOut);
        dataOut.Connect(viewData);
        acks.Connect(reqIn);
        reqIn.Connect(shellReq);
        written.Connect(reqOut);
        reqOut.Connect(viewAck);
        controls.Connect(ctlIn);
        ctlIn.Connect(shellCtl);
        shellControlOut.Connect(ctlOut);
        ctlOut.Connect(viewControl);
        termio = std::make_unique<YTermio>(dataIn, dataOut, reqIn, reqOut, ctlIn, ctlOut);
    }
    // Members go in reverse order of declaration, which would take the sending ends before termio.
    // Resetting it first ends the tty while its nodes and recorders still exist.
    ~Rings() { termio.reset(); }
    // A process has 99 node ids in its life; ctest runs each test in its own.
    bool TableFull() const { return ctlOut.Id() == 0 || shellControlOut.Id() == 0; }

    void Type(const std::string& bytes) { keys.PostMessage(make_term_data(bytes.data(), bytes.size())); }
    void Output(const std::string& bytes) { output.PostMessage(make_term_data(bytes.data(), bytes.size())); }
    // Posts a 'seta' as the shell's side would, with a full record: a flag that a test leaves out
    // is off, and the control characters are those the tests type.
    void SetAttributes(uint32 localFlags, uint32 inputFlags, uint32 outputFlags)
    {
        pty_termios record;
        memset(&record, 0, sizeof(record));
        record.c_iflag = inputFlags;
        record.c_oflag = outputFlags;
        record.c_cflag = 0x4AE;
        record.c_lflag = localFlags;
        record.c_cc[PTY_VINTR] = 0x03;
        record.c_cc[PTY_VQUIT] = 0x1C;
        record.c_cc[PTY_VERASE] = 0x08;
        record.c_cc[PTY_VKILL] = 0x15;
        record.c_cc[PTY_VEOF] = 0x04;
        YMessage* seta = new YMessage('seta');
        add_term_data(seta, &record, sizeof(record));
        shellControlOut.PostMessage(seta);
        // The record is copied and the request passed on to the shell.
        shellControl->WaitFor(shellControl->Now().size() + 1);
    }
};

// The tty may split or merge its echo over messages, so echo is compared as one text.
std::string Joined(const std::vector<Received>& messages)
{
    std::string all;
    for (const Received& m : messages)
        all += m.bytes;
    return all;
}

}   // namespace

TEST(YTermioTest, RawRecordPassesBytesUnchangedWithoutEcho)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    // SetAttributes was not called: in the tty's first state 0x03 is no interrupt, CR stays CR and
    // 0x08 erases nothing.
    r.Type("a\x03\rb\x08");
    auto sent = r.shell->WaitFor(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, "a\x03\rb\x08");
    // That nothing came can only be seen after giving it time to come.
    snooze(50000);
    EXPECT_TRUE(r.view->Now().empty());
    EXPECT_TRUE(r.shellControl->Now().empty());   // no signal message
}

TEST(YTermioTest, CanonicalEchoEditsTheLine)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    // The 0x08 takes the b back, so the line is "ac", and ICRNL turns the typed CR into the NL
    // that completes it. Only then is it sent, as one message.
    r.SetAttributes(PTY_ICANON | PTY_ECHO, PTY_ICRNL, PTY_ONLCR);
    r.Type("ab\x08");
    r.Type("c\r");
    auto sent = r.shell->WaitFor(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, "ac\n");
    snooze(50000);
    EXPECT_EQ(r.shell->Now().size(), 1u);
    // The echo reaches the view: the erase as 0x88, the line end as CR NL.
    auto echoed = r.view->WaitFor(1);
    std::string echo = Joined(echoed);
    r.acks.PostMessage(uint32(0));
    // The echo of the second chunk may have joined the first or may have waited for the
    // acknowledgement, so a second message is not required.
    echo = Joined(r.view->WaitFor(2, 300));
    // Split after \x88 because the c would otherwise be read as a further hex digit.
    EXPECT_EQ(echo, "ab\x88" "c\r\n");
}

TEST(YTermioTest, EraseAfterNewLineLeavesTheQueue)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    r.SetAttributes(PTY_ICANON, 0, 0);
    // The first line goes at once; while it is on its way the next waits.
    r.Type("x\n");
    ASSERT_EQ(r.shell->WaitFor(1).size(), 1u);
    // The erase finds an empty line, as y has been completed by its NL, and so must not reach back
    // into the queue. Each written message then releases one line.
    r.Type("y\n\x08z\n");
    r.written.PostMessage(uint32(0));   // the shell wrote the first line
    auto sent = r.shell->WaitFor(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bytes, "y\n");
    r.written.PostMessage(uint32(0));
    sent = r.shell->WaitFor(3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].bytes, "z\n");
}

TEST(YTermioTest, KillAndEndOfFile)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    r.SetAttributes(PTY_ICANON | PTY_ECHO, 0, 0);
    // Kill drops abc and echoes one 0x88 for each of its three characters. The 0x04 sends de
    // without a line end and leaves no echo.
    r.Type("abc\x15" "de\x04");
    auto sent = r.shell->WaitFor(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, "de");   // the end-of-file character itself is dropped
    EXPECT_EQ(Joined(r.view->WaitFor(1)), "abc\x88\x88\x88" "de");
}

TEST(YTermioTest, SignalCharactersBecomeSignalMessages)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    r.SetAttributes(PTY_ISIG | PTY_ICANON, 0, 0);
    // The request made by SetAttributes is already recorded, so signals are counted from here.
    size_t before = r.shellControl->Now().size();
    r.Type("partial\x03");
    auto control = r.shellControl->WaitFor(before + 1);
    ASSERT_EQ(control.size(), before + 1);
    EXPECT_EQ(control.back().what, uint32('sig2'));
    r.Type("\x1c");
    control = r.shellControl->WaitFor(before + 2);
    EXPECT_EQ(control.back().what, uint32('sig3'));
    r.Type("ok\n");
    auto sent = r.shell->WaitFor(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, "ok\n");   // the interrupted line was discarded
}

TEST(YTermioTest, OutputWaitsForTheViewAndGoesAsOneMessage)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    r.Output("first");
    auto shown = r.view->WaitFor(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].bytes, "first");
    // The shell's reader is asked for the next chunk at once.
    EXPECT_EQ(r.shellRequests->WaitFor(1).size(), 1u);
    // Held while the view still owes an acknowledgement; the two chunks then leave joined as one
    // message.
    r.Output("sec");
    r.Output("ond");
    snooze(100000);
    EXPECT_EQ(r.view->Now().size(), 1u);   // the view has not acknowledged yet
    r.acks.PostMessage(uint32(0));
    shown = r.view->WaitFor(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].bytes, "second");
}

TEST(YTermioTest, OnlcrPutsCarriageReturnBeforeNewLine)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    r.SetAttributes(0, 0, PTY_ONLCR);
    r.Output("a\nb");
    auto shown = r.view->WaitFor(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].bytes, "a\r\nb");
}

TEST(YTermioTest, GetAttributesAnswersThirtyTwoBytes)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    // Nobody has set attributes, so the answer shows the tty's first record: no local flags, and
    // 0x03 as the interrupt character. It comes back on the shell's control ring.
    r.shellControlOut.PostMessage('geta');
    auto control = r.shellControl->WaitFor(1);
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0].what, uint32('geta'));
    ASSERT_EQ(control[0].bytes.size(), 32u);
    pty_termios record;
    memcpy(&record, control[0].bytes.data(), sizeof(record));
    EXPECT_EQ(record.c_cflag, 0x4AEu);
    EXPECT_EQ(record.c_lflag, 0u);
    EXPECT_EQ(record.c_cc[PTY_VINTR], 0x03);
}

TEST(YTermioTest, GeometryRequestsAndControlMessagesTravel)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    // These control messages pass through the tty: 'Gr&c' from the shell to the view, 'sigW' from
    // the view to the shell.
    r.shellControlOut.PostMessage('Gr&c');
    auto view = r.viewCtl->WaitFor(1);
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].what, uint32('Gr&c'));
    r.controls.PostMessage('sigW');
    auto shell = r.shellControl->WaitFor(1);
    ASSERT_EQ(shell.size(), 1u);
    EXPECT_EQ(shell[0].what, uint32('sigW'));
}

TEST(YTermioTest, EndOfInputTravelsAlongTheRing)
{
    Rings r;
    if (r.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    r.keys.Close();
    auto sent = r.shell->WaitFor(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, RNODE_END_OF_INPUT);
}
