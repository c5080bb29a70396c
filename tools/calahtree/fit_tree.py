#!/usr/bin/env python3
"""Fits the calah engine's win-probability tree from seeded self-play.

The tree's top is fixed; below it six subtrees are grown best-first from
positions of self-play games (each labelled with the eventual result for the
side to move), within the engine's rules for the tree: the number of leaves of
each subtree, how many tests each feature may take in all, the largest
threshold of each feature, at most ten tests on a path, and each subtree's
range of leaf values (whose two ends, and the six probabilities the front end
uses as word boundaries, occur among the leaves).

    fit_tree.py [--games N] [--seed S] OUT.inc

writes the table as C++ initialisers of WinTreeNode, root first.
"""

import argparse
import random
import sys

# Feature order of the table (and of the engine's features record).
FEATURES = ["pass_pending", "own_store", "opp_store", "own_active", "opp_active",
            "capture_total", "own_first3", "own_last3", "opp_first3", "opp_last3"]
F = {name: i for i, name in enumerate(FEATURES)}
MAX_THRESHOLD = {"own_store": 22, "opp_store": 22, "own_first3": 7, "opp_last3": 7,
                 "own_last3": 4, "opp_first3": 4, "own_active": 3, "opp_active": 3,
                 "capture_total": 1, "pass_pending": 0}
# Tests each feature takes in the whole tree, and those the fixed top uses.
TOTAL_TESTS = {"own_store": 14, "opp_store": 10, "opp_last3": 10, "own_first3": 10,
               "opp_active": 9, "own_active": 8, "capture_total": 5, "opp_first3": 5,
               "pass_pending": 3, "own_last3": 3}
TOP_TESTS = {"own_store": 3, "own_active": 3, "opp_store": 2, "opp_active": 1}
# name: (leaves, lowest leaf, highest leaf)
SUBTREES = {"S1": (8, 0.5650773, 0.6822), "S2": (7, 0.6279026, 0.7721409),
            "S3": (3, 0.9659775, 1.0), "S4": (13, 0.2520958, 0.4406223),
            "S5": (23, 0.1695906, 0.7056484), "S6": (20, 0.2083333, 0.8861607)}
WORD_BOUNDARIES = [0.3392292, 0.3788793, 0.456533, 0.5598765, 0.6312018, 0.7043011]
TOP_DEPTH = 3   # tests above every subtree
MAX_DEPTH = 10


# --- rules (side to move's view: 0-5 own holes, 6 own calah, 7-12 theirs, 13 theirs)

def next_hole(i):
    if i < 6:
        return i + 1
    if i == 6:
        return 12
    if i == 7:
        return 0
    return i - 1


def legal(board, pending):
    if pending:
        return ["pass"]
    moves = [i for i in range(6) if board[i] > 0]
    if moves:
        return moves
    if any(board[7:13]):
        return ["finish"]
    return []


def play(board, move):
    """Returns the next (board, pending) from the other side's view."""
    b = list(board)
    pending = 0
    if move == "finish":
        b[13] += sum(b[7:13])
        for i in range(7, 13):
            b[i] = 0
    elif move != "pass":
        n, b[move], h = b[move], 0, move
        for _ in range(n):
            h = next_hole(h)
            b[h] += 1
        if h < 6 and b[h] == 1 and b[h + 7] > 0:
            b[6] += b[h + 7] + 1
            b[h] = b[h + 7] = 0
        elif h == 6:
            pending = 1
    # turn the board: hole i and 12 - i change places, and the two calahs
    flipped = [0] * 14
    for i in range(6):
        flipped[i] = b[12 - i]
        flipped[12 - i] = b[i]
    flipped[6], flipped[13] = b[13], b[6]
    return flipped, pending


def features(board, pending):
    capture = 0
    for i in range(6):
        n = board[i]
        t = i + n
        if n > 0 and t < 6 and board[t] == 0:
            capture += board[t + 7]
    return [pending, board[6], board[13], sum(1 for i in range(6) if board[i]),
            sum(1 for i in range(7, 13) if board[i]), capture,
            board[0] + board[1] + board[2], board[3] + board[4] + board[5],
            board[7] + board[8] + board[9], board[10] + board[11] + board[12]]


def greedy_score(board, pending, move):
    after, p = play(board, move)
    # from the mover's view: its calah is now hole 13
    return after[13] - after[6] + (2 if p else 0)


