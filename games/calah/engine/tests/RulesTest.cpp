// The rules against an independent model of the board, the search against a
// plain exhaustive minimax, and the engine's strength against a random player.

#include "Rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace {

position make(std::array<int, 14> holes, int pending = 0)
{
    position p;
    for (int i = 0; i < 14; i++)
        p.holes[i] = uint8_t(holes[i]);
    p.pass_pending = uint8_t(pending);
    return p;
}

// The board as it lies on the table: player A's pits 0-5 and store 6, B's
// pits 7-12 and store 13, stones going up the indices and round; A's pit i
// faces B's pit 12 - i. A free move lets the mover play again.
struct Table {
    std::array<int, 14> pits {3, 3, 3, 3, 3, 3, 0, 3, 3, 3, 3, 3, 3, 0};
    int mover = 0;   // 0 = A, 1 = B

    int Pit(int side, int i) const { return side == 0 ? i : 7 + i; }
    int Store(int side) const { return side == 0 ? 6 : 13; }
    bool Empty(int side) const
    {
        for (int i = 0; i < 6; i++) {
            if (pits[Pit(side, i)] > 0)
                return false;
        }
        return true;
    }
    // Plays the mover's pit i; true when the mover goes again.
    bool Play(int i)
    {
        int at = Pit(mover, i);
        int n = pits[at];
        pits[at] = 0;
        while (n > 0) {
            at = (at + 1) % 14;
            if (at == Store(1 - mover))
                continue;
            pits[at]++;
            n--;
        }
        int first = Pit(mover, 0);
        if (at >= first && at < first + 6 && pits[at] == 1 && pits[12 - at] > 0) {
            pits[Store(mover)] += pits[12 - at] + 1;
            pits[at] = 0;
            pits[12 - at] = 0;
        }
        return at == Store(mover);
    }
    // The side's view in the engine's numbering.
    position View(int side) const
    {
        position p;
        int other = 1 - side;
        for (int i = 0; i < 6; i++) {
            p.holes[i] = uint8_t(pits[Pit(side, i)]);
            p.holes[12 - i] = uint8_t(pits[Pit(other, i)]);
        }
        p.holes[6] = uint8_t(pits[Store(side)]);
        p.holes[13] = uint8_t(pits[Store(other)]);
        p.pass_pending = 0;
        return p;
    }
};

bool same_board(const position& a, const position& b)
{
    return std::equal(a.holes, a.holes + 14, b.holes);
}

}   // namespace

TEST(RulesTest, OpeningAndFreeMove)
{
    position* p = new_position();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(legal_moves(*p), 0x3Fu);
    EXPECT_EQ(count_moves(legal_moves(*p)), 6);
    // Hole 4 (index 3) holds three stones: the last lands in the calah.
    sow(*p, 1u << 3);
    EXPECT_EQ(legal_moves(*p), MOVE_PASS);
    EXPECT_EQ(p->holes[13], 1);   // the mover's calah, now seen from across
    sow(*p, MOVE_PASS);
    EXPECT_EQ(legal_moves(*p), 0x37u);   // back to the first side; hole 4 empty
    delete_position(p);
}

TEST(RulesTest, ThirteenStonesComeRoundAndCapture)
{
    position p = make({13, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 17});
    // Thirteen stones: holes 1-5, calah, 12..7, back into hole 0.
    sow(p, 1u << 0);
    flip_position(p);
    EXPECT_EQ(p.holes[0], 0);
    EXPECT_EQ(p.holes[7], 0);
    EXPECT_EQ(p.holes[6], 1 + 2 + 1);   // one sown, the opposite two and the capturing stone
    EXPECT_EQ(p.holes[13], 17);
}

TEST(RulesTest, SowingSkipsTheOpponentsCalahAndFinishSweeps)
{
    // Nine stones: the calah, 12..7, then holes 0 and 1, where the last
    // one captures the stone sown across in hole 8.
    position p = make({0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 27});
    sow(p, 1u << 5);
    flip_position(p);
    EXPECT_EQ(p.holes[13], 27);
    EXPECT_EQ(p.holes[6], 3);
    EXPECT_EQ(p.holes[12] + p.holes[11] + p.holes[10] + p.holes[9] + p.holes[8] + p.holes[7], 5);
    EXPECT_EQ(p.holes[8], 0);
    EXPECT_EQ(p.holes[0], 1);
    EXPECT_EQ(p.holes[1], 0);

    position empty = make({0, 0, 0, 0, 0, 0, 10, 2, 0, 3, 0, 0, 1, 20});
    EXPECT_EQ(legal_moves(empty), MOVE_FINISH);
    EXPECT_EQ(count_moves(MOVE_FINISH), 1);
    sow(empty, MOVE_FINISH);
    EXPECT_EQ(legal_moves(empty), 0u);
    EXPECT_EQ(empty.holes[6], 26);   // the opponent's calah, seen from its side
}

TEST(RulesTest, PickMovePrefersFreeMovesThenCapturesThenTheHighestHole)
{
    struct Case {
        std::array<int, 14> holes;
        uint32_t expected;
    } cases[] = {
        {{3, 3, 3, 3, 3, 3, 0, 3, 3, 3, 3, 3, 3, 0}, 1u << 3},   // 3 stones from hole 3: free move
        {{1, 0, 0, 0, 0, 2, 0, 0, 5, 0, 0, 0, 0, 28}, 1u << 0},  // hole 0 captures into hole 1
        {{1, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 31}, 1u << 5},  // nothing better: highest
    };
    for (const Case& c : cases) {
        position p = make(c.holes);
        EXPECT_EQ(pick_move(p, legal_moves(p)), c.expected);
    }
    EXPECT_EQ(pick_move(make({}), MOVE_PASS), MOVE_PASS);
    EXPECT_EQ(remove_move(0x3F, 1u << 2), 0x3Bu);
    EXPECT_TRUE(is_legal(make({0, 2, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3, 16}), 0x06));
    EXPECT_FALSE(is_legal(make({0, 2, 0, 0, 0, 0, 0, 3, 3, 3, 3, 3, 3, 16}), 0x05));
    EXPECT_FALSE(is_legal(make({}), 0));
}

