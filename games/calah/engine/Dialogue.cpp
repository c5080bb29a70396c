/*
 * Runs a sowing game between a person and the search in Rules.cpp. run_engine installs the search
 * hooks, reads the options and repeats play_game, which alternates human_move and engine_move on
 * one position. Since sow turns the board round after a move, holes 0 to 5 belong to whoever is to
 * move, and the board must be in the player's view whenever it is drawn or scored. An extra turn
 * is played as a pass by the other side. sInputEnded carries end of input from read_line up to the
 * game loops.
 */
#include "Dialogue.h"

#include "Rules.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

bool gui_mode = false;
FILE* engine_in = stdin;
FILE* engine_out = stdout;

namespace {

// Set by read_line and cleared before each game. It makes play_game skip the score and
// ask_another_game stop asking.
bool sInputEnded = false;
// Microseconds of the current search up to its last tick, whereas sLastTick is a now_us reading
// and not a duration.
int64_t sSearchTime = 0;
int64_t sLastTick = 0;

int64_t now_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Reads one line into buffer, keeping at most `keep` characters of it; the
// rest of an over-long line is read and dropped, so it never counts as the
// next answer. False at end of input with nothing read.
bool read_line(char* buffer, size_t keep)
{
    buffer[0] = '\0';
    size_t length = 0;
    int c;
    bool any = false;
    while ((c = fgetc(engine_in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (length < keep)
            buffer[length++] = char(c);
    }
    // The terminator can land at index `keep`, so the buffer must hold at least keep + 1 bytes.
    buffer[length] = '\0';
    // An empty line counts as read, and so does a last line without a newline; in that case the
    // next call sets the flag.
    if (!any)
        sInputEnded = true;
    return any;
}

// Ordered by the player's rising chances. print_prospects scales by 7 and clamps to 6, so a change
// in the number of entries must be matched there.
const char* kTaunts[] = {"Har, Har, Har!", "Haa!", "Right on!", "", "Grumble.", "Damn it.", "You scum."};

void prospects_line(double playerProbability)
{
    print_prospects(playerProbability);
}

void leaf_tick()
{
    check_tick();
}

}   // namespace

uint32_t parse_depth(const char* text)
{
    const char* s = text;
    while (*s == ' ' || *s == '\t')
        s++;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        s++;
    }
    uint64_t n = 0;
    for (; isdigit((unsigned char)*s); s++) {
        n = n * 10 + uint64_t(*s - '0');
        // Parking n one above the largest depth keeps n * 10 within 64 bits however many digits
        // follow.
        if (n > UINT32_MAX)
            n = UINT32_MAX + uint64_t(1);
    }
    if (negative)
        return 0;
    return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

uint32_t parse_move(const char* text)
{
    char* end = nullptr;
    errno = 0;
    long n = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || n < 1 || n > 6)
        return 0;
    // "3" gives 1 << 2 = 4. Text after the number is ignored, so "3x" is the same move.
    return 1u << (n - 1);
}

void usage()
{
    fputs("usage: calah [ -help ] [ -g ] [ -s depth ]\n", stderr);
}

void print_help()
{
    fputs("-g\taugment i/o for GUI use\n", stderr);
    fputs("-s d\tlimit tree search to depth `d'\n", stderr);
}

void report_error(const char* message)
{
    fprintf(stderr, "zezov: %s\n", message);
}

// False tells run_engine to stop with status 1, for a help request as well as for a bad option.
bool parse_options(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            usage();
            return false;
        }
        for (const char* letter = arg + 1; *letter != '\0'; letter++) {
            switch (*letter) {
                case 'g':
                    gui_mode = true;
                    break;
                case 's':
                    if (i + 1 >= argc) {
                        usage();
                        return false;
                    }
                    // The outer loop skips the depth argument, while the inner one goes on with
                    // the letters after s: "-sg 4" sets depth 4 and gui_mode.
                    search_depth = parse_depth(argv[++i]);
                    break;
                case 'h':
                    print_help();
                    return false;
                default:
                    usage();
                    return false;
            }
        }
    }
    fprintf(engine_out, "Using a search depth of %u.\n", search_depth);
    return true;
}

void print_holes(uint32_t moves)
{
    for (int i = 0; i < 6; i++) {
        if (moves & (1u << i))
            fprintf(engine_out, " %d", i + 1);
    }
    if (moves & MOVE_PASS)
        fputs(" e", engine_out);
    if (moves & MOVE_FINISH)
        fputs(" f", engine_out);
}

// Takes a mask in the engine's view. Its bit 0 is holes[12] once the board is turned to the
// player, which print_board labels 8.
void print_letters(uint32_t moves)
{
    for (int i = 0; i < 6; i++) {
        if (moves & (1u << i))
            fprintf(engine_out, " %c", "89abcd"[i]);
    }
    if (moves & MOVE_PASS)
        fputs(" e", engine_out);
    if (moves & MOVE_FINISH)
        fputs(" f", engine_out);
}

void print_board(const position& p)
{
    const uint8_t* h = p.holes;
    if (gui_mode) {
        fputc('!', engine_out);
        // Engine's store, engine's row as drawn from left to right, player's store, player's row.
        const int order[] = {13, 7, 8, 9, 10, 11, 12, 6, 0, 1, 2, 3, 4, 5};
        for (int i : order)
            fprintf(engine_out, "%3d", h[i]);
    } else {
        fputs("     d   c   b   a   9   8\n", engine_out);
        fputs("  +-------------------------+\n", engine_out);
        fputs(" / ", engine_out);
        for (int i = 7; i <= 12; i++)
            fprintf(engine_out, " %2d ", h[i]);
        fprintf(engine_out, "  \\\n  %2d                       %2d", h[13], h[6]);
        fputs(p.pass_pending ? " (e)\n" : "\n", engine_out);
        fputs(" \\ ", engine_out);
        for (int i = 0; i <= 5; i++)
            fprintf(engine_out, " %2d ", h[i]);
        fputs("  /\n", engine_out);
        fputs("  +-------------------------+\n", engine_out);
        fputs("     1   2   3   4   5   6\n", engine_out);
    }
    fputs("\n", engine_out);
    fflush(engine_out);
}

