#!/usr/bin/env python3
"""yarvik started where no D-Bus session bus runs (no DBUS_SESSION_BUS_ADDRESS, no bus in its runtime folder,
an X display that the D-Bus library could launch a bus for): it runs, keeps its secrets in memory, and once
it has ended no process it started remains (a launched bus daemon would outlive it).

Usage: session_bus_test.py <path to yarvik>
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "suite"))
import child_processes  # noqa: E402
from child_processes import command_of, descendants  # noqa: E402

DEADLINE = 30.0


def wait_for(predicate, what):
    child_processes.wait_for(predicate, DEADLINE, what)


def main():
    binary = os.path.abspath(sys.argv[1])
    # A daemon that detaches from yarvik comes to this process, so that it shows below and is stopped.
    child_processes.become_subreaper()
    root = tempfile.mkdtemp(prefix="yarvik-session-bus-")
    xvfb = program = None
    try:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        xvfb, display = child_processes.start_xvfb()
        env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
        env.update(DISPLAY=display, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime, HOME=root,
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
        def remaining():
            ours = descendants(os.getpid()) - {xvfb.pid} - descendants(xvfb.pid)
            return {pid: cmd for pid, cmd in ((pid, command_of(pid)) for pid in ours) if cmd}

        # A helper that ends a moment after yarvik (the sanitizer runtime's symbolizer in an
        # instrumented build) is not left behind: only what is still there after a grace period is.
        left = remaining()
        grace_end = time.monotonic() + 5.0
        while left and time.monotonic() < grace_end:
            time.sleep(0.05)
            left = remaining()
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
