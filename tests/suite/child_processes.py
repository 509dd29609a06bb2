"""Starting and ending the programs a Python test runs: every child gets a parent-death signal (so a
test that dies, or is killed by ctest, takes its children with it) and a process group of its own (so
what the child starts in turn is ended with it); `Child.end()` kills that group.

Also here: an Xvfb of the caller's own, a wait for a loopback port, and the processes below a process.
Tests and the bench scripts that run the programs put this folder on sys.path and import the module.
"""
import ctypes
import os
import random
import signal
import socket
import subprocess
import sys
import threading
import time

import watchdog  # beside this module: its stack printer

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
_prctl = ctypes.CDLL(None, use_errno=True).prctl


def die_with_parent(sig=signal.SIGKILL):
    """This process gets `sig` when the thread that started it ends."""
    parent = os.getppid()
    _prctl(PR_SET_PDEATHSIG, int(sig), 0, 0, 0)
    if os.getppid() != parent:  # the parent ended before the signal was set up
        os.kill(os.getpid(), sig)


def become_subreaper():
    """Processes orphaned below this one come to it (not to init), so that none escapes the test."""
    _prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def wait_for(predicate, timeout, what="condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = predicate()
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def check(condition, message):
    if not condition:
        raise AssertionError(message)
    print("ok:", message)


_SANITIZER_REPORT_STARTS = ("runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                            "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer")


def failure_output(path, limit=2000):
    """What a failed program wrote to `path`, to print before its folder goes: the end of the file, and
    the start of a sanitizer report if there is one (its first frames name the fault; a long report's
    end alone shows only the thread's outer frames)."""
    try:
        text = open(path, errors="replace").read()
    except OSError as e:
        return "(cannot read: %s)" % e
    starts = [i for i in (text.find(mark) for mark in _SANITIZER_REPORT_STARTS) if i >= 0]
    if not starts:
        return text[-limit:]
    start = text.rfind("\n", 0, min(starts)) + 1
    report = text[start:start + 3 * limit]
    rest = text[start + len(report):]
    return report + ("\n[...]\n" + rest[-limit:] if rest else "")


def _first_ephemeral_port():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def free_port(kind=socket.SOCK_STREAM):
    """A loopback port free now, for a program started next to listen on. It is chosen below the
    kernel's ephemeral range: a port from that range (what binding port 0 gives) can be taken as the
    local port of any connection another test opens before the program binds it."""
    chooser = random.SystemRandom()
    for _ in range(500):
        port = chooser.randrange(10000, _first_ephemeral_port())
        with socket.socket(socket.AF_INET, kind) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free loopback port below the ephemeral range")


def process_loopback(host):
    """A loopback address of this process's own, for a server on a port that its protocol fixes
    (TeamSpeak 2 on 8767): two suites that run at once never share one. 127.0.x.x stays with the
    system's defaults; the middle bytes come from the process id, the last is the caller's."""
    pid = os.getpid()
    return "127.%d.%d.%d" % (1 + (pid >> 8) % 254, pid & 0xFF, host)


def accepts(port):
    """Whether something on this machine takes TCP connections on that loopback port."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def start(argv, death_signal=signal.SIGKILL, **popen_args):
    """subprocess.Popen in a new session (a process group of its own) with a parent-death signal."""
    parent = os.getpid()
    sig = int(death_signal)

    def in_child():
        # As little as possible here: the test may run threads while it forks.
        _prctl(PR_SET_PDEATHSIG, sig, 0, 0, 0)
        if os.getppid() != parent:
            os._exit(1)

    return subprocess.Popen(argv, start_new_session=True, preexec_fn=in_child, **popen_args)


def end_group(proc):
    """Kills the child's process group (the child and whatever it started there) and reaps the child."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()


def stop(proc, sig=signal.SIGTERM, timeout=10):
    """Asks the child to end with `sig` and waits up to `timeout` seconds for it; then ends its group, so
    that neither the child nor what it started outlives the call."""
    if proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
    end_group(proc)


def start_xvfb(*arguments):
    """An Xvfb of the caller's own on the display it chooses (started as `start` starts a child);
    returns the process and the display's name, ":N"."""
    read_end, write_end = os.pipe()
    xvfb = start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset", *arguments],
                 pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        end_group(xvfb)
        raise AssertionError("Xvfb did not start")
    return xvfb, ":" + number


def children_of(pid):
    found = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:  # ended meanwhile
        return found
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return found


def descendants(pid):
    seen, todo = set(), [pid]
    while todo:
        for child in children_of(todo.pop()):
            if child not in seen:
                seen.add(child)
                todo.append(child)
    return seen


def command_of(pid):
    """The process's command line, or "" when it has ended (or is a zombie)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


class Child:
    """One child process whose output (standard error, or standard output with `output="stdout"`) is
    collected line by line as it runs."""

    def __init__(self, argv, deadline, output="stderr", death_signal=signal.SIGKILL, **popen_args):
        self.deadline = deadline
        self.lines = []
        popen_args.setdefault("stdout", subprocess.DEVNULL)
        popen_args[output] = subprocess.PIPE
        self.proc = start(argv, death_signal, text=True, errors="replace", **popen_args)
        stream = getattr(self.proc, output)
        self.reader = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.reader.start()

    def _read(self, stream):
        for line in stream:
            self.lines.append(line.rstrip("\n"))

    def saw(self, text):
        return any(text in line for line in self.lines)

    def wait_line(self, text, timeout=None, tail=20):
        try:
            wait_for(lambda: self.saw(text), timeout or self.deadline, repr(text))
        except AssertionError:
            print("\n".join(self.lines[-tail:]), file=sys.stderr)
            raise

    def wait(self, timeout=None):
        """The child's status; a child that does not end in time has the end of its output and its
        threads' stacks printed (where it hangs) before TimeoutExpired is raised."""
        try:
            code = self.proc.wait(timeout or self.deadline)
        except subprocess.TimeoutExpired:
            self.print_hang()
            raise
        self.reader.join(5)
        return code

    def stop(self, sig=signal.SIGTERM, timeout=None):
        """Sends `sig` and waits for the child's status; kills its group if it does not end in time."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            return self.wait(timeout)
        except subprocess.TimeoutExpired:
            self.end()  # never leave a program behind
            raise

    def print_hang(self, tail=40):
        """The end of the output and the stacks of a child that does not end (and what it started).
        A line repeated in a row is shown once with its count: a warning a program repeats would
        otherwise fill the tail."""
        shown = []
        for line in self.lines:
            if shown and shown[-1][0] == line:
                shown[-1][1] += 1
            else:
                shown.append([line, 1])
        text = "\n".join(line + ("  (%d times)" % count if count > 1 else "") for line, count in shown[-tail:])
        print("=== %s still runs; the end of its output:\n%s" % (self.proc.args[0], text), file=sys.stderr, flush=True)
        watchdog.dump_stacks(self.proc.pid, time.monotonic() + 60)

    def end(self):
        end_group(self.proc)
        self.reader.join(5)