def self_play(rng, games):
    samples = []
    for _ in range(games):
        board, pending = [3] * 6 + [0] + [3] * 6 + [0], 0
        history = []
        side = 0
        skill = (rng.random(), rng.random())
        while True:
            moves = legal(board, pending)
            if not moves:
                break
            history.append((side, features(board, pending), board[6], board[13]))
            if len(moves) > 1 and rng.random() < skill[side]:
                best = max(greedy_score(board, pending, m) for m in moves)
                move = rng.choice([m for m in moves if greedy_score(board, pending, m) == best])
            else:
                move = rng.choice(moves)
            board, pending = play(board, move)
            side ^= 1
        # board is seen by `side`; final sweep is empty already
        mine, theirs = board[6], board[13]
        score = {side: mine, side ^ 1: theirs}
        for s, feats, own, opp in history:
            if own > 18 or opp > 18 or own + opp == 36:
                continue
            a, b = score[s], score[s ^ 1]
            samples.append((feats, 1.0 if a > b else 0.0 if a < b else 0.5))
    return samples


# --- the fixed top: which subtree a sample reaches (None: a fixed leaf)

def subtree_of(f):
    own, opp = f[F["own_store"]], f[F["opp_store"]]
    own_act, opp_act = f[F["own_active"]], f[F["opp_active"]]
    if own > 17:
        if own_act > 0:
            return "S1" if own_act > 1 else "S2"
        return "S3" if own > 18 else None
    if opp > 17:
        return "S4" if opp_act > 0 else None
    return "S5" if opp > 15 else "S6"


class Node:
    def __init__(self, samples, depth):
        self.samples = samples
        self.depth = depth
        self.feature = None
        self.threshold = 0
        self.true = self.false = None
        self.value = None

    def mean(self, fallback):
        if not self.samples:
            return fallback
        return sum(y for _, y in self.samples) / len(self.samples)


def sse(samples):
    if not samples:
        return 0.0
    m = sum(y for _, y in samples) / len(samples)
    return sum((y - m) ** 2 for _, y in samples)


def split_table(node):
    """Per feature, per value: count, sum and sum of squares of the labels."""
    if getattr(node, "hist", None) is None:
        hist = [[[0, 0.0, 0.0] for _ in range(37)] for _ in FEATURES]
        for f, y in node.samples:
            for fi, v in enumerate(f):
                h = hist[fi][min(v, 36)]
                h[0] += 1
                h[1] += y
                h[2] += y * y
        node.hist = hist
    return node.hist


def part_sse(n, s, q):
    return q - s * s / n if n else 0.0


def best_split(node, budget):
    hist = split_table(node)
    total = [sum(h[i] for h in hist[0]) for i in range(3)]
    base = part_sse(*total)
    best = None
    for name, left in budget.items():
        if left <= 0:
            continue
        fi = F[name]
        no = [0, 0.0, 0.0]
        thresholds = [0] if name == "pass_pending" else range(0, MAX_THRESHOLD[name] + 1)
        values = iter(range(37))
        for k in thresholds:
            # samples with value <= k go to the second branch
            for v in values:
                for i in range(3):
                    no[i] += hist[fi][v][i]
                if v == k:
                    break
            yes = [total[i] - no[i] for i in range(3)]
            gain = base - part_sse(*yes) - part_sse(*no)
            key = (round(gain, 9), yes[0] > 0 and no[0] > 0)
            if best is None or key > best[0]:
                best = (key, name, k)
    if best is None:
        return None
    key, name, k = best
    fi = F[name]
    yes = [x for x in node.samples if x[0][fi] > k]
    no = [x for x in node.samples if x[0][fi] <= k]
    return key, name, k, yes, no


def grow(roots, budget):
    quota = {name: SUBTREES[name][0] - 1 for name in roots}
    leaves = {name: [roots[name]] for name in roots}
    while any(quota.values()):
        choice = None
        for name, q in quota.items():
            if q == 0:
                continue
            for leaf in leaves[name]:
                if TOP_DEPTH + leaf.depth >= MAX_DEPTH:
                    continue
                split = best_split(leaf, budget)
                if split is None:
                    continue
                # prefer real gains; among none, the shallowest leaf of the
                # subtree with most splits still to make
                rank = (split[0], q, -leaf.depth)
                if choice is None or rank > choice[0]:
                    choice = (rank, name, leaf, split)
        if choice is None:
            sys.exit("fit_tree: no split possible within the limits")
        _, name, leaf, (_, feature, k, yes, no) = choice
        leaf.feature, leaf.threshold = feature, k
        leaf.true, leaf.false = Node(yes, leaf.depth + 1), Node(no, leaf.depth + 1)
        leaves[name].remove(leaf)
        leaves[name] += [leaf.true, leaf.false]
        budget[feature] -= 1
        quota[name] -= 1
    return leaves


