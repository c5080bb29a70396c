// The evaluator's tree against the facts it must hold, and the value runtime.

#include "Rules.h"
#include "WinProbability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Tallies one subtree: node counts, depth, tests per feature and leaf values. The tallies add up
// over calls to Visit, so each check starts from a fresh Walk.
struct Walk {
    Walk(const WinTreeNode* t, int n) : tree(t), count(n) {}
    const WinTreeNode* tree;
    int count;
    int inner = 0;
    int leaves = 0;
    int deepest = 0;
    std::map<int, int> tests;
    std::map<int, int> largest;
    std::vector<double> values;

    // A fatal assertion returns from the current call alone. A bad index is therefore reported and
    // its branch dropped before the table is read, while the rest of the walk goes on. The caller
    // passes depth 0 for its starting node.
    void Visit(int index, int depth)
    {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, count);
        const WinTreeNode& n = tree[index];
        if (n.feature == kWinLeaf) {
            leaves++;
            values.push_back(n.probability);
            deepest = std::max(deepest, depth);
            return;
        }
        inner++;
        tests[n.feature]++;
        // The map creates a missing entry as 0, so a recorded maximum is never below 0.
        largest[n.feature] = std::max(largest[n.feature], int(n.threshold));
        Visit(n.ifTrue, depth + 1);
        Visit(n.ifFalse, depth + 1);
    }
};

// The index reached by following the branches (true = first) from the root.
int follow(const WinTreeNode* tree, std::initializer_list<bool> path)
{
    // An empty path stays at the root, index 0. The path must not run on past a leaf, because the
    // node kind is not looked at here.
    int i = 0;
    for (bool b : path)
        i = b ? tree[i].ifTrue : tree[i].ifFalse;
    return i;
}

// Values come in visiting order, first branch before second. A leaf as the start gives a list of
// one.
std::vector<double> leaves_below(const WinTreeNode* tree, int count, int index)
{
    Walk w(tree, count);
    w.Visit(index, 0);
    return w.values;
}

// Indices 0 to 5 are the own holes, 6 the own calah, 7 to 12 the opponent's holes and 13 its
// calah. Counts must fit in a byte.
position make(std::array<int, 14> holes)
{
    position p {};
    for (int i = 0; i < 14; i++)
        p.holes[i] = uint8_t(holes[i]);
    return p;
}

}   // namespace

TEST(WinProbabilityTest, TreeHasTheStatedShape)
{
    int count = 0;
    const WinTreeNode* tree = win_tree(&count);
    Walk w(tree, count);
    w.Visit(0, 0);
    // With two children per inner node there is one leaf more than inner nodes: 77 + 1 = 78.
    // Together they make 155, the size of the table, so an entry that is never reached would show
    // up here.
    EXPECT_EQ(w.inner, 77);
    EXPECT_EQ(w.leaves, 78);
    EXPECT_EQ(count, 155);
    EXPECT_LE(w.deepest, 10);

    std::map<int, int> tests = {{kWinOwnStore, 14}, {kWinOppStore, 10}, {kWinOppLast3, 10},
        {kWinOwnFirst3, 10}, {kWinOppActive, 9}, {kWinOwnActive, 8}, {kWinCaptureTotal, 5},
        {kWinOppFirst3, 5}, {kWinPassPending, 3}, {kWinOwnLast3, 3}};
    // Comparing whole maps also catches a feature that is tested but not listed. The listed counts
    // add up to the 77 inner nodes.
    EXPECT_EQ(w.tests, tests);
    std::map<int, int> largest = {{kWinOwnStore, 22}, {kWinOppStore, 22}, {kWinOwnFirst3, 7},
        {kWinOppLast3, 7}, {kWinOwnLast3, 4}, {kWinOppFirst3, 4}, {kWinOwnActive, 3},
        {kWinOppActive, 3}, {kWinCaptureTotal, 1}};
    // These are upper bounds and not exact maxima. A feature absent from the tree would read as 0
    // and pass.
    for (auto [feature, k] : largest)
        EXPECT_LE(w.largest[feature], k) << feature;
    // Exact comparison works because leaf values are constants that no arithmetic has touched.
    EXPECT_EQ(*std::min_element(w.values.begin(), w.values.end()), 0.00450742);
    EXPECT_EQ(*std::max_element(w.values.begin(), w.values.end()), 1.0);
    for (double boundary : {0.3392292, 0.3788793, 0.456533, 0.5598765, 0.6312018, 0.7043011})
        EXPECT_NE(std::find(w.values.begin(), w.values.end(), boundary), w.values.end()) << boundary;
}

