"""Answers regular-expression search cases with Python's re.

Each input line: pattern-hex text-hex ignorecase backward start bound.
The pattern is already translated to Python syntax. Each output line is
"none" or "start end g1s g1e ... g9s g9e" (-1 for a group that took no part).
"""
import re
import sys

out = []
for line in open(sys.argv[1]):
    fields = line.split()
    pattern = bytes.fromhex(fields[0]) if fields[0] != "-" else b""
    text = bytes.fromhex(fields[1]) if fields[1] != "-" else b""
    icase, backward, start, bound = (int(f) for f in fields[2:6])
    flags = re.M | re.A | (re.I if icase else 0)
    rx = re.compile(pattern, flags)
    found = None
    if backward:
        for p in range(min(start - 1, bound), -1, -1):
            m = rx.match(text, p, bound)
            if m:
                found = m
                break
    else:
        if start <= bound:
            found = rx.search(text, start, bound)
    if found is None:
        out.append("none")
        continue
    spans = [found.start(), found.end()]
    for g in range(1, 10):
        if g <= rx.groups:
            s, e = found.span(g)
        else:
            s, e = -1, -1
        spans += [s, e]
    out.append(" ".join(str(v) for v in spans))
sys.stdout.write("\n".join(out) + "\n")
