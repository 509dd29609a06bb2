#!/usr/bin/env python3
"""Runs one test program; when it is still running after SECONDS, prints the stacks of all its
threads (and of every process it started) and aborts it.

Usage: watchdog.py SECONDS PROGRAM [ARGS...]

ctest kills a test that runs out of time without a word about where it stood: a hang seen once in a
hundred runs is then lost. SECONDS is the test's time limit; ctest's own time-out lies GRACE_SECONDS
later, so that gdb has time to read the stacks and ctest still shows them. The program's exit
status (or the signal that ended it) is passed on unchanged.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

GRACE_SECONDS = 30  # keep equal to the grace in cmake/TarvelinTesting.cmake


def descendants(root):
    """root and every process below it, parents first."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(name))
    order, todo = [], [root]
    while todo:
        pid = todo.pop(0)
        order.append(pid)
        todo.extend(sorted(children.get(pid, [])))
    return order


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return " ".join(a.decode(errors="replace") for a in f.read().split(b"\0") if a)
    except OSError:
        return "?"


def dump_stacks(root, until):
    gdb = shutil.which("gdb")
    for pid in descendants(root):
        seconds = until - time.monotonic()
        if seconds < 2:
            sys.stderr.write("(no time left for the stacks of process %d and after)\n" % pid)
            break
        sys.stderr.write("\n=== watchdog: stacks of process %d: %s\n" % (pid, command_line(pid)))
        sys.stderr.flush()
        if not gdb:
            sys.stderr.write("(gdb is not installed)\n")
            continue
        try:
            subprocess.run([gdb, "-nx", "-batch", "-iex", "set debuginfod enabled off", "-p", str(pid),
                            "-ex", "set pagination off", "-ex", "thread apply all bt"],
                           stdin=subprocess.DEVNULL, stdout=sys.stderr, stderr=subprocess.STDOUT,
                           timeout=seconds)
        except subprocess.TimeoutExpired:
            sys.stderr.write("(gdb took longer than %.0f s)\n" % seconds)
        sys.stderr.flush()


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: watchdog.py SECONDS PROGRAM [ARGS...]")
    timeout = float(sys.argv[1])
    deadline = time.monotonic() + timeout

    try:
        child = subprocess.Popen(sys.argv[2:])
    except OSError as error:
        sys.exit("watchdog: cannot start %s: %s" % (sys.argv[2], error.strerror))
    # ctest stops a run with SIGINT or SIGTERM: pass them on and wait for the program's end.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda signum, frame: child.send_signal(signum))
    try:
        status = child.wait(timeout=max(0.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        sys.stderr.write("\n=== watchdog: %s still runs after its time limit of %.0f s\n" % (sys.argv[2], timeout))
        dump_stacks(child.pid, until=deadline + GRACE_SECONDS - 8)
        family = descendants(child.pid)
        child.send_signal(signal.SIGABRT)
        try:
            child.wait(timeout=3)
        except subprocess.TimeoutExpired:
            pass
        # What it started would otherwise keep ctest's output pipe open.
        for pid in family:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        child.wait()
        sys.stderr.write("=== watchdog: ended the hanging test\n")
        sys.stderr.flush()
        sys.exit(1)
    if status < 0:
        # Ended by a signal: end the same way, so that ctest reports it as such.
        signal.signal(-status, signal.SIG_DFL)
        os.kill(os.getpid(), -status)
    sys.exit(status)


if __name__ == "__main__":
    main()
