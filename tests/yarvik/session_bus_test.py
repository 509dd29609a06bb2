#!/usr/bin/env python3
"""yarvik started where no D-Bus session bus runs (no DBUS_SESSION_BUS_ADDRESS, no bus in its runtime folder,
an X display that the D-Bus library could launch a bus for): it runs, keeps its secrets in memory, and once
it has ended no process it started remains (a launched bus daemon would outlive it).

Usage: session_bus_test.py <path to yarvik>
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEADLINE = 30.0


def wait_for(predicate, what, timeout=DEADLINE):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def descendants(pid):
    seen, todo = set(), [pid]
    while todo:
        current = todo.pop()
        try:
            tasks = os.listdir("/proc/%d/task" % current)
        except OSError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/children" % (current, task)) as f:
                    children = [int(c) for c in f.read().split()]
            except OSError:
                continue
            for child in children:
                if child not in seen:
                    seen.add(child)
                    todo.append(child)
    return seen


def command_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


def main():
    binary = os.path.abspath(sys.argv[1])
    # A daemon that detaches from yarvik comes to this process, so that it shows below and is stopped.
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    root = tempfile.mkdtemp(prefix="yarvik-session-bus-")
    xvfb = program = None
    try:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        display = os.read(read_end, 32).decode().strip()
        env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
        env.update(DISPLAY=":" + display, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime, HOME=root,
                   XDG_CONFIG_HOME=os.path.join(root, "config"), YARVIK_INSTANCE_KEY="tarvelin-bus-%d" % os.getpid())
        log = os.path.join(root, "yarvik.out")
        with open(log, "w") as out:
            program = subprocess.Popen([binary, "--log-dir", root], env=env, cwd=root, stdout=out,
                                       stderr=subprocess.STDOUT)
        text = lambda: open(log, errors="replace").read()
        wait_for(lambda: "No keychain answers" in text(), "the keychain's answer")
        program.send_signal(signal.SIGTERM)
        code = program.wait(DEADLINE)
        if code != 0:
            print(text()[-3000:], file=sys.stderr)
            raise AssertionError("yarvik ended with status %d" % code)
        print("ok: yarvik ran without a session bus, its secrets in memory, and ended")
        ours = descendants(os.getpid()) - {xvfb.pid} - descendants(xvfb.pid)
        left = {pid: command_of(pid) for pid in ours}
        left = {pid: cmd for pid, cmd in left.items() if cmd}
        if left:
            raise AssertionError("processes remain after yarvik ended: %s" % left)
        print("ok: no process of it remains")
    finally:
        for pid in descendants(os.getpid()):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(root, ignore_errors=True)
    print("all session bus checks passed")


if __name__ == "__main__":
    main()