TEST(RulesTest, LeafValuesAtTheEdges)
{
    EXPECT_EQ(leaf_value(make({0, 0, 0, 0, 0, 0, 19, 0, 0, 0, 0, 0, 0, 17})), 1.0);
    EXPECT_EQ(leaf_value(make({0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 19})), 0.0);
    EXPECT_EQ(leaf_value(make({0, 0, 0, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 18})), 0.5);
    // 18 in the own calah and none left in the own holes: cannot lose.
    EXPECT_EQ(leaf_value(make({0, 0, 0, 0, 0, 0, 18, 1, 2, 3, 4, 5, 3, 0})), 0.5);
}

TEST(RulesTest, RandomGamesAgreeWithTheTable)
{
    std::mt19937 rng(4711);
    for (int game = 0; game < 2000; game++) {
        Table table;
        position p = table.View(0);
        int side = 0;   // whose view p is
        for (int ply = 0; ply < 400; ply++) {
            uint32_t moves = legal_moves(p);
            if (moves == 0)
                break;
            if (is_pass(moves)) {
                sow(p, moves);
                side = 1 - side;
                continue;
            }
            if (is_finish(moves)) {
                ASSERT_TRUE(table.Empty(side));
                int other = 1 - side;
                for (int i = 0; i < 6; i++) {
                    table.pits[table.Store(other)] += table.pits[table.Pit(other, i)];
                    table.pits[table.Pit(other, i)] = 0;
                }
                sow(p, moves);
                side = 1 - side;
                ASSERT_TRUE(same_board(p, table.View(side)));
                continue;
            }
            std::vector<int> holes;
            for (int i = 0; i < 6; i++) {
                if (moves & (1u << i))
                    holes.push_back(i);
            }
            int i = holes[rng() % holes.size()];
            ASSERT_EQ(table.mover, side);
            bool again = table.Play(i);
            sow(p, 1u << i);
            side = 1 - side;
            ASSERT_EQ(p.pass_pending != 0, again);
            ASSERT_TRUE(same_board(p, table.View(side))) << "game " << game << " ply " << ply;
            if (!again)
                table.mover = 1 - table.mover;
        }
        ASSERT_EQ(legal_moves(p), 0u);
        ASSERT_EQ(p.holes[6] + p.holes[13], 36);
    }
}

namespace {

// The exact value of a position for the side to move: 1 won, 0 lost, 0.5 draw.
double exhaustive(const position& p)
{
    uint32_t moves = legal_moves(p);
    if (moves == 0)
        return p.holes[6] > p.holes[13] ? 1.0 : p.holes[6] < p.holes[13] ? 0.0 : 0.5;
    double best = 0.0;
    for (uint32_t m : {1u, 2u, 4u, 8u, 16u, 32u, MOVE_PASS, MOVE_FINISH}) {
        if (!(moves & m))
            continue;
        position c = p;
        sow(c, m);
        best = std::max(best, 1.0 - exhaustive(c));
    }
    return best;
}

}   // namespace

TEST(RulesTest, FullDepthSearchAgreesWithExhaustiveMinimax)
{
    std::mt19937 rng(99);
    for (int n = 0; n < 300; n++) {
        std::array<int, 14> holes {};
        int onBoard = 1 + int(rng() % 7);
        for (int s = 0; s < onBoard; s++) {
            int h = int(rng() % 12);
            holes[h < 6 ? h : h + 1]++;
        }
        int own = int(rng() % 19);
        own = std::min(own, 36 - onBoard);
        holes[6] = std::min(own, 18);
        holes[13] = 36 - onBoard - holes[6];
        if (holes[13] > 18) {
            holes[6] += holes[13] - 18;
            holes[13] = 18;
        }
        position p = make(holes);
        SCOPED_TRACE(n);
        EXPECT_EQ(search_value(p, 0, 1000, 0.0, 1.0), exhaustive(p));
    }
}

TEST(RulesTest, DepthZeroEvaluatesOnePositionPerMove)
{
    search_depth = 0;
    node_count = 0;
    position* p = new_position();
    uint32_t move = choose_move(*p);
    EXPECT_EQ(node_count, 6u);
    EXPECT_NE(move & 0x3F, 0u);
    delete_position(p);
}

TEST(RulesTest, DepthSixBeatsARandomPlayer)
{
    std::mt19937 rng(2024);
    search_depth = 6;
    int won = 0;
    for (int game = 0; game < 100; game++) {
        position p = make({3, 3, 3, 3, 3, 3, 0, 3, 3, 3, 3, 3, 3, 0});
        bool engineToMove = game % 2 == 0;
        for (;;) {
            uint32_t moves = legal_moves(p);
            if (moves == 0)
                break;
            uint32_t move = moves;
            if (count_moves(moves) >= 2) {
                if (engineToMove) {
                    move = choose_move(p);
                } else {
                    std::vector<uint32_t> holes;
                    for (int i = 0; i < 6; i++) {
                        if (moves & (1u << i))
                            holes.push_back(1u << i);
                    }
                    move = holes[rng() % holes.size()];
                }
            }
            sow(p, move);
            engineToMove = !engineToMove;
        }
        // p is seen by the side that would move next.
        int engine = engineToMove ? p.holes[6] : p.holes[13];
        if (engine > 18)
            won++;
    }
    search_depth = 0;
    EXPECT_GE(won, 95);
}
