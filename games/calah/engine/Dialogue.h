#pragma once
// The engine's dialogue: options, the turn-by-turn exchange with the player
// (or, with -g, with the front end), the drawn board, the prospects line and
// the tick clock. Output goes to engine_out, answers come from engine_in
// (standard output and input unless a test sets them); usage, help and error
// texts go to standard error.

#include <cstdint>
#include <cstdio>

struct position;

extern bool gui_mode;
extern FILE* engine_in;
extern FILE* engine_out;

// The whole program: options, then games until the player declines. Returns
// the exit status.
int run_engine(int argc, char** argv);

bool parse_options(int argc, char** argv);
void usage();
void print_help();
void report_error(const char* message);
void play_game();
bool human_move(position& p);
bool engine_move(position& p);
void game_over(position& p);
bool ask_another_game();
void print_board(const position& p);
void print_prospects(double playerProbability);
void print_holes(uint32_t moves);
void print_letters(uint32_t moves);
void start_tick_clock();
void check_tick();
void send_tick();

// The depth after "d" (or an option's argument): leading blanks and a sign,
// digits up to the first other character, none giving 0. Negative depths
// count as 0 and huge ones stop at the largest.
uint32_t parse_depth(const char* text);
// A move answer read as a decimal integer: the hole bit for 1 to 6, else 0.
uint32_t parse_move(const char* text);
