#!/usr/bin/env python3
"""Runs one test program; when it is still running after SECONDS, prints the stacks of all its
threads (and of every process it started) and aborts it.

Usage: watchdog.py SECONDS PROGRAM [ARGS...]

ctest kills a test that runs out of time without a word about where it stood: a hang seen once in a
hundred runs is then lost. SECONDS is the test's time limit; ctest's own time-out lies GRACE_SECONDS
later, so that gdb has time to read the stacks and ctest still shows them. The program's exit
status (or the signal that ended it) is passed on unchanged.

A program that crashes (a fault at exit after every case passed, say) leaves a core file: the
watchdog prints every thread's stack from it and deletes it. The kernel writes it as "core" in the
program's working directory (the system's core pattern here); a sanitizer build writes none.
"""
import os
import resource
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


CRASH_SIGNALS = (signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGABRT)


def allow_core_dump():
    soft, hard = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def core_file(started, pid):
    """The core file the program left, or None (an older file of that name is not this crash's)."""
    for name in ("core.%d" % pid, "core"):
        core = os.path.join(os.getcwd(), name)
        try:
            if os.path.getmtime(core) >= started:
                return core
        except OSError:
            pass
    return None


def remove_core(started, pid):
    core = core_file(started, pid)
    if core:
        try:
            os.remove(core)
        except OSError:
            pass


def print_core_stacks(program, started, pid):
    """The stacks of the crashed program from its core file, which is then deleted."""
    core = core_file(started, pid)
    if core:
        sys.stderr.write("\n=== watchdog: %s crashed; stacks from its core file:\n" % program)
        sys.stderr.flush()
        gdb = shutil.which("gdb")
        if not gdb:
            sys.stderr.write("(gdb is not installed)\n")
        else:
            try:
                subprocess.run([gdb, "-nx", "-batch", "-iex", "set debuginfod enabled off", program, core,
                                "-ex", "set pagination off", "-ex", "thread apply all bt"],
                               stdin=subprocess.DEVNULL, stdout=sys.stderr, stderr=subprocess.STDOUT, timeout=60)
            except subprocess.TimeoutExpired:
                sys.stderr.write("(gdb took longer than 60 s)\n")
        sys.stderr.flush()
        remove_core(started, pid)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: watchdog.py SECONDS PROGRAM [ARGS...]")
    timeout = float(sys.argv[1])
    deadline = time.monotonic() + timeout

    try:
        started = time.time() - 1  # the file system's clock may lag a little
        child = subprocess.Popen(sys.argv[2:], preexec_fn=allow_core_dump)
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
        remove_core(started, child.pid)  # of the abort: the stacks are printed above
        sys.stderr.write("=== watchdog: ended the hanging test\n")
        sys.stderr.flush()
        sys.exit(1)
    if -status in CRASH_SIGNALS:
        print_core_stacks(sys.argv[2], started, child.pid)
    if status < 0:
        # Ended by a signal: end the same way, so that ctest reports it as such.
        signal.signal(-status, signal.SIG_DFL)
        os.kill(os.getpid(), -status)
    sys.exit(status)


if __name__ == "__main__":
    main()
