/*
 * Holds the board rules, the valuation of positions and the search for the engine's move. A
 * position is seen from the side to move: holes 0 to 5 and store 6 are its own, 7 to 12 and store
 * 13 the opponent's, and hole i faces hole i + 7. sow plays a move and turns the board, so
 * search_value treats both sides alike by taking 1 minus the child's value. choose_move starts
 * that search at the root, and leaf_value ends its branches.
 */
#include "Rules.h"

#include "WinProbability.h"

#include <new>

uint32_t search_depth = 0;
uint32_t node_count = 0;
void (*leaf_hook)() = nullptr;
void (*prospects_hook)(double) = nullptr;

namespace {

// The path runs 0 to 5, store 6, 12 down to 7, then 0 again, so sowing skips the opponent's store
// 13.
int next_hole(int i)
{
    if (i < 6)
        return i + 1;
    if (i == 6)
        return 12;
    if (i == 7)
        return 0;
    return i - 1;
}

// __builtin_ctz is undefined for 0, so callers must rule out an empty mask first.
int lowest_bit(uint32_t moves)
{
    return __builtin_ctz(moves);
}

}   // namespace

position* new_position()
{
    position* p = new (std::nothrow) position;
    if (p == nullptr)
        return nullptr;
    for (int i = 0; i < 14; i++)
        p->holes[i] = (i == 6 || i == 13) ? 0 : 3;
    p->pass_pending = 0;
    return p;
}

void delete_position(position* p)
{
    delete p;
}

uint32_t legal_moves(const position& p)
{
    // A pending pass overrides the stones on the board: the other side has earned another turn.
    if (p.pass_pending)
        return MOVE_PASS;
    uint32_t moves = 0;
    for (int i = 0; i < 6; i++) {
        if (p.holes[i] > 0)
            moves |= 1u << i;
    }
    if (moves != 0)
        return moves;
    for (int i = 7; i < 13; i++) {
        if (p.holes[i] > 0)
            return MOVE_FINISH;
    }
    return 0;
}

int count_moves(uint32_t moves)
{
    if (moves == 0)
        return 0;
    if (moves == MOVE_PASS || moves == MOVE_FINISH)
        return 1;
    return __builtin_popcount(moves & 0x3F);
}

bool is_pass(uint32_t moves)
{
    return moves == MOVE_PASS;
}

bool is_finish(uint32_t moves)
{
    return moves == MOVE_FINISH;
}

bool is_legal(const position& p, uint32_t moves)
{
    if (moves == 0)
        return false;
    uint32_t legal = legal_moves(p);
    return (legal & (1u << lowest_bit(moves))) != 0;
}

void flip_position(position& p)
{
    // Swapping 0 with 12 and 5 with 7 keeps facing holes facing and lets the new mover sow toward
    // 6 as well. pass_pending is left alone.
    for (int i = 0; i < 6; i++) {
        uint8_t t = p.holes[i];
        p.holes[i] = p.holes[12 - i];
        p.holes[12 - i] = t;
    }
    uint8_t t = p.holes[6];
    p.holes[6] = p.holes[13];
    p.holes[13] = t;
}

void copy_position(position& destination, const position& source)
{
    destination = source;
}

void sow(position& p, uint32_t move)
{
    p.pass_pending = 0;
    if (move == MOVE_FINISH) {
        for (int i = 7; i < 13; i++) {
            p.holes[13] += p.holes[i];
            p.holes[i] = 0;
        }
    } else if (move != MOVE_PASS && move != 0) {
        int i = lowest_bit(move);
        int n = p.holes[i];
        p.holes[i] = 0;
        int h = i;
        for (; n > 0; n--) {
            h = next_hole(h);
            p.holes[h]++;
        }
        // A capture; 13 or more stones come round to their own, emptied
        // hole and may capture from it too.
        if (h < 6 && p.holes[h] == 1 && p.holes[h + 7] > 0) {
            // With 4 stones opposite the store gains 5, the capturing stone included.
            p.holes[6] += p.holes[h + 7] + 1;
            p.holes[h] = 0;
            p.holes[h + 7] = 0;
        } else if (h == 6) {
            p.pass_pending = 1;
        }
    }
    flip_position(p);
}

uint32_t pick_move(const position& p, uint32_t moves)
{
    if (moves == 0 || moves == MOVE_PASS || moves == MOVE_FINISH)
        return moves;
    // First choice is a hole whose last stone reaches the store, such as hole 4 with 2 stones,
    // then a capture. Good moves tried early make cutoffs in search_value likelier.
    for (int i = 5; i >= 0; i--) {
        if ((moves & (1u << i)) && p.holes[i] == 6 - i)
            return 1u << i;
    }
    for (int i = 5; i >= 0; i--) {
        if (!(moves & (1u << i)))
            continue;
        int t = i + p.holes[i];
        if (t < 6 && p.holes[t] == 0 && p.holes[t + 7] > 0)
            return 1u << i;
    }
    for (int i = 5; i >= 0; i--) {
        if (moves & (1u << i))
            return 1u << i;
    }
    return moves;
}

uint32_t remove_move(uint32_t moves, uint32_t move)
{
    return moves & ~move;
}

double leaf_value(const position& p)
{
    node_count++;
    if (leaf_hook != nullptr)
        leaf_hook();
    int own = p.holes[6];
    int opp = p.holes[13];
    // The board starts with 12 * 3 = 36 stones, so 19 in a store decide the game.
    if (own > 18)
        return 1.0;
    if (opp > 18)
        return 0.0;
    if (own + opp == 36)
        return 0.5;
    double r = win_probability(extract_features(p));
    // With 18 stored the mover can no longer lose, so a lower estimate is raised to a draw.
    if (own == 18 && r < 0.5)
        return 0.5;
    if (opp == 18 && r > 0.5)
        return 0.5;
    return r;
}

// Returns the mover's winning chance within the window a to b. A pass uses up a level like any
// other move.
double search_value(const position& p, uint32_t level, uint32_t limit, double a, double b)
{
    if (level >= limit)
        return leaf_value(p);
    uint32_t moves = legal_moves(p);
    if (count_moves(moves) == 0)
        return leaf_value(p);
    while (moves != 0) {
        uint32_t m = pick_move(p, moves);
        moves = remove_move(moves, m);
        position child = p;
        sow(child, m);
        // The window is mirrored for the opponent: 0.3 to 0.8 becomes 0.2 to 0.7.
        double r = search_value(child, level + 1, limit, 1.0 - b, 1.0 - a);
        if (1.0 - r > a)
            a = 1.0 - r;
        if (a >= b)
            return a;
    }
    return a;
}

uint32_t choose_move(const position& p)
{
    uint32_t moves = legal_moves(p);
    uint32_t m = pick_move(p, moves);
    moves = remove_move(moves, m);
    position child = p;
    sow(child, m);
    double best = 1.0 - search_value(child, 0, search_depth, 0.0, 1.0);
    uint32_t chosen = m;
    while (moves != 0) {
        m = pick_move(p, moves);
        moves = remove_move(moves, m);
        child = p;
        sow(child, m);
        // With best at 0.6, a reply worth 0.4 or more to the opponent ends this search. Ties keep
        // the earlier move.
        double v = 1.0 - search_value(child, 0, search_depth, 0.0, 1.0 - best);
        if (v > best) {
            best = v;
            chosen = m;
        }
    }
    if (prospects_hook != nullptr)
        prospects_hook(1.0 - best);
    return chosen;
}
