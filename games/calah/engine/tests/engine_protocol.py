#!/usr/bin/python3
"""Plays whole games with `engine -g` as the front end would, line by line
through a pseudo-terminal (pexpect), checking every line against the line
protocol: the depth line, board lines of 43 characters, the prompt completed
after the answer, echo and engine-move lines, tick lines answered at once, the
prospects line, the result and "Another game? "."""

import random
import re
import sys

try:
    import pexpect
except ImportError:
    sys.exit("engine_protocol: python3-pexpect is missing (apt-get install python3-pexpect)")

ENGINE = sys.argv[1]
BOARD = re.compile(r"^!( {0,2}\d{1,2}){14}$")
TICK = re.compile(r"^tick [ \d]{10} \d+$")
PROSPECTS = re.compile(r"^You've got a \d\.\d{6} win probability\.  (Har, Har, Har!|Haa!|Right on!||Grumble\.|Damn it\.|You scum\.)$")
RESULT = re.compile(r"^(Game over -- you (won|lost) (\d+)-(\d+)\.|The game is a draw\.)$")


def fail(message):
    sys.exit("engine_protocol: " + message)


def main():
    rng = random.Random(7)
    child = pexpect.spawn(ENGINE, ["-g", "-s", "2"], encoding="latin-1", timeout=30, echo=False)
    child.setecho(False)

    def line():
        child.expect("\r\n")
        return child.before

    if line() != "Using a search depth of 2.":
        fail("no depth line")
    games = 0
    board = None
    while games < 3:
        text = line()
        if text.startswith("!"):
            if not BOARD.match(text) or len(text) != 43:
                fail("bad board line %r" % text)
            board = [int(text[1 + 3 * k:4 + 3 * k]) for k in range(14)]
            if sum(board) != 36:
                fail("stones lost: %r" % text)
        elif text == "Please enter your move.":
            child.expect_exact("> ")
            playable = [i + 1 for i in range(6) if board[8 + i] > 0]
            # now and then a stray answer first
            if rng.random() < 0.1:
                child.sendline("9")
                if line() != "":
                    fail("prompt not completed")
                if not line().startswith("illegal move (try one of"):
                    fail("no refusal")
                continue
            move = rng.choice(playable)
            child.sendline(str(move))
            if line() != "":
                fail("prompt not completed by a newline")
            if line() != "You move %d" % move:
                fail("no echo")
            if not line().startswith("!"):
                fail("echo not followed by a board line")
            board = None
        elif TICK.match(text):
            child.sendline("")
        elif PROSPECTS.match(text) or text.startswith("I move") or text == "You have another move.":
            pass
        elif RESULT.match(text):
            m = RESULT.match(text)
            if m.group(3) and int(m.group(3)) + int(m.group(4)) != 36:
                fail("result does not add up: %r" % text)
            child.expect_exact("Another game? ")
            games += 1
            child.sendline("y" if games < 3 else "n")
            if line() != "":
                fail("question not completed")
        elif text in ("", "> "):
            pass
        else:
            fail("unknown line %r" % text)
    child.expect(pexpect.EOF)
    child.close()
    if child.exitstatus != 0:
        fail("exit status %r" % child.exitstatus)


if __name__ == "__main__":
    main()
