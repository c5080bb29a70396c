/*
 * Estimates how likely the side to move is to win. extract_features boils the board down to ten
 * numbers, and win_probability follows kTree from row 0, one test per inner row, until it reaches
 * a leaf and returns that row's probability. The threshold tests run on value objects, where a
 * missing number makes a comparison false instead of failing. The first evaluation runs
 * self_check, which ends the process if the value functions misbehave; sSelfCheckDone remembers
 * that it ran.
 */
#include "WinProbability.h"

#include "Rules.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ifTrue and ifFalse are indexes into this array, so moving or inserting a row means renumbering
// the links to it.
const WinTreeNode kTree[] = {
#include "WinTree.inc"
};

bool sSelfCheckDone = false;

void self_check()
{
    sSelfCheckDone = true;
    const char* colours[] = {"red", "green", "blue"};
    for (const char* colour : colours) {
        // "blue" matches only the third candidate, so va_arg has to step correctly over whole
        // value structs.
        value v = value_one_of(value_from_text(colour), 3, value_from_text("red"), value_from_text("green"),
            value_from_text("blue"));
        if (!value_truth(v)) {
            fputs("Fatal error: stdarg.h failure!\n", stderr);
            exit(1);
        }
    }
    if (value_number(value_from_number(5.0)) != 5.0) {
        fputs("Fatal error: failure to convert int arg to double!\n", stderr);
        exit(1);
    }
}

double feature_of(const win_features& f, win_feature which)
{
    switch (which) {
        // win_probability asks for neither of these two: its loop stops at a leaf and tests the
        // pass flag directly.
        case kWinLeaf:
        case kWinPassPending:
            return f.pass_pending;
        case kWinOwnStore:
            return f.own_store;
        case kWinOppStore:
            return f.opp_store;
        case kWinOwnActive:
            return f.own_active;
        case kWinOppActive:
            return f.opp_active;
        case kWinCaptureTotal:
            return f.capture_total;
        case kWinOwnFirst3:
            return f.own_first3;
        case kWinOwnLast3:
            return f.own_last3;
        case kWinOppFirst3:
            return f.opp_first3;
        case kWinOppLast3:
            return f.opp_last3;
    }
    return 0;
}

}   // namespace

bool is_missing(double x)
{
    // The limit lies below MISSING (1e30), so infinity counts as missing too, while NaN does not.
    return x >= 9e29;
}

value value_from_number(double x)
{
    return {is_missing(x) ? MISSING : x, nullptr};
}

value value_from_int(int n)
{
    return {double(n), nullptr};
}

value value_from_text(const char* s)
{
    // Keeps the pointer without copying, so the text must outlive the value. Its number is 0,
    // which makes a text false in value_truth.
    return {0.0, s};
}

double value_number(const value& v)
{
    return is_missing(v.number) ? MISSING : v.number;
}

bool value_truth(const value& v)
{
    return !is_missing(v.number) && v.number != 0.0;
}

value value_greater(const value& a, const value& b)
{
    bool greater = !is_missing(a.number) && !is_missing(b.number) && a.number > b.number;
    return {greater ? 1.0 : 0.0, nullptr};
}

bool value_equal(const value& a, const value& b)
{
    // Only two texts compare by content; a mixed pair falls through to the numbers. Two missing
    // numbers are not equal.
    if (a.text != nullptr && b.text != nullptr)
        return strcmp(a.text, b.text) == 0;
    return !is_missing(a.number) && !is_missing(b.number) && a.number == b.number;
}

value value_one_of(const value& v, int n, ...)
{
    va_list args;
    va_start(args, n);
    bool found = false;
    for (int i = 0; i < n; i++) {
        // The arguments after n must be exactly n value objects; a bare double or string would be
        // misread.
        value candidate = va_arg(args, value);
        if (value_equal(v, candidate))
            found = true;
    }
    va_end(args);
    return {found ? 1.0 : 0.0, nullptr};
}

bool self_check_done()
{
    return sSelfCheckDone;
}

const WinTreeNode* win_tree(int* count)
{
    *count = int(sizeof(kTree) / sizeof(kTree[0]));
    return kTree;
}

win_features extract_features(const position& p)
{
    win_features f {};
    f.pass_pending = p.pass_pending;
    f.own_store = p.holes[6];
    f.opp_store = p.holes[13];
    int capture = 0;
    for (int i = 0; i < 6; i++) {
        int n = p.holes[i];
        if (n > 0)
            f.own_active++;
        if (p.holes[7 + i] > 0)
            f.opp_active++;
        // The last stone of hole i lands on i + n if it stays on the own side. With 2 stones in
        // hole 0 and hole 2 empty, t is 2 and the stones in hole 9 are added. Without n > 0 an
        // empty hole would count itself as its target.
        int t = i + n;
        if (n > 0 && t < 6 && p.holes[t] == 0)
            capture += p.holes[t + 7];
    }
    f.capture_total = capture;
    // Both sides are split by index, so the first three are the own holes farthest from the own
    // calah but the opponent's nearest to its calah.
    f.own_first3 = p.holes[0] + p.holes[1] + p.holes[2];
    f.own_last3 = p.holes[3] + p.holes[4] + p.holes[5];
    f.opp_first3 = p.holes[7] + p.holes[8] + p.holes[9];
    f.opp_last3 = p.holes[10] + p.holes[11] + p.holes[12];
    return f;
}

double win_probability(const win_features& features)
{
    if (!sSelfCheckDone)
        self_check();
    int index = 0;
    while (kTree[index].feature != kWinLeaf) {
        const WinTreeNode& node = kTree[index];
        bool pass = false;
        if (node.feature == kWinPassPending) {
            pass = value_truth(value_from_int(features.pass_pending));
        } else {
            // The test is strict: a feature of 4 against a threshold of 4 takes ifFalse.
            pass = value_truth(value_greater(value_from_number(feature_of(features, node.feature)),
                value_from_number(node.threshold)));
        }
        index = pass ? node.ifTrue : node.ifFalse;
    }
    return value_number(value_from_number(kTree[index].probability));
}
