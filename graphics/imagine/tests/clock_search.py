#!/usr/bin/env python3
"""The Imagine 128 pixel clock searches, written independently of the driver.

Usage: clock_search.py KIND TOP TARGET...   (KIND 4, 9_10 or 11; TOP the
synthesiser's top in Hz for 9_10, ignored otherwise). Prints one line per
target: "word frequency n m p" (frequency -1 when no setting is accepted).
"""
import sys


def better(f, cf, best, target):
    # Errors within 400 Hz count as equal; then the higher comparison
    # frequency wins.
    e = abs(f - target)
    big_e = abs(best[0] - target)
    return e < big_e + 400 and (cf > best[1] or e + 400 < big_e)


def search_4(target, _top):
    best = [-1, -1, 0, 0, 0, 0]
    for n in range(3, 29):
        cf = 14318180 // n
        if not 500000 < cf < 3380000:
            continue
        for m in range(3, 129):
            v = cf * m * 8
            if not 100000000 <= v <= 220000000:
                continue
            for p in range(4):
                f = v >> p
                if better(f, cf, best, target):
                    best = [f, cf, ((m - 2) << 16) + ((n - 2) << 8) + p, n, m, p]
    return best


def search_11(target, _top):
    best = [-1, -1, 0, 0, 0, 0]
    for n in range(2, 26):
        cf = 14318180 // n
        if not 500000 < cf < 3380000:
            continue
        m_max = min((27500000 * n) // 14318180 + 2, 64)
        for m in range(2, m_max + 1):
            v = ((14318180 * m) // n) * 8
            if not 100000000 <= v <= 220000000:
                continue
            for p in range(4):
                f = v >> p
                if better(f, cf, best, target):
                    word = (((65 - m) << 16) + ((65 - n) << 8) + p) | 0x80BC
                    best = [f, cf, word, n, m, p]
    return best


def search_9_10(target, top):
    best = [-1, -1, 0, 0, 0, 0]
    for p in range(4):
        for n in range(2, 32):
            cf = 25175000 // n
            if p < 3:
                cf >>= 1
            if not 1000000 < cf < 3380000:
                continue
            for m in range(65, 129):
                v = cf * m
                if not 65000000 <= v <= top:
                    continue
                f = v >> (2 - p) if p < 2 else v
                if better(f, cf, best, target):
                    best = [f, cf, (p << 6) + (n << 8) + (m - 65), n, m, p]
    return best


def main():
    kind, top = sys.argv[1], int(sys.argv[2])
    search = {"4": search_4, "11": search_11, "9_10": search_9_10}[kind]
    for target in sys.argv[3:]:
        f, _cf, word, n, m, p = search(int(target), top)
        print(word, f, n, m, p)


main()
