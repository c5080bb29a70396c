#!/usr/bin/env python3
"""Compares the words of two page dumps in order.

usage: compare_words.py RULES PEER OURS PEERFILE

RULES is the differences file: lines "PEER drop REGEX  # reason" remove the
peer's own tokens (its bullets, button labels) before the comparison, and a
line "PEER cover FRACTION  # reason" is the least share of each side's words
that must match in order. Prints the matched shares and the first
differences; exits 1 when a share is below the rule's."""
import difflib
import re
import sys

rules_path, peer, ours_path, peer_path = sys.argv[1:5]
drops, cover = [], 1.0
for line in open(rules_path, encoding="utf-8"):
    line = line.strip()
    if not line or line.startswith("#"):
        continue
    name, kind, value = line.split(None, 2)
    if name != peer:
        continue
    if kind == "drop":
        drops.append(re.compile(value))
    elif kind == "cover":
        cover = float(value)


def words(path, dropping):
    text = open(path, encoding="utf-8", errors="replace").read()
    out = []
    for word in re.findall(r"[^\s\u2500-\u257f]+", text):
        if dropping and any(d.fullmatch(word) for d in drops):
            continue
        out.extend(re.findall(r"[A-Za-z0-9]+", word))
    return out


ours = words(ours_path, False)
theirs = words(peer_path, True)
matcher = difflib.SequenceMatcher(None, ours, theirs, autojunk=False)
matched = sum(block.size for block in matcher.get_matching_blocks())
a = matched / max(1, len(ours))
b = matched / max(1, len(theirs))
print(f"{peer}: {len(ours)} words of ours, {len(theirs)} of theirs, {matched} in order ({a:.4f}, {b:.4f})")
shown = 0
for tag, i1, i2, j1, j2 in matcher.get_opcodes():
    if tag != "equal" and shown < 8:
        shown += 1
        print(f"  {tag}: ours {ours[i1:i2][:10]} theirs {theirs[j1:j2][:10]}")
sys.exit(0 if a >= cover and b >= cover else 1)
