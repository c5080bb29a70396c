#!/usr/bin/env python3
"""A Hayes-style modem for the dialer's tests, on the far end of a serial
port (a host pty). In command mode it answers AT commands with OK; a dial
command (ATD...) answers CONNECT and, with --user, a login dialogue
("login:", "Password:") follows. Then it is in data mode: the bytes are
carried to and from a pty of its own (--peer-pty names a file that gets
that pty's path, for pppd on the other side), or echoed back without one.
"+++" framed by a second of silence returns to command mode; ATH hangs up.
--first-answer replaces the OK to the first command (empty: no answer at
all), --answer-delay waits before every answer in command mode.
Every event goes to the --log file, one line each: CMD <line>, DIAL
<number>, LOGIN ok|bad <user>, DATA, ESCAPE, HANGUP, REOPEN."""

import argparse
import os
import pty
import select
import sys
import termios
import time
import tty


def raw(fd):
    # Now, not after a flush: what the system sent before the modem came
    # up is still read.
    tty.setraw(fd, termios.TCSANOW)
    attributes = termios.tcgetattr(fd)
    attributes[3] &= ~termios.ECHO
    termios.tcsetattr(fd, termios.TCSANOW, attributes)


class Modem:
    def __init__(self, args):
        self.args = args
        self.port = -1
        self.peer = -1
        self.input = b""
        self.commands = 0
        self.log = open(args.log, "a", buffering=1)
        if args.peer_pty:
            self.peer, slave = pty.openpty()
            raw(slave)
            name = os.ttyname(slave)
            self.peer_slave = slave
            with open(args.peer_pty + ".new", "w") as f:
                f.write(name)
            os.rename(args.peer_pty + ".new", args.peer_pty)

    def note(self, text):
        self.log.write(text + "\n")

    def open_port(self):
        """(Re)opens the port's far end; each open of the port makes a new pty."""
        if self.port >= 0:
            os.close(self.port)
            self.port = -1
        while self.port < 0:
            try:
                self.port = os.open(os.path.realpath(self.args.port), os.O_RDWR | os.O_NOCTTY)
                raw(self.port)
            except OSError:
                time.sleep(0.05)

    def read_port(self, timeout):
        ready, _, _ = select.select([self.port], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.port, 4096)
        except OSError:
            data = b""
        if not data:
            # The port was closed on our side: wait for it to be opened again.
            self.note("REOPEN")
            self.input = b""
            self.open_port()
        return data

    def send(self, text):
        try:
            os.write(self.port, text if isinstance(text, bytes) else text.encode())
        except OSError:
            pass

    def read_line(self):
        """A line ended by a carriage return (line feeds dropped); bytes
        after it stay for the next line."""
        while b"\r" not in self.input:
            self.input += self.read_port(1.0)
        line, self.input = self.input.split(b"\r", 1)
        return line.replace(b"\n", b"").decode(errors="replace")

    def login(self):
        self.send("\r\nlogin: ")
        user = ""
        while not user:
            user = self.read_line()
        self.send("\r\nPassword: ")
        password = self.read_line()
        if user == self.args.user and password == self.args.password:
            self.note("LOGIN ok")
            self.send("\r\nStarting PPP\r\n")
            return True
        self.note("LOGIN bad " + user)
        self.send("\r\nLogin incorrect\r\n")
        return False

    def data_mode(self):
        self.note("DATA")
        if self.input:
            data, self.input = self.input, b""
            os.write(self.peer, data) if self.peer >= 0 else self.send(data)
        if self.peer >= 0:
            # Whatever the peer said while nobody listened is dropped.
            while select.select([self.peer], [], [], 0)[0]:
                os.read(self.peer, 4096)
        last = time.monotonic()
        pending = b""
        while True:
            sources = [self.port] + ([self.peer] if self.peer >= 0 else [])
            ready, _, _ = select.select(sources, [], [], 0.1)
            now = time.monotonic()
            if pending == b"+++" and now - last >= 1.0:
                self.note("ESCAPE")
                self.send("\r\nOK\r\n")
                return
            if self.port in ready:
                try:
                    data = os.read(self.port, 4096)
                except OSError:
                    data = b""
                if not data:
                    self.note("REOPEN")
                    self.open_port()
                    return
                quiet = now - last >= 1.0
                last = now
                if (quiet or pending) and data.strip(b"+") == b"" and len(pending + data) <= 3:
                    pending += data
                    continue
                data, pending = pending + data, b""
                if self.peer >= 0:
                    os.write(self.peer, data)
                else:
                    self.send(data)
            if self.peer >= 0 and self.peer in ready:
                self.send(os.read(self.peer, 4096))

    def answer(self, text):
        if self.args.answer_delay > 0:
            time.sleep(self.args.answer_delay)
        self.send(text)

    def run(self):
        self.open_port()
        while True:
            line = self.read_line().strip()
            if not line:
                continue
            self.note("CMD " + line)
            self.commands += 1
            if self.commands == 1 and self.args.first_answer is not None:
                self.answer("\r\n%s\r\n" % self.args.first_answer if self.args.first_answer else "")
                continue
            upper = line.upper()
            if upper.startswith("ATD"):
                number = line[3:]
                if number[:1].upper() in ("T", "P"):
                    number = number[1:]
                self.note("DIAL " + number)
                self.answer("\r\nCONNECT %s\r\n" % self.args.speed)
                if self.args.user and not self.login():
                    continue
                self.data_mode()
            elif upper.startswith("ATH"):
                self.note("HANGUP")
                self.send("\r\nOK\r\n")
            elif upper.startswith("AT"):
                self.answer("\r\nOK\r\n")
            else:
                self.answer("\r\nERROR\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", required=True, help="the port's far end (a pty or a link to one)")
    parser.add_argument("--log", required=True)
    parser.add_argument("--peer-pty", help="file that gets the path of the pty carrying data mode")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--speed", default="28800")
    parser.add_argument("--first-answer", help="the answer to the first command instead of OK (empty: none)")
    parser.add_argument("--answer-delay", type=float, default=0.0, help="seconds to wait before each answer")
    Modem(parser.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