void print_prospects(double p)
{
    // 0.3 gives int(2.1) = 2. A certain win gives 7, one past the last entry, hence the upper
    // clamp.
    int index = int(7.0 * p);
    if (index < 0)
        index = 0;
    if (index > 6)
        index = 6;
    fprintf(engine_out, "You've got a %8f win probability.  %s\n", p, kTaunts[index]);
}

// Must run before each search, because the ticks report leaf count and time as totals for one
// move.
void start_tick_clock()
{
    node_count = 0;
    sSearchTime = 0;
    sLastTick = now_us();
}

void check_tick()
{
    // Testing gui_mode first spares text play a clock reading at each leaf.
    if (gui_mode && now_us() > sLastTick + 1000000)
        send_tick();
}

void send_tick()
{
    if (!gui_mode)
        return;
    int64_t now = now_us();
    sSearchTime += now - sLastTick;
    fprintf(engine_out, "tick %10u %.f\n", node_count, double(sSearchTime));
    fflush(engine_out);
    char answer[16];
    // The search stands still until the front end answers with a line, whose text is not examined.
    // At end of input the process exits from here, even in mid-search.
    if (!read_line(answer, 9))
        exit(1);
    sLastTick = now;
}

// Expects the player's view and on true leaves the engine's. False means either no move left or
// end of input, which play_game tells apart by sInputEnded.
bool human_move(position& p)
{
    print_board(p);
    uint32_t moves = legal_moves(p);
    if (count_moves(moves) == 0)
        return false;
    if (is_pass(moves) || is_finish(moves)) {
        sow(p, moves);
        return true;
    }
    uint32_t move = 0;
    for (;;) {
        fputs("Please enter your move.\n> ", engine_out);
        fflush(engine_out);
        char line[96];
        if (!read_line(line, 79))
            return false;
        fputs("\n", engine_out);
        // "d4" sets the depth to 4 and prompts again. The setting outlasts this game, as nothing
        // resets it between games.
        if (line[0] == 'd') {
            search_depth = parse_depth(line + 1);
            continue;
        }
        move = parse_move(line);
        if (move != 0 && is_legal(p, move))
            break;
        fputs("illegal move (try one of", engine_out);
        print_holes(moves);
        fputs(")\n", engine_out);
    }
    fputs("You move", engine_out);
    print_holes(move);
    fputs("\n", engine_out);
    sow(p, move);
    return true;
}

bool engine_move(position& p)
{
    // The board arrives in the engine's view. It is turned for drawing and must be turned back
    // before legal_moves reads holes 0 to 5 as the engine's.
    flip_position(p);
    print_board(p);
    flip_position(p);
    uint32_t moves = legal_moves(p);
    if (count_moves(moves) == 0) {
        // Hands the board back in the player's view, so that game_over finds the player's store at
        // 6.
        flip_position(p);
        return false;
    }
    uint32_t move = moves;
    // A forced move is played without a search, so it brings no prospects line and no tick.
    if (count_moves(moves) >= 2) {
        start_tick_clock();
        move = choose_move(p);
        send_tick();
    }
    if (is_pass(move)) {
        fputs("You have another move.\n", engine_out);
    } else if (!is_finish(move)) {
        fputs("I move", engine_out);
        print_letters(move);
        fputs(".\n", engine_out);
    }
    sow(p, move);
    return true;
}

void game_over(position& p)
{
    for (int i = 0; i < 6; i++) {
        p.holes[6] += p.holes[i];
        p.holes[i] = 0;
    }
    for (int i = 7; i < 13; i++) {
        p.holes[13] += p.holes[i];
        p.holes[i] = 0;
    }
    int player = p.holes[6];
    int engine = p.holes[13];
    if (player < engine)
        fprintf(engine_out, "Game over -- you lost %d-%d.\n", player, engine);
    else if (player > engine)
        fprintf(engine_out, "Game over -- you won %d-%d.\n", player, engine);
    else
        fputs("The game is a draw.\n", engine_out);
}

void play_game()
{
    position* p = new_position();
    if (p == nullptr) {
        report_error("out of memory");
        return;
    }
    // The order matters: the player starts, and engine_move is not called once human_move has
    // failed.
    while (human_move(*p) && engine_move(*p)) {
    }
    if (!sInputEnded)
        game_over(*p);
    delete_position(p);
}

bool ask_another_game()
{
    for (;;) {
        fputs("Another game? ", engine_out);
        fflush(engine_out);
        char answer[16];
        read_line(answer, 9);
        fputs("\n", engine_out);
        char c = answer[0];
        if (c == 'y' || c == 'Y')
            return true;
        // Without the sInputEnded test an exhausted input would repeat the question forever.
        if (c == 'n' || c == 'N' || sInputEnded)
            return false;
    }
}

int run_engine(int argc, char** argv)
{
    // The hooks let the search report ticks and prospects without calling the dialogue by name.
    leaf_hook = leaf_tick;
    prospects_hook = prospects_line;
    if (!parse_options(argc, argv))
        return 1;
    do {
        sInputEnded = false;
        play_game();
    } while (ask_another_game());
    fflush(engine_out);
    return 0;
}
