#!/usr/bin/env python3
"""Runs after the other tests of a ctest run: fails when a process a test started outlived it.

Usage: no_process_left_behind.py SOURCE_DIR BUILD_DIR

ctest starts every test of BUILD_DIR with MARK=BUILD_DIR in its environment, and whatever a test
starts inherits it. A process the suite started is one of this tree (its program lies in BUILD_DIR,
or it is an interpreter running a script from SOURCE_DIR or BUILD_DIR: the Python and shell peers)
that carries that mark. It is left behind when no ctest stands above it: going up from it through
marked processes ends at init or some other unmarked process, not at the ctest that ran its test
(its test ended and it was handed over). Programs of the same tree started by hand from another
shell (the run command's demo) carry no mark and are never touched; tests of another ctest run on
the same tree still hang below their ctest. Those left behind and still running after a short grace
period (a peer whose parent died may still be shutting down) are listed, killed and reported as a
failure.
"""
import os
import signal
import sys
import time

GRACE_SECONDS = 5.0
MARK = "TARVELIN_SUITE_TREE"  # keep equal to the name in cmake/TarvelinTesting.cmake
INTERPRETERS = {"python3", "python", "bash", "sh", "dash"}


class Process:
    def __init__(self, pid, argv, ppid, exe, mark):
        self.pid, self.argv, self.ppid, self.exe, self.mark = pid, argv, ppid, exe, mark


def read_mark(pid):
    """The value of MARK in the environment the process was started with; None when it has none or
    the environment cannot be read (another user's process)."""
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            entries = f.read().split(b"\0")
    except OSError:
        return None
    prefix = MARK.encode() + b"="
    for entry in entries:
        if entry.startswith(prefix):
            return os.path.realpath(entry[len(prefix):].decode(errors="replace"))
    return None


def read_process(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
        with open("/proc/%d/stat" % pid) as f:
            ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        try:
            exe = os.readlink("/proc/%d/exe" % pid)
        except OSError:
            exe = ""
        return Process(pid, argv, ppid, exe, read_mark(pid))
    except (OSError, ValueError, IndexError):
        return None


def under(path, folder):
    return os.path.abspath(path).startswith(folder + os.sep)


def belongs_to_tree(process, source, build):
    if process.exe and under(process.exe, build):
        return True
    argv = process.argv
    if len(argv) >= 2 and os.path.basename(argv[0]).rstrip("0123456789.") in INTERPRETERS:
        script = next((a for a in argv[1:] if not a.startswith("-")), "")
        return os.path.isabs(script) and (under(script, source) or under(script, build))
    return False


def is_ctest(process):
    return os.path.basename(process.exe or (process.argv[0] if process.argv else "")) == "ctest"


def left_behind(source, build):
    processes = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            process = read_process(int(name))
            if process:
                processes[process.pid] = process
    ancestors = set()
    pid = os.getpid()
    while pid in processes and pid > 1:
        ancestors.add(pid)
        pid = processes[pid].ppid
    found = []
    for process in sorted(processes.values(), key=lambda p: p.pid):
        if process.pid in ancestors or process.mark != build or not belongs_to_tree(process, source, build):
            continue
        above = processes.get(process.ppid)
        while above is not None and above.mark == build:
            above = processes.get(above.ppid)
        if above is None or not is_ctest(above):
            found.append((process.pid, " ".join(process.argv)))
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, build = (os.path.realpath(a) for a in sys.argv[1:])
    deadline = time.monotonic() + GRACE_SECONDS
    found = left_behind(source, build)
    while found and time.monotonic() < deadline:
        time.sleep(0.1)
        found = left_behind(source, build)
    if not found:
        print("no test left a process behind")
        return 0
    print("processes left behind by the tests (now killed):")
    for pid, command in found:
        print("  %d %s" % (pid, command))
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return 1


if __name__ == "__main__":
    sys.exit(main())
