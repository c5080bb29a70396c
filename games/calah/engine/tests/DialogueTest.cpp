// The engine program's dialogue, run as a real process: options, transcripts
// in GUI and plain mode, stray answers and how input ending ends it.

#include "Dialogue.h"
#include "Rules.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// status is the exit code, or -1 when the process did not exit normally, so a death by signal
// cannot pass for an expected code.
struct Outcome {
    std::string out;
    std::string err;
    int status;
};

// Runs the engine with the arguments, its whole standard input given at once.
Outcome run(std::vector<std::string> args, const std::string& input)
{
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The originals are closed after the duplicates are in place. If the child kept in[1], it
    // would hold its own input open and never see it end. This relies on descriptors 0 to 2 being
    // open in the test process, so that the pipes get higher numbers.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    args.insert(args.begin(), ENGINE_PATH);
    // The pointers lead into the strings of args, which must not change between here and the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, ENGINE_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must go here too: while the parent holds out[1] or err[1], reading the
    // other end never reports the end of output.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The engine may stop reading early: never block on a full pipe.
    signal(SIGPIPE, SIG_IGN);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    Outcome r;
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // Counts the output streams still open. The loop ends when both have ended, even if some input
    // was never taken.
    int open = 2;
    if (input.empty()) {
        close(in[1]);
        // poll skips an entry whose descriptor is negative, which is how a finished stream leaves
        // the set.
        fds[2].fd = -1;
    }
    while (open > 0) {
        poll(fds, 3, 10000);
        for (int i = 0; i < 2; i++) {
            // A hang-up can arrive with output still in the pipe, so the stream is closed only
            // once read returns nothing more.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                char buffer[4096];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    open--;
                } else {
                    (i == 0 ? r.out : r.err).append(buffer, size_t(n));
                }
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // A write may take only part of the input; written marks where the next one resumes.
            // If the engine has closed its input, the write fails and the rest is dropped.
            ssize_t n = write(in[1], input.data() + written, input.size() - written);
            if (n > 0)
                written += size_t(n);
            if (n < 0 || written == input.size()) {
                // Closing after the last byte is what gives the engine its end of input.
                close(in[1]);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0)
        close(in[1]);
    int status = 0;
    // Waiting comes after both outputs are drained; the other way round, an engine blocked on a
    // full pipe would never exit.
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// An exclamation mark and 14 fields of three characters, 43 in all. The second group of seven is
// the player's calah and holes 1 to 6.
const char kOpeningBoard[] = "!  0  3  3  3  3  3  3  0  3  3  3  3  3  3";

}   // namespace

TEST(DialogueTest, Options)
{
    // out is only the expected beginning of the output, err the whole error text. The rows also
    // pin that flags can share a dash (-gs 7) and that depths are clamped: 99999999999 becomes
    // 4294967295 and -4 becomes 0.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"-gs", "7"}, 0, "Using a search depth of 7.\n", ""},
        {{"-s"}, 1, "", "usage: calah [ -help ] [ -g ] [ -s depth ]\n"},
        {{"-help"}, 1, "", "-g\taugment i/o for GUI use\n-s d\tlimit tree search to depth `d'\n"},
        {{"-x"}, 1, "", "usage: calah [ -help ] [ -g ] [ -s depth ]\n"},
        {{"depth"}, 1, "", "usage: calah [ -help ] [ -g ] [ -s depth ]\n"},
        {{"-", "-s", "99999999999"}, 0, "Using a search depth of 4294967295.\n", ""},
        {{"-s", "-4"}, 0, "Using a search depth of 0.\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Outcome r = run(c.args, "n\n");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.substr(0, strlen(c.out)), c.out);
        // An empty out matches any output as a prefix, so refused command lines need this stricter
        // check.
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(DialogueTest, GuiOpeningTranscript)
{
    // The empty lines answer the tick lines; without them the run ends with status 1, as
    // EndOfInputEndsTheRun shows.
    Outcome r = run({"-g"}, "3\n\n\n\n");
    std::vector<std::string> l = verdan_test::lines_of(r.out);
    // Stops the test here if the transcript is too short for the indexes up to 8 below.
    ASSERT_GE(l.size(), 9u);
    EXPECT_EQ(l[0], "Using a search depth of 0.");
    EXPECT_EQ(l[1], kOpeningBoard);
    EXPECT_EQ(l[1].size(), 43u);
    EXPECT_EQ(l[2], "Please enter your move.");
    EXPECT_EQ(l[3], "> ");
    EXPECT_EQ(l[4], "You move 3");
    // Hole 3's three stones went into holes 4, 5 and 6, hence 0 4 4 4 at the end.
    EXPECT_EQ(l[5], "!  0  3  3  3  3  3  3  0  3  3  0  4  4  4");
    EXPECT_EQ(l[6].rfind("You've got a ", 0), 0u);
    // The opening words take 13 characters and the number 8, so the fixed text starts at 21; it is
    // 19 long, so the taunt starts at 40. The taunt is compared with itself, which leaves its
    // wording open.
    EXPECT_EQ(l[6].substr(21), " win probability.  " + l[6].substr(40));
    EXPECT_EQ(l[7].substr(0, 16), "tick          6 ");
    EXPECT_EQ(l[8].rfind("I move ", 0), 0u);
    EXPECT_EQ(l[8].back(), '.');
}

TEST(DialogueTest, StrayAnswersAtThePrompt)
{
    Outcome r = run({"-g"}, "d 3\n7\nx\ndx\n" + std::string(200, '9') + "\n4\n");
    std::vector<std::string> l = verdan_test::lines_of(r.out);
    // d 3 and dx set the depth silently; 7, x and the long line are refused,
    // the long one only once.
    int prompts = 0, refusals = 0;
    for (const std::string& line : l) {
        if (line == "Please enter your move.")
            prompts++;
        if (line == "illegal move (try one of 1 2 3 4 5 6)")
            refusals++;
    }
    EXPECT_EQ(refusals, 3);
    // The six answers d 3, 7, x, dx, the long line and 4 use one prompt each.
    EXPECT_EQ(prompts, 7);   // the free move brings the prompt back once more
    // Hole 4 is a free move: the engine's turn shows the pending pass.
    EXPECT_NE(std::find(l.begin(), l.end(), "You move 4"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "You have another move."), l.end());
}

TEST(DialogueTest, PlainBoardShowsAPendingPass)
{
    Outcome r = run({}, "4\n");
    std::string board = "     d   c   b   a   9   8\n"
                        "  +-------------------------+\n"
                        " /   3   3   3   3   3   3   \\\n"
                        "   0                        0\n"
                        " \\   3   3   3   3   3   3   /\n"
                        "  +-------------------------+\n"
                        "     1   2   3   4   5   6\n\n";
    // The depth line is 27 characters long with its line break, so the board must follow it
    // directly.
    EXPECT_EQ(r.out.substr(0, 27 + board.size()), "Using a search depth of 0.\n" + board);
    // Hole 4's stones go to holes 5 and 6 and the calah, which gives the 1 on the right.
    EXPECT_NE(r.out.find("   0                        1 (e)\n"), std::string::npos);
    EXPECT_NE(r.out.find("You have another move.\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

TEST(DialogueTest, EndOfInputEndsTheRun)
{
    // At the prompt: the game is dropped, no result, status 0.
    Outcome atPrompt = run({"-g"}, "");
    EXPECT_EQ(atPrompt.status, 0);
    EXPECT_EQ(atPrompt.out.find("Game over"), std::string::npos);
    // The offer of another game is still printed although no input is left to answer it.
    EXPECT_NE(atPrompt.out.find("Another game? \n"), std::string::npos);
    // After a tick line: status 1 at once.
    Outcome afterTick = run({"-g"}, "3\n");
    EXPECT_EQ(afterTick.status, 1);
    EXPECT_EQ(afterTick.out.find("I move"), std::string::npos);
}

TEST(DialogueTest, WholeGamesAndAnotherOne)
{
    // Hole 1 whenever it can, else the lowest playable: a whole game, then
    // an empty answer (asked again), y, a second game and n.
    std::string moves;
    // Each round offers all six holes, so whichever are playable, some answer moves the game on.
    // The 360 lines have to be enough to reach a result.
    for (int i = 0; i < 60; i++)
        moves += "1\n2\n3\n4\n5\n6\n";
    Outcome r = run({}, moves);
    EXPECT_EQ(r.status, 0);
    size_t over = r.out.find("Game over");
    if (over == std::string::npos)
        over = r.out.find("The game is a draw.");
    EXPECT_NE(over, std::string::npos) << r.out;
}

TEST(DialogueTest, ProspectsTaunts)
{
    // One value for each taunt; at 0.5 there is none, but the two spaces before it remain.
    struct Case {
        double p;
        const char* line;
    } cases[] = {
        {0.0, "You've got a 0.000000 win probability.  Har, Har, Har!\n"},
        {0.2, "You've got a 0.200000 win probability.  Haa!\n"},
        {0.4, "You've got a 0.400000 win probability.  Right on!\n"},
        {0.5, "You've got a 0.500000 win probability.  \n"},
        {0.6, "You've got a 0.600000 win probability.  Grumble.\n"},
        {0.8, "You've got a 0.800000 win probability.  Damn it.\n"},
        {1.0, "You've got a 1.000000 win probability.  You scum.\n"},
    };
    for (const Case& c : cases) {
        char* text = nullptr;
        size_t size = 0;
        FILE* memory = open_memstream(&text, &size);
        FILE* saved = engine_out;
        engine_out = memory;
        print_prospects(c.p);
        // engine_out is shared by the whole process, so it is put back before the memory stream is
        // closed. Only fclose makes text and size final, and the buffer is then the test's to
        // free.
        engine_out = saved;
        fclose(memory);
        EXPECT_EQ(std::string(text, size), c.line);
        free(text);
    }
}

TEST(DialogueTest, DepthAndMoveParsing)
{
    EXPECT_EQ(parse_depth(" 3"), 3u);
    EXPECT_EQ(parse_depth("x"), 0u);
    EXPECT_EQ(parse_depth("+12abc"), 12u);
    EXPECT_EQ(parse_depth("-5"), 0u);
    EXPECT_EQ(parse_depth("123456789012345"), 4294967295u);
    // A move comes back as its bit, not its number: hole 1 is bit 0 (1) and hole 6 is bit 5 (32).
    // 0 means no valid move.
    EXPECT_EQ(parse_move("1"), 1u);
    EXPECT_EQ(parse_move(" 6\n"), 32u);
    EXPECT_EQ(parse_move("7"), 0u);
    // This is 2^32 + 1, which would wrap to hole 1 in 32 bits.
    EXPECT_EQ(parse_move("4294967297"), 0u);
    EXPECT_EQ(parse_move("x"), 0u);
}

TEST(DialogueTest, WholeGuiGamesThroughAPseudoTerminal)
{
    // Starts as a failure, so a status that is never filled in cannot look like success.
    int status = -1;
    std::string output = verdan_test::run_command(
        std::string("/usr/bin/python3 ") + SOURCE_DIR "/tests/engine_protocol.py " + ENGINE_PATH, &status);
    EXPECT_EQ(status, 0) << output;
}
