#pragma once
// The rules of calah as the engine plays them, and its depth-limited search.
//
// A position is always seen from the side to move: holes 0-5 are its own (0 is
// the farthest from its calah), 6 its calah, 7-12 the opponent's (7 + i lies
// across from own hole i) and 13 the opponent's calah. Stones travel 0..5, 6,
// 12..7, 0; the opponent's calah is never sown. After every move the board is
// turned to the other side's view.
//
// Moves and sets of moves are 32-bit masks: bit i sows own hole i, MOVE_PASS
// hands the turn back after a free move, MOVE_FINISH sweeps the opponent's
// stones into its calah once the own holes are empty. An empty set ends the
// game.
//
// Values are the probability that the side to move wins; the other side's is
// 1 minus it. The search settings and counters are process-wide.

#include <cstdint>

constexpr uint32_t MOVE_PASS = 0x40;
constexpr uint32_t MOVE_FINISH = 0x80;

struct position {
    uint8_t holes[14];
    uint8_t pass_pending;
};

// Settings and counters of the search.
extern uint32_t search_depth;
extern uint32_t node_count;

// A new game's position (3 stones in each hole), or null without memory.
position* new_position();
void delete_position(position* p);

uint32_t legal_moves(const position& p);
int count_moves(uint32_t moves);
bool is_pass(uint32_t moves);
bool is_finish(uint32_t moves);
bool is_legal(const position& p, uint32_t moves);
void sow(position& p, uint32_t move);
uint32_t pick_move(const position& p, uint32_t moves);
uint32_t remove_move(uint32_t moves, uint32_t move);
uint32_t choose_move(const position& p);
double search_value(const position& p, uint32_t level, uint32_t limit, double a, double b);
double leaf_value(const position& p);
void flip_position(position& p);
void copy_position(position& destination, const position& source);

// Called by leaf_value for every evaluated position (the dialogue's tick
// clock); null by default.
extern void (*leaf_hook)();
// Called by choose_move with the opponent's probability of winning (the
// dialogue's prospects line); null by default.
extern void (*prospects_hook)(double playerProbability);
