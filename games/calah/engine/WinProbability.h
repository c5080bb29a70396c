#pragma once
// The engine's leaf evaluation: ten features of a position fed to a fixed
// decision tree of threshold tests, whose leaves hold the probability that the
// side to move wins. The tree is walked through a small value runtime (numbers
// with a missing-value convention, and texts) that checks itself once per
// process before the first evaluation.

#include <cstdint>

struct position;

struct win_features {
    int pass_pending;
    double own_store;
    double opp_store;
    double own_active;
    double opp_active;
    double capture_total;
    double own_first3;
    double own_last3;
    double opp_first3;
    double opp_last3;
};

win_features extract_features(const position& p);
double win_probability(const win_features& features);

// The value runtime.
constexpr double MISSING = 1e30;

struct value {
    double number;
    const char* text;   // null for a number
};

bool is_missing(double x);
value value_from_number(double x);
value value_from_int(int n);
value value_from_text(const char* s);
double value_number(const value& v);
bool value_truth(const value& v);
value value_greater(const value& a, const value& b);
bool value_equal(const value& a, const value& b);
value value_one_of(const value& v, int n, ...);

// Whether the self-check has run in this process.
bool self_check_done();

// The tree's table: inner nodes test a feature against a threshold (the
// pass-pending flag by itself); leaves hold a probability.
enum win_feature : int8_t {
    kWinLeaf = -1,
    kWinPassPending = 0,
    kWinOwnStore,
    kWinOppStore,
    kWinOwnActive,
    kWinOppActive,
    kWinCaptureTotal,
    kWinOwnFirst3,
    kWinOwnLast3,
    kWinOppFirst3,
    kWinOppLast3,
};

struct WinTreeNode {
    win_feature feature;
    int8_t threshold;
    int16_t ifTrue;
    int16_t ifFalse;
    double probability;
};

// The table, root first.
const WinTreeNode* win_tree(int* count);