TEST(WinProbabilityTest, TopOfTheTreeAndItsSubtrees)
{
    int count = 0;
    const WinTreeNode* tree = win_tree(&count);
    struct Test {
        std::initializer_list<bool> path;
        win_feature feature;
        int threshold;
    } tests[] = {
        {{}, kWinOwnStore, 17},
        {{true}, kWinOwnActive, 0},
        {{true, true}, kWinOwnActive, 1},
        {{true, false}, kWinOwnStore, 18},
        {{false}, kWinOppStore, 17},
        {{false, true}, kWinOppActive, 0},
        {{false, true, false}, kWinOwnActive, 0},
        {{false, true, false, true}, kWinOwnStore, 13},
        {{false, false}, kWinOppStore, 15},
    };
    // Checks the feature and threshold at fixed places, so that swapped branches or a shifted
    // index show up even when the totals still agree.
    for (const Test& t : tests) {
        const WinTreeNode& n = tree[follow(tree, t.path)];
        EXPECT_EQ(n.feature, t.feature);
        EXPECT_EQ(n.threshold, t.threshold);
    }
    struct Leaf {
        std::initializer_list<bool> path;
        double value;
    } leaves[] = {
        {{true, false, false}, 0.5},
        {{false, true, false, true, true}, 0.3576833},
        {{false, true, false, true, false}, 0.2697837},
        {{false, true, false, false}, 0.00450742},
    };
    for (const Leaf& l : leaves) {
        const WinTreeNode& n = tree[follow(tree, l.path)];
        EXPECT_EQ(n.feature, kWinLeaf);
        EXPECT_EQ(n.probability, l.value);
    }
    // Together with the four single leaves above, these subtrees cover the whole tree: 8 + 7 + 3 +
    // 13 + 23 + 20 = 74, and 74 + 4 = 78.
    struct Subtree {
        std::initializer_list<bool> path;
        size_t leaves;
        double low, high;
    } subtrees[] = {
        {{true, true, true}, 8, 0.5650773, 0.6822},
        {{true, true, false}, 7, 0.6279026, 0.7721409},
        {{true, false, true}, 3, 0.9659775, 1.0},
        {{false, true, true}, 13, 0.2520958, 0.4406223},
        {{false, false, true}, 23, 0.1695906, 0.7056484},
        {{false, false, false}, 20, 0.2083333, 0.8861607},
    };
    for (const Subtree& s : subtrees) {
        std::vector<double> v = leaves_below(tree, count, follow(tree, s.path));
        EXPECT_EQ(v.size(), s.leaves);
        EXPECT_EQ(*std::min_element(v.begin(), v.end()), s.low);
        EXPECT_EQ(*std::max_element(v.begin(), v.end()), s.high);
    }
}

// Both positions end at leaves that the test above pins by path. In the first, 18 > 17 holds, no
// own hole is active and 18 > 18 fails: true, false, false gives 0.5. In the second, 14 > 17
// fails, 18 > 17 holds, the opponent has no active hole, the own side has four, and 14 > 13 holds.
TEST(WinProbabilityTest, StatedPositions)
{
    // 18 in the own calah, none in the own holes.
    EXPECT_EQ(win_probability(extract_features(make({0, 0, 0, 0, 0, 0, 18, 3, 3, 3, 3, 3, 3, 0}))), 0.5);
    // 18 in the opponent's calah, its holes empty, 14 in the own calah and 4 in the own holes.
    EXPECT_EQ(win_probability(extract_features(make({1, 1, 1, 1, 0, 0, 14, 0, 0, 0, 0, 0, 0, 18}))), 0.3576833);
    EXPECT_TRUE(self_check_done());
}

TEST(WinProbabilityTest, FeaturesOfAPosition)
{
    // Hole 0 (1 stone) lands in empty hole 1 across from 4; hole 2 (2 stones)
    // lands in empty hole 4 across from 2.
    win_features f = extract_features(make({1, 0, 2, 5, 0, 3, 7, 1, 4, 1, 0, 2, 5, 5}));
    // Active means not empty: own holes 0, 2, 3 and 5 count, and the calahs do not.
    EXPECT_EQ(f.own_active, 4);
    EXPECT_EQ(f.opp_active, 5);
    // Holes 3 and 5 would both sow past the own calah to index 8, so they add no capture.
    EXPECT_EQ(f.capture_total, 4 + 2);
    // The sums are 1 + 0 + 2, 5 + 0 + 3, 1 + 4 + 1 and 0 + 2 + 5.
    EXPECT_EQ(f.own_first3, 3);
    EXPECT_EQ(f.own_last3, 8);
    EXPECT_EQ(f.opp_first3, 6);
    EXPECT_EQ(f.opp_last3, 7);
}

TEST(WinProbabilityTest, ValueRuntime)
{
    // The limit itself, 9e29, already counts as missing.
    EXPECT_TRUE(is_missing(9e29));
    EXPECT_FALSE(is_missing(8.9e29));
    // Any number in the missing range reads back as the one MISSING value.
    EXPECT_EQ(value_number(value_from_number(9.5e29)), MISSING);
    // A missing operand makes the comparison 0, although 9e29 is the larger number.
    EXPECT_EQ(value_greater(value_from_number(9e29), value_from_number(1)).number, 0.0);
    EXPECT_EQ(value_greater(value_from_number(2), value_from_number(9e29)).number, 0.0);
    EXPECT_EQ(value_greater(value_from_number(2), value_from_number(1)).number, 1.0);
    // Missing is false in spite of being a nonzero number, while negative numbers are true.
    EXPECT_FALSE(value_truth(value_from_number(MISSING)));
    EXPECT_FALSE(value_truth(value_from_int(0)));
    EXPECT_TRUE(value_truth(value_from_int(-3)));
    EXPECT_TRUE(value_equal(value_from_text("red"), value_from_text("red")));
    // One text is a prefix of the other, so the lengths have to count as well.
    EXPECT_FALSE(value_equal(value_from_text("red"), value_from_text("re")));
    // Missing is not equal even to itself.
    EXPECT_FALSE(value_equal(value_from_number(MISSING), value_from_number(MISSING)));
    // The second argument is the number of candidates that follow it and must be kept in step with
    // them.
    EXPECT_TRUE(value_truth(value_one_of(value_from_int(2), 2, value_from_int(1), value_from_int(2))));
    EXPECT_FALSE(value_truth(value_one_of(value_from_int(3), 2, value_from_int(1), value_from_int(2))));
}
