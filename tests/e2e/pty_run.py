#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal, and shows what a terminal shows.

  pty_run.py run COLUMNS RAW [--interrupt-at TEXT] -- PROGRAM ARGS...
      Runs PROGRAM in a session of its own whose controlling terminal, standard
      output and standard error are a pseudo-terminal COLUMNS wide (standard
      input at its end); writes every byte it printed to RAW and exits with its
      status. With --interrupt-at, once it has printed TEXT the terminal gets
      a Ctrl-C, which its line discipline turns into SIGINT for the program
      and its children.
  pty_run.py screen COLUMNS RAW
      Prints the screen a terminal of COLUMNS columns shows after RAW: carriage
      returns go back to the start of the line, later bytes overwrite earlier
      ones, a line wraps after its last column (and is shown whole); trailing
      blanks dropped, and an
      empty last line (the cursor's) left out. Then,
      on standard error, how many times a line was overwritten in place (the
      status line redrawn or erased) while it was the last one.
"""
import fcntl
import os
import struct
import sys
import termios


def run(columns, raw_path, argv, interrupt_at=None):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.dup2(slave, 1)
        os.dup2(slave, 2)
        os.closerange(3, 256)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    os.close(slave)
    data = bytearray()
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every holder of the terminal has closed it
            break
        if not chunk:
            break
        data += chunk
        if interrupt_at is not None and interrupt_at in data:
            os.write(master, b"\x03")
            interrupt_at = None
    _, status = os.waitpid(pid, 0)
    with open(raw_path, "wb") as out:
        out.write(data)
    return os.waitstatus_to_exitcode(status)


def screen(columns, raw_path):
    with open(raw_path, "rb") as f:
        data = f.read()
    lines = [bytearray()]
    wrapped = [False]  # the line goes on from the one above
    column = 0
    overwritten = 0
    for at, byte in enumerate(data):
        if byte == 0x0D:
            # The terminal's own line end is "\r\n"; a carriage return alone
            # goes back over the line.
            if column > 0 and data[at + 1 : at + 2] != b"\n":
                overwritten += 1
            column = 0
        elif byte == 0x0A:
            lines.append(bytearray())
            wrapped.append(False)
            column = 0
        else:
            if column == columns:  # the wrap waits for the next character
                lines.append(bytearray())
                wrapped.append(True)
                column = 0
            line = lines[-1]
            if len(line) <= column:
                line.extend(b" " * (column + 1 - len(line)))
            line[column] = byte
            column += 1
    shown = []
    for line, goes_on in zip(lines, wrapped):
        if goes_on:
            shown[-1] += bytes(line).rstrip(b" ")
        else:
            shown.append(bytes(line).rstrip(b" "))
    # An empty line under the cursor is the end of the text, not a line.
    if not shown[-1]:
        shown.pop()
    sys.stdout.buffer.write(b"".join(line + b"\n" for line in shown))
    print(overwritten, file=sys.stderr)


def main():
    if sys.argv[1] == "run" and sys.argv[4] == "--":
        sys.exit(run(int(sys.argv[2]), sys.argv[3], sys.argv[5:]))
    if sys.argv[1] == "run" and sys.argv[4] == "--interrupt-at" and sys.argv[6] == "--":
        sys.exit(run(int(sys.argv[2]), sys.argv[3], sys.argv[7:], sys.argv[5].encode()))
    if sys.argv[1] == "screen":
        screen(int(sys.argv[2]), sys.argv[3])
        return
    sys.exit(__doc__)


main()
