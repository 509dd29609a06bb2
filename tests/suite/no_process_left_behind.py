#!/usr/bin/env python3
"""Runs after the other tests of a ctest run: fails when a process a test started outlived it.

Usage: no_process_left_behind.py SOURCE_DIR BUILD_DIR

A process of this tree is one whose program lies in BUILD_DIR (test programs, peers, the host,
yarvik) or an interpreter running a script from SOURCE_DIR (the Python and shell peers). It is
left behind when nothing but other such processes stands between it and init: its test ended and
it was handed over. Those still running after a short grace period (a peer whose parent died may
still be shutting down) are listed, killed and reported as a failure.
"""
import os
import signal
import sys
import time

GRACE_SECONDS = 5.0
INTERPRETERS = {"python3", "python", "bash", "sh", "dash"}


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
        return argv, ppid, exe
    except (OSError, ValueError, IndexError):
        return None


def under(path, folder):
    return os.path.abspath(path).startswith(folder + os.sep)


def belongs_to_tree(argv, exe, source, build):
    if exe and under(exe, build):
        return True
    if len(argv) >= 2 and os.path.basename(argv[0]).rstrip("0123456789.") in INTERPRETERS:
        script = next((a for a in argv[1:] if not a.startswith("-")), "")
        return os.path.isabs(script) and (under(script, source) or under(script, build))
    return False


def left_behind(source, build):
    processes = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            info = read_process(int(name))
            if info:
                processes[int(name)] = info
    ours = {pid for pid, (argv, _, exe) in processes.items() if belongs_to_tree(argv, exe, source, build)}
    me = os.getpid()
    ancestors = set()
    pid = me
    while pid in processes and pid > 1:
        ancestors.add(pid)
        pid = processes[pid][1]
    found = []
    for pid in sorted(ours - ancestors):
        parent = processes[pid][1]
        while parent in ours:
            parent = processes[parent][1] if parent in processes else 1
        if parent <= 1:
            found.append((pid, " ".join(processes[pid][0])))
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
