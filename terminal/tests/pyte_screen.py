"""The independent emulator of the terminal's differential test.

screen COLUMNS ROWS FILE: feeds FILE's bytes (one character per byte) to
pyte and prints the screen: one line per row with the text, then one line
per row with each cell's attributes, then the cursor.

capture COLUMNS ROWS OUTFILE KEYS -- COMMAND...: runs COMMAND on a new
pseudo-terminal of that size, types KEYS (Python escapes, "|" waits 0.5 s)
and writes everything the program printed to OUTFILE.
"""
import os
import select
import sys
import time

COLOURS = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


def screen(columns, rows, path):
    import pyte
    screen = pyte.Screen(columns, rows)
    stream = pyte.Stream(screen)
    with open(path, "rb") as f:
        stream.feed(f.read().decode("latin-1"))
    for y in range(rows):
        print("T" + "".join(screen.buffer[y][x].data for x in range(columns)).rstrip())
    for y in range(rows):
        cells = []
        for x in range(columns):
            c = screen.buffer[y][x]
            fg = "black" if c.fg == "default" else c.fg
            bg = "white" if c.bg == "default" else c.bg
            flags = ("b" if c.bold else "") + ("u" if c.underscore else "") + ("r" if c.reverse else "")
            cells.append("%s/%s/%s" % (fg, bg, flags))
        print("A" + " ".join(cells))
    print("C%d %d" % (screen.cursor.y, screen.cursor.x))


def capture(columns, rows, outfile, keys, command):
    import fcntl
    import pty
    import struct
    import termios
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        os.execvp(command[0], command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    out = bytearray()
    pending = keys.encode().decode("unicode_escape").split("|")
    deadline = time.time() + 20
    next_key = time.time() + 0.5
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            out += data
        elif pending and time.time() >= next_key:
            os.write(fd, pending.pop(0).encode("latin-1"))
            next_key = time.time() + 0.5
    try:
        os.kill(pid, 9)
    except OSError:
        pass
    os.waitpid(pid, 0)
    with open(outfile, "wb") as f:
        f.write(bytes(out))


if __name__ == "__main__":
    if sys.argv[1] == "screen":
        screen(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    elif sys.argv[1] == "capture":
        split = sys.argv.index("--")
        capture(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[split + 1:])