def assign_values(name, leaves, parent_mean, fixed):
    count, low, high = SUBTREES[name]
    assert len(leaves) == count
    for leaf in leaves:
        leaf.value = min(max(leaf.mean(parent_mean), low), high)
    ordered = sorted(leaves, key=lambda l: l.value)
    ordered[0].value, ordered[-1].value = low, high
    taken = {id(ordered[0]), id(ordered[-1])}
    for w in fixed:
        if not low < w < high:
            continue
        free = [l for l in leaves if id(l) not in taken]
        if not free:
            continue
        nearest = min(free, key=lambda l: abs(l.value - w))
        nearest.value = w
        taken.add(id(nearest))
    return taken


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--games", type=int, default=6000)
    ap.add_argument("--seed", type=int, default=1998)
    ap.add_argument("out")
    args = ap.parse_args()

    rng = random.Random(args.seed)
    samples = self_play(rng, args.games)
    routed = {name: [] for name in SUBTREES}
    for s in samples:
        st = subtree_of(s[0])
        if st:
            routed[st].append(s)
    # S3 holds positions the search never asks for (own calah above 18):
    # they are won, with a little less for a pending pass.
    routed["S3"] = [([p, 19 + e, 0, 1, 1, 0, 1, 0, 1, 0], 1.0 - 0.03 * p)
                    for p in (0, 1) for e in range(3)]

    budget = {k: TOTAL_TESTS[k] - TOP_TESTS.get(k, 0) for k in TOTAL_TESTS}
    roots = {name: Node(routed[name], 0) for name in SUBTREES}
    leaves = grow(roots, budget)
    assert all(v == 0 for v in budget.values()), budget

    # Word boundaries go to the subtrees that hold most leaves around them.
    pending = list(WORD_BOUNDARIES)
    for name in ["S4", "S2", "S6", "S5", "S1", "S3"]:
        mean = roots[name].mean(sum(SUBTREES[name][1:]) / 2)
        mine = [w for w in pending if SUBTREES[name][1] < w < SUBTREES[name][2]]
        assign_values(name, leaves[name], mean, mine[:max(0, SUBTREES[name][0] - 2)])
        values = {l.value for l in leaves[name]}
        pending = [w for w in pending if w not in values]
    assert not pending, pending

    # Flatten: the fixed top, then the subtrees where they hang.
    table = []

    def emit_leaf(value):
        table.append(("leaf", None, 0, -1, -1, value))
        return len(table) - 1

    def emit_test(feature, k):
        table.append(["test", feature, k, -1, -1, 0.0])
        return len(table) - 1

    def emit_node(node):
        if node.feature is None:
            return emit_leaf(node.value)
        i = emit_test(node.feature, node.threshold)
        table[i][3] = emit_node(node.true)
        table[i][4] = emit_node(node.false)
        return i

    def test(feature, k, yes, no):
        i = emit_test(feature, k)
        table[i][3] = yes()
        table[i][4] = no()
        return i

    test("own_store", 17,
         lambda: test("own_active", 0,
                      lambda: test("own_active", 1, lambda: emit_node(roots["S1"]), lambda: emit_node(roots["S2"])),
                      lambda: test("own_store", 18, lambda: emit_node(roots["S3"]), lambda: emit_leaf(0.5))),
         lambda: test("opp_store", 17,
                      lambda: test("opp_active", 0,
                                   lambda: emit_node(roots["S4"]),
                                   lambda: test("own_active", 0,
                                                lambda: test("own_store", 13, lambda: emit_leaf(0.3576833),
                                                             lambda: emit_leaf(0.2697837)),
                                                lambda: emit_leaf(0.00450742))),
                      lambda: test("opp_store", 15, lambda: emit_node(roots["S5"]), lambda: emit_node(roots["S6"]))))

    names = {i: "kWin" + "".join(p.capitalize() for p in n.split("_")) for i, n in enumerate(FEATURES)}
    with open(args.out, "w") as out:
        out.write("// Made by tools/calahtree/fit_tree.py --games %d --seed %d from %d positions\n"
                  "// of seeded self-play; do not edit by hand.\n" % (args.games, args.seed, len(samples)))
        for kind, feature, k, yes, no, value in table:
            if kind == "leaf":
                out.write("    {kWinLeaf, 0, -1, -1, %.8g},\n" % value)
            else:
                out.write("    {%s, %d, %d, %d, 0.0},\n" % (names[F[feature]], k, yes, no))


if __name__ == "__main__":
    main()
